// The element loop of the tree builder, and the elements the grammar hands
// over whole (`<c-raw>` and the text containers).
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/template_builder.hpp"

#include <fmt/format.h>

#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/element_validation.hpp"
#include "template_parser/builder/expression_builder.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/refusal_advice.hpp"
#include "template_parser/builder/tag_checks.hpp"
#include "template_parser/builder/tag_builder.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/builder/unquoted_value_hint.hpp"
#include "template_parser/builder/variable_scopes.hpp"
#include "html_transform/void_elements.hpp"
#include "template_parser/short_text.hpp"

namespace zarvo::template_parser {

namespace {

// The rules of one text container.
struct ContainerRules {
  // Compared with the rule of the container's single child to pick the row; the other four rules
  // are then what that child's parts have to be.
  TemplateRule element;
  TemplateRule start_tag;
  TemplateRule content;
  TemplateRule text;
  TemplateRule end_tag;
};

// Each row is filled by position and all five fields have one type, so two swapped entries would
// still compile: keep the order of the fields in `ContainerRules`. A container whose rule has no
// row here is refused by `build_text_container`.
constexpr ContainerRules kContainers[] = {
    {TemplateRule::html_script, TemplateRule::html_script_start_tag, TemplateRule::html_script_content,
     TemplateRule::html_script_text, TemplateRule::html_script_end_tag},
    {TemplateRule::html_style, TemplateRule::html_style_start_tag, TemplateRule::html_style_content,
     TemplateRule::html_style_text, TemplateRule::html_style_end_tag},
    {TemplateRule::html_textarea, TemplateRule::html_textarea_start_tag, TemplateRule::html_textarea_content,
     TemplateRule::html_textarea_text, TemplateRule::html_textarea_end_tag},
    {TemplateRule::html_title, TemplateRule::html_title_start_tag, TemplateRule::html_title_content,
     TemplateRule::html_title_text, TemplateRule::html_title_end_tag},
    {TemplateRule::html_xmp, TemplateRule::html_xmp_start_tag, TemplateRule::html_xmp_content,
     TemplateRule::html_xmp_text, TemplateRule::html_xmp_end_tag},
    {TemplateRule::html_iframe, TemplateRule::html_iframe_start_tag, TemplateRule::html_iframe_content,
     TemplateRule::html_iframe_text, TemplateRule::html_iframe_end_tag},
    {TemplateRule::html_noembed, TemplateRule::html_noembed_start_tag, TemplateRule::html_noembed_content,
     TemplateRule::html_noembed_text, TemplateRule::html_noembed_end_tag},
    {TemplateRule::html_noframes, TemplateRule::html_noframes_start_tag, TemplateRule::html_noframes_content,
     TemplateRule::html_noframes_text, TemplateRule::html_noframes_end_tag},
};

// The inner pairs of `pair` as a list with index access.
std::vector<GrammarPair> inner_pairs(const GrammarPair& pair) {
  // Callers test the size of this list before they index each part, so a missing part becomes an
  // error and not a read past the end.
  std::vector<GrammarPair> out;
  for (const GrammarPair child : pair.children()) out.push_back(child);
  return out;
}

// `<c-raw>`: start tag, verbatim content, end tag. It gets the tag's
// attribute checks only, and its comments stay on the node. The variables
// its start tag binds, and the slots of its template-valued attributes, are
// read (and may fail) but not kept.
BuildStatus build_raw_element(const GrammarPair& raw, TreeUnderConstruction& tree,
                              const TemplateParseContext& context) {
  // The parts stand at fixed places: 0 the start tag, 1 the content, 2 the end tag. Each is
  // checked for presence and rule only when its turn comes, so an error in the start tag is
  // reported ahead of a missing content or end tag.
  const std::vector<GrammarPair> parts = inner_pairs(raw);
  if (parts.empty()) return pair_error(context, raw, "html_raw should contain html_raw_start_tag");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[0], TemplateRule::html_raw_start_tag, context));
  Box<Node> node = new_node_with_body(tree.arena.arena());
  NodeWithBody& made = std::get<NodeWithBody>(node->value);
  RareList<Token> unkept_bindings;
  std::vector<StaticNamedSlot> unkept_slots;
  // The bindings go to the local list, so `made.introduced_variables`, which `add_site` is given
  // further down, gets nothing from this tag.
  TEMPLATE_RETURN_IF_ERROR(build_start_tag(parts[0], context, made.start_tag, unkept_bindings, unkept_slots));
  // Nothing is added to `tree.lists` between this mark and `set_body_lists`, since the content is
  // kept as one token: whatever looks like an expression in it registers no used name.
  const ListMarks marks = tree.lists.mark();
  if (parts.size() < 2) return pair_error(context, raw, "html_raw should contain html_raw_content");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[1], TemplateRule::html_raw_content, context));
  // The content is not looked into: one text element holds all of it, pushed without a test of its
  // length.
  made.body.elements.push_back(TemplateElement{Text{token_in_context(parts[1], context)}});
  if (parts.size() < 3) return pair_error(context, raw, "html_raw should contain html_raw_end_tag");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[2], TemplateRule::html_raw_end_tag, context));
  TEMPLATE_RETURN_IF_ERROR(build_end_tag(parts[2], context, made.end_tag));
  // This element is never pushed on `open_elements`, so the level its body adds is added by hand.
  // `build_closing_element` passes the plain `tree.level()`, because its element is still on the
  // stack at that point.
  tree.lists.set_body_lists(made.body, marks, tree.level() + 1);
  // Stands in for `validate_element`, which the other builders end with. It runs after the end tag
  // is built, so a malformed end tag is reported before a refused attribute.
  TEMPLATE_RETURN_IF_ERROR(check_tag_attributes(made.start_tag, context));
  const std::optional<size_t> site = tree.add_site(made.start_tag, made.introduced_variables, context);
  tree.place_unvalidated_node(std::move(node), marks, site);
  return build_ok();
}

