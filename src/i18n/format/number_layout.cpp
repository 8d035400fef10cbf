/*
 * Learns how an ICU number formatter lays out a number, then writes numbers that way without ICU.
 * learn_number_layout formats a probe plain, negative and, where asked, with an explicit plus;
 * cut_probe takes each text apart by ICU's field positions, and shows_grouping finds the minimum
 * grouping. The candidate layout must then write the check values through NumberLayout::write just
 * as ICU does. A mismatch on the way gives no layout.
 */
#include "i18n/format/number_layout.hpp"

#include <unicode/formattedvalue.h>

#include <vector>

#include "i18n/format/number_format.hpp"
#include "support/decimal.hpp"

namespace zarvo::i18n {

namespace {

// What one probe shows around and inside its number.
struct LayoutCut {
  std::string prefix;
  std::string suffix;
  std::string decimal;
  std::string grouping;
  uint32_t primary = 0;
  uint32_t secondary = 0;
};

// Cuts by ICU's field positions rather than by searching for characters, so a dot or space inside
// an affix is not taken for a separator. Gives nothing when ICU fails, when there is not exactly
// one integer field, or when the grouping separators differ.
std::optional<LayoutCut> cut_probe(const icu::number::LocalizedNumberFormatter& formatter, const std::string& probe,
                             const std::function<std::string(std::string)>& localize) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter.formatDecimal(probe, status);
  const icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  int32_t integer_start = -1;
  int32_t integer_end = -1;
  int32_t end = -1;
  int32_t decimal_start = -1;
  int32_t decimal_end = -1;
  std::vector<std::pair<int32_t, int32_t>> separators;
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
    switch (position.getField()) {
      case UNUM_INTEGER_FIELD:
        if (integer_start >= 0) return std::nullopt;
        integer_start = position.getStart();
        integer_end = position.getLimit();
        break;
      case UNUM_FRACTION_FIELD: end = std::max(end, position.getLimit()); break;
      case UNUM_DECIMAL_SEPARATOR_FIELD:
        decimal_start = position.getStart();
        decimal_end = position.getLimit();
        break;
      case UNUM_GROUPING_SEPARATOR_FIELD: separators.emplace_back(position.getStart(), position.getLimit()); break;
      default: break;
    }
  }
  if (U_FAILURE(status) || integer_start < 0) return std::nullopt;
  end = std::max(end, integer_end);
  LayoutCut cut;
  cut.prefix = localize(utf8_text(text.tempSubString(0, integer_start)));
  cut.suffix = localize(utf8_text(text.tempSubString(end)));
  if (decimal_start >= 0) cut.decimal = utf8_text(text.tempSubString(decimal_start, decimal_end - decimal_start));
  // Group sizes in characters, from the separators inside the integer.
  std::vector<int32_t> sizes;
  // Each separator closes the group that began at `from`. For 12,34,567 the sizes are 2, 2 and 3:
  // the last is the primary, the one before it the secondary. The leftmost group may be partial,
  // so with only two sizes the secondary repeats the primary.
  int32_t from = integer_start;
  for (const auto& [start, limit] : separators) {
    const std::string separator = utf8_text(text.tempSubString(start, limit - start));
    if (!cut.grouping.empty() && separator != cut.grouping) return std::nullopt;
    cut.grouping = separator;
    sizes.push_back(text.countChar32(from, start - from));
    from = limit;
  }
  sizes.push_back(text.countChar32(from, integer_end - from));
  if (sizes.size() >= 2) {
    cut.primary = static_cast<uint32_t>(sizes.back());
    cut.secondary = sizes.size() >= 3 ? static_cast<uint32_t>(sizes[sizes.size() - 2]) : cut.primary;
  }
  return cut;
}

// The layout holds one set of separators and group sizes for all signs, so a sign may change only
// the prefix and suffix.
bool same_number(const LayoutCut& a, const LayoutCut& b) {
  return a.decimal == b.decimal && a.grouping == b.grouping && a.primary == b.primary && a.secondary == b.secondary;
}

bool shows_grouping(const icu::number::LocalizedNumberFormatter& formatter, const std::string& value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter.formatDecimal(value, status);
  icu::ConstrainedFieldPosition position;
  position.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_GROUPING_SEPARATOR_FIELD);
  return formatted.nextPosition(position, status) && U_SUCCESS(status);
}

}  // namespace

