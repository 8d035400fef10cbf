// The attribute builder: shape of each attribute pair, the kind rules in
// their order, and nested templates.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/attribute_builder.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "html_transform/void_elements.hpp"
#include "template_parser/builder/expression_builder.hpp"
#include "template_parser/builder/gathered_lists.hpp"
#include "support/text_excerpt.hpp"
#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/refusal_advice.hpp"
#include "template_parser/builder/template_builder.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/builder/variable_scopes.hpp"
#include "template_parser/grammar/template_grammar.hpp"
#include "template_parser/grammar/template_rule.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::array kKeyRules = {TemplateRule::html_meta_attribute_name, TemplateRule::html_attribute_name};

// What a `{{ }}` written where attributes go should have been.
constexpr std::string_view kComputedAttributeAdvice =
    "Write c-bind=\"...\" to spread a mapping of attributes, or c-<name>=\"...\" for one computed attribute, "
    "e.g. c-title=\"...\".";

// What the author of `c-title={{ t }}` (or `title={{ t }}`) meant, when the
// expression closes before the tag does: `c-title="t"` (`title="{{ t }}"`).
std::string cut_short_value_advice(const HtmlAttr& attr, std::string_view source) {
  // Only a value cut inside its first expression: `title={{a}}{{b` is left
  // to the general advice.
  const std::string_view value = attr.inner_value->content;
  if (!value.starts_with("{{") || value.find("}}") != std::string_view::npos) return {};
  const uint64_t open = attr.inner_value->start_index();
  if (open > source.size() || !source.substr(open).starts_with("{{")) return {};
  const size_t close = source.find("}}", open + 2);
  if (close == std::string_view::npos) return {};
  std::string_view expression = source.substr(open + 2, close - open - 2);
  if (expression.find_first_of("<>\"'") != std::string_view::npos) return {};
  while (!expression.empty() && is_template_space(expression.front())) expression.remove_prefix(1);
  while (!expression.empty() && is_template_space(expression.back())) expression.remove_suffix(1);
  if (expression.empty()) return {};
  const std::string_view key = attr.key.content;
  if (key.starts_with("c-")) {
    return fmt::format("Here, write {}=\"{}\": a computed attribute's value is the expression alone", quoted(key),
                       support::excerpt(expression));
  }
  return fmt::format("Here, quote the value: {}=\"{{{{ {} }}}}\"", quoted(key), support::excerpt(expression));
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Where "{{" first stands in a short text (an attribute's name): a byte
// loop, cheaper than a search call on a few bytes. One of the two braces of
// a pair stands at an odd offset, so only those are looked at first.
size_t find_braces(std::string_view text) {
  for (size_t at = 1; at < text.size(); at += 2) {
    if (text[at] != '{') continue;
    if (text[at - 1] == '{') return at - 1;
    if (at + 1 < text.size() && text[at + 1] == '{') return at;
  }
  return std::string_view::npos;
}
// What ends an unquoted value that stops before the end of the text: white
// space, or the tag's ">".
std::string_view unquoted_value_end(const HtmlAttr& attr, std::string_view source) {
  const uint64_t end = attr.inner_value->end_index();
  if (end >= source.size()) return {};
  return is_template_space(source[end]) ? "white space" : source[end] == '>' ? "'>'" : "";
}

// Whether an unquoted value holding "{{" ended with one of its expressions
// still open (`title={{ t }}`, `title=a{{ t }}`, `title={{'a b'}}` at white
// space, which the tag then reads as attributes of their own;
// `value={{n>0}}` at ">", which ends the tag). A value whose every `{{ }}`
// closes within it (`title={{t}}/`) is plain text. The grammar reads the
// value's expressions, strings within them included.
bool holds_open_expression(std::string_view value) {
  return !TemplateGrammar::parse(TemplateRule::template_, value).ok();
}

// An expression refused in an unquoted value that ends in "/" (`c-x=y/>`
// written for a self-closed tag): the "/" belongs to the value.
BuildStatus with_unquoted_slash_hint(BuildStatus meant, const HtmlAttr& attr) {
  if (meant.ok() || attr.quote_char || !attr.inner_value->content.ends_with('/')) return meant;
  TemplateParseError error = meant.take_error();
  error.message += unquoted_slash_hint(attr);
  return error;
}

// What the kind rules decide for one attribute is written into it: its
// kind, names and comments; the slots of a template value go to `slots`.
BuildStatus expression_meaning(HtmlAttr& attr, HtmlAttrKind kind, const TemplateParseContext& context) {
  TEMPLATE_ASSIGN_OR_RETURN(ExpressionNames names,
                            parse_template_expression(*attr.inner_value, std::nullopt, context, attr.key.content));
  attr.kind = kind;
  attr.used_variables = waiting_attribute_names(context, names.used_variables);
  attr.comments = std::move(names.comments);
  return build_ok();
}

BuildStatus nested_template_meaning(HtmlAttr& attr, const std::optional<Fragment>& fragment,
                                    std::vector<StaticNamedSlot>& slots, const TemplateParseContext& context) {
  const Token& inner_value = *attr.inner_value;
  const Token text = fragment ? sub_token(inner_value, fragment->start,
                                          static_cast<int64_t>(fragment->end) -
                                              static_cast<int64_t>(inner_value.content.size()))
                              : inner_value;
  BuildResult<Template> parsed = parse_nested_template(text, context);
  if (!parsed.ok()) {
    TemplateParseError error = parsed.take_error();
    error.in_nested_template = true;
    return error;
  }
  Template nested = parsed.take();
  record_nested_bindings(context, attr.token.start_index(), attr.token.end_index(),
                         collect_nested_bindings(nested.elements, context));
  attr.kind = HtmlAttrKind::Template;
  attr.used_variables = waiting_attribute_names(context, nested.used_variables.to_vector());
  attr.comments = nested.comments.to_vector();
  for (const StaticNamedSlot& slot : nested.slots) slots.push_back(slot);
  return build_ok();
}

// How much of an attribute's meaning is read: all of it, or (after the
// tag's own first error, which goes first) only a nested template, whose
// elements end ahead of the tag. A refusal read only to be dropped is not
// made into an error, whose position costs a walk from the source's start.
enum class Reading { Whole, NestedTemplatesOnly };

// The kind rules, in their order.
BuildStatus attribute_meaning(HtmlAttr& attr, TemplateRule key_rule, std::vector<StaticNamedSlot>& slots,
                              const TemplateParseContext& context, Reading reading = Reading::Whole) {
  const std::string_view key = attr.key.content;
  const bool whole = reading == Reading::Whole;
  const auto error_over = [&](uint64_t start, uint64_t end, const auto& message) -> TemplateParseError {
    if (!whole) return TemplateParseError{};
    return span_error(context.source(), start, end, message());
  };
  const auto attribute_error = [&](std::string message) {
    return error_over(attr.token.start_index(), attr.token.end_index(), [&] { return std::move(message); });
  };
  if ((key == "c-else" || key == "c-empty") && attr.value) {
    return attribute_error(fmt::format("'{}' takes no value. Write it as a bare control-flow marker.", quoted(key)));
  }
  if (key_rule == TemplateRule::html_meta_attribute_name) {
    if (key == "#c-key") {
      if (!attr.inner_value || is_blank_text(attr.inner_value->content)) {
        return attribute_error(fmt::format(
            "'{0}' must have an expression value whose result is the node's key, e.g. {0}=\"item.id\".", quoted(key)));
      }
      return whole ? with_unquoted_slash_hint(expression_meaning(attr, HtmlAttrKind::Meta, context), attr) : build_ok();
    }
    if (key == "#c-ignore") {
      if (!attr.value) {
        attr.kind = HtmlAttrKind::Meta;
        return build_ok();
      }
      return attribute_error(fmt::format("'{0}' takes no value. Write the bare marker ('{0}') to opt the element "
                                         "subtree or component range out of morphing.",
                                         quoted(key)));
    }
    return error_over(attr.key.start_index(), attr.key.end_index(), [&] {
      return fmt::format("Unknown '#c-*' attribute '{}'. The '#c-*' channel is reserved for framework metadata "
                         "about the node, and has exactly two members: '{}' and '{}'.",
                         quoted(key), "#c-key", "#c-ignore");
    });
  }
  if (const size_t braces = find_braces(key); braces != std::string_view::npos) {
    if (braces == 0) {
      return attribute_error(fmt::format("Attribute '{}' is a '{{{{ }}}}' expression where attributes go. {}", quoted(key),
                                         kComputedAttributeAdvice));
    }
    return attribute_error(fmt::format("Attribute name '{}' holds a '{{{{ }}}}' expression: an attribute's name is "
                                       "never computed in place. {}",
                                       quoted(key), kComputedAttributeAdvice));
  }
  if (attr.inner_value && !attr.quote_char && attr.inner_value->content.find("{{") != std::string_view::npos) {
    const std::string_view cut = unquoted_value_end(attr, context.source());
    if (!cut.empty() && holds_open_expression(attr.inner_value->content)) {
      return attribute_error(with_advice(fmt::format("Attribute '{}' has a '{{{{ }}}}' expression as its unquoted "
                                                     "value, cut short by {}. {}",
                                                     quoted(key), cut, kComputedAttributeAdvice),
                                         cut_short_value_advice(attr, context.source())));
    }
  }
  if (key.size() < 2 || !key.starts_with("c-")) return build_ok();
  if (key.size() == 2) {
    return attribute_error("Attribute 'c-' has an empty name. Write the attribute's name after 'c-', e.g. "
                           "c-title=\"...\".");
  }
  if (!attr.inner_value) {
    attr.kind = HtmlAttrKind::Expression;
    return build_ok();
  }

  const std::string_view value = attr.inner_value->content;
  const std::optional<Fragment> fragment = detect_fragment(value);
  if (fragment || looks_like_markup(value)) {
    if (key == "c-if" || key == "c-elif") {
      return attribute_error(
          fmt::format("'{}' condition must be an expression; template values are not allowed.", quoted(key)));
    }
    if (key == "c-for") {
      return attribute_error("'c-for' must contain a for-loop clause expression; template values are not allowed.");
    }
    return nested_template_meaning(attr, fragment, slots, context);
  }
  // A loop clause is no expression (`x in xs if x > 1`): the directive rework
  // reads it as a clause.
  attr.kind = HtmlAttrKind::Expression;
  if (key == "c-for" || !whole) return build_ok();
  return with_unquoted_slash_hint(expression_meaning(attr, HtmlAttrKind::Expression, context), attr);
}

// Key, value, inner value and quote of one `html_attribute` pair, written
// into `attr` in its place.
BuildStatus read_attribute_shape(const GrammarPair& pair, HtmlAttr& attr, TemplateRule& key_rule,
                                 const TemplateParseContext& context) {
  attr.token = token_in_context(pair, context);
  const GrammarPairList inner = pair.children();
  if (inner.empty()) return pair_error(context, pair, "html_attribute should contain html_attribute_name");
  auto at = inner.begin();
  const GrammarPair key_pair = *at;
  key_rule = key_pair.rule();
  if (key_rule != kKeyRules[0] && key_rule != kKeyRules[1]) return expect_one_of_rules(key_pair, kKeyRules, context);
  attr.key = token_in_context(key_pair, context);
  if (++at == inner.end()) return build_ok();

  const GrammarPair value_pair = *at;
  if (!value_pair.has_children()) {
    return pair_error(context, value_pair,
                      "html_attribute_value should contain double_quoted_value, single_quoted_value, or "
                      "unquoted_value");
  }
  const GrammarPair quoted = value_pair.children().front();
  attr.value = token_in_context(quoted, context);
  switch (quoted.rule()) {
    case TemplateRule::unquoted_value:
      attr.inner_value = attr.value;
      break;
    case TemplateRule::single_quoted_value:
      attr.inner_value = sub_token(*attr.value, 1, -1);
      attr.quote_char = U'\'';
      break;
    case TemplateRule::double_quoted_value:
      attr.inner_value = sub_token(*attr.value, 1, -1);
      attr.quote_char = U'"';
      break;
    default:
      return pair_error(context, quoted,
                        fmt::format("Expected double_quoted_value, single_quoted_value, or unquoted_value, got "
                                    "{}[{}, {}]",
                                    template_rule_name(quoted.rule()), quoted.start(), quoted.end()));
  }
  return build_ok();
}

// After the tag's own first error, `error`: the later attributes are still
// read, since an element inside a later template value ends ahead of the
// tag, and its error goes first; else the tag's own.
[[gnu::noinline]] BuildStatus after_own_error(TemplateParseError error, std::span<const GrammarPair> rest,
                                              std::vector<HtmlAttr>& attrs, std::vector<StaticNamedSlot>& slots,
                                              const TemplateParseContext& context) {
  if (error.in_nested_template) return error;
  for (const GrammarPair& pair : rest) {
    if (is_spacing(pair.rule()) || pair.rule() != TemplateRule::html_attribute) continue;
    TemplateRule key_rule = TemplateRule::html_attribute_name;
    HtmlAttr& attr = attrs.emplace_back();
    if (!read_attribute_shape(pair, attr, key_rule, context).ok()) continue;
    BuildStatus meant = attribute_meaning(attr, key_rule, slots, context, Reading::NestedTemplatesOnly);
    if (!meant.ok() && meant.error().in_nested_template) return meant;
  }
  return error;
}

}  // namespace

BuildStatus build_attributes(std::span<const GrammarPair> pairs, const TemplateParseContext& context,
                             std::vector<HtmlAttr>& attrs, std::vector<StaticNamedSlot>& slots) {
  // Room for the attributes alone, not the spacing between them.
  attrs.reserve(static_cast<size_t>(std::count_if(pairs.begin(), pairs.end(), [&](const GrammarPair& pair) {
    return !is_spacing(pair.rule());
  })));
  for (auto at = pairs.begin(); at != pairs.end(); ++at) {
    const GrammarPair& pair = *at;
    if (is_spacing(pair.rule())) continue;
    if (pair.rule() != TemplateRule::html_attribute) return expect_rule(pair, TemplateRule::html_attribute, context);
    TemplateRule key_rule = TemplateRule::html_attribute_name;
    // Built in its place (the list never grows past its reservation).
    HtmlAttr& attr = attrs.emplace_back();
    TEMPLATE_RETURN_IF_ERROR(read_attribute_shape(pair, attr, key_rule, context));
    if (BuildStatus meant = attribute_meaning(attr, key_rule, slots, context); !meant.ok()) {
      return after_own_error(meant.take_error(), std::span(at + 1, pairs.end()), attrs, slots, context);
    }
  }
  return build_ok();
}

std::string unquoted_slash_hint(const HtmlAttr& attr) {
  const std::string_view value = attr.inner_value->content;
  return fmt::format(". A '/' does not end an unquoted value, so its last '/' is part of it: write {}=\"{}\"",
                     quoted(attr.key.content), quoted(value.substr(0, value.size() - 1)));
}

const HtmlAttr* slash_ended_unquoted_value(const HtmlStartTag& tag) {
  if (tag.attrs.empty()) return nullptr;
  const HtmlAttr& last = tag.attrs.back();
  if (!last.inner_value || last.quote_char || !last.inner_value->content.ends_with('/')) return nullptr;
  return last.token.end_index() + 1 == tag.token.end_index() ? &last : nullptr;
}

std::optional<Fragment> detect_fragment(std::string_view text) {
  size_t leading = 0;
  const std::string_view trimmed = trim_white_space(text, &leading);
  if (trimmed.size() <= 4 || !trimmed.starts_with("<>") || !trimmed.ends_with("</>")) return std::nullopt;
  return Fragment{trimmed.substr(2, trimmed.size() - 5), leading + 2, leading + 2 + trimmed.size() - 5};
}

bool looks_like_markup(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.size() < 2 || trimmed[0] != '<' || !is_ascii_letter(trimmed[1])) return false;
  const GrammarResult parsed = TemplateGrammar::parse(TemplateRule::template_, trimmed);
  if (!parsed.ok()) return false;
  std::optional<GrammarPair> last;
  for (const GrammarPair pair : parsed.value().root().children()) {
    if (pair.rule() == TemplateRule::template_element) last = pair;
  }
  if (!last || !last->has_children()) return false;
  const GrammarPair element = last->children().front();
  if (element.rule() == TemplateRule::html_raw || element.rule() == TemplateRule::html_text_container) return true;
  if (element.rule() != TemplateRule::html_tag || !element.has_children()) return false;
  const GrammarPair tag = element.children().front();
  if (tag.rule() == TemplateRule::html_end_tag || tag.rule() == TemplateRule::html_self_closing_tag) return true;
  if (tag.rule() != TemplateRule::html_start_tag) return false;
  for (const GrammarPair child : tag.children()) {
    if (child.rule() == TemplateRule::html_tag_name) return html_transform::is_void_element(child.text());
  }
  return false;
}

BuildResult<Template> parse_nested_template(const Token& value, const TemplateParseContext& context) {
  TemplateParseContext child = context;
  child.base_offset = value.start_index();
  child.line_offset = value.line_col().first - 1;
  child.column_offset = value.line_col().second - 1;
  child.text = value.content;
  return build_template(value.content, child);
}

}  // namespace zarvo::template_parser
