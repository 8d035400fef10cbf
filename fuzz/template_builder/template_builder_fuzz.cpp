// libFuzzer target over the native `parse_template`.
//
// Input: one option byte (its value modulo 5 is the expression language,
// Python first; when its value divided by 5 is odd, a fixed set of user tag
// rules applies), then the template text; texts that are not valid UTF-8
// are skipped (every caller passes a Python string). A parse must not throw and
// must return either a tree or one error:
// - a tree: every token's content equals the source bytes at its range, its
//   line and column are those of its start by the token rule (only "\n" ends
//   a line), and a deep copy compares equal; the walk keeps its own stack.
//   The one token that names no source text is the "default" record of a
//   `<c-slot>` without a name, which spans its start tag.
// - an error: a syntax error's range is ordered and on character boundaries,
//   and it renders; a value error has no position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "template_parser/builder/parse_template.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

namespace tp = zarvo::template_parser;

void check(bool condition) {
  if (!condition) std::abort();
}

// Line and column of every offset by the token rule, one pass.
std::vector<std::pair<uint64_t, uint64_t>> token_positions(std::string_view text) {
  std::vector<std::pair<uint64_t, uint64_t>> at(text.size() + 1);
  uint64_t line = 1, column = 1;
  for (size_t i = 0; i <= text.size(); ++i) {
    at[i] = {line, column};
    if (i == text.size()) break;
    if (text[i] == '\n' || text[i] == '\r') {
      // "\n", "\r\n" and a lone "\r" each end a line; the "\n" of a
      // "\r\n" already stands at the next line's first column.
      ++line;
      column = 1;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') at[++i] = {line, column};
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return at;
}

struct TokenChecker {
  std::string_view source;
  std::vector<std::pair<uint64_t, uint64_t>> positions;

  void operator()(const tp::Token& token) const {
    check(token.start_index() <= token.end_index() && token.end_index() <= source.size());
    check(source.substr(token.start_index(), token.end_index() - token.start_index()) == token.content);
    check(positions[token.start_index()] == token.line_col());
  }
  // A list of tokens or comments, owned or gathered (`tp::TreeList`).
  template <class Tokens>
    requires std::is_same_v<typename Tokens::value_type, tp::Token>
  void operator()(const Tokens& tokens) const {
    for (const tp::Token& token : tokens) (*this)(token);
  }
  template <class Comments>
    requires std::is_same_v<typename Comments::value_type, tp::Comment>
  void operator()(const Comments& comments) const {
    for (const tp::Comment& comment : comments) {
      (*this)(comment.token);
      (*this)(comment.value);
    }
  }
  void operator()(const tp::HtmlStartTag& tag) const {
    (*this)(tag.token);
    (*this)(tag.name);
    (*this)(tag.comments);
    for (const tp::HtmlAttr& attr : tag.attrs) {
      (*this)(attr.token);
      (*this)(attr.key);
      if (attr.value) (*this)(*attr.value);
      if (attr.inner_value) (*this)(*attr.inner_value);
      (*this)(attr.used_variables);
      (*this)(attr.comments);
      if (const auto& pattern = attr.fill_data_pattern) {
        (*this)(pattern->token);
        if (pattern->whole) (*this)(*pattern->whole);
        if (pattern->rest) (*this)(*pattern->rest);
        for (const tp::FillDataField& field : pattern->fields) {
          (*this)(field.source);
          (*this)(field.target);
        }
      }
    }
  }
};

// Slot and attribute rules for three component tags and one plain tag;
// `<c-wide>` has rules as wide as a host may supply (300 single-name
// attribute groups, all required; 300 slots, all required; 300 data fields).
std::shared_ptr<const tp::UserTagRules> fuzz_rules() {
  auto rules = std::make_shared<tp::UserTagRules>();
  tp::TagRules wide;
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> slots;
  std::vector<std::string> fields;
  for (int i = 0; i < 300; ++i) {
    groups.push_back({"a" + std::to_string(i)});
    slots.push_back("s" + std::to_string(i));
    fields.push_back("f" + std::to_string(i));
  }
  wide.allowed_attrs = groups;
  wide.required_attrs = groups;
  wide.allowed_slots = slots;
  wide.required_slots = slots;
  wide.slot_data_fields = {{"s0", fields}};
  (*rules)["c-wide"] = wide;
  tp::TagRules widget;
  widget.allowed_slots = std::vector<std::string>{"a", "b", "default"};
  widget.required_slots = {"a"};
  widget.slot_data_fields = {{"a", {"id", "label"}}, {"b", {}}};
  (*rules)["c-widget"] = widget;
  tp::TagRules panel;
  panel.allowed_attrs = std::vector<std::vector<std::string>>{{"title", "c-title"}, {"size"}};
  panel.required_attrs = {{"title", "c-title"}};
  (*rules)["c-panel"] = panel;
  (*rules)["my-tag"] = panel;
  return rules;
}

void check_tree(const tp::Template& root, const TokenChecker& checker) {
  std::vector<const tp::Template*> pending{&root};
  while (!pending.empty()) {
    const tp::Template& body = *pending.back();
    pending.pop_back();
    checker(body.used_variables);
    checker(body.comments);
    for (const tp::StaticNamedSlot& slot : body.slots) {
      if (slot.token.content != "default") checker(slot.token);
    }
    for (const tp::TemplateElement& element : body.elements) {
      if (const auto* text = std::get_if<tp::Text>(&element.value)) {
        checker(text->token);
      } else if (const tp::Expr* expr = tp::element_expr(element)) {
        checker(expr->token);
        checker(expr->value);
        checker(expr->used_variables);
        checker(expr->comments);
      } else {
        const tp::Node& node = tp::as_node(element);
        checker(tp::node_start_tag(node));
        checker(tp::node_used_variables(node));
        checker(tp::node_introduced_variables(node));
        checker(tp::node_comments(node));
        if (const auto* with_body = std::get_if<tp::NodeWithBody>(&node.value)) {
          checker(with_body->end_tag.token);
          checker(with_body->end_tag.name);
          checker(with_body->end_tag.comments);
          pending.push_back(&with_body->body);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto language = static_cast<tp::ExpressionLanguage>(data[0] % 5);
  const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!vesk::python_literal::is_valid_utf8(source)) return 0;

  static const std::shared_ptr<const tp::UserTagRules> rules = fuzz_rules();
  tp::BuildResult<tp::Template> parsed =
      tp::parse_template(source, language, (data[0] / 5) % 2 == 1 ? rules : nullptr);
  if (parsed.ok()) {
    check_tree(parsed.value(), TokenChecker{source, token_positions(source)});
    check(tp::clone_template(parsed.value()) == parsed.value());
    return 0;
  }
  const tp::TemplateParseError& error = parsed.error();
  const tp::ParseDiagnosticRecord record = tp::to_parse_diagnostic(error);
  check(record.message == tp::error_display(error));
  if (error.is_syntax()) {
    check(error.start <= error.end && error.end <= source.size());
    check(tp::is_char_boundary(source, error.start) && tp::is_char_boundary(source, error.end));
    check(error.start_position == tp::error_line_column(source, error.start));
    check(record.code == "zarvo.parse.syntax");
  } else {
    check(record.code == "zarvo.parse.value" && !record.start_index && !record.end_line);
  }
  return 0;
}