// Builds the whole element in one call, without an entry on `open_elements`. Errors come out in a
// fixed order: first one from a template value inside the start tag, then those of the body, then
// the start tag's own, then the end tag's, and last those of element validation.
BuildStatus build_text_container(const GrammarPair& container, TreeUnderConstruction& tree,
                                 const TemplateParseContext& context) {
  if (!container.has_children()) {
    return pair_error(context, container, "html_text_container should contain one tag-specific rule");
  }
  const GrammarPair element = container.children().front();
  const ContainerRules* rules = nullptr;
  // The loop runs on after a match; that is harmless because the `element` rules of the rows are
  // all different, so at most one row matches.
  for (const ContainerRules& row : kContainers) {
    if (row.element == element.rule()) rules = &row;
  }
  if (rules == nullptr) {
    return pair_error(context, element,
                      fmt::format("Unexpected HTML text-container rule: {}", template_rule_name(element.rule())));
  }
  const std::vector<GrammarPair> parts = inner_pairs(element);
  if (parts.empty()) return pair_error(context, element, "HTML text container should contain a start tag");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[0], rules->start_tag, context));
  Box<Node> node = new_node_with_body(tree.arena.arena());
  NodeWithBody& made = std::get<NodeWithBody>(node->value);
  std::vector<StaticNamedSlot> slots;
  // The tag's own error waits for the expressions of the body, which end
  // first.
  BuildStatus tag = build_start_tag(parts[0], context, made.start_tag, made.introduced_variables, slots);
  // A template value in an attribute ends before the body begins, so its error is ahead of
  // anything the body could report and is returned at once.
  if (!tag.ok() && tag.error().in_nested_template) return tag;

  if (parts.size() < 2) return pair_error(context, element, "HTML text container should contain a body");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[1], rules->content, context));
  // Taken after the start tag and before the first piece, so that the comments and names the
  // pieces add to `tree.lists` lie between this mark and `set_body_lists`. Taken after the loop,
  // it would leave them out of the body's share.
  const ListMarks marks = tree.lists.mark();
  Template& body = made.body;
  for (const GrammarPair piece : parts[1].children()) {
    if (piece.rule() == rules->text) {
      body.elements.push_back(TemplateElement{Text{build_text_element(piece, context)}});
    } else if (piece.rule() == TemplateRule::template_comment) {
      TEMPLATE_ASSIGN_OR_RETURN(Comment comment, comment_from_pair(piece, context));
      // The comment gives a record but no body element. Unlike a template comment at element
      // level, which `build_template` sets aside for the root, it stays in order with the HTML and
      // expression comments.
      tree.lists.add_comment(std::move(comment));
    } else if (piece.rule() == TemplateRule::template_expression) {
      TEMPLATE_ASSIGN_OR_RETURN(UnplacedExpr unplaced, build_expression_element(piece, context));
      Expr& expr = unplaced.expr;
      tree.lists.add_comments(expr.comments);
      // The expression arrives with its names not yet in the tree's store; `add_own_names` enters
      // them and gives back what the expression itself keeps. This and the line before it have to
      // come ahead of the move into the arena box below, after which `expr` must not be read.
      expr.used_variables = tree.lists.add_own_names(unplaced.used_variables);
      append_element(body.elements, Box<Expr>::in_arena(tree.arena.arena(), std::move(expr)));
    } else {
      return pair_error(context, piece,
                        fmt::format("Unexpected HTML text-container body rule: {}", template_rule_name(piece.rule())));
    }
  }

  // The error held back since the start tag was built comes out here, before the end tag is looked
  // at: a container with a bad attribute and no end tag is refused for the attribute.
  if (!tag.ok()) return tag;
  if (parts.size() < 3) return pair_error(context, element, "HTML text container should contain an end tag");
  TEMPLATE_RETURN_IF_ERROR(expect_rule(parts[2], rules->end_tag, context));
  TEMPLATE_RETURN_IF_ERROR(build_end_tag(parts[2], context, made.end_tag));
  // The body holds no slots: the node's own records come after it.
  tree.lists.set_body_lists(body, marks, tree.level() + 1);
  tree.start_node(made.start_tag, slots);
  const std::optional<size_t> site = tree.add_site(made.start_tag, made.introduced_variables, context);
  // The body took in only text, comments and expressions and no child elements, so validation gets
  // default facts, where a closed element passes on those gathered in its stack entry.
  return validate_element(std::move(node), marks, BodyFacts{}, site, tree, context);
}

