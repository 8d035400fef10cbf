// A sample amount of a plural category, for learning the pattern a
// formatter chooses by category from ICU's own output.
#pragma once

#include <unicode/plurrule.h>

#include <optional>

namespace zarvo::i18n {

// A sample of `category` that ICU's own double formatting keeps in that
// category, non-zero where one exists (the sign of zero carries no
// direction for ICU); none when neither the rules' samples nor a few
// common amounts fall in it.
std::optional<double> plural_sample(const icu::PluralRules& rules, const icu::UnicodeString& category);

}  // namespace zarvo::i18n
