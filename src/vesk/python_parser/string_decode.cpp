// Escape sequences of string and bytes literals.
//
// One escape is decoded with the cursor standing just after its backslash;
// the character after the backslash decides: a line break is a line
// continuation (nothing), `\\ \' \"` and `a b f n r t v` are single
// characters, up to three octal digits give a code point (bytes keep its low
// eight bits), `\x` takes exactly two hex digits, `\u` four and `\U` eight
// (text only; bytes keep them as written), `\N{name}` names a character
// (text only). Any other character is kept with its backslash. The copying
// loops search the next backslash (or CR, which becomes LF, with an LF after
// it dropped) and copy the runs between them in one append each.
#include "python_parser/string_decode.hpp"

#include "python_parser/cursor.hpp"

#include <cstring>

#include "python_parser/unicode_name.hpp"

namespace vesk::python_parser {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a
// byte that starts none, so that a range never runs past the text).
size_t utf8_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

class EscapeDecoder {
 public:
  EscapeDecoder(std::string_view text, uint32_t text_start, bool bytes)
      : text_(text), start_(text_start), bytes_(bytes) {}

  // Decodes the escape whose backslash stands just before `pos`; appends
  // its value and returns the position after it, or the error.
  std::optional<LexicalError> decode(size_t& pos, std::string& out) const {
    if (pos >= text_.size()) return error(LexicalErrorKind::UnexpectedString, pos, pos);
    const char c = text_[pos++];
    switch (c) {
      case '\n': return std::nullopt;
      case '\r':
        if (pos < text_.size() && text_[pos] == '\n') ++pos;
        return std::nullopt;
      case '\\': case '\'': case '"': out += c; return std::nullopt;
      case 'a': out += '\a'; return std::nullopt;
      case 'b': out += '\b'; return std::nullopt;
      case 'f': out += '\f'; return std::nullopt;
      case 'n': out += '\n'; return std::nullopt;
      case 'r': out += '\r'; return std::nullopt;
      case 't': out += '\t'; return std::nullopt;
      case 'v': out += '\v'; return std::nullopt;
      case 'x': return hex(pos, 2, out);
      case 'u':
        if (bytes_) break;
        return hex(pos, 4, out);
      case 'U':
        if (bytes_) break;
        return hex(pos, 8, out);
      case 'N':
        if (bytes_) break;
        return named(pos, out);
      default:
        if (c >= '0' && c <= '7') {
          uint32_t value = static_cast<uint32_t>(c - '0');
          for (int i = 0; i < 2 && pos < text_.size() && text_[pos] >= '0' && text_[pos] <= '7'; ++i) {
            value = value * 8 + static_cast<uint32_t>(text_[pos++] - '0');
          }
          emit(value, out);
          return std::nullopt;
        }
        break;
    }
    // Kept as written: the backslash and the whole character after it.
    const size_t begin = pos - 1;
    const size_t length = std::min(utf8_length(static_cast<unsigned char>(c)), text_.size() - begin);
    out += '\\';
    out.append(text_.substr(begin, length));
    pos = begin + length;
    return std::nullopt;
  }

 private:
  LexicalError error(LexicalErrorKind kind, size_t from, size_t to) const {
    return LexicalError::simple(kind, TextRange(TextSize(start_ + static_cast<uint32_t>(from)),
                                                TextSize(start_ + static_cast<uint32_t>(to))));
  }

  void emit(uint32_t value, std::string& out) const {
    if (bytes_) {
      out += static_cast<char>(value & 0xFF);
    } else {
      append_code_point(out, value);
    }
  }

  std::optional<LexicalError> hex(size_t& pos, int digits, std::string& out) const {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos >= text_.size()) return error(LexicalErrorKind::UnexpectedUnicode, text_.size(), text_.size());
      const int digit = hex_value(text_[pos]);
      if (digit < 0) {
        const size_t length = std::min(utf8_length(static_cast<unsigned char>(text_[pos])), text_.size() - pos);
        return error(LexicalErrorKind::UnexpectedUnicode, pos, pos + length);
      }
      value = value * 16 + static_cast<uint32_t>(digit);
      ++pos;
    }
    if (value > 0x10FFFF) return error(LexicalErrorKind::UnexpectedUnicode, pos, pos);
    emit(value, out);
    return std::nullopt;
  }

  std::optional<LexicalError> named(size_t& pos, std::string& out) const {
    if (pos >= text_.size() || text_[pos] != '{') return error(LexicalErrorKind::MissingUnicodeOpenBrace, pos, pos);
    const size_t name_start = pos + 1;
    const size_t close = text_.find('}', name_start);
    if (close == std::string_view::npos) {
      return error(LexicalErrorKind::MissingUnicodeCloseBrace, text_.size(), text_.size());
    }
    const std::optional<char32_t> c = lookup_unicode_name(text_.substr(name_start, close - name_start));
    if (!c) return error(LexicalErrorKind::UnexpectedUnicode, name_start, close);
    append_code_point(out, *c);
    pos = close + 1;
    return std::nullopt;
  }

  std::string_view text_;
  uint32_t start_;
  bool bytes_;
};

