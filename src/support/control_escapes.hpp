// Control characters in what an error shows, written as escapes, so that no
// byte of a caller's text reaches a terminal or a log as a control (an ESC
// that clears a dev server's screen, a line break that forges a log line).
//
// The controls are the C0 controls (U+0000 to U+001F), DEL (U+007F) and the
// C1 controls (U+0080 to U+009F, the UTF-8 sequences C2 80 to C2 9F). An
// escape is written as the catalog side's quoted texts write one: `\0`,
// `\t`, `\r`, `\n`, else `\u{` lower-case hex without leading zeros `}`
// (`\u{1b}`, `\u{7f}`, `\u{85}`). Nothing else changes: a backslash stays a
// backslash, and text with no control comes back as it was.
//
// A message is one line: every control in it is escaped, tabs and line
// breaks too. A source line shown in a frame (and the line a SyntaxError
// carries as its `text`) keeps its tabs, so that its underline, drawn with
// the same tabs, lines up; its other controls are escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::support {

// The escape of one character: `\0`, `\t`, `\r`, `\n` or `\u{hex}`.
void append_character_escape(std::string& out, char32_t code_point);

// The length in bytes of the control character that starts at byte `at`
// of `text` (1 for C0 and DEL, 2 for C1), or 0 when none starts there.
size_t control_length_at(std::string_view text, size_t at);

// Whether `text` holds a control character.
bool has_control(std::string_view text);

enum class ControlsShown : unsigned char {
  InMessage,     // every control escaped
  InSourceLine,  // tabs kept, every other control escaped
};

// `text` with its controls escaped as `where` says.
void append_controls_escaped(std::string& out, std::string_view text, ControlsShown where);
std::string controls_escaped(std::string_view text, ControlsShown where);

// The number of characters that the character at byte `at` of a source
// line takes once shown (1 unless it is an escaped control).
size_t shown_character_width(std::string_view line, size_t at);

// A whole message as an error shows it: bounded as every message is
// (`kMessageBounds`, text_excerpt.hpp), then its controls escaped.
std::string shown_message(std::string_view message);

}  // namespace zarvo::support
