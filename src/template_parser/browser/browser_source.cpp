// `analyze_browser_source` and the mode quoting (see the header).
#include "template_parser/browser/browser_source.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "python_parser/cursor.hpp"
#include "python_literal/printable.hpp"
#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"
#include "template_parser/browser/javascript_analysis.hpp"

namespace zarvo::template_parser::browser {

namespace {

// The line breaks inside the wrapper matter: the one that opens each suffix ends a line comment at
// the end of the input, so `a // note` cannot swallow the closing delimiter. wrapper_is_intact
// also counts on the opening delimiter being the second-last byte of each prefix and the closing
// one the second byte of each suffix, so a change to these texts must keep that shape.
constexpr std::string_view kExpressionPrefix = "async function __zarvo_browser_expression__() { return (\n";
constexpr std::string_view kExpressionSuffix = "\n); }";
constexpr std::string_view kStatementPrefix = "async function __zarvo_browser_expression__() {\n";
constexpr std::string_view kStatementSuffix = "\n}";

// Whether the wrapped program is still exactly the wrapper around the input.
bool wrapper_is_intact(const SyntaxTree& tree, BrowserMode mode, uint32_t prefix, uint32_t length) {
  // Input that closes the function early and opens something new leaves a second item at the top
  // level, which the sibling test refuses.
  const uint32_t function = tree.first_named_child(0);
  if (function == kNoNode || tree.next_named_sibling(function) != kNoNode ||
      tree.kind(function) != NodeKind::FunctionDeclaration || tree[function].start != 0) {
    return false;
  }
  const uint32_t body = tree.child(function, Field::Body);
  if (body == kNoNode) {
    return false;
  }
  // The delimiters' offsets follow from the lengths alone. The statement prefix is 48 bytes long,
  // so its `{` is at 46; with 3 bytes of input the line break is at 51, the `}` at 52, and the
  // block must end at 53, which is 48 + 3 + 2.
  const uint32_t open = prefix - 2;
  const uint32_t close = prefix + length + 2;
  if (mode == BrowserMode::Statement) {
    return tree.kind(body) == NodeKind::StatementBlock && tree[body].start == open && tree[body].end == close;
  }
  // In expression mode the body may hold the `return` alone. The delimiter offsets are then tested
  // on its parenthesized argument, not on the function's block.
  const uint32_t statement = tree.first_named_child(body);
  if (statement == kNoNode || tree.next_named_sibling(statement) != kNoNode ||
      tree.kind(statement) != NodeKind::ReturnStatement) {
    return false;
  }
  const uint32_t argument = tree.first_named_child(statement);
  return argument != kNoNode && tree.kind(argument) == NodeKind::ParenthesizedExpression &&
         tree[argument].start == open && tree[argument].end == close;
}


}  // namespace

std::string_view browser_prefix(BrowserMode mode) {
  return mode == BrowserMode::Expression ? kExpressionPrefix : kStatementPrefix;
}

std::string_view browser_suffix(BrowserMode mode) {
  return mode == BrowserMode::Expression ? kExpressionSuffix : kStatementSuffix;
}

std::optional<BrowserMode> browser_mode_from_text(std::string_view text) {
  if (text == "expression") {
    return BrowserMode::Expression;
  }
  if (text == "statement") {
    return BrowserMode::Statement;
  }
  return std::nullopt;
}

namespace {

// Works one code point at a time, so a multi-byte character is judged and written whole.
void append_escaped_mode(std::string& message, std::string_view mode) {
  size_t offset = 0;
  while (offset < mode.size()) {
    const auto decoded = vesk::python_parser::decode_utf8(mode, offset);
    const uint32_t c = decoded.code_point;
    offset += decoded.length;
    // Escaping these two keeps the closing quote of the message unambiguous.
    if (c == '\\' || c == '"') {
      message += '\\';
      message += static_cast<char>(c);
      continue;
    }
    // Controls and the other unprintable characters as `\t`, `\u{hex}`.
    const bool printable = c < 0x80 ? (c >= 0x20 && c < 0x7F) : vesk::python_literal::is_printable_char(c);
    // Extending marks are escaped even when they count as printable, since they would otherwise
    // join onto the character or quote before them.
    if (!printable || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
      support::append_character_escape(message, c);
    } else {
      vesk::python_parser::append_utf8(message, static_cast<char32_t>(c));
    }
  }
}

}  // namespace

// The mode's excerpt: a long one is cut (a cut never splits a character).
std::string unknown_mode_message(std::string_view mode) {
  std::string message = "unknown browser analysis mode: \"";
  const support::TextExcerpt excerpt = support::excerpt_of(mode);
  append_escaped_mode(message, excerpt.head);
  if (excerpt.cut) {
    message += support::kExcerptMark;
    append_escaped_mode(message, excerpt.tail);
  }
  message += '"';
  return message;
}

// The keys are all the fields that BrowserReference compares, so equal references end up next to
// each other; component_analysis.cpp needs that to drop duplicates with std::unique.
void sort_browser_references(std::vector<BrowserReference>& references) {
  std::stable_sort(references.begin(), references.end(), [](const BrowserReference& a, const BrowserReference& b) {
    if (a.start != b.start) {
      return a.start < b.start;
    }
    if (a.end != b.end) {
      return a.end < b.end;
    }
    return a.name < b.name;
  });
}

BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode) {
  JavascriptParser parser;
  return analyze_browser_source(input, mode, parser);
}

BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode, JavascriptParser& parser,
                                       uint64_t* steps) {
  const std::string_view prefix = browser_prefix(mode);
  const std::string_view suffix = browser_suffix(mode);
  BrowserAnalysis result;
  // Node offsets are 32-bit, so the wrapped text must fit in them. Subtracting from the constant
  // avoids a sum that could overflow, and input that is too long gives `ok == false`.
  if (input.size() > UINT32_MAX - prefix.size() - suffix.size() - 1) {
    return result;
  }
  std::string source;
  source.reserve(prefix.size() + input.size() + suffix.size());
  source.append(prefix).append(input).append(suffix);
  std::optional<JavascriptAnalysis> analysis = analyze_javascript(parser, source, steps);
  const auto p = static_cast<uint32_t>(prefix.size());
  const auto n = static_cast<uint32_t>(input.size());
  if (!analysis || !wrapper_is_intact(analysis->tree, mode, p, n)) {
    return result;
  }
  result.ok = true;
  // The references kept, then their sort.
  analysis->tree.count(2 * analysis->scopes.references().size());
  for (const Reference& reference : analysis->scopes.references()) {
    if (reference.symbol != kNoSymbol) {
      continue;
    }
    const Node& node = analysis->tree[reference.node];
    // Names of the wrapper itself and empty spans are left out, and the lower bound keeps the
    // subtraction from wrapping round. In statement mode `foo` as the whole input lies at [48, 51)
    // and is reported as [0, 3). The name is copied because the wrapped text and its analysis end
    // with this call.
    if (node.start >= p && node.end <= p + n && node.start < node.end) {
      result.references.push_back({std::string(reference.name), node.start - p, node.end - p});
    }
  }
  sort_browser_references(result.references);
  return result;
}

}  // namespace zarvo::template_parser::browser
