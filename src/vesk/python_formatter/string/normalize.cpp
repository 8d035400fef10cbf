// String text normalisation and part writers; see normalize.hpp.
#include "python_formatter/string/normalize.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/statement/source_copy.hpp"
#include "python_formatter/string/docstring.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Brings the source text of string parts into a normal form and writes parts as prefix, quotes,
// text and quotes. The literal writers for strings and bytes call normalize_string_literal_part,
// which chooses the quotes and runs normalize_string_text, and then hand the result to
// format_normalized_string or, for docstrings, to format_docstring. Text travels as an optional:
// it holds a string only if something changed, and otherwise the writers take the slice from the
// source.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-';
}

// Builds the output lazily: `take(i)` appends the unchanged text up to i
// the first time something changes, and from then on.
class LazyText {
 public:
  explicit LazyText(std::string_view text) : text_(text) {}
  // Replaces text[at, at + length) by `replacement`.
  void replace(size_t at, size_t length, std::string_view replacement) {
    if (!out_) {
      out_.emplace();
      out_->reserve(text_.size() + 8);
    }
    out_->append(text_.substr(copied_, at - copied_));
    out_->append(replacement);
    copied_ = at + length;
  }
  // Gives nothing if replace was never called. The string is moved out, so this is called once, at
  // the end.
  std::optional<std::string> finish() {
    if (out_) out_->append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  size_t copied_ = 0;
  std::optional<std::string> out_;
};

// Length of a normalisable escape at `at` (the character after `\`), with
// its normalised text in `out`; 0 for any other shape.
size_t normalized_escape(std::string_view text, size_t at, bool bytes, std::string& out) {
  const char kind = text[at];
  size_t digits = 0;
  if (kind == 'x') {
    digits = 2;
  } else if (!bytes && kind == 'u') {
    digits = 4;
  } else if (!bytes && kind == 'U') {
    digits = 8;
  } else if (!bytes && kind == 'N') {
    if (at + 1 >= text.size() || text[at + 1] != '{') return 0;
    size_t close = at + 2;
    while (close < text.size() && text[close] != '}') {
      if (!is_name_char(text[close])) return 0;
      ++close;
    }
    // Asks for a closing brace and at least two name characters: in N{a} the distance from the
    // opening to the closing brace is 2 and the escape is refused, in N{ab} it is 3.
    if (close >= text.size() || close - (at + 1) < 3) return 0;
    out.assign(text.substr(at, close + 1 - at));
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return close + 1 - at;
  } else {
    return 0;
  }
  // Too few characters left, as in \x4 at the end of the text; checked first so that the loop
  // cannot read past the end.
  if (text.size() - (at + 1) < digits) return 0;
  for (size_t i = 0; i < digits; ++i) {
    if (!is_hex(text[at + 1 + i])) return 0;
  }
  out.assign(text.substr(at, digits + 1));
  // The kind letter is in the copy too, but U is outside A to F, so \U keeps its capital.
  for (char& c : out) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return digits + 1;
}

}  // namespace

// Scans from start and lets LazyText collect the edits; text before start is kept as it is. The
// order of the tests matters: braces and line endings come before the raw check and so apply to
// raw strings too, while escapes and quotes are handled only after it.
std::optional<std::string> normalize_string_text(std::string_view text, size_t start, AnyStringFlags flags,
                                                 bool escape_braces) {
  const char q = quote_char(flags.quote_style());
  const char o = q == '"' ? '\'' : '"';
  const bool raw = is_raw(flags);
  const bool triple = flags.triple_quoted();
  const bool bytes = flags.has(AnyStringFlags::kBytes);
  LazyText out(text);
  std::string escape;
  size_t i = start;
  while (i < text.size()) {
    const char c = text[i];
    if (escape_braces && (c == '{' || c == '}')) {
      out.replace(i, 1, c == '{' ? "{{" : "}}");
      ++i;
      continue;
    }
    if (c == '\r') {
      // In a CR LF pair only the CR is dropped and the LF is copied as ordinary text; a lone CR
      // becomes LF.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        out.replace(i, 1, "");
      } else {
        out.replace(i, 1, "\n");
      }
      ++i;
      continue;
    }
    // A backslash in a raw string is ordinary text, so adding or removing one would change the
    // value.
    if (raw) {
      ++i;
      continue;
    }
    if (c == '\\') {
      // A lone backslash at the end has nothing to pair with; finish copies it unchanged.
      if (i + 1 >= text.size()) break;
      const char n = text[i + 1];
      // Both are skipped together, or the second backslash would be taken as the start of an
      // escape in text such as \\xAB.
      if (n == '\\') {
        i += 2;
        continue;
      }
      if (const size_t length = normalized_escape(text, i + 1, bytes, escape); length > 0) {
        // An escape already in normal form is not replaced, which avoids a copy of text that does
        // not change.
        if (text.substr(i + 1, length) != escape) out.replace(i + 1, length, escape);
        i += 1 + length;
        continue;
      }
      // The other quote needs no backslash: with double quotes chosen, it\'s becomes it's.
      if (!triple && n == o) {
        out.replace(i, 1, "");
        i += 2;
        continue;
      }
      if (!triple && n == q) {
        i += 2;
        continue;
      }
      // Only the backslash is passed, so the next character gets its own turn. After a line
      // continuation, for example, a CR is still normalised.
      ++i;
      continue;
    }
    // A bare quote of the chosen kind would end the string: 'say "hi"' moved to double quotes
    // becomes "say \"hi\"".
    if (!triple && c == q) {
      out.replace(i, 1, q == '"' ? "\\\"" : "\\'");
    }
    ++i;
  }
  return out.finish();
}

