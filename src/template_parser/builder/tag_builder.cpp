// Start, end and self-closing tags; node assembly.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/tag_builder.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/directive_attributes.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/refusal_advice.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::array kTagNameRules = {
    TemplateRule::html_tag_name,         TemplateRule::html_raw_tag_name,      TemplateRule::html_script_tag_name,
    TemplateRule::html_style_tag_name,   TemplateRule::html_textarea_tag_name, TemplateRule::html_title_tag_name,
    TemplateRule::html_xmp_tag_name,     TemplateRule::html_iframe_tag_name,   TemplateRule::html_noembed_tag_name,
    TemplateRule::html_noframes_tag_name,
};

TemplateParseError reserved_raw_name_error(const GrammarPair& name, TagForm form,
                                           const TemplateParseContext& context) {
  return pair_error(context, name,
                    with_advice(fmt::format("Tag name '{}' is reserved and cannot be used as a regular HTML tag. Use "
                                            "the special syntax instead.",
                                            quoted(name.text())),
                                reserved_raw_tag_advice(form)));
}

// Template comments (standing alone, or inside spacing) go to `comments` in
// source order, spacing is dropped, every other pair is kept: one pass over
// the tag's pairs.
// The first two kept pairs of an end tag: its name, and what must not follow
// it.
struct EndTagPairs {
  GrammarPair at[2] = {GrammarPair(nullptr, 0), GrammarPair(nullptr, 0)};
  size_t count = 0;

  void push_back(const GrammarPair& pair) {
    if (count < 2) at[count] = pair;
    ++count;
  }
};

template <class Kept>
BuildStatus split_tag_pairs(const GrammarPair& pair, const TemplateParseContext& context, Kept& kept,
                            RareList<Comment>& comments) {
  // Most tags hold no comment: their list is made only for the first one.
  for (const GrammarPair child : pair.children()) {
    const TemplateRule rule = child.rule();
    if (rule == TemplateRule::spacing || rule == TemplateRule::spacing_with_whitespace) {
      // Most spacing is plain white space, with nothing inside to walk.
      if (child.has_children()) {
        TEMPLATE_RETURN_IF_ERROR(append_pair_comments(child, context, comments.mutable_items()));
      }
    } else if (rule == TemplateRule::template_element && holds_only_comments(child)) {
      TEMPLATE_RETURN_IF_ERROR(append_pair_comments(child, context, comments.mutable_items()));
    } else {
      kept.push_back(child);
    }
  }
  if (comments.empty()) comments.clear();
  return build_ok();
}

// The tag name (the first kept pair, of one of `kTagNameRules` unless
// `self_closing`) written into `name`; the reserved raw name is refused.
BuildStatus read_tag_name(const GrammarPair& name_pair, TagForm form, Token& name,
                          const TemplateParseContext& context) {
  const TemplateRule rule = name_pair.rule();
  // The guards only make the error (the grammar never gives another rule).
  if (form == TagForm::SelfClosing) {
    if (rule != TemplateRule::html_tag_name) return expect_rule(name_pair, TemplateRule::html_tag_name, context);
  } else if (std::find(kTagNameRules.begin(), kTagNameRules.end(), rule) == kTagNameRules.end()) {
    return expect_one_of_rules(name_pair, kTagNameRules, context);
  }
  name = token_in_context(name_pair, context);
  if (rule != TemplateRule::html_tag_name) return build_ok();
  const std::string_view text = name.content;
  if (text == "c-raw") return reserved_raw_name_error(name_pair, form, context);
  if (text.size() == 2 && (text[0] == 'c' || text[0] == 'C') && text[1] == '-') {
    // The prefix alone would call a component without a name.
    return pair_error(context, name_pair,
                      fmt::format("Tag '<{}>' has an empty name. Write the component's name after 'c-', e.g. "
                                  "<c-card>.",
                                  quoted(text)));
  }
  return build_ok();
}

// The attributes after the name, and the directive rework of them.
BuildStatus read_tag_attributes(const KeptPairs& kept, HtmlStartTag& tag, RareList<Token>& introduced,
                                std::vector<StaticNamedSlot>& slots, const TemplateParseContext& context) {
  TEMPLATE_RETURN_IF_ERROR(build_attributes(std::span(kept.begin(), kept.end()).subspan(1), context, tag.attrs, slots));
  // Without attributes only `<c-for>` (which needs its `each`) has anything
  // to rework.
  const std::string_view name = tag.name.content;
  if (tag.attrs.empty() && name != "c-for" && name != "c-fill") return build_ok();
  TEMPLATE_ASSIGN_OR_RETURN(introduced, build_directive_attributes(name, tag.token.start_index(), tag.token.end_index(),
                                                                   tag.attrs, context));
  return build_ok();
}

}  // namespace

BuildStatus build_start_tag(const GrammarPair& pair, const TemplateParseContext& context, HtmlStartTag& start_tag,
                            RareList<Token>& introduced, std::vector<StaticNamedSlot>& slots) {
  start_tag.token = token_in_context(pair, context);
  KeptPairs kept;
  TEMPLATE_RETURN_IF_ERROR(split_tag_pairs(pair, context, kept, start_tag.comments));
  if (kept.empty()) return pair_error(context, pair, "html_start_tag should contain html_tag_name");
  TEMPLATE_RETURN_IF_ERROR(read_tag_name(kept.front(), TagForm::Start, start_tag.name, context));
  return read_tag_attributes(kept, start_tag, introduced, slots, context);
}

BuildStatus build_end_tag(const GrammarPair& pair, const TemplateParseContext& context, HtmlEndTag& end_tag) {
  end_tag.token = token_in_context(pair, context);
  EndTagPairs kept;
  TEMPLATE_RETURN_IF_ERROR(split_tag_pairs(pair, context, kept, end_tag.comments));
  if (kept.count == 0) {
    return pair_error(context, pair, fmt::format("{} should contain tag name", template_rule_name(pair.rule())));
  }
  TEMPLATE_RETURN_IF_ERROR(read_tag_name(kept.at[0], TagForm::End, end_tag.name, context));
  if (kept.count > 1) {
    return pair_error(context, kept.at[1],
                      fmt::format("{} must not contain any attributes", template_rule_name(pair.rule())));
  }
  return build_ok();
}

BuildStatus build_self_closing_tag(const GrammarPair& pair, const TemplateParseContext& context,
                                   NodeSelfClosing& node, std::vector<StaticNamedSlot>& slots) {
  HtmlStartTag& start_tag = node.start_tag;
  start_tag.token = token_in_context(pair, context);
  start_tag.is_self_closing = true;
  KeptPairs kept;
  TEMPLATE_RETURN_IF_ERROR(split_tag_pairs(pair, context, kept, start_tag.comments));
  if (kept.empty()) return pair_error(context, pair, "html_self_closing_tag should contain html_tag_name");
  TEMPLATE_RETURN_IF_ERROR(read_tag_name(kept.front(), TagForm::SelfClosing, start_tag.name, context));
  return read_tag_attributes(kept, start_tag, node.introduced_variables, slots, context);
}

void make_void_element(Node& node) {
  NodeWithBody& with_body = std::get<NodeWithBody>(node.value);
  HtmlStartTag start_tag = std::move(with_body.start_tag);
  RareList<Token> introduced = std::move(with_body.introduced_variables);
  NodeSelfClosing& self_closing = node.value.emplace<NodeSelfClosing>();
  self_closing.start_tag = std::move(start_tag);
  self_closing.introduced_variables = std::move(introduced);
}

}  // namespace zarvo::template_parser
