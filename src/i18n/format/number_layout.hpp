// The layout one ICU number formatter writes, learned once from its own
// output so that numbers can be written in one pass without ICU: the
// digits, the separators, the group sizes with the minimum grouping, and
// the texts around a number with no sign, a negative sign and an explicit
// plus.
//
// A layout is only kept after it wrote every check value exactly as the
// formatter did; where it would differ (a pattern the layout cannot hold),
// learning gives nothing and ICU keeps writing every value.
#pragma once

#include <unicode/numberformatter.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/decimal.hpp"

namespace zarvo::i18n {

enum class LayoutSign : uint8_t { kNone, kNegative, kPlus };

struct NumberLayout {
  std::array<std::string, 10> digits;
  std::string decimal;
  std::string grouping;
  uint32_t primary = 0;  // 0: no grouping
  uint32_t secondary = 0;
  uint32_t min_grouping = 1;  // integer digits beyond `primary` before any group is written
  std::array<std::string, 3> prefix;  // by LayoutSign
  std::array<std::string, 3> suffix;
  bool leading_zeros = true;  // typed leading zeros are shown ("007")

  // Whether `write` gives what the formatter gives for `value`: beyond 999
  // fraction digits or zero-filled digits ICU fails instead.
  static bool fits(const support::ExactDecimal& value) {
    return value.lowest_shown() >= -999 && !(value.shows_leading_zeros() && value.highest_shown() >= 999);
  }

  void write(const support::ExactDecimal& value, std::string& out) const;
};

// ICU's text for a value (the formatter configured for that value), or
// nothing when ICU fails.
using IcuNumberText = std::function<std::optional<std::string>(const support::ExactDecimal&)>;

struct LayoutLearning {
  // The formatter with its sign display left as it is, and with an
  // explicit plus shown; both are asked for `fraction_digits` digits.
  const icu::number::LocalizedNumberFormatter* standard = nullptr;
  const icu::number::LocalizedNumberFormatter* explicit_plus = nullptr;  // null: a plus is not shown
  int32_t fraction_digits = 2;
  bool leading_zeros = true;
  std::array<std::string, 10> digits;
  // Applied to every text ICU writes (the Arabic percent sign).
  std::function<std::string(std::string)> localize = [](std::string text) { return text; };
  IcuNumberText icu;
  std::span<const std::string_view> checks;  // exact decimal texts
};

std::optional<NumberLayout> learn_number_layout(const LayoutLearning& learning);

}  // namespace zarvo::i18n
