// Control escapes (see the header): one pass over the bytes, a text with no
// control copied in one piece.
#include "support/control_escapes.hpp"

#include <cstdint>

#include "support/text_excerpt.hpp"

namespace zarvo::support {

namespace {

// The code point of the control of `length` bytes at `at`.
char32_t control_code_point(std::string_view text, size_t at, size_t length) {
  // A two-byte control is C2 followed by 80 to 9F, and there the second byte equals the code
  // point: C2 85 is U+0085. So the last byte is the answer for both lengths.
  return static_cast<unsigned char>(text[at + length - 1]);
}

bool kept(char32_t control, ControlsShown where) { return where == ControlsShown::InSourceLine && control == '\t'; }

size_t escape_length(char32_t code_point) {
  switch (code_point) {
    case 0:
    case '\t':
    case '\r':
    case '\n':
      return 2;
    default:
      break;
  }
  size_t digits = 1;
  for (char32_t rest = code_point >> 4; rest != 0; rest >>= 4) ++digits;
  // The 4 counts the backslash, `u` and both braces: U+001B has two digits, so 6. This must agree
  // with what `append_character_escape` writes, or widths drift from the shown text.
  return digits + 4;
}

}  // namespace

void append_character_escape(std::string& out, char32_t code_point) {
  switch (code_point) {
    case 0:
      out += "\\0";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u{";
  // The search for the first nonzero digit stops at shift 0, so at least one digit is written. For
  // U+007F it stops at shift 4 and writes `7f`.
  int shift = 28;
  while (shift > 0 && ((code_point >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kDigits[(code_point >> shift) & 0xF];
  out += '}';
}

size_t control_length_at(std::string_view text, size_t at) {
  // `at` must be below the size of `text`, since the byte is read unchecked.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  // A C2 that ends the text counts as no control, and neither does a byte 80 to 9F without C2
  // before it, as it may belong to another character.
  if (byte == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

bool has_control(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (control_length_at(text, at) != 0) return true;
  }
  return false;
}

void append_controls_escaped(std::string& out, std::string_view text, ControlsShown where) {
  // Everything before `copied` is already written. A kept tab doesn't move it, so the tab goes out
  // with the run around it.
  size_t copied = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = control_length_at(text, at);
    if (length == 0) {
      ++at;
      continue;
    }
    const char32_t control = control_code_point(text, at, length);
    if (!kept(control, where)) {
      out.append(text.substr(copied, at - copied));
      append_character_escape(out, control);
      copied = at + length;
    }
    at += length;
  }
  out.append(text.substr(copied));
}

std::string controls_escaped(std::string_view text, ControlsShown where) {
  std::string out;
  out.reserve(text.size());
  append_controls_escaped(out, text, where);
  return out;
}

size_t shown_character_width(std::string_view line, size_t at) {
  const size_t length = control_length_at(line, at);
  if (length == 0) return 1;
  const char32_t control = control_code_point(line, at, length);
  return kept(control, ControlsShown::InSourceLine) ? 1 : escape_length(control);
}

std::string shown_message(std::string_view message) {
  // The excerpt is taken before escaping, so no escape is cut in half, but the result may be
  // longer than the bounds.
  const TextExcerpt cut = excerpt_of(message, kMessageBounds);
  std::string out;
  out.reserve(message.size() < 1024 ? message.size() : 1024);
  append_controls_escaped(out, cut.head, ControlsShown::InMessage);
  if (cut.cut) {
    out += kExcerptMark;
    append_controls_escaped(out, cut.tail, ControlsShown::InMessage);
  }
  return out;
}

}  // namespace zarvo::support