// A start tag that failed. Its own error waits for its element to end (see
// `OpenElement::failure`); an error of an element inside a template value
// of the tag, or of a void element, ends here.
[[gnu::noinline]] BuildStatus open_failed_element(Box<Node>&& node, TemplateParseError error,
                                                  std::span<const StaticNamedSlot> slots, TreeUnderConstruction& tree,
                                                  const TemplateParseContext& context) {
  const HtmlStartTag& start_tag = node_start_tag(*node);
  // A void element has no end tag to wait for. If `<br>` with a bad attribute were opened, the
  // error would sit on the stack while the siblings that follow were taken for its children.
  if (error.in_nested_template || html_transform::is_void_element(start_tag.name.content)) return error;
  const std::optional<size_t> site =
      tree.add_site(start_tag, std::get<NodeWithBody>(node->value).introduced_variables, context);
  // The failed element is opened like a good one, so that its children are still built and can
  // report first. With a bad attribute on both tags of `<div><p></p></div>`, the `</p>` returns
  // the error of `p`, and that of `div` is never reached.
  tree.open(std::move(node), slots, site);
  // Must follow `open`, which makes this element the last entry; before it, `back()` would be the
  // parent, or nothing at all for an element at the root.
  tree.open_elements.back().failure = std::make_unique<TemplateParseError>(std::move(error));
  return build_ok();
}

// A start tag: a void element is complete and placed, any other is opened.
BuildStatus build_start_element(const GrammarPair& inner, TreeUnderConstruction& tree,
                                const TemplateParseContext& context) {
  // The node is made in its box now and its parts written there.
  Box<Node> node = new_node_with_body(tree.arena.arena());
  // A reference into the box, so the tag is built in its final place and stays there when the box
  // is moved to the stack.
  NodeWithBody& made = std::get<NodeWithBody>(node->value);
  std::vector<StaticNamedSlot> slots;
  if (BuildStatus tag = build_start_tag(inner, context, made.start_tag, made.introduced_variables, slots); !tag.ok()) {
    return open_failed_element(std::move(node), tag.take_error(), slots, tree, context);
  }
  const std::optional<size_t> site = tree.add_site(made.start_tag, made.introduced_variables, context);
  if (html_transform::is_void_element(made.start_tag.name.content)) {
    // This changes what the node holds, so `made` must not be used from here on; the next line
    // reads the tag through `node_start_tag` instead. The site above is added first, while `made`
    // still stands.
    make_void_element(*node);
    // The marks are taken and the element validated in the same call, with no stack entry: a
    // `<br>` inside an open `<div>` goes into the body of the `div`, which stays the innermost
    // open element.
    const ListMarks marks = tree.start_node(node_start_tag(*node), slots);
    return validate_element(std::move(node), marks, BodyFacts{}, site, tree, context);
  }
  // The box, the slots and the site go to the tree together; `build_closing_element` takes box,
  // site, marks and facts back from the entry when the end tag comes.
  tree.open(std::move(node), slots, site);
  return build_ok();
}

