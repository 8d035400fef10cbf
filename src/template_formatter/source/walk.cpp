/*
 * Walks a parsed template depth first and collects in `PlanState` the tag layouts, embedded
 * regions, verbatim bodies and Python values it meets. Bodies are frames on an explicit stack, and
 * each turn of `walk_source` moves the top frame on by one step. Opening a frame settles
 * suppression, comment placement and layout for the whole body, before its elements are visited. A
 * node then goes through its start tag, the templates nested in its attribute values, its body and
 * its end tag, in that order. Token positions count from the text that was parsed, and `base`
 * moves them into the root document. The first failed check ends the walk with an error.
 */
#include "template_formatter/source/walk.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "template_formatter/comments/placement.hpp"
#include "template_formatter/content/content_formatting.hpp"
#include "template_formatter/layout/body_layout.hpp"
#include "template_formatter/source/tag_reading.hpp"
#include "template_formatter/suppression/suppression.hpp"
#include "template_formatter/stable_order.hpp"
#include "template_parser/builder/parse_template.hpp"

namespace zarvo::template_formatter {
namespace tp = template_parser;
namespace {

// With a `base` of 100, a token at 3 to 8 of a nested template becomes the span 103 to 108.
Span token_span(const tp::Token& token, uint64_t base) {
  return {token.start_index() + base, token.end_index() + base};
}

bool token_matches(std::string_view text, const tp::Token& token, uint64_t offset) {
  const uint64_t start = token.start_index() + offset;
  const uint64_t end = token.end_index() + offset;
  // The bounds are settled before `substr`, which throws for a start past the end of the text.
  if (!well_formed_span(text, start, end) || end > text.size()) return false;
  return end - start == token.content.size() && text.substr(start, end - start) == token.content;
}

FormatStatus check_start_tag_items(std::string_view outer, Span tag, Span name, Span close,
                                   const std::vector<StartTagItem>& items, WorkCounter* work) {
  count_work(work, tag.end - tag.start + items.size());
  if (!(name.start >= tag.start && name.end <= tag.end && close.start >= name.end && close.start >= tag.start &&
        close.end <= tag.end)) {
    return source_error(tag, "start tag child span lies outside its tag");
  }
  // `p` is the end of what has been accounted for, and only blanks may stand between it and the
  // next item. In "<a b c>" the name ends at 2, the items are 3 to 4 and 5 to 6, and the delimiter
  // starts at 6, so the gaps checked are 2 to 3, 4 to 5 and the empty one at 6.
  uint64_t p = name.end;
  for (const StartTagItem& item : items) {
    // Both bounds matter for the unsigned lengths below: a start before `p` would wrap the length
    // of this gap, and an end past the delimiter would wrap that of the last one.
    if (!(item.span.start >= p && item.span.end <= close.start)) {
      return source_error(item.span, "start tag items overlap or are out of order");
    }
    if (!is_markup_space_only(outer.substr(p, item.span.start - p))) {
      return source_error({p, item.span.start}, "start tag item gap contains non-whitespace source");
    }
    p = item.span.end;
  }
  if (!is_markup_space_only(outer.substr(p, close.start - p))) {
    return source_error({p, close.start}, "start tag delimiter gap contains non-whitespace source");
  }
  return format_ok();
}

// Node steps 1-4 and 7: the tag's items, checked, and its layout record.
FormatResult<std::vector<StartTagItem>> read_start_tag_items(const WalkContext& context, const tp::HtmlStartTag& tag,
                                                             Span& close) {
  const uint64_t base = context.base;
  TF_RETURN_IF_ERROR(check_token_source(context, tag.token, "start tag"));
  TF_RETURN_IF_ERROR(check_token_source(context, tag.name, "start tag name"));
  // The delimiter comes from the parser's flag and is then compared with the text. For "<br/>" at
  // 10 to 15, `t` is 15 and `close` becomes 13 to 15.
  const std::string_view delimiter = tag.is_self_closing ? "/>" : ">";
  const uint64_t t = tag.token.end_index() + base;
  const Span tag_span = token_span(tag.token, base);
  // Without this test, `t - delimiter.size()` could wrap below zero.
  if (t < delimiter.size()) return source_error({tag_span.start, t}, "start tag is shorter than its delimiter");
  if (context.outer_source.substr(t - delimiter.size(), delimiter.size()) != delimiter) {
    return source_error({tag_span.start, t}, "start tag delimiter does not match its parser flag");
  }
  close = {t - delimiter.size(), t};
  std::vector<StartTagItem> attributes;
  attributes.reserve(tag.attrs.size());
  for (const tp::HtmlAttr& attr : tag.attrs) {
    TF_RETURN_IF_ERROR(check_token_source(context, attr.token, "attribute"));
    TF_RETURN_IF_ERROR(check_token_source(context, attr.key, "attribute key"));
    if (attr.value) TF_RETURN_IF_ERROR(check_token_source(context, *attr.value, "attribute value"));
    if (attr.inner_value) TF_RETURN_IF_ERROR(check_token_source(context, *attr.inner_value, "attribute inner value"));
    StartTagItem item;
    item.kind = StartTagItem::Kind::Attribute;
    item.span = token_span(attr.token, base);
    item.key_span = token_span(attr.key, base);
    if (attr.value) item.value_span = token_span(*attr.value, base);
    attributes.push_back(item);
  }
  std::vector<StartTagItem> comments;
  comments.reserve(tag.comments.size());
  for (const tp::Comment& comment : tag.comments) {
    TF_RETURN_IF_ERROR(check_token_source(context, comment.token, "start tag comment"));
    StartTagItem item;
    item.kind = StartTagItem::Kind::Comment;
    item.span = token_span(comment.token, base);
    comments.push_back(item);
  }
  // A span is taken once (equal spans make equal items).
  stable_sort_unless_sorted(comments.begin(), comments.end(), [](const StartTagItem& left, const StartTagItem& right) {
    return left.span.start != right.span.start ? left.span.start < right.span.start : left.span.end < right.span.end;
  });
  // `std::unique` drops equal neighbours only, which is why the sort above compares the end as
  // well as the start.
  comments.erase(std::unique(comments.begin(), comments.end()), comments.end());
  std::vector<StartTagItem> items = stable_sorted_concatenation(
      std::move(attributes), comments,
      [](const StartTagItem& left, const StartTagItem& right) { return left.span.start < right.span.start; });
  // Merging by start alone does not rule out overlaps, so the merged list is checked before anyone
  // uses it.
  TF_RETURN_IF_ERROR(
      check_start_tag_items(context.outer_source, tag_span, token_span(tag.name, base), close, items, context.work));
  return items;
}

// One body being walked: steps 1-7 done when the frame is opened, then its
// elements one by one. A node with a body or nested templates pauses its
// frame while the walk descends into them.
struct BodyFrame {
  // `begin_node` moves a frame from `Elements` to `NestedTemplates`. From there it goes to `Body`
  // when the node has a body to walk, else straight back to `Elements`.
  enum class Stage : uint8_t { Elements, NestedTemplates, Body };

