// Attribute calls and name lists (see the header for the rules).
//
// The repeat test of `normalize_names` keeps views into the result, whose
// storage is reserved up front so that the views stay valid.
#include "template_parser/compiler/attribute_compiler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

const char* attribute_class(HtmlAttrKind kind) {
  switch (kind) {
    case HtmlAttrKind::Static:
      return "StaticHtmlAttr";
    case HtmlAttrKind::Expression:
      return "ExprHtmlAttr";
    case HtmlAttrKind::Template:
      return "TemplateHtmlAttr";
    case HtmlAttrKind::Meta:
      break;
  }
  return nullptr;
}

CodegenValue fill_data_binding(const FillDataPattern& pattern) {
  std::vector<CodegenValue> pairs;
  pairs.reserve(pattern.fields.size());
  for (const FillDataField& field : pattern.fields) {
    std::vector<CodegenValue> pair;
    pair.reserve(2);
    pair.push_back(CodegenValue::str(field.source.content));
    pair.push_back(CodegenValue::str(nfkc_form(field.target.content)));
    pairs.push_back(CodegenValue::tuple(std::move(pair)));
  }
  std::vector<CodegenValue> arguments;
  arguments.reserve(2);
  arguments.push_back(CodegenValue::tuple(std::move(pairs)));
  arguments.push_back(CodegenValue::str(pattern.rest ? nfkc_form(pattern.rest->content) : std::string()));
  return CodegenValue::call("FillDataBinding", std::move(arguments));
}

CodegenValue attribute_value(const HtmlAttr& attr) {
  if (attr.fill_data_pattern) {
    const FillDataPattern& pattern = *attr.fill_data_pattern;
    if (pattern.whole) return CodegenValue::text_value(nfkc_form(pattern.whole->content));
    return fill_data_binding(pattern);
  }
  if (attr.kind == HtmlAttrKind::Template) {
    if (!attr.inner_value) return CodegenValue::text_value("");
    const std::string& inner = attr.inner_value->content;
    if (const auto fragment = detect_fragment(inner)) return CodegenValue::text_value(std::string(fragment->inner));
    return CodegenValue::text_value(inner);
  }
  if (attr.inner_value && !attr.inner_value->content.empty()) {
    return CodegenValue::text_value(attr.inner_value->content);
  }
  return CodegenValue::boolean(true);
}

}  // namespace

CodegenValue compile_attribute(std::string_view class_name, const HtmlAttr& attr) {
  std::vector<CodegenValue> arguments;
  arguments.reserve(5);
  arguments.push_back(source_name());
  arguments.push_back(span_value(attr.token.start_index, attr.token.end_index));
  arguments.push_back(CodegenValue::text_value(attr.key.content));
  arguments.push_back(attribute_value(attr));
  arguments.push_back(names_as_written(attr.used_variables));
  return CodegenValue::call(class_name, std::move(arguments));
}

namespace {

template <class Attrs, class Read>
CompileResult<std::vector<CodegenValue>> attribute_calls(Attrs attrs, Read read) {
  std::vector<CodegenValue> calls;
  calls.reserve(attrs.size());
  for (const auto& item : attrs) {
    const HtmlAttr& attr = read(item);
    const char* class_name = attribute_class(attr.kind);
    if (class_name == nullptr) {
      return compile_value_error(fmt::format("Internal error: '#c-*' attribute '{}' reached ordinary attribute compilation",
                                     attr.key.content));
    }
    calls.push_back(compile_attribute(class_name, attr));
  }
  return calls;
}

}  // namespace

CompileResult<std::vector<CodegenValue>> compile_attribute_list(std::span<const HtmlAttr> attrs) {
  return attribute_calls(attrs, [](const HtmlAttr& attr) -> const HtmlAttr& { return attr; });
}

CompileResult<std::vector<CodegenValue>> compile_attribute_list(std::span<const HtmlAttr* const> attrs) {
  return attribute_calls(attrs, [](const HtmlAttr* attr) -> const HtmlAttr& { return *attr; });
}

namespace {

// `count` is the number of `tokens`: the result's room is reserved for it,
// so the repeat test's views into it stay valid.
template <class Tokens>
std::vector<std::string> normalize_names_of(const Tokens& tokens, size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  // Short lists are searched; a hash set only pays off for long ones.
  constexpr size_t kSearched = 16;
  std::unordered_set<std::string_view> seen;
  for (const Token& token : tokens) {
    std::string name = nfkc_form(token.content);
    if (count <= kSearched) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(std::move(name));
      continue;
    }
    if (seen.contains(name)) continue;
    names.push_back(std::move(name));
    seen.insert(names.back());
  }
  return names;
}

}  // namespace

std::vector<std::string> normalize_names(std::span<const Token> tokens) {
  return normalize_names_of(tokens, tokens.size());
}

std::vector<std::string> normalize_names(const std::vector<Token>& tokens) {
  return normalize_names(std::span<const Token>(tokens));
}

std::vector<std::string> normalize_names(const TreeList<Token>& tokens) {
  return normalize_names_of(tokens, tokens.size());
}

CodegenValue names_as_written(std::span<const Token> tokens) {
  std::vector<CodegenValue> names;
  names.reserve(tokens.size());
  for (const Token& token : tokens) names.push_back(CodegenValue::str(token.content));
  return CodegenValue::tuple(std::move(names));
}

CodegenValue normalized_name_tuple(std::span<const Token> tokens) {
  return CodegenValue::tuple(str_values(normalize_names(tokens)));
}

CodegenValue normalized_name_tuple(const std::vector<Token>& tokens) {
  return normalized_name_tuple(std::span<const Token>(tokens));
}

CodegenValue normalized_name_tuple(const TreeList<Token>& tokens) {
  return CodegenValue::tuple(str_values(normalize_names(tokens)));
}

}  // namespace zarvo::template_parser