// An element left open because its "/>" ended an unquoted value: refused at
// that attribute, with the hint a `c-` attribute's refusal gets.
TemplateParseError left_open_error(const HtmlAttr& slash, const HtmlStartTag& tag,
                                   const TemplateParseContext& context) {
  // An unquoted value runs on over a slash: `<b title=a/>` has the value `a/` and is an ordinary
  // start tag, so `b` waits for an end tag. The span is that of the attribute, not of the tag.
  // Token offsets already count from the start of the source, so no base offset is added.
  return span_error(context.source(), slash.token.start_index(), slash.token.end_index(),
                    fmt::format("Tag '<{}>' is left open: its last '/' belongs to the unquoted value of '{}'{}",
                                quoted(tag.name.content), quoted(slash.key.content), unquoted_slash_hint(slash)));
}

// An end tag: completes the innermost open element.
BuildStatus build_closing_element(const GrammarPair& tag, const GrammarPair& inner, TreeUnderConstruction& tree,
                                  const TemplateParseContext& context) {
  if (tree.open_elements.empty()) {
    HtmlEndTag end;
    // Built although nothing is open: the message needs the name, and an end tag that is itself
    // malformed is refused for that instead.
    TEMPLATE_RETURN_IF_ERROR(build_end_tag(inner, context, end));
    return pair_error(context, tag,
                      with_advice(fmt::format("Unexpected closing tag '</{}>': no matching opening tag",
                                              quoted(end.name.content)),
                                  stray_end_tag_advice(end.name.content, context.source(), tree.unclosed_comment)));
  }
  OpenElement& open = tree.open_elements.back();
  // Checked before the names are compared, so any end tag that meets this entry brings the stored
  // error out: `<div>` with a bad attribute followed by `</p>` reports the attribute and not the
  // mismatch. Moving the error out of the entry is fine because the build stops here.
  if (open.failure) return std::move(*open.failure);
  NodeWithBody& made = *open.parts;
  TEMPLATE_RETURN_IF_ERROR(build_end_tag(inner, context, made.end_tag));
  const std::string_view open_name = made.start_tag.name.content;
  const std::string_view end_name = made.end_tag.name.content;
  // Either test is enough for a match. `<DIV>` is closed by `</div>` through the second one, which
  // ignores the case of ASCII letters only.
  if (!same_short_text(open_name, end_name) && !html_transform::ascii_iequals(open_name, end_name)) {
    // The mismatch may only be a symptom. In `<p><b title=a/></p>` the `</p>` meets the still open
    // `b`, and the useful place to point at is `title`, not the end tag.
    if (const HtmlAttr* slash = slash_ended_unquoted_value(made.start_tag)) {
      return left_open_error(*slash, made.start_tag, context);
    }
    return pair_error(context, tag,
                      with_advice(fmt::format("Mismatched tags: expected closing tag '</{}>', found '</{}>'",
                                              quoted(open_name), quoted(end_name)),
                                  stray_end_tag_advice(end_name, context.source(), tree.unclosed_comment)));
  }
  // Has to run while the entry is on the stack: it reads `open.marks`, and `tree.level()` must
  // still count this element.
  tree.lists.set_body_lists(made.body, open.marks, tree.level());
  // The box and the facts are moved out of the entry, which is then
  // dropped.
  Box<Node> node = std::move(open.node);
  const ListMarks marks = open.marks;
  const BodyFacts facts = std::move(open.facts);
  const std::optional<size_t> site = open.site;
  // `open` refers into the stack and is dead after this, which is why marks, facts and site were
  // taken out above. The pop also has to come before `validate_element`, so that the completed
  // node goes to the parent and not to its own entry.
  tree.open_elements.pop_back();
  return validate_element(std::move(node), marks, facts, site, tree, context);
}

// A tag written with "/>".
BuildStatus build_self_closing_element(const GrammarPair& inner, TreeUnderConstruction& tree,
                                       const TemplateParseContext& context) {
  Box<Node> node = new_self_closing_node(tree.arena.arena());
  NodeSelfClosing& made = std::get<NodeSelfClosing>(node->value);
  std::vector<StaticNamedSlot> slots;
  // An error of the tag's own is returned at once here, whereas `build_start_element` may hold it
  // back: the element ends with its tag, so no child could report anything earlier.
  TEMPLATE_RETURN_IF_ERROR(build_self_closing_tag(inner, context, made, slots));
  const std::optional<size_t> site = tree.add_site(made.start_tag, made.introduced_variables, context);
  const ListMarks marks = tree.start_node(made.start_tag, slots);
  return validate_element(std::move(node), marks, BodyFacts{}, site, tree, context);
}

