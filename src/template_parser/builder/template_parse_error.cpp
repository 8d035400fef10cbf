// Error construction, the error rule's lines and columns, the shown source
// lines and the rendered frame.
//
// Making an error only checks its range. Locating a syntax error walks the
// source once: counting line breaks up to its start, and scanning the lines
// its span covers. A parse locates at most one error, the one it reports,
// so this never adds up however many errors wait on open elements.
#include "template_parser/builder/template_parse_error.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"
#include "template_parser/builder/text_rules.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::string_view kShownCarriageReturn = "\u240D";
constexpr std::string_view kShownLineFeed = "\u240A";

bool is_break(char c) { return c == '\r' || c == '\n'; }

uint64_t previous_boundary(std::string_view source, uint64_t offset) {
  uint64_t at = offset - 1;
  while (at > 0 && is_utf8_continuation(source[at])) --at;
  return at;
}

// Lines end at "\n", "\r\n" and a lone "\r", as HTML and Python read them.
// Whether a line ends just after the byte at `at`: a "\n", or a "\r" that
// no "\n" follows.
bool ends_a_line(std::string_view source, uint64_t at) {
  return source[at] == '\n' || (source[at] == '\r' && (at + 1 == source.size() || source[at + 1] != '\n'));
}

// The line breaks among the first `offset` bytes.
uint64_t breaks_before(std::string_view source, uint64_t offset) {
  uint64_t breaks = 0;
  for (uint64_t at = 0; at < offset; ++at) breaks += (source[at] == '\n' || source[at] == '\r') && ends_a_line(source, at);
  return breaks;
}

// The start of the line holding `offset`: just after the last line break
// that ends before it (a position inside a "\r\n" belongs to the line the
// pair ends).
uint64_t line_start_before(std::string_view source, uint64_t offset) {
  for (uint64_t at = offset; at > 0;) {
    const size_t found = source.find_last_of("\r\n", at - 1);
    if (found == std::string_view::npos) return 0;
    if (ends_a_line(source, found)) return found + 1;
    at = found;
  }
  return 0;
}

// The line starting at `start`, through its line break when it has one.
std::string_view line_from(std::string_view source, uint64_t start) {
  size_t end = source.find_first_of("\r\n", start);
  if (end == std::string_view::npos) return source.substr(start);
  if (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') ++end;
  return source.substr(start, end - start + 1);
}

std::string with_breaks_shown(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 8);
  for (const char c : line) {
    if (c == '\r') {
      out += kShownCarriageReturn;
    } else if (c == '\n') {
      out += kShownLineFeed;
    } else {
      out += c;
    }
  }
  return out;
}

std::string without_breaks(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

// A shown line's controls are written as escapes (support/control_escapes.hpp);
// its tabs stay, and so do the underline's, so that the two line up.
std::string with_controls_escaped(std::string_view line) {
  return support::controls_escaped(line, support::ControlsShown::InSourceLine);
}

// The first `count` characters of `line` (as it reads before its controls
// are escaped), each as a tab or as many spaces as it is wide when shown.
std::string underline_lead(std::string_view line, uint64_t count) {
  std::string out;
  for (size_t i = 0; i < line.size() && count > 0; ++i) {
    if (is_utf8_continuation(line[i])) continue;
    if (line[i] == '\t') {
      out += '\t';
    } else {
      out.append(support::shown_character_width(line, i), ' ');
    }
    --count;
  }
  return out;
}

// The shown width of characters [from, to) of `line` (0-based).
uint64_t shown_width_of(std::string_view line, uint64_t from, uint64_t to) {
  uint64_t width = 0;
  uint64_t column = 0;
  for (size_t i = 0; i < line.size() && column < to; ++i) {
    if (is_utf8_continuation(line[i])) continue;
    if (column >= from) width += support::shown_character_width(line, i);
    ++column;
  }
  return width + (to > column ? to - column : 0);
}

// The underline of columns [a, b) of a shown line (1-based, b exclusive): a
// caret at each end and dashes between, one caret when they meet.
std::string underline_of(std::string_view shown, uint64_t a, uint64_t b) {
  std::string out = underline_lead(shown, a > 0 ? a - 1 : 0) + "^";
  const uint64_t width = b > a ? shown_width_of(shown, a - 1, b - 1) : 1;
  if (width > 1) {
    out.append(width - 2, '-');
    out += '^';
  }
  return out;
}

// The number of the line that starts at `line_start`.
uint64_t line_number_at(std::string_view source, uint64_t line_start) { return 1 + breaks_before(source, line_start); }

size_t decimal_digits(uint64_t value) { return fmt::formatted_size("{}", value); }

}  // namespace

