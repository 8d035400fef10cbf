/*
 * Returns the first non-zero candidate that the rules, given it as a plain double, put in the
 * wanted category; candidates are ICU's samples or, without them, a fixed list.
 */
#include "i18n/format/plural_sample.hpp"

#include <array>
#include <span>

namespace zarvo::i18n {

std::optional<double> plural_sample(const icu::PluralRules& rules, const icu::UnicodeString& category) {
  std::array<double, 16> samples{};
  UErrorCode status = U_ZERO_ERROR;
  int32_t count = const_cast<icu::PluralRules&>(rules).getSamples(category, samples.data(),
                                                                         static_cast<int32_t>(samples.size()), status);
  if (U_FAILURE(status)) count = 0;
  // Some locales' rules carry no samples: then common amounts are tried.
  constexpr std::array<double, 12> kCommon = {1, 2, 3, 5, 7, 11, 21, 100, 1000000, 0.5, 1.5, 0};
  const std::span<const double> candidates =
      count > 0 ? std::span<const double>(samples.data(), static_cast<size_t>(count)) : std::span<const double>(kCommon);
  std::optional<double> zero;
  for (const double sample : candidates) {
    // A double holds no trailing zeros, so a sample meant as 1.0 is judged as 1 and may select
    // another category.
    if (rules.select(sample) != category) continue;
    if (sample != 0) return sample;
    zero = sample;
  }
  return zero;
}

}  // namespace zarvo::i18n
