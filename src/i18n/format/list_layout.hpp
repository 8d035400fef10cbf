// The layout one ICU list formatter writes, learned once from its own
// output so that lists are joined in one pass without ICU: the texts before
// the first value, between each two values by their place in the list, and
// after the last.
//
// ICU joins two values with its "2" pattern and more with its start,
// middle and end patterns, each wrapped around the text built so far. The
// layout is learned from lists of two to five marker values (private-use
// characters) and kept only when the texts it reads are consistent (no
// pattern with text before its first value grows with the list) and it then
// writes every check list exactly as ICU does. The check lists start their
// values with the letters, digits and scripts that a locale's patterns may
// change form for (Spanish "y"/"e" and "o"/"u", Hebrew "ו"/"ו-"), so a
// locale with such context-dependent patterns keeps ICU. Text that is not
// well-formed UTF-8 also goes to ICU, which replaces what it cannot read.
#pragma once

#include <unicode/listformatter.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarvo::i18n {

struct ListLayout {
  // Two values: pair_before, value, pair_between, value, pair_after.
  std::string pair_before;
  std::string pair_between;
  std::string pair_after;
  // Three or more values: before, first, after_first, second, then
  // `three_between` before the third and last of three; for more,
  // `after_second`, each middle value followed by `between` but the last
  // middle one by `before_last`, then the last value; then `after`.
  std::string before;
  std::string after_first;
  std::string three_between;
  std::string after_second;
  std::string between;
  std::string before_last;
  std::string after;

  // The values joined; nullopt when a value is not well-formed UTF-8.
  std::optional<std::string> join(std::span<const std::string_view> values) const;
};

// The layout of `formatter`, or nothing when it could not be learned or did
// not write every check list as ICU does.
std::optional<ListLayout> learn_list_layout(const icu::ListFormatter& formatter);

}  // namespace zarvo::i18n