TemplateParseError value_error(std::string message) {
  TemplateParseError error;
  error.kind = TemplateParseErrorKind::Value;
  error.message = std::move(message);
  return error;
}

ErrorLineColumn error_line_column(std::string_view source, uint64_t offset) {
  const uint64_t breaks = breaks_before(source, offset);
  if (offset < source.size() && offset > 0 && source[offset] == '\n' && source[offset - 1] == '\r') {
    return {breaks + 2, 1};
  }
  const uint64_t start = line_start_before(source, offset);
  return {breaks + 1, 1 + count_chars(source.substr(start, offset - start))};
}

ErrorLineColumn error_end_line_column(std::string_view source, uint64_t end) {
  const ErrorLineColumn at = error_line_column(source, end);
  if (at.column != 1) return at;
  if (end == 0) return {1, 2};
  // The character back is the line break the span ends with; a "\r\n" is
  // one, standing where its "\r" does, so an end after it is where an end
  // after a lone "\n" would be.
  const bool after_pair = end >= 2 && source[end - 1] == '\n' && source[end - 2] == '\r';
  const ErrorLineColumn before =
      error_line_column(source, after_pair ? end - 2 : previous_boundary(source, end));
  return {before.line, before.column + 1};
}

std::string_view error_line_text(std::string_view source, uint64_t offset) {
  const bool inside_pair = offset > 0 && offset < source.size() && source[offset] == '\n' && source[offset - 1] == '\r';
  std::string_view line = line_from(source, inside_pair ? offset + 1 : line_start_before(source, offset));
  while (!line.empty() && is_break(line.back())) line.remove_suffix(1);
  return line;
}

TemplateParseError position_error(std::string_view source, uint64_t position, std::string message) {
  if (!is_char_boundary(source, position)) return value_error(std::move(message));
  TemplateParseError error;
  error.kind = TemplateParseErrorKind::SyntaxAtPosition;
  error.message = std::move(message);
  error.start = error.end = position;
  error.unlocated_source = source.data() == nullptr ? std::string_view("", 0) : source;
  return error;
}

TemplateParseError span_error(std::string_view source, uint64_t start, uint64_t end, std::string message) {
  if (start > end || !is_char_boundary(source, start) || !is_char_boundary(source, end)) {
    return value_error(std::move(message));
  }
  TemplateParseError error;
  error.kind = TemplateParseErrorKind::SyntaxOverSpan;
  error.message = std::move(message);
  error.start = start;
  error.end = end;
  error.unlocated_source = source.data() == nullptr ? std::string_view("", 0) : source;
  return error;
}

namespace {

void locate_position(TemplateParseError& error, std::string_view source) {
  const uint64_t position = error.start;
  error.start_position = error.end_position = error_line_column(source, position);
  const uint64_t line_start = line_start_before(source, position);
  error.first_line_number = error.last_line_number = line_number_at(source, line_start);
  const std::string_view line = line_from(source, line_start);
  const bool on_break = position < source.size() && is_break(source[position]);
  error.first_line = on_break ? with_breaks_shown(line) : without_breaks(line);
}

void locate_span(TemplateParseError& error, std::string_view source) {
  const uint64_t start = error.start;
  const uint64_t end = error.end;
  error.start_position = error_line_column(source, start);
  error.end_position = start == end ? error.start_position : error_end_line_column(source, end);

  // The lines from the one holding `start` on: the span's own, so a later
  // line counts while it starts before `end` (one starting there holds
  // nothing of the span), and never at the very end of the source.
  const uint64_t first_start = line_start_before(source, start);
  error.first_line_number = error.last_line_number = line_number_at(source, first_start);
  std::string_view first;
  std::optional<std::string_view> last;
  if (first_start < source.size() && first_start <= end) {
    first = line_from(source, first_start);
    uint64_t next = first_start + first.size();
    bool more = is_break(first.back());
    while (more && next < source.size() && next < end) {
      last = line_from(source, next);
      next += last->size();
      more = is_break(last->back());
      ++error.last_line_number;
    }
  }
  const std::string_view spanned = source.substr(start, end - start);
  const bool edge_break = !spanned.empty() && (is_break(spanned.front()) || is_break(spanned.back()));
  // A shown line keeps no line break of its own: the frame's next line
  // follows it, under its own label.
  error.first_line = edge_break ? with_breaks_shown(first) : without_breaks(first);
  if (last) error.last_line = with_breaks_shown(*last);
}

// `error`, located (a copy when it is not yet).
const TemplateParseError& located(const TemplateParseError& error, TemplateParseError& copy) {
  if (error.is_located()) return error;
  copy = error;
  locate_error(copy);
  return copy;
}

}  // namespace

