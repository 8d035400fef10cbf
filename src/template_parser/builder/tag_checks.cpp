// Tag rules, tag-name case, client props directives and meta placement.
#include "template_parser/builder/quoted_input.hpp"
#include "template_parser/builder/tag_checks.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "template_parser/builder/pair_tokens.hpp"
#include "template_parser/builder/refusal_advice.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/tag_tables.hpp"

namespace zarvo::template_parser {

namespace {

using NameGroup = std::vector<std::string>;

// Names joined by `separator`.
template <class Names>
std::string join(const Names& names, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& name : names) {
    if (!first) out += separator;
    first = false;
    out += name;
  }
  return out;
}

// Whether the rules judge an attribute: the tag's attributes are read in
// place, repetitions kept, and nothing is allocated for them (this runs on
// every tag with rules).
bool judged_attribute(const HtmlAttr& attr, bool component) {
  const std::string_view key = attr.key.content;
  if (attr.kind == HtmlAttrKind::Meta || key == "c-bind" || key == "$c-props" || key == "c-$c-props") return false;
  return !(component && is_client_directive_name(key));
}

// Calls `visit` with each judged name in order until it returns false
// (`component`: the tag is a component tag).
template <typename Visit>
void for_each_judged_name(const HtmlStartTag& tag, bool component, Visit&& visit) {
  for (const HtmlAttr& attr : tag.attrs) {
    if (judged_attribute(attr, component) && !visit(std::string_view(attr.key.content))) return;
  }
}

std::string placement_position(const HtmlAttr& attr) {
  return fmt::format("(line {}, column {})", attr.token.line_col().first, attr.token.line_col().second);
}

}  // namespace

const TagRules* find_tag_rules(std::string_view tag_name, const UserTagRules& user_rules) {
  // Every built-in row is a "c-" name.
  if (tag_name.starts_with("c-")) {
    std::string_view builtin_key = tag_name;
    if (is_prefixed_name(tag_name, "component")) {
      builtin_key = "c-component";
    } else if (is_prefixed_name(tag_name, "element")) {
      builtin_key = "c-element";
    }
    if (const TagRules* rules = find_builtin_tag_rules(builtin_key)) return rules;
  }
  if (user_rules.empty()) return nullptr;
  const auto found = user_rules.find(ascii_lowercase(tag_name));
  return found == user_rules.end() ? nullptr : &found->second;
}

BuildStatus check_tag_name_case(const Token& name, bool is_end_tag, const TemplateParseContext& context) {
  const std::string_view text = name.content;
  // Both rules are about names that start with "c-" in some case.
  if (!is_case_checked_name(text)) return build_ok();
  const std::string_view prefix = is_end_tag ? "/" : "";
  if (text[0] == 'C') {
    return token_error(context, name,
                       fmt::format("Zarvo component tag prefixes are lowercase. Write '<{}c-{}>' instead of '<{}{}>'.",
                                   prefix, text.substr(2), prefix, quoted(text)));
  }
  // The reserved names are lower case: a name that differs from one of them
  // only in case holds an upper-case letter.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return build_ok();
  for (const std::string_view reserved : kReservedTagNames) {
    if (text != reserved && html_transform::ascii_iequals(text, reserved)) {
      return token_error(context, name,
                         fmt::format("Reserved Zarvo structural tags are lowercase. Write '<{}{}>' instead of '<{}{}>'.",
                                     prefix, reserved, prefix, quoted(text)));
    }
  }
  return build_ok();
}

