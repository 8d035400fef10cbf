// String atoms: one string part per literal, and implicit concatenation of
// adjacent parts into one string, bytes, f-string or t-string expression.
//
// `decode_string_part` turns the current string token into one part: a
// plain or bytes literal gets its decoded value (string_decode.cpp), an
// f-string or t-string is parsed whole (interpolated_string_parse.cpp). A
// value that needs no decoding (raw, or no backslash) is a view of the
// source text, which the tree's arena owns; a decoded one is built in the
// parser's scratch buffer and copied into the arena once (line breaks
// written as CR LF or CR become LF, as Python reads them). A decoding error
// is recorded as a lexical error and leaves the part with an empty value.
#include "python_parser/parser.hpp"
#include "python_parser/progress.hpp"
#include "python_parser/string_decode.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

struct DecodedPart {
  ast::StringPartKind kind = ast::StringPartKind::String;
  std::variant<ast::StringLiteral, ast::BytesLiteral, ast::FString, ast::TString> part;
  TextRange range;
};

// The source range between the quotes of a `String` token: after the prefix
// letters and opening quotes, before the closing quotes (none when
// unclosed).
TextRange content_range(std::string_view text, TextRange range, ast::AnyStringFlags flags) {
  uint32_t prefix = 0;
  while (prefix < text.size() && text[prefix] != '\'' && text[prefix] != '"') ++prefix;
  const uint32_t quotes = flags.triple_quoted() ? 3 : 1;
  const uint32_t open = std::min<uint32_t>(static_cast<uint32_t>(text.size()), prefix + quotes);
  const uint32_t close = flags.unclosed() ? 0 : quotes;
  const uint32_t end = static_cast<uint32_t>(text.size()) >= open + close ? static_cast<uint32_t>(text.size()) - close
                                                                           : open;
  zarvo::support::check_invariant(open <= end, "string content starts after its end");
  return TextRange(range.start() + TextSize(open), range.start() + TextSize(end));
}

DecodedPart decode_plain_part(Parser& p) {
  const TextRange range = p.current_range();
  const ast::AnyStringFlags flags{p.current_flags().bits()};
  const TextRange content_at = content_range(p.source_text(range), range, flags);
  const std::string_view content = p.source_text(content_at);
  p.bump(K::String);
  const bool raw = flags.has(ast::AnyStringFlags::kRawLower) || flags.has(ast::AnyStringFlags::kRawUpper);
  std::string& buffer = p.text_buffer();
  buffer.clear();
  if (flags.has(ast::AnyStringFlags::kBytes)) {
    ast::BytesLiteral literal{range, {}, {}, ast::BytesLiteralFlags::from_any(flags)};
    if (auto failure = decode_bytes_content(content, content_at.start().raw, raw, buffer)) {
      p.add_lexical_error(std::move(*failure));
    } else if (!literal_needs_decoding(content, raw)) {
      literal.value = {reinterpret_cast<const uint8_t*>(content.data()), content.size()};
    } else {
      literal.value = p.arena().copy_bytes({reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size()});
    }
    return {ast::StringPartKind::Bytes, literal, range};
  }
  ast::StringLiteral literal{range, {}, {}, ast::StringLiteralFlags::from_any(flags)};
  if (!literal_needs_decoding(content, raw)) {
    literal.value = content;
  } else if (auto failure = decode_text_content(content, content_at.start().raw, raw, buffer)) {
    p.add_lexical_error(std::move(*failure));
    literal.flags.bits |= ast::StringLiteralFlags::kInvalid;
  } else {
    literal.value = p.arena().copy_text(buffer);
  }
  return {ast::StringPartKind::String, literal, range};
}

DecodedPart decode_string_part(Parser& p) {
  if (p.at(K::String)) return decode_plain_part(p);
  zarvo::support::check_invariant(p.at(K::FStringStart) || p.at(K::TStringStart), "Expected to parse a string");
  const bool tstring = p.at(K::TStringStart);
  ast::FString data = p.parse_interpolated_string(tstring);
  if (tstring) {
    return {ast::StringPartKind::TString,
            ast::TString{data.range, {}, data.elements, ast::TStringFlags{{data.flags.bits}}}, data.range};
  }
  return {ast::StringPartKind::FString, data, data.range};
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