  WalkContext context;
  std::optional<ParentTag> parent;
  std::vector<BodyElement> elements;
  std::vector<ElementPlacement> placements;
  uint64_t body_start = 0;
  bool end_state = true;
  // Already one past the node in progress while that node is being walked, hence the separate
  // `node_index`.
  size_t next_element = 0;
  // The node in progress.
  Stage stage = Stage::Elements;
  // Points into the parsed tree, which therefore has to outlive the frame.
  const tp::Node* node = nullptr;
  size_t node_index = 0;
  // The node's `TagLayout` in the plan, when it has one, or its
  // `InlineTag` when it is kept as written.
  std::optional<uint32_t> node_layout;
  std::optional<uint32_t> node_inline;
  // Filled by `apply_start_tag_suppression` and read by attribute index, as the enabled state of
  // the template nested in that attribute.
  std::vector<bool> attribute_flags;
  size_t next_attribute = 0;
};

using FramePointer = std::unique_ptr<BodyFrame>;

// What the walk keeps from body to body: the working lists of opening one,
// and the frames of bodies done, so that their storage serves the next.
struct WalkScratch {
  // One set of lists is enough for all depths, because `open_body` finishes with them before it
  // returns and never calls itself.
  std::vector<Span> spans;
  std::vector<const tp::Comment*> loose;
  std::vector<LayoutDescriptor> descriptors;
  SuppressionScratch suppression;
  BodyLayoutScratch layout;
  FormattingSearch formatting_search;
  std::vector<FramePointer> spare_frames;