void locate_error(TemplateParseError& error) {
  if (error.is_located()) return;
  const std::string_view source = error.unlocated_source;
  error.unlocated_source = std::string_view();
  if (error.kind == TemplateParseErrorKind::SyntaxAtPosition) {
    locate_position(error, source);
  } else if (error.kind == TemplateParseErrorKind::SyntaxOverSpan) {
    locate_span(error, source);
  }
}

std::string render_syntax_error(const TemplateParseError& unlocated) {
  TemplateParseError copy;
  const TemplateParseError& error = located(unlocated, copy);
  const bool span = error.kind == TemplateParseErrorKind::SyntaxOverSpan;
  const uint64_t l1 = error.first_line_number;
  const uint64_t l2 = error.last_line_number;
  const size_t width = decimal_digits(std::max({l1, l2, error.start_position.line}));
  const std::string pad(width, ' ');

  // A long line shows as a window around the error's column (its cut sides
  // marked), and the columns of the underline move with it.
  const support::LineWindow first = support::line_window(error.first_line, error.start_position.column - 1);
  const auto shown_column = [&](uint64_t column) -> uint64_t {
    const uint64_t moved = column + first.shift;
    return moved > first.first_column ? moved - first.first_column : 1;
  };

  std::string out = fmt::format("{}--> {}:{}\n", pad, error.start_position.line, error.start_position.column);
  out += fmt::format("{} |\n", pad);
  out += fmt::format("{:>{}} | {}\n", l1, width, with_controls_escaped(first.shown));
  if (span && error.last_line) {
    // A span over several lines is underlined on each line shown, within
    // it: the first from its start to the line's end, the last from the
    // line's start to the span's end.
    const uint64_t first_end = count_chars(first.shown) + 1;
    const uint64_t a = shown_column(error.start_position.column);
    out += fmt::format("{} | {}\n", pad, underline_of(first.shown, a, std::max(first_end, a + 1)));
    if (l2 > l1 + 1) out += fmt::format("{} | ...\n", pad);
    const std::string last = support::line_window(*error.last_line, 0).shown;
    out += fmt::format("{:>{}} | {}\n", l2, width, with_controls_escaped(last));
    const uint64_t last_end = std::min<uint64_t>(error.end_position.column, count_chars(last) + 1);
    out += fmt::format("{} | {}\n", pad, underline_of(last, 1, std::max<uint64_t>(last_end, 2)));
    out += fmt::format("{} |\n", pad);
    out += fmt::format("{} = ", pad);
    out += support::shown_message(error.message);
    return out;
  }

  std::string underline;
  if (span) {
    uint64_t a = shown_column(error.start_position.column);
    uint64_t b = shown_column(error.end_position.column);
    // On a line shown as a window, an end past it stops at its mark.
    if (first.shown.size() != error.first_line.size()) b = std::min<uint64_t>(b, count_chars(first.shown) + 1);
    if (a > b) {
      std::swap(a, b);
      a = a > 0 ? a - 1 : 0;
      b += 1;
    }
    underline = underline_of(first.shown, a, b);
  } else {
    underline = underline_lead(first.shown, shown_column(error.start_position.column) - 1) + "^---";
  }
  out += fmt::format("{} | {}\n", pad, underline);
  out += fmt::format("{} |\n", pad);
  out += fmt::format("{} = ", pad);
  out += support::shown_message(error.message);
  return out;
}

std::string error_display(const TemplateParseError& error) {
  return "Parse error: " + (error.is_syntax() ? render_syntax_error(error) : support::shown_message(error.message));
}

ParseDiagnosticRecord to_parse_diagnostic(const TemplateParseError& unlocated) {
  TemplateParseError copy;
  const TemplateParseError& error = located(unlocated, copy);
  ParseDiagnosticRecord record;
  record.message = error_display(error);
  if (!error.is_syntax()) {
    record.code = "zarvo.parse.value";
    return record;
  }
  record.code = "zarvo.parse.syntax";
  record.start_index = error.start;
  record.end_index = error.end;
  record.start_line = error.start_position.line;
  record.start_column = error.start_position.column;
  record.end_line = error.end_position.line;
  record.end_column = error.end_position.column;
  return record;
}

}  // namespace zarvo::template_parser