BuildStatus validate_client_directives(const HtmlStartTag& tag, const TemplateParseContext& context) {
  static constexpr std::string_view kProps = "$c-props";
  static constexpr std::string_view kPrefixedProps = "c-$c-props";
  for (const HtmlAttr& attr : tag.attrs) {
    const std::string_view key = attr.key.content;
    const bool props = html_transform::ascii_iequals(key, kProps);
    if (!props && !html_transform::ascii_iequals(key, kPrefixedProps)) continue;
    if (key != kProps && key != kPrefixedProps) {
      return token_error(context, attr.token,
                         fmt::format("Zarvo client directive names are lowercase. Write '{}' or '{}' instead of '{}'.",
                                     kProps, kPrefixedProps, quoted(key)));
    }
    if (props && (!attr.inner_value || is_blank_text(attr.inner_value->content))) {
      return token_error(context, attr.token,
                         fmt::format("'{0}' must have a non-empty client expression value, e.g. {0}=\"{{ theme: "
                                     "currentTheme }}\".",
                                     kProps));
    }
    if (!is_component_tag(tag.name.content)) {
      return token_error(context, attr.token,
                         fmt::format("'{}' is not supported on '<{}>' {}. It is a client props directive and belongs "
                                     "on a Zarvo component tag, including '<c-component>'.",
                                     quoted(key), quoted(tag.name.content), placement_position(attr)));
    }
  }
  return build_ok();
}

BuildStatus check_tag_rule_attributes(const HtmlStartTag& tag, const TemplateParseContext& context) {
  const TagRules* rules = find_tag_rules(tag.name.content, *context.rules);
  if (rules == nullptr) return build_ok();
  const std::string_view tag_name = tag.name.content;
  const bool component = is_component_tag(tag_name);
  const auto tag_error = [&](std::string message) { return token_error(context, tag.token, std::move(message)); };
  // Each judged name is looked up once in the tables built for these rules
  // once per parse, so a tag costs its attributes times the groups each of
  // them is in, not times the size of the rules.
  TagRuleIndex& index = context.rule_index(*rules);
  const uint32_t check = ++index.check_number;
  std::vector<std::string_view>& names = index.judged_names;
  std::vector<const RuleNameEntry*>& entries = index.judged_entries;
  names.clear();
  entries.clear();
  for_each_judged_name(tag, component, [&](std::string_view name) {
    names.push_back(name);
    entries.push_back(index.find(name));
    return true;
  });

  if (rules->allowed_attrs) {
    const std::vector<NameGroup>& groups = *rules->allowed_attrs;
    std::vector<std::string_view> invalid;
    for (size_t i = 0; i < names.size(); ++i) {
      if (entries[i] == nullptr || entries[i]->allowed_first == kNoGroup) invalid.push_back(names[i]);
    }
    if (!invalid.empty()) {
      std::vector<std::string_view> allowed;
      for (const NameGroup& group : groups) allowed.insert(allowed.end(), group.begin(), group.end());
      return tag_error(with_advice(fmt::format("Tag '<{}>' can only have the following attributes: '{}'. Found "
                                               "invalid attributes: {}.",
                                               quoted(tag_name), join(allowed, "', '"), quoted(join(invalid, ", "))),
                                   allowed.empty() ? no_attributes_advice(tag_name) : ""));
    }
    // The first group, in order, that holds two or more judged names. A
    // name's groups come ascending, so a group past the best found so far
    // is never counted.
    uint32_t first_full = kNoGroup;
    for (const RuleNameEntry* entry : entries) {
      index.for_each_group(*entry, false, [&](uint32_t group) {
        if (group >= first_full) return false;
        if (index.allowed_counted_by[group] != check) {
          index.allowed_counted_by[group] = check;
          index.allowed_count[group] = 0;
        }
        if (++index.allowed_count[group] == 2) first_full = group;
        return true;
      });
    }
    if (first_full != kNoGroup) {
      std::vector<std::string_view> found;
      for (size_t i = 0; i < names.size(); ++i) {
        bool listed = false;
        index.for_each_group(*entries[i], false, [&](uint32_t group) { return !(listed = group == first_full); });
        if (listed) found.push_back(names[i]);
      }
      return tag_error(fmt::format("Tag '<{}>' must have only one of the attributes: {}, but found multiple: {}.",
                                   quoted(tag_name), join(groups[first_full], ", "), quoted(join(found, ", "))));
    }
  }

  const bool has_c_bind =
      std::any_of(tag.attrs.begin(), tag.attrs.end(), [](const HtmlAttr& attr) { return attr.key.content == "c-bind"; });
  if (has_c_bind || rules->required_attrs.empty()) return build_ok();
  // The required groups that some judged name satisfies. A name satisfies
  // the groups that list it; on `<c-element>` one that reads as its static
  // or dynamic `is` (in any ASCII case) also those listing "is" or "c-is".
  const bool element_tag = is_prefixed_name(tag_name, "element");
  size_t satisfied = 0;
  const auto satisfy = [&](const RuleNameEntry* entry) {
    if (entry == nullptr) return;
    index.for_each_group(*entry, true, [&](uint32_t group) {
      if (index.required_satisfied_by[group] != check) {
        index.required_satisfied_by[group] = check;
        ++satisfied;
      }
      return true;
    });
  };
  for (size_t i = 0; i < names.size(); ++i) {
    if (!element_tag) {
      satisfy(entries[i]);
      continue;
    }
    if (names[i] != "is" && names[i] != "c-is") satisfy(entries[i]);
    if (is_static_is_attribute(tag_name, names[i])) satisfy(index.find("is"));
    if (is_dynamic_is_attribute(tag_name, names[i])) satisfy(index.find("c-is"));
  }
  if (satisfied == rules->required_attrs.size()) return build_ok();
  for (size_t number = 0; number < rules->required_attrs.size(); ++number) {
    if (index.required_satisfied_by[number] == check) continue;
    const NameGroup& group = rules->required_attrs[number];
    if (group.size() == 1) return tag_error(fmt::format("Tag '<{}>' must have a '{}' attribute.", quoted(tag_name), group[0]));
    return tag_error(
        fmt::format("Tag '<{}>' must have one of the following attributes: '{}'.", quoted(tag_name), join(group, "', '")));
  }
  return build_ok();
}

