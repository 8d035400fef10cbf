// The active locale for a request, from the browser's `Accept-Language`.
//
// The header is read leniently, as browsers and proxies write it: entries
// split at commas, each a language range and parameters after ";"; the
// weight is the parameter named "q" in any case (a number from 0 to 1 with
// at most three decimals), other parameters are ignored, and an entry whose
// range is no well-formed id ("*" included) or whose weight is malformed is
// skipped, as is one of weight 0. The rest, by weight (ties in the header's
// order), go to ICU's locale matcher over the active locales: it reads
// likely subtags ("zh-TW" is Traditional Chinese, so "zh-Hant"), CLDR's
// parent locales ("es-MX" is served by "es-419", "pt-AO" by "pt-PT"), and
// macro-languages ("no" by "nb"), and refuses a match past its distance
// threshold (another language). Nothing matched: the default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo::i18n::locale {

// One of `active` (as given), or `fallback` when none serves the header.
std::string request_locale(std::string_view accept_language, const std::vector<std::string>& active,
                           std::string_view fallback);

}  // namespace zarvo::i18n::locale