NormalizedStringPart normalize_string_literal_part(const PythonFormatContext& context, RequestedQuote requested,
                                                   StringPart part) {
  NormalizedStringPart normalized;
  normalized.content = string_part_content_range(part);
  const QuoteChoice choice = choose_quotes(context, requested, part);
  normalized.flags = choice.flags;
  // Without an offset the text is not normalised at all; owned stays empty and the source slice is
  // written between the chosen quotes.
  if (choice.offset) {
    normalized.owned = normalize_string_text(normalized.content.slice(context.source), *choice.offset, choice.flags,
                                             false);
  }
  return normalized;
}

// The prefix is rebuilt from the flags in a fixed order, with the raw letter first: a raw bytes
// literal with a capital R gives Rb however it was spelled. Lower-case raw wins if both bits are
// set.
std::string_view normalized_prefix(AnyStringFlags flags) {
  const bool lower = flags.has(AnyStringFlags::kRawLower);
  const bool upper = !lower && flags.has(AnyStringFlags::kRawUpper);
  if (flags.has(AnyStringFlags::kFString)) return lower ? "rf" : upper ? "Rf" : "f";
  if (flags.has(AnyStringFlags::kTString)) return lower ? "rt" : upper ? "Rt" : "t";
  if (flags.has(AnyStringFlags::kBytes)) return lower ? "rb" : upper ? "Rb" : "b";
  return lower ? "r" : upper ? "R" : "";
}

FormatResult write_string_opening(BufferRef& f, AnyStringFlags flags) {
  const std::string_view prefix = normalized_prefix(flags);
  if (!prefix.empty()) {
    if (FormatResult result = f.write({static_text(prefix)}); !result) return result;
  }
  return write_string_closing(f, flags);
}

FormatResult write_string_closing(BufferRef& f, AnyStringFlags flags) {
  AnyStringFlags quotes = flags;
  // Prefix bits are masked out, so the quotes depend only on the quote character and on whether
  // they are tripled.
  quotes.bits &= AnyStringFlags::kDouble | AnyStringFlags::kTriple;
  return f.write({static_text(string_quotes(quotes))});
}

FormatResult write_string_text(BufferRef& f, TextRange range, const std::optional<std::string>& owned) {
  // An owned string that is empty still takes the place of the source range, and then nothing is
  // written.
  if (owned) {
    if (!owned->empty()) write_text(f, *owned);
    return {};
  }
  if (range.is_empty()) return {};
  return f.write({source_text_slice(range)});
}

FormatResult format_normalized_string(BufferRef& f, const NormalizedStringPart& part) {
  if (FormatResult result = write_string_opening(f, part.flags); !result) return result;
  if (FormatResult result = write_string_text(f, part.content, part.owned); !result) return result;
  return write_string_closing(f, part.flags);
}

FormatResult format_string_literal_part(BufferRef& f, bool docstring, const StringLiteral& part) {
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(PythonNodeRef::of(part));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  RequestedQuote requested;
  // Docstrings ask for double quotes unless quotes are to be preserved; otherwise no request is
  // made and choose_quotes decides.
  if (docstring && context.options.quote_style != QuoteStyle::Preserve) requested = QuoteStyle::Double;
  const NormalizedStringPart normalized = normalize_string_literal_part(context, requested, StringPart{&part});
  const FormatResult written =
      docstring ? format_docstring(f, normalized) : format_normalized_string(f, normalized);
  if (!written) return written;
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_bytes_literal_part(BufferRef& f, const BytesLiteral& part) {
  const PythonFormatContext& context = context_of(f);
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(PythonNodeRef::of(part));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const NormalizedStringPart normalized = normalize_string_literal_part(context, std::nullopt, StringPart{&part});
  if (FormatResult result = format_normalized_string(f, normalized); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_verbatim_text(BufferRef& f, TextRange range) { return format_verbatim_source(f, range); }

}  // namespace vesk::python_formatter