BuildStatus validate_meta_placement(const HtmlStartTag& tag, const TemplateParseContext& context) {
  // Where each meta attribute belongs instead: on an HTML element, and on a
  // component.
  struct Placement {
    std::string_view key;
    std::string_view element_role;
    std::string_view component_role;
  };
  static constexpr Placement kPlacements[] = {
      {"#c-ignore", "the ignored subtree", "the ignored component range"},
      {"#c-key", "the morph pairing key", "the key of the child instance"},
  };
  std::optional<bool> reserved;
  for (const HtmlAttr& attr : tag.attrs) {
    if (attr.kind != HtmlAttrKind::Meta) continue;
    const std::string_view key = attr.key.content;
    const Placement* placement = nullptr;
    for (const Placement& row : kPlacements) {
      if (row.key == key) placement = &row;
    }
    if (placement == nullptr) {
      return token_error(
          context, attr.token,
          fmt::format("Internal error: unexpected '#c-*' attribute '{}' reached placement validation.", quoted(key)));
    }
    if (!reserved) reserved = is_reserved_structural_tag(tag.name.content);
    if (!*reserved) continue;
    return token_error(context, attr.token,
                       fmt::format("'{}' is not supported on '<{}>' {}. It belongs on a plain HTML element ({}) or on "
                                   "a component tag ({}).",
                                   quoted(key), quoted(tag.name.content), placement_position(attr), placement->element_role,
                                   placement->component_role));
  }
  return build_ok();
}

BuildStatus check_tag_attributes(const HtmlStartTag& tag, const TemplateParseContext& context) {
  // The directive and meta checks look at attributes only: a tag without
  // any (most tags) has only its rules to meet.
  // Rules are kept for "c-" names and for the user's (see
  // `find_tag_rules`).
  const bool may_have_rules = tag.name.content.starts_with("c-") || !context.rules->empty();
  if (tag.attrs.empty()) return may_have_rules ? check_tag_rule_attributes(tag, context) : build_ok();
  TEMPLATE_RETURN_IF_ERROR(validate_client_directives(tag, context));
  if (may_have_rules) TEMPLATE_RETURN_IF_ERROR(check_tag_rule_attributes(tag, context));
  return validate_meta_placement(tag, context);
}

}  // namespace zarvo::template_parser