// Appends the line break at `pos` (a CR, maybe followed by LF) as one LF
// and returns the position after it.
size_t append_line_break(std::string_view text, size_t pos, std::string& out) {
  out += '\n';
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? pos + 2 : pos + 1;
}

// Copies `content` into `out`, decoding each escape (unless `raw`) and
// translating CR line breaks.
std::optional<LexicalError> decode_all(std::string_view content, uint32_t content_start, bool bytes, bool raw,
                                       std::string& out) {
  const EscapeDecoder decoder(content, content_start, bytes);
  const std::string_view stops = raw ? std::string_view("\r") : std::string_view("\\\r");
  size_t pos = 0;
  for (;;) {
    const size_t stop = content.find_first_of(stops, pos);
    if (stop == std::string_view::npos) {
      out.append(content.substr(pos));
      return std::nullopt;
    }
    out.append(content.substr(pos, stop - pos));
    if (content[stop] == '\r') {
      pos = append_line_break(content, stop, out);
      continue;
    }
    pos = stop + 1;
    if (auto failure = decoder.decode(pos, out)) return failure;
  }
}

}  // namespace

// Surrogates come out as their own three-byte sequences, as the lexer's
// encoder writes every code point below U+10000.
void append_code_point(std::string& out, char32_t c) { append_utf8(out, c); }

bool literal_needs_decoding(std::string_view content, bool raw) {
  if (content.empty()) return false;
  return std::memchr(content.data(), '\r', content.size()) != nullptr ||
         (!raw && std::memchr(content.data(), '\\', content.size()) != nullptr);
}

bool needs_interpolated_decoding(std::string_view text) {
  return text.find_first_of("{}\\\r") != std::string_view::npos;
}

std::optional<LexicalError> decode_text_content(std::string_view content, uint32_t content_start, bool raw,
                                                std::string& out) {
  return decode_all(content, content_start, false, raw, out);
}

std::optional<LexicalError> decode_bytes_content(std::string_view content, uint32_t content_start, bool raw,
                                                 std::string& out) {
  for (size_t i = 0; i < content.size(); ++i) {
    const auto byte = static_cast<unsigned char>(content[i]);
    if (byte >= 0x80) {
      const size_t length = std::min(utf8_length(byte), content.size() - i);
      return LexicalError::simple(LexicalErrorKind::NonAsciiBytes,
                                  TextRange(TextSize(content_start + static_cast<uint32_t>(i)),
                                            TextSize(content_start + static_cast<uint32_t>(i + length))));
    }
  }
  return decode_all(content, content_start, true, raw, out);
}

std::optional<LexicalError> decode_interpolated_literal(std::string_view text, uint32_t text_start, bool raw,
                                                        std::string& out) {
  const EscapeDecoder decoder(text, text_start, false);
  size_t pos = 0;
  for (;;) {
    const size_t special = text.find_first_of("{}\\\r", pos);
    if (special == std::string_view::npos) {
      out.append(text.substr(pos));
      return std::nullopt;
    }
    out.append(text.substr(pos, special - pos));
    const char c = text[special];
    if (c == '\r') {
      pos = append_line_break(text, special, out);
      continue;
    }
    pos = special + 1;
    if (c != '\\') {
      out += c;
      if (pos < text.size() && text[pos] == c) ++pos;
      continue;
    }
    // A backslash before a brace leaves the brace to act as a brace.
    if (raw || pos == text.size() || text[pos] == '{' || text[pos] == '}') {
      out += '\\';
      continue;
    }
    if (auto failure = decoder.decode(pos, out)) return failure;
  }
}

}  // namespace vesk::python_parser
