// Measuring and escaping literal bodies.
//
// Both passes read the text with `decode_char`, so a lone surrogate kept by
// the parser as its three-byte form is one character (category Cs, escaped
// as \udxxx). A byte that starts no valid sequence, which no parsed literal
// holds, is treated as U+FFFD and written as that character.
#include "python_literal/escape.hpp"

#include <limits>

#include "python_literal/printable.hpp"

namespace vesk::python_literal {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Adds `amount` to a running length, saturating into "unknown" once the
// total passes the signed 64-bit range.
struct LengthCounter {
  uint64_t total = 0;
  bool known = true;
  void add(uint64_t amount) {
    if (!known) return;
    if (amount > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - total) {
      known = false;
      return;
    }
    total += amount;
  }
};

QuoteChoice decide(LengthCounter length, uint64_t singles, uint64_t doubles, Quote preferred) {
  Quote quote = preferred;
  if (preferred == Quote::Double) {
    if (doubles == 0) {
      quote = Quote::Double;
    } else if (singles == 0) {
      quote = Quote::Single;
    } else {
      length.add(doubles);
    }
  } else {
    if (singles == 0) {
      quote = Quote::Single;
    } else if (doubles == 0) {
      quote = Quote::Double;
    } else {
      length.add(singles);
    }
  }
  return QuoteChoice{length.known, length.known ? length.total : 0, quote};
}

uint64_t escaped_char_length(uint32_t cp) {
  switch (cp) {
    case '\t': case '\n': case '\r': case '\\': return 2;
    default: break;
  }
  if (cp < 0x20 || cp == 0x7F) return 4;
  if (cp < 0x80) return 1;
  if (is_printable_char(cp)) return cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  return cp < 0x100 ? 4 : cp < 0x10000 ? 6 : 10;
}

void hex_escape(std::string& out, char letter, uint32_t value, int digits) {
  out += '\\';
  out += letter;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

char quote_char(Quote quote) { return quote == Quote::Double ? '"' : '\''; }

}  // namespace

QuoteChoice choose_quote_and_escaped_length(std::string_view text, Quote preferred) {
  LengthCounter length;
  uint64_t singles = 0;
  uint64_t doubles = 0;
  size_t i = 0;
  while (i < text.size()) {
    DecodedChar c = decode_char(text, i);
    i += c.length;
    if (c.code_point == '\'') ++singles;
    if (c.code_point == '"') ++doubles;
    length.add(escaped_char_length(c.code_point));
  }
  return decide(length, singles, doubles, preferred);
}

QuoteChoice choose_bytes_quote_and_escaped_length(std::span<const uint8_t> bytes, Quote preferred) {
  LengthCounter length;
  uint64_t singles = 0;
  uint64_t doubles = 0;
  for (uint8_t byte : bytes) {
    if (byte == '\'') ++singles;
    if (byte == '"') ++doubles;
    if (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\\') {
      length.add(2);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      length.add(1);
    } else {
      length.add(4);
    }
  }
  return decide(length, singles, doubles, preferred);
}

void escape_string_body(std::string& out, std::string_view text, Quote quote) {
  char q = quote_char(quote);
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    DecodedChar c = decode_char(text, i);
    i += c.length;
    uint32_t cp = c.code_point;
    if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\\' || cp == static_cast<uint32_t>(q)) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F) {
      hex_escape(out, 'x', cp, 2);
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (is_printable_char(cp)) {
      if (c.valid) {
        out.append(text.substr(start, c.length));
      } else {
        out += "\xEF\xBF\xBD";
      }
    } else if (cp < 0x100) {
      hex_escape(out, 'x', cp, 2);
    } else if (cp < 0x10000) {
      hex_escape(out, 'u', cp, 4);
    } else {
      hex_escape(out, 'U', cp, 8);
    }
  }
}

void escape_bytes_body(std::string& out, std::span<const uint8_t> bytes, Quote quote) {
  char q = quote_char(quote);
  for (uint8_t byte : bytes) {
    if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\\' || byte == static_cast<uint8_t>(q)) {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte <= 0x7E) {
      out += static_cast<char>(byte);
    } else {
      hex_escape(out, 'x', byte, 2);
    }
  }
}

Quote write_escaped_string_body(std::string& out, std::string_view text, Quote preferred) {
  QuoteChoice choice = choose_quote_and_escaped_length(text, preferred);
  if (choice.length_known) {
    // A body whose escaped length equals its own length has nothing to
    // escape (every escape is longer than what it stands for, and an
    // invalid byte grows to three), so it is copied in one piece.
    if (choice.escaped_length == text.size()) {
      out.append(text);
      return choice.quote;
    }
    out.reserve(out.size() + choice.escaped_length);
  }
  escape_string_body(out, text, choice.quote);
  return choice.quote;
}

Quote write_escaped_bytes_body(std::string& out, std::span<const uint8_t> bytes, Quote preferred) {
  QuoteChoice choice = choose_bytes_quote_and_escaped_length(bytes, preferred);
  if (choice.length_known) {
    if (choice.escaped_length == bytes.size()) {
      out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return choice.quote;
    }
    out.reserve(out.size() + choice.escaped_length);
  }
  escape_bytes_body(out, bytes, choice.quote);
  return choice.quote;
}

}  // namespace vesk::python_literal