BuildStatus build_tag(const GrammarPair& tag, TreeUnderConstruction& tree, const TemplateParseContext& context) {
  if (!tag.has_children()) return pair_error(context, tag, "html_tag should contain a start, end, or self-closing tag");
  const GrammarPair inner = tag.children().front();
  switch (inner.rule()) {
    case TemplateRule::html_start_tag:
      return build_start_element(inner, tree, context);
    case TemplateRule::html_end_tag:
      // The closing builder gets the outer pair as well, since its errors about a stray or
      // mismatched end tag are placed on that one.
      return build_closing_element(tag, inner, tree, context);
    case TemplateRule::html_self_closing_tag:
      return build_self_closing_element(inner, tree, context);
    default:
      return pair_error(context, inner,
                        fmt::format("Unexpected HTML tag rule: {}", template_rule_name(inner.rule())));
  }
}

// The inner pair of a `template_element` (other than a template comment).
BuildStatus build_element(const GrammarPair& element, TreeUnderConstruction& tree,
                          const TemplateParseContext& context) {
  switch (element.rule()) {
    case TemplateRule::html_comment: {
      Token token = token_in_context(element, context);
      TEMPLATE_ASSIGN_OR_RETURN(GrammarPair content,
                                expect_child_rule(element, TemplateRule::html_comment_content, context));
      // An HTML comment is kept twice: as a comment record with its inner content, and whole as
      // text in the body. The token is copied into the record first because the next line moves it
      // away.
      tree.lists.add_comment(Comment{token, token_in_context(content, context)});
      tree.place_text(std::move(token));
      return build_ok();
    }
    case TemplateRule::html_directive:
      // A "<!--" that no "-->" closes is read to its first ">" (a browser
      // reads the rest of the page as its comment): a later refusal says so.
      if (!tree.unclosed_comment && element.text().starts_with("<!--")) {
        tree.unclosed_comment = saturating_add(element.start(), context.base_offset);
      }
      // The directive is not refused for being unclosed; it is placed as text like the two kinds
      // below.
      [[fallthrough]];
    case TemplateRule::text:
    case TemplateRule::html_processing_instruction:
      tree.place_text(build_text_element(element, context));
      return build_ok();
    case TemplateRule::template_expression: {
      TEMPLATE_ASSIGN_OR_RETURN(UnplacedExpr expr, build_expression_element(element, context));
      // Here the tree does the work that `build_text_container` does by hand for its expressions,
      // whose body is not the one of an open element.
      tree.place_expression(std::move(expr));
      return build_ok();
    }
    case TemplateRule::html_raw:
      return build_raw_element(element, tree, context);
    case TemplateRule::html_text_container:
      return build_text_container(element, tree, context);
    case TemplateRule::html_tag:
      return build_tag(element, tree, context);
    default:
      return pair_error(context, element,
                        fmt::format("Unexpected template element rule: {}", template_rule_name(element.rule())));
  }
}

}  // namespace

