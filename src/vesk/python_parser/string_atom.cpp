// String atoms: one string part per literal, and implicit concatenation of
// adjacent parts into one string, bytes, f-string or t-string expression.
//
// `decode_string_part` is a stand-in until string decoding exists: a plain
// or bytes literal keeps its undecoded source text between the quotes, and
// an f-string or t-string is consumed up to its end token and kept without
// elements. Ranges and flags are already exact, so the concatenation rules
// below and every consumer of ranges see the final shape.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

struct DecodedPart {
  ast::StringPartKind kind = ast::StringPartKind::String;
  std::variant<ast::StringLiteral, ast::BytesLiteral, ast::FString, ast::TString> part;
  TextRange range;
};

// The text between the quotes of a `String` token.
std::string_view literal_content(std::string_view text, ast::AnyStringFlags flags) {
  size_t prefix = 0;
  while (prefix < text.size() && text[prefix] != '\'' && text[prefix] != '"') ++prefix;
  const size_t quotes = flags.triple_quoted() ? 3 : 1;
  const size_t open = std::min(text.size(), prefix + quotes);
  const size_t close = flags.unclosed() ? 0 : quotes;
  return text.substr(open, text.size() - open >= close ? text.size() - open - close : 0);
}

DecodedPart decode_string_part(Parser& p) {
  const TextRange range = p.current_range();
  const ast::AnyStringFlags flags{p.current_flags().bits()};
  if (p.at(K::String)) {
    const std::string_view content = literal_content(p.source_text(range), flags);
    p.bump(K::String);
    if (flags.has(ast::AnyStringFlags::kBytes)) {
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
      return {ast::StringPartKind::Bytes, ast::BytesLiteral{range, {}, bytes, ast::BytesLiteralFlags::from_any(flags)},
              range};
    }
    return {ast::StringPartKind::String,
            ast::StringLiteral{range, {}, content, ast::StringLiteralFlags::from_any(flags)}, range};
  }
  // An f-string or t-string: consume through the matching end token, or up
  // to the end of the logical line when it never closes.
  const bool is_t = p.at(K::TStringStart);
  const TextSize start = range.start();
  int depth = 0;
  bool closed = false;
  do {
    const K kind = p.current_kind();
    if (kind == K::EndOfFile || kind == K::Newline) break;
    if (kind == K::FStringStart || kind == K::TStringStart) ++depth;
    if (kind == K::FStringEnd || kind == K::TStringEnd) closed = --depth == 0;
    p.bump_any();
  } while (depth > 0);
  ast::AnyStringFlags word = flags;
  if (!closed) word.bits |= ast::AnyStringFlags::kUnclosed;
  const TextRange node = p.node_range(start);
  if (is_t) return {ast::StringPartKind::TString, ast::TString{node, {}, {}, ast::TStringFlags::from_any(word)}, node};
  return {ast::StringPartKind::FString, ast::FString{node, {}, {}, ast::FStringFlags::from_any(word)}, node};
}

bool at_string(const Parser& p) { return p.at(K::String) || p.at(K::FStringStart) || p.at(K::TStringStart); }

ast::StringLiteral invalid_part(TextRange range) {
  ast::StringLiteral part;
  part.range = range;
  part.flags.bits = ast::StringLiteralFlags::kInvalid;
  return part;
}

ast::PythonExpr single_part_expression(DecodedPart part) {
  switch (part.kind) {
    case ast::StringPartKind::String:
      return {ast::ExprStringLiteral{{}, part.range, {std::get<ast::StringLiteral>(part.part)}}};
    case ast::StringPartKind::Bytes:
      return {ast::ExprBytesLiteral{{}, part.range, {std::get<ast::BytesLiteral>(part.part)}}};
    case ast::StringPartKind::FString:
      return {ast::ExprFString{{}, part.range, {ast::FStringPart{std::get<ast::FString>(part.part)}}}};
    case ast::StringPartKind::TString:
      return {ast::ExprTString{{}, part.range, {std::get<ast::TString>(part.part)}}};
  }
  return {};
}

}  // namespace

ExprOutcome Parser::parse_strings() {
  const TextSize start = current_start();
  DecodedPart first = decode_string_part(*this);
  if (!at_string(*this)) return {single_part_expression(std::move(first)), false};

  std::vector<DecodedPart> parts;
  parts.push_back(std::move(first));
  ParserProgress progress;
  while (at_string(*this)) {
    progress.check(*this);
    parts.push_back(decode_string_part(*this));
  }
  size_t bytes = 0;
  size_t tstrings = 0;
  bool any_fstring = false;
  for (const DecodedPart& part : parts) {
    bytes += part.kind == ast::StringPartKind::Bytes;
    tstrings += part.kind == ast::StringPartKind::TString;
    any_fstring = any_fstring || part.kind == ast::StringPartKind::FString;
  }
  const TextRange range = node_range(start);
  if (bytes == parts.size()) {
    std::vector<ast::BytesLiteral> items;
    for (DecodedPart& part : parts) items.push_back(std::get<ast::BytesLiteral>(part.part));
    return {ast::PythonExpr{ast::ExprBytesLiteral{{}, range, {arena().make_list(items)}}}, false};
  }
  if (bytes > 0) add_message("Bytes literal cannot be mixed with non-bytes literals", range);
  if (tstrings > 0) {
    if (tstrings == parts.size()) {
      std::vector<ast::TString> items;
      for (DecodedPart& part : parts) items.push_back(std::get<ast::TString>(part.part));
      return {ast::PythonExpr{ast::ExprTString{{}, range, {arena().make_list(items)}}}, false};
    }
    add_message("Cannot mix t-string literals with string or bytes literals", range);
  } else if (!any_fstring) {
    std::vector<ast::StringLiteral> items;
    for (DecodedPart& part : parts) {
      items.push_back(part.kind == ast::StringPartKind::String ? std::get<ast::StringLiteral>(part.part)
                                                               : invalid_part(part.range));
    }
    return {ast::PythonExpr{ast::ExprStringLiteral{
                {}, range, {ast::ConcatenatedStringLiteral::make(arena(), arena().make_list(items))}}},
            false};
  }
  std::vector<ast::FStringPart> items;
  for (DecodedPart& part : parts) {
    if (part.kind == ast::StringPartKind::String) {
      items.emplace_back(std::get<ast::StringLiteral>(part.part));
    } else if (part.kind == ast::StringPartKind::FString) {
      items.emplace_back(std::get<ast::FString>(part.part));
    } else {
      items.emplace_back(invalid_part(part.range));
    }
  }
  return {ast::PythonExpr{ast::ExprFString{{}, range, {arena().make_list(items)}}}, false};
}

}  // namespace vesk::python_parser