  FramePointer new_frame() {
    if (spare_frames.empty()) return std::make_unique<BodyFrame>();
    FramePointer frame = std::move(spare_frames.back());
    spare_frames.pop_back();
    return frame;
  }

  // A frame done with: its lists stay for the next body.
  void recycle(FramePointer frame) {
    // `clear` keeps the capacity, which is the point of reusing frames. `context` and `body_start`
    // are not reset here since `open_body` assigns both; a field added to `BodyFrame` needs a
    // reset in one of the two places, or it carries over from the previous body.
    frame->elements.clear();
    frame->placements.clear();
    frame->attribute_flags.clear();
    frame->parent.reset();
    frame->end_state = true;
    frame->next_element = 0;
    frame->stage = BodyFrame::Stage::Elements;
    frame->node = nullptr;
    frame->node_index = 0;
    frame->node_layout.reset();
    frame->node_inline.reset();
    frame->next_attribute = 0;
    spare_frames.push_back(std::move(frame));
  }
};

// Steps 1-7 of one body.
FormatResult<FramePointer> open_body(const WalkContext& context, const tp::Template& body, uint64_t start,
                                     uint64_t end, const std::optional<ParentTag>& parent, bool enabled,
                                     PlanState& state, WalkScratch& scratch) {
  // `start` and `end` count within `context.source`, like the element spans below; `base` is added
  // only for the errors, which speak of the root document.
  const uint64_t base = context.base;
  FramePointer frame = scratch.new_frame();
  frame->context = context;
  frame->parent = parent;
  frame->body_start = start;
  if (!well_formed_span(context.source, start, end)) {
    return source_error({start + base, end + base}, "template body span is not valid UTF-8 source");
  }
  std::vector<BodyElement>& elements = frame->elements;
  elements.reserve(body.elements.size());
  std::vector<Span>& spans = scratch.spans;
  spans.clear();
  spans.reserve(body.elements.size());
  // The layout descriptors are read in the same pass over the elements.
  std::optional<std::string_view> parent_name;
  if (parent) parent_name = parent->name;
  std::vector<LayoutDescriptor>& descriptors = scratch.descriptors;
  descriptors.clear();
  descriptors.reserve(body.elements.size());
  count_work(state.control_edges.work, body.elements.size() + 1);
  for (const tp::TemplateElement& element : body.elements) {
    const Span span = element_span(element);
    if (!well_formed_span(context.source, span.start, span.end)) {
      return source_error({span.start + base, span.end + base}, "template element span is not valid UTF-8 source");
    }
    const auto* text = std::get_if<tp::Text>(&element.value);
    // `elements`, `spans` and `descriptors` get one entry per element in the same order, so one
    // index serves all three.
    elements.push_back({&element, span, true, text != nullptr && is_markup_space_only(text->token.content),
                        tp::element_node(element) != nullptr});
    spans.push_back(span);
    descriptors.push_back(describe_layout_element(element, parent_name, state.control_edges));
  }
  // Runs after the loop, when the descriptors of all the body's elements are known.
  apply_layout_chains(descriptors);
  std::vector<const tp::Comment*>& loose = scratch.loose;
  context.comments->loose_comments(spans, start, end, loose);
  count_work(context.work, elements.size() + loose.size() + 1);
  // Suppression comes first because comment placement and layout are handed the same `elements`
  // list afterwards. The state it returns is kept for the end tag that closes this body.
  TF_ASSIGN_OR_RETURN(frame->end_state, apply_body_suppression(context, elements, loose, start, end, enabled, state,
                                                               scratch.suppression));
  TF_RETURN_IF_ERROR(place_body_comments(context, elements, loose, {start, end}, state));
  // Fills `placements`, which `begin_node` and `open_node_body` read by element index, so its
  // entries have to line up with `elements`.
  TF_RETURN_IF_ERROR(lay_out_body(context, elements, scratch.descriptors, loose, {start, end}, parent, state,
                                  scratch.layout, frame->placements));
  return frame;
}

// Node steps 1-8: the start tag, its suppression, comments, layout record
// and content. Leaves the frame ready for the node's nested templates.
FormatStatus begin_node(BodyFrame& frame, const tp::Node& node, size_t index, PlanState& state) {
  const WalkContext& context = frame.context;
  const uint64_t base = context.base;
  const ElementPlacement& placement = frame.placements[index];
  const tp::HtmlStartTag& tag = tp::node_start_tag(node);
  Span close;
  // Items are read and checked even when the tag gets no layout record, so a start tag that
  // disagrees with its source is reported in either case.
  TF_ASSIGN_OR_RETURN(std::vector<StartTagItem> items, read_start_tag_items(context, tag, close));
  TF_RETURN_IF_ERROR(
      apply_start_tag_suppression(context, tag, frame.elements[index].enabled, state, frame.attribute_flags));
  const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value);
  TF_RETURN_IF_ERROR(place_start_tag_comments(context, tag, unlisted_comments_of(node), state));
  frame.node_layout.reset();
  if (context.layout) {
    // The record is remembered by index rather than by address, since later tags append to the
    // same vector and may move its contents. The size has to be read before the append.
    frame.node_layout = static_cast<uint32_t>(state.plan.tag_layouts.size());
    TagLayout& layout = state.plan.tag_layouts.emplace_back();
    // In "<p></p>" the start tag ends at 3 and the end tag begins at 3, so the end tag's span 3 to
    // 7 is recorded. A single blank between them leaves it unset.
    if (with_body != nullptr && tag.token.end_index() == with_body->end_tag.token.start_index()) {
      layout.empty_body_end_tag = token_span(with_body->end_tag.token, base);
    }
    layout.items = std::move(items);
    layout.tag_span = token_span(tag.token, base);
    layout.name_span = token_span(tag.name, base);
    layout.close_span = close;
    layout.column = placement.column;
    layout.indent = placement.column;
    // Holds for a tag with nothing before it in its parent's body: in "<div><p>" the body starts
    // at 5 and so does the inner tag. Both offsets count from the same text, so `base` plays no
    // part.
    if (frame.parent && tag.token.start_index() == frame.body_start) {
      layout.anchor = body_start_anchor(*frame.parent);
    }
    // `next_nested_template` gives its root body an indent and no parent, while `open_node_body`
    // does the reverse, so tags deeper inside a nested template are not fixed.
    layout.anchor.fixed = !frame.parent && context.indent.has_value();
    if (layout.anchor.fixed && context.host_layout) {
      layout.anchor.host_layout = context.host_layout;
      // For a host tag at column 4 the attribute's line is taken as column 6; a nested tag placed
      // at column 8 gets an offset of 2.
      layout.anchor.host_offset = placement.column - context.host_line;
    }
  }
  frame.node_inline.reset();
  if (context.format_content) {
    // A laid-out tag's values follow its layout, those of a tag kept as
    // written where the output puts them (layout/line_layout.hpp), in the
    // document and in the templates nested in its attribute values alike.
    if (frame.node_layout) {
      // The address of the tag is stored, so the tree has to live as long as `state` uses it. For
      // nested templates `state.nested_templates` sees to that.
      state.tag_contents.push_back({*frame.node_layout, &tag, context.base});
    } else {
      // Hides the parameter of the same name: in this branch `index` is the position in
      // `inline_tags`, while `frame.node_index` further down takes the element's index.
      const auto index = static_cast<uint32_t>(state.inline_tags.size());
      frame.node_inline = index;
      InlineTag& record = state.inline_tags.emplace_back();
      record.start = tag.token.start_index() + context.base;
      if (frame.parent && tag.token.start_index() == frame.body_start) {
        record.anchor = body_start_anchor(*frame.parent);
      }
      for (const tp::HtmlAttr& attr : tag.attrs) {
        if (!attr.inner_value || !is_python_valued(tag, attr)) continue;
        InlineValue& value = state.inline_values.emplace_back();
        // Assigning the whole record also resets the members not listed, so `blanks` and
        // `breakable` have to be dealt with after this line.
        value = {attr.inner_value->start_index() + context.base, attr.inner_value->end_index() + context.base, index,
                 &tag, &attr};
        value.breakable = !is_dotted_name(attr.inner_value->content, value.blanks);
      }
    }
  }
  frame.stage = BodyFrame::Stage::NestedTemplates;
  frame.node = &node;
  frame.node_index = index;
  // The same frame serves one node after another, so the attribute cursor starts over for each.
  frame.next_attribute = 0;
  return format_ok();
}

// Node step 9, one attribute at a time: the frame of the next nested
// template, or none when the node has no more.
FormatResult<FramePointer> next_nested_template(BodyFrame& frame, PlanState& state, WalkScratch& scratch) {
  const WalkContext& context = frame.context;
  const tp::HtmlStartTag& tag = tp::node_start_tag(*frame.node);
  const uint64_t column = frame.placements[frame.node_index].column;
  while (frame.next_attribute < tag.attrs.size()) {
    // The cursor moves on before the attribute is handled. When the walk returns to this frame
    // after the child is done, it resumes at the attribute that follows.
    const size_t k = frame.next_attribute++;
    const tp::HtmlAttr& attr = tag.attrs[k];
    if (attr.kind != tp::HtmlAttrKind::Template || !attr.inner_value) continue;
    const UnwrappedFragment fragment = unwrap_fragment(attr.inner_value->content);
    count_work(context.work, fragment.inner.size());
    // The inner text is parsed on its own, so the tokens of the nested tree count from 0 at
    // `fragment.inner`.
    auto parsed = tp::parse_template(fragment.inner);
    // The outer parse has already accepted this value as a template, so a failure here is reported
    // as a broken invariant and not as a fault of the template.
    if (!parsed.ok()) {
      return wrapped_invariant_error("nested template parsed in the outer document but not in the formatter: ",
                                     tp::error_display(parsed.error()));
    }
    auto nested = std::make_unique<NestedTemplate>(parsed.take(), context.work);
    // Its levels count from the line the attribute stands on, which the
    // line sweep finds once the host's layout is chosen (where a piece
    // stands: layout/line_layout.hpp); until then the walk takes the line of
    // a broken host. A fragment's content goes one level deeper, its end at
    // that line.
    const uint64_t attribute_line = column + 2;
    // Built afresh rather than copied from the host, so the host's `formatting` does not reach
    // into the nested template.
    WalkContext inner;
    // With the host at column 4, `attribute_line` is 6. Content inside "<>" and "</>" then starts
    // at 8 and the closing part at 6, while an unwrapped template uses 6 for both.
    inner.indent = fragment.wrapped ? attribute_line + 2 : attribute_line;
    inner.closing_indent = attribute_line;
    inner.host_layout = frame.node_layout;
    inner.host_line = attribute_line;
    inner.outer_source = context.outer_source;
    inner.source = fragment.inner;
    inner.comments = &nested->comments;
    // Three offsets add up: with a host base of 100, an inner value at 20 and "<>" right at its
    // start, the nested text begins at 122 of the root document.
    inner.base = context.base + attr.inner_value->start_index() + fragment.offset;
    inner.layout = context.layout;
    inner.format_content = context.format_content;
    inner.work = context.work;
    // Moving the pointer leaves the object where it is, so `inner.comments` stays valid, as do the
    // addresses of nodes in `kept.tree` that frames and `state` hold.
    const NestedTemplate& kept = *state.nested_templates.emplace_back(std::move(nested));
    return open_body(inner, kept.tree, 0, fragment.inner.size(), std::nullopt, frame.attribute_flags[k], state,
                     scratch);
  }
  return FramePointer();
}

// Node steps 10-14: the end tag, the embedded region, the verbatim body and
// the frame of the body; none for a node without a body.
FormatResult<FramePointer> open_node_body(BodyFrame& frame, PlanState& state, WalkScratch& scratch) {
  const WalkContext& context = frame.context;
  const uint64_t base = context.base;
  const auto* with_body = std::get_if<tp::NodeWithBody>(&frame.node->value);
  if (with_body == nullptr) return FramePointer();
  const tp::HtmlStartTag& tag = with_body->start_tag;
  const ElementPlacement& placement = frame.placements[frame.node_index];
  const tp::HtmlEndTag& end_tag = with_body->end_tag;
  TF_RETURN_IF_ERROR(check_token_source(context, end_tag.token, "end tag"));
  TF_RETURN_IF_ERROR(check_token_source(context, end_tag.name, "end tag name"));
  // Reached only once the node's nested templates are all walked, since `walk_source` calls this
  // function after `next_nested_template` has returned none.
  TF_RETURN_IF_ERROR(claim_end_tag_comments(context, end_tag, unlisted_comments_of(*frame.node), state));

  const std::string_view name = tag.name.content;
  const uint64_t body_start = tag.token.end_index();
  const uint64_t body_end = end_tag.token.start_index();
  if (auto embedded = embedded_language_of(tag.attrs, name)) {
    // Only direct children of the body are looked at, and only expressions count.
    const bool has_expression =
        std::any_of(with_body->body.elements.begin(), with_body->body.elements.end(),
                    [](const tp::TemplateElement& child) { return std::holds_alternative<tp::Box<tp::Expr>>(child.value); });
    if (frame.node_layout) {
      // The size is read before the region is appended below, so it is the index that region will
      // get.
      state.laid_out_regions.emplace_back(state.plan.embedded_regions.size(), tag.token.start_index() + base);
    }
    state.plan.embedded_regions.push_back(
        {body_start + base, body_end + base, placement.column, embedded->second, embedded->first, has_expression,
         tag.token.start_index() + base});
  }
  const ElementClass layout_class = element_layout_class(name);
  const bool verbatim = layout_class == ElementClass::Verbatim;
  if (verbatim) {
    const Span body{body_start + base, body_end + base};
    if (!well_formed_span(context.outer_source, body.start, body.end)) {
      return source_error(body, "verbatim body is not valid UTF-8 source");
    }
    state.plan.verbatim_bodies.push_back(body);
  }
  // A copy, so the comments, sources and base of the enclosing template carry over. The two
  // indents are dropped because they belong to the root body of a nested template; here the parent
  // tag gives the column.
  WalkContext inner = context;
  inner.indent.reset();
  inner.closing_indent.reset();
  inner.formatting = body_run(context.formatting, *frame.node, scratch.formatting_search, context.work);
  // Layout and content formatting can only be switched off on the way down: once a verbatim body
  // has cleared them, the bodies opened from it inherit that. Its elements are still walked and
  // their tokens checked.
  inner.layout = context.layout && placement.body_layout && !verbatim;
  inner.format_content = context.format_content && !verbatim;
  return open_body(inner, with_body->body, body_start, body_end, ParentTag{name, placement.column, layout_class, frame.node_layout, frame.node_inline},
                   frame.elements[frame.node_index].enabled, state, scratch);
}

FormatStatus walk_leaf(const BodyFrame& frame, const tp::TemplateElement& element, PlanState& state) {
  const WalkContext& context = frame.context;
  if (const tp::Expr* expr = tp::element_expr(element)) {
    TF_RETURN_IF_ERROR(check_token_source(context, expr->token, "expression"));
    TF_RETURN_IF_ERROR(check_token_source(context, expr->value, "expression value"));
    if (context.format_content) {
      TF_RETURN_IF_ERROR(format_expression_content(context, *expr, frame.parent, frame.body_start, state));
    }
    return format_ok();
  }
  // What is neither a node nor an expression is text, which is compared with the source and adds
  // nothing to the plan here.
  return check_token_source(context, std::get<tp::Text>(element.value).token, "text");
}

}  // namespace