BuildResult<Template> build_template(std::string_view text, const TemplateParseContext& context) {
  // Returns before the grammar runs, so an empty text gives an empty template and never the
  // "Template is empty" error below.
  if (text.empty()) return Template{};
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, text, context.steps);
  if (!parsed.ok()) {
    const GrammarError& failure = parsed.error();
    std::string message = "Failed to parse template: " + failure.message;
    // This hint is tried first and, when there is one, is the whole answer; the wider advice below
    // is worked out only without it.
    if (std::string hint = unquoted_value_stop_hint(text, failure.position, context.steps); !hint.empty()) {
      // The grammar counts from the start of `text`, while errors are placed in the whole source:
      // position 7 in a nested value that starts at 120 becomes 127.
      return position_error(context.source(), saturating_add(failure.position, context.base_offset),
                            std::move(message) + hint);
    }
    GrammarAdvice advice =
        grammar_refusal_advice(text, failure.position, context.source(), context.base_offset, context.steps);
    message = with_advice(std::move(message), advice.advice);
    if (advice.placed_at) {
      // The advice may move the error away from where the grammar stopped. It was given the base
      // offset, so its places are used as they are, without adding the offset again.
      return span_error(context.source(), advice.placed_at->first, advice.placed_at->second, std::move(message));
    }
    return position_error(context.source(), saturating_add(failure.position, context.base_offset),
                          std::move(message));
  }
  const GrammarPairList top = parsed.value().top_level();
  if (top.empty()) return span_error(context.source(), 0, context.source().size(), "Template is empty");
  const GrammarPair root_pair = top.front();
  TEMPLATE_RETURN_IF_ERROR(expect_rule(root_pair, TemplateRule::template_, context));

  // The pairs in order (walked in place: a document has as many as it has
  // elements). The template comments at element level are set aside and go
  // ahead of every other comment at the end. Every body's list is allocated
  // once at the size the matcher counted.
  TreeUnderConstruction tree;
  tree.lists.keep_source(context.source_text);
  tree.body_sizes = parsed.value().body_sizes();
  // Room for a name per two elements (texts, most tags and many expressions
  // read none or one), so that a large template's store seldom grows.
  size_t elements = 0;
  // Sizes of 3, 2 and 1 give 6 elements, so room for 3 names in the store and for 1 waiting name.
  // These are only reservations: a wrong estimate costs time or memory, never a name.
  for (const uint32_t size : tree.body_sizes) elements += size;
  tree.lists.reserve_names(elements / 2);
  // Room for the names the attributes read, about half of them.
  if (context.waiting_names && context.waiting_names->names.capacity() < elements / 4) {
    context.waiting_names->names.reserve(elements / 4);
  }
  // The first size is that of the root. `front()` needs the matcher to have counted at least this
  // one body.
  tree.root.elements.reserve(tree.body_sizes.front());
  std::vector<Comment> element_level_comments;
  // The open tags on `tree.open_elements` are what carries the nesting from one pair to the next.
  // The first error returned ends the walk, so errors still stored on outer elements are then
  // dropped.
  for (const GrammarPair pair : root_pair.children()) {
    if (pair.rule() == TemplateRule::template_element && pair.has_children()) {
      const GrammarPair element = pair.children().front();
      if (element.rule() == TemplateRule::html_tag) {
        TEMPLATE_RETURN_IF_ERROR(build_tag(element, tree, context));  // most elements: straight there
      } else if (element.rule() == TemplateRule::template_comment) {
        TEMPLATE_ASSIGN_OR_RETURN(Comment comment, comment_from_pair(element, context));
        // The list is flat, so a template comment written inside an open `<div>` arrives here too
        // and ends up on the root, not in the lists of the `div`.
        element_level_comments.push_back(std::move(comment));
      } else {
        TEMPLATE_RETURN_IF_ERROR(build_element(element, tree, context));
      }
    } else if (holds_only_comments(pair)) {
      TEMPLATE_RETURN_IF_ERROR(append_pair_comments(pair, context, element_level_comments));
    } else if (pair.rule() != TemplateRule::EOI) {
      // A pair of another rule is refused here. One that passes is a `template_element` without
      // children, which the next line refuses.
      TEMPLATE_RETURN_IF_ERROR(expect_rule(pair, TemplateRule::template_element, context));
      return pair_error(context, pair, "template_element should always have an inner rule");
    }
  }
  if (!tree.open_elements.empty()) {
    // The same order as in `build_closing_element`: the stored error, then the swallowed slash,
    // then the plain message. Only the innermost open element is reported, so `<div><p>` names
    // `p`.
    if (tree.open_elements.back().failure) return std::move(*tree.open_elements.back().failure);
    const HtmlStartTag& open_tag = tree.open_elements.back().start_tag();
    if (const HtmlAttr* slash = slash_ended_unquoted_value(open_tag)) return left_open_error(*slash, open_tag, context);
    const Token& open = open_tag.name;
    const Token& at = open_tag.token;
    return span_error(context.source(), at.start_index(), at.end_index(),
                      fmt::format("Unclosed tag <{0}>: expected </{0}> before end of template", quoted(open.content)));
  }
  // Comes before the scope check, which reads `tree.root.used_variables`, and only once no element
  // is left open.
  tree.lists.finish_root(tree.root, std::move(element_level_comments));

  // Only bindings can fail the scope check: those of the tree's nodes, and
  // those recorded for template-valued attributes.
  if (!tree.sites.empty()) {
    TEMPLATE_RETURN_IF_ERROR(check_binding_sites(tree.sites, tree.root.used_variables, context));
  }
  // The move is written out because a returned member, unlike a returned local variable, is not
  // moved by itself.
  return std::move(tree.root);
}

}  // namespace zarvo::template_parser