void NumberLayout::write(const support::ExactDecimal& value, std::string& out) const {
  const size_t sign = value.is_negative() ? 1 : value.sign() == support::DecimalSign::kPositive ? 2 : 0;
  out += prefix[sign];
  // Dropping typed zeros stops at position 0, so 000 still writes one digit.
  int32_t top = value.highest_shown();
  if (!leading_zeros) {
    while (top > 0 && value.digit_at(top) == 0) --top;
  }
  const auto first_group = static_cast<int32_t>(primary);
  // With primary 3 and min_grouping 2, 1000 has top 3 and 3 + 1 - 3 = 1, so it stays ungrouped;
  // 10000 gives 2 and is grouped.
  const bool grouped = primary > 0 && top + 1 - first_group >= static_cast<int32_t>(min_grouping);
  const auto other_groups = static_cast<int32_t>(secondary);
  for (int32_t p = top; p >= 0; --p) {
    out += digits[static_cast<size_t>(value.digit_at(p))];
    // p counts the integer digits to the right of this one. With primary 3 and secondary 2,
    // 1234567 gets separators after p = 5 and p = 3: 12,34,567. Learning sets secondary above 0
    // whenever primary is, so the remainder is defined.
    if (grouped && p >= first_group && (p - first_group) % other_groups == 0) out += grouping;
  }
  if (value.lowest_shown() < 0) {
    out += decimal;
    for (int32_t p = -1; p >= value.lowest_shown(); --p) out += digits[static_cast<size_t>(value.digit_at(p))];
  }
  out += suffix[sign];
}

std::optional<NumberLayout> learn_number_layout(const LayoutLearning& learning) {
  if (learning.standard == nullptr || !learning.icu) return std::nullopt;
  std::string probe = "1234567";
  if (learning.fraction_digits > 0) {
    probe += '.';
    // The digits run 8, 9, 0, 1 and so on; two of them make the probe 1234567.89.
    for (int32_t i = 0; i < learning.fraction_digits; ++i) probe += static_cast<char>('0' + (8 + i) % 10);
  }
  const auto plain = cut_probe(*learning.standard, probe, learning.localize);
  const auto negative = cut_probe(*learning.standard, "-" + probe, learning.localize);
  // Without a plus formatter, a typed plus is written like a number with no sign.
  const auto plus = learning.explicit_plus ? cut_probe(*learning.explicit_plus, probe, learning.localize) : plain;
  if (!plain || !negative || !plus || !same_number(*plain, *negative) || !same_number(*plain, *plus)) {
    return std::nullopt;
  }
  NumberLayout layout;
  layout.digits = learning.digits;
  layout.decimal = plain->decimal;
  layout.grouping = plain->grouping;
  layout.primary = plain->primary;
  layout.secondary = plain->secondary > 0 ? plain->secondary : plain->primary;
  layout.leading_zeros = learning.leading_zeros;
  layout.prefix = {plain->prefix, negative->prefix, plus->prefix};
  layout.suffix = {plain->suffix, negative->suffix, plus->suffix};
  if (layout.primary > 0) {
    // The fewest integer digits beyond the first group that ICU groups.
    layout.min_grouping = 0;
    // With primary 3 this tries 1000, 10000, 100000 and 1000000; the first to show a separator
    // sets min_grouping. If none does, no layout is kept.
    for (uint32_t extra = 1; extra <= 4 && layout.min_grouping == 0; ++extra) {
      if (shows_grouping(*learning.standard, "1" + std::string(layout.primary + extra - 1, '0'))) {
        layout.min_grouping = extra;
      }
    }
    if (layout.min_grouping == 0) return std::nullopt;
  }
  for (const std::string_view check : learning.checks) {
    auto read = support::ExactDecimal::parse(check);
    if (read.index() != 0) return std::nullopt;
    const auto& value = std::get<support::ExactDecimal>(read);
    const auto expected = learning.icu(value);
    if (!expected) return std::nullopt;
    std::string written;
    layout.write(value, written);
    // ICU's text is localized before comparing because the learned prefix and suffix already were.
    if (written != learning.localize(*expected)) return std::nullopt;
  }
  return layout;
}

}  // namespace zarvo::i18n