Span element_span(const tp::TemplateElement& element) {
  // A node with a body spans both its tags: "<b>x</b>" starting at 10 gives 10 to 18. The result
  // counts from the parsed text, without `base`.
  if (const auto* node = tp::element_node(element)) {
    if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node->value)) {
      return {with_body->start_tag.token.start_index(), with_body->end_tag.token.end_index()};
    }
    const auto& tag = std::get<tp::NodeSelfClosing>(node->value).start_tag;
    return {tag.token.start_index(), tag.token.end_index()};
  }
  if (const tp::Expr* expr = tp::element_expr(element)) return {expr->token.start_index(), expr->token.end_index()};
  const auto& text = std::get<tp::Text>(element.value);
  return {text.token.start_index(), text.token.end_index()};
}

namespace {

// The byte comparison behind `check_token_source`, for a token that is not
// a view of the parse's copy at its own span.
[[gnu::noinline]] FormatStatus compare_token_source(const WalkContext& context, const tp::Token& token,
                                                    std::string_view label) {
  // In the root document both texts are one: the second test would repeat the first.
  const bool one_text = context.base == 0 && context.source.data() == context.outer_source.data() &&
                        context.source.size() == context.outer_source.size();
  // The token has to match twice, at its own offsets in the parsed text and at offsets moved by
  // `base` in the root document. The second test is what catches a wrong `base`.
  if (!token_matches(context.source, token, 0) ||
      (!one_text && !token_matches(context.outer_source, token, context.base))) {
    return source_error(token_span(token, context.base), std::string(label) + " span does not match its source content");
  }
  return format_ok();
}

}  // namespace

