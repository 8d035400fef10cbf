// Literal pieces of generated source.
//
// Quote choice and escaping come from python_literal (one measuring pass,
// then one write). Numbers: a small Int in decimal, a big one as its kept
// text; a Float by its Python repr with infinity spelled "1e309" (a literal
// that overflows to infinity when read back); a Complex as "<imag>j", or
// "(<real><±imag>j)" when the real part is not zero, in plain decimal digits,
// with "inf" turned into "1e309" afterwards.
#include "python_codegen/literal_writer.hpp"

#include <cmath>

#include "python_literal/escape.hpp"
#include "python_literal/float_text.hpp"
#include "python_literal/printable.hpp"
#include "support/internal_failure.hpp"

namespace vesk::python_codegen {

using namespace python_ast;

namespace {

// The views point at string literals, so they stay valid after the return. The same text opens and
// closes a literal, and a quote other than Double gives the single form.
std::string_view quote_text(Quote quote, bool triple) {
  if (triple) return quote == Quote::Double ? "\"\"\"" : "'''";
  return quote == Quote::Double ? "\"" : "'";
}

// Rewrites each "inf" at or after `from`. Text before `from` belongs to pieces already written,
// where "inf" may be part of a name or a string and must stay as it is.
void replace_inf(std::string& text, size_t from) {
  size_t at = text.find("inf", from);
  while (at != std::string::npos) {
    text.replace(at, 3, "1e309");
    // The replacement is five characters long, so the search resumes just past it.
    at = text.find("inf", at + 5);
  }
}

}  // namespace

void write_string_part(std::string& out, const StringLiteral& part) {
  AnyStringFlags flags = any_flags(part.flags);
  // Backslashes in a raw literal stand for themselves, so escaping the value here would change its
  // meaning. This branch therefore returns before any quote is chosen or length measured.
  if (part.flags.prefix().kind == StringLiteralPrefix::Kind::Raw) {
    quoted_source_text(part.value, flags, out);
    return;
  }
  if (part.flags.prefix().kind == StringLiteralPrefix::Kind::Unicode) out += 'u';
  python_literal::QuoteChoice choice =
      python_literal::choose_quote_and_escaped_length(part.value, part.flags.quote_style());
  std::string_view quotes = quote_text(choice.quote, part.flags.triple_quoted());
  out += quotes;
  // Equal lengths mean that nothing needs escaping, so the value is copied whole. A three-byte
  // value measured at four bytes takes the escaping path instead.
  if (choice.length_known && choice.escaped_length == part.value.size()) {
    out += part.value;
  } else {
    // The measured length serves only to reserve room. When it is unknown, the escaping below
    // still runs and the text simply grows as needed.
    if (choice.length_known) out.reserve(out.size() + choice.escaped_length + 2 * quotes.size());
    python_literal::escape_string_body(out, part.value, choice.quote);
  }
  out += quotes;
}

void write_bytes_part(std::string& out, const BytesLiteral& part) {
  std::string_view bytes(reinterpret_cast<const char*>(part.value.data()), part.value.size());
  // Raw bytes that are not valid UTF-8 cannot be copied into the source text as they stand, and a
  // raw literal has no escapes to spell them with. They fall through to the plain "b" form.
  if (part.flags.prefix().raw && python_literal::is_valid_utf8(bytes)) {
    quoted_source_text(bytes, any_flags(part.flags), out);
    return;
  }
  out += 'b';
  python_literal::QuoteChoice choice =
      python_literal::choose_bytes_quote_and_escaped_length(part.value, part.flags.quote_style());
  std::string_view quotes = quote_text(choice.quote, part.flags.triple_quoted());
  out += quotes;
  if (choice.length_known && choice.escaped_length == part.value.size()) {
    out += bytes;
  } else {
    if (choice.length_known) out.reserve(out.size() + choice.escaped_length + 2 * quotes.size());
    python_literal::escape_bytes_body(out, part.value, choice.quote);
  }
  out += quotes;
}

void write_interpolated_literal(std::string& out, std::string_view text, AnyStringFlags flags) {
  // Owns the doubled text that `body` may view, so it has to outlive the final write. Text without
  // braces is never copied here.
  std::string doubled;
  std::string_view body = text;
  if (text.find_first_of("{}") != std::string_view::npos) {
    doubled.reserve(text.size() + 8);
    for (char c : text) {
      // Turns "a{b}" into "a{{b}}". This happens before the raw check because single braces would
      // open a replacement field in a raw part too.
      doubled += c;
      if (c == '{' || c == '}') doubled += c;
    }
    body = doubled;
  }
  if (flags.has(AnyStringFlags::kRawLower | AnyStringFlags::kRawUpper)) {
    out += body;
  } else {
    python_literal::escape_string_body(out, body, flags.quote_style());
  }
}

void write_number(std::string& out, const Number& number) {
  if (const auto* i = std::get_if<Int>(&number)) {
    if (i->is_big()) {
      out += i->big_text;
    } else {
      out += std::to_string(i->small);
    }
    return;
  }
  if (const auto* f = std::get_if<Float>(&number)) {
    // The sign bit test also rejects -0.0 and negative infinity, which a plain "less than zero"
    // test would partly miss. The infinity branch below therefore only sees the positive one.
    zarvo::support::check_invariant(!std::isnan(f->value) && !std::signbit(f->value),
                                    "a float literal is never negative or NaN");
    if (std::isinf(f->value)) {
      out += "1e309";
    } else {
      python_literal::float_to_python_repr(f->value, out);
    }
    return;
  }
  const auto& c = std::get<Complex>(number);
  zarvo::support::check_invariant(!std::isnan(c.real) && !std::isnan(c.imag),
                                  "a complex literal never has a NaN part");
  // Marks where this number begins, so that the infinity rewrite leaves the earlier output alone.
  size_t start = out.size();
  if (c.real == 0.0) {
    python_literal::plain_decimal_text(c.imag, false, out);
    out += 'j';
  } else {
    out += '(';
    python_literal::plain_decimal_text(c.real, false, out);
    // Passing true asks for an explicit sign, which joins the two parts: real 1 and imaginary 2
    // give "(1+2j)".
    python_literal::plain_decimal_text(c.imag, true, out);
    out += "j)";
  }
  if (std::isinf(c.real) || std::isinf(c.imag)) replace_inf(out, start);
}

}  // namespace vesk::python_codegen
