// Suppression and pragma comments: prefix matching on the comment text.
#include "python_trivia/comments.hpp"

#include <unicode/uchar.h>

#include <array>

#include "python_parser/cursor.hpp"
#include "python_trivia/whitespace.hpp"

namespace vesk::python_trivia {

namespace {

// The text after `prefix` with its leading Python whitespace removed, when
// `text` starts with `prefix`.
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  // A missing prefix gives nullopt, while a bare `fmt:` gives an empty view; callers rely on the
  // difference to tell the two apart.
  if (!text.starts_with(prefix)) {
    return std::nullopt;
  }
  return trim_leading_python_whitespace(text.substr(prefix.size()));
}

// The whole segment must be the directive: ` fmt:skip ` matches, `fmt: skip this` does not.
bool is_skip_segment(std::string_view segment) {
  const std::optional<std::string_view> rest = after_prefix(trim_python_whitespace(segment), "fmt:");
  return rest && *rest == "skip";
}

// Folds only `a`, so `lower_b` must already be in lower case or its capitals can never match.
bool ascii_iequals(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != lower_b[i]) {
      return false;
    }
  }
  return true;
}

constexpr std::array<std::string_view, 8> kPragmaTools = {"ty",     "type",   "vesk",    "isort",
                                                          "pylint", "flake8", "pyright", "pyrefly"};

}  // namespace

std::string_view suppression_kind_name(SuppressionKind kind) {
  switch (kind) {
    case SuppressionKind::Off: return "Off";
    case SuppressionKind::On: return "On";
    case SuppressionKind::Skip: return "Skip";
  }
  return "None";
}

// `off`, `on` and the yapf forms must fill the whole comment, whereas `skip` may be one part of
// it. So `# fmt: off # why` gives nullopt, but `# fmt: skip # why` gives Skip.
std::optional<SuppressionKind> suppression_kind_from_comment(std::string_view comment) {
  std::string_view body = comment;
  if (body.starts_with('#')) {
    body.remove_prefix(1);
  }
  body = trim_python_whitespace(body);

  // An unknown word after `fmt:` does not return here; it falls through to the segment scan, which
  // may still find a skip further on.
  if (const std::optional<std::string_view> rest = after_prefix(body, "fmt:")) {
    if (*rest == "off") return SuppressionKind::Off;
    if (*rest == "on") return SuppressionKind::On;
    if (*rest == "skip") return SuppressionKind::Skip;
  } else if (const std::optional<std::string_view> rest = after_prefix(body, "yapf:")) {
    if (*rest == "disable") return SuppressionKind::Off;
    if (*rest == "enable") return SuppressionKind::On;
  }

  // `fmt: skip` may share its comment with other text, as one of the parts
  // that `#` separates.
  size_t from = 0;
  while (true) {
    const size_t hash = comment.find('#', from);
    // When no `#` is left, the npos count takes the rest of the comment. A trailing `#` leaves
    // `from` equal to the size, which `substr` accepts and answers with an empty segment.
    const std::string_view segment = comment.substr(from, hash == std::string_view::npos ? hash : hash - from);
    if (is_skip_segment(segment)) {
      return SuppressionKind::Skip;
    }
    if (hash == std::string_view::npos) {
      return std::nullopt;
    }
    from = hash + 1;
  }
}

bool is_pragma_comment(std::string_view comment) {
  if (!comment.starts_with('#')) {
    return false;
  }
  size_t i = 1;
  while (i < comment.size()) {
    const python_parser::DecodedChar decoded = python_parser::decode_utf8(comment, i);
    // Accepts Unicode white space beyond ASCII, such as a no-break space, and so steps by the
    // decoded length; an undecodable byte ends the skipping.
    if (!decoded.valid || !u_hasBinaryProperty(static_cast<UChar32>(decoded.code_point), UCHAR_WHITE_SPACE)) {
      break;
    }
    i += decoded.length;
  }
  const std::string_view rest = comment.substr(i);
  // Both are prefix tests, so `NOQA: X1` counts; only `noqa` ignores case.
  if ((rest.size() >= 4 && ascii_iequals(rest.substr(0, 4), "noqa")) || rest.starts_with("nosec")) {
    return true;
  }
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  // The text before the first colon must equal a tool name exactly: `# type: ignore` matches, but
  // `# Type: ignore`, `# type : ignore` and `# see type: x` do not.
  const std::string_view tool = rest.substr(0, colon);
  for (std::string_view known : kPragmaTools) {
    if (tool == known) {
      return true;
    }
  }
  return false;
}

}  // namespace vesk::python_trivia