FormatStatus check_token_source(const WalkContext& context, const tp::Token& token, std::string_view label) {
  // Counted before the shortcut, so the work charged for a token does not depend on which way it
  // is checked.
  count_work(context.work, token.content.size() + 1);
  // A view of the parse's copy of the root document at the token's own
  // span holds the text's bytes there.
  if (context.viewed_copy != nullptr && context.base == 0 && context.source.data() == context.outer_source.data() &&
      context.source.size() == context.outer_source.size() && token.content.is_view()) {
    // Compares addresses and lengths instead of bytes. A view that points elsewhere is no error
    // yet: it falls through to the byte comparison.
    const uint64_t start = token.start_index();
    const uint64_t end = token.end_index();
    if (token.content.data() == context.viewed_copy + start && end - start == token.content.size() &&
        end <= context.source.size() && well_formed_span(context.source, start, end)) {
      return format_ok();
    }
  }
  return compare_token_source(context, token, label);
}

FormatResult<bool> walk_source(const WalkContext& context, const tp::Template& body, uint64_t start, uint64_t end,
                               const std::optional<ParentTag>& parent, bool enabled, PlanState& state) {
  WalkScratch scratch;
  TF_ASSIGN_OR_RETURN(FramePointer root, open_body(context, body, start, end, parent, enabled, state, scratch));
  // Copied now, because the root frame is recycled, and its state reset, before the walk ends.
  const bool root_state = root->end_state;
  std::vector<FramePointer> stack;
  stack.push_back(std::move(root));
  // The end state of the frame popped last, for its parent's end tag.
  bool child_state = true;
  while (!stack.empty()) {
    // The stack holds pointers, so this reference to the frame survives a push that makes the
    // vector grow.
    BodyFrame& frame = *stack.back();
    FramePointer child;
    switch (frame.stage) {
      case BodyFrame::Stage::NestedTemplates: {
        TF_ASSIGN_OR_RETURN(child, next_nested_template(frame, state, scratch));
        // The stage stays `NestedTemplates`, so the frame comes back here for its next attribute
        // once this child is popped. Only when none is left does the body get opened.
        if (child) break;
        TF_ASSIGN_OR_RETURN(child, open_node_body(frame, state, scratch));
        frame.stage = child ? BodyFrame::Stage::Body : BodyFrame::Stage::Elements;
        break;
      }
      case BodyFrame::Stage::Body: {
        const auto& with_body = std::get<tp::NodeWithBody>(frame.node->value);
        // Nested templates set `child_state` too, but the body is the last child popped before its
        // node reaches this stage, so the value is that of the body.
        TF_RETURN_IF_ERROR(apply_end_tag_suppression(frame.context, with_body.end_tag, child_state, state));
        frame.stage = BodyFrame::Stage::Elements;
        break;
      }
      case BodyFrame::Stage::Elements: {
        if (frame.next_element == frame.elements.size()) {
          // Read before `recycle`, which puts `end_state` back to true.
          child_state = frame.end_state;
          scratch.recycle(std::move(stack.back()));
          // `recycle` has taken the pointer, so this removes an empty slot. The `continue` skips
          // the push below, as `frame` is no longer on the stack.
          stack.pop_back();
          continue;
        }
        const size_t index = frame.next_element++;
        const tp::TemplateElement& element = *frame.elements[index].element;
        if (const auto* node = tp::element_node(element)) {
          TF_RETURN_IF_ERROR(begin_node(frame, *node, index, state));
        } else {
          TF_RETURN_IF_ERROR(walk_leaf(frame, element, state));
        }
        break;
      }
    }
    // Pushed after the switch, once the stage the frame will resume in has been set.
    if (child) stack.push_back(std::move(child));
  }
  return root_state;
}

}  // namespace zarvo::template_formatter
