// Identifiers: the one rule that reads a bare name, and NFKC normalisation
// of names that hold non-ASCII characters.
//
// A soft keyword in a name position is a name and is recorded in the token
// list as `Name`; a hard keyword there is reported and still consumed as a
// name with its own text; anything else leaves an empty identifier at the
// end of the previous token. ASCII names are views into the source copy the
// arena holds; normalised names are copied into the arena.
#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "python_parser/parser.hpp"

namespace vesk::python_parser {

using K = PythonTokenKind;

namespace {

ast::Identifier missing_identifier(const Parser& p) {
  return ast::Identifier{{}, TextRange::empty_at(p.prev_token_end()), {}};
}

}  // namespace

ast::Identifier Parser::parse_identifier(ExprFlags flags) {
  const K kind = current_kind();
  const TextRange range = current_range();
  if (kind == K::Name) {
    const std::string_view text = normalize_identifier();
    return ast::Identifier{ast::Name{text}, range, {}};
  }
  if (is_soft_keyword(kind)) {
    const std::string_view text = source_text(range);
    bump_soft_keyword_as_name();
    return ast::Identifier{ast::Name{text}, range, {}};
  }
  const bool missing_in = (flags & kNoIn) != 0 && kind == K::In;
  const bool missing_for = (flags & kNoForName) != 0 && (kind == K::For || (kind == K::Async && peek() == K::For));
  if (missing_in || missing_for || !is_keyword(kind)) {
    add_message("Expected an identifier", range);
    return missing_identifier(*this);
  }
  add_message(fmt::format("Expected an identifier, but found a keyword {} that cannot be used here",
                          token_kind_display(kind)),
              range);
  const std::string_view text = source_text(range);
  bump_any();
  return ast::Identifier{ast::Name{text}, range, {}};
}

std::string_view Parser::normalize_identifier() {
  const std::string_view text = source_text(current_range());
  const bool non_ascii = current_flags().intersects(PythonTokenFlags::NON_ASCII_NAME);
  bump(K::Name);
  if (!non_ascii) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  zarvo::support::check_invariant(U_SUCCESS(status), "NFKC normaliser is unavailable");
  const icu::UnicodeString normalized =
      nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                      status);
  zarvo::support::check_invariant(U_SUCCESS(status), "NFKC normalisation failed");
  std::string& buffer = text_buffer();
  const size_t mark = buffer.size();
  normalized.toUTF8String(buffer);
  const std::string_view result = arena().copy_text(std::string_view(buffer).substr(mark));
  buffer.resize(mark);
  return result;
}

}  // namespace vesk::python_parser
