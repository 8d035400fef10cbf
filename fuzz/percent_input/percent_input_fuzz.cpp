// Reads any valid UTF-8 as a typed percent in one of a few locales, the
// percent sign required or left out (the first byte picks both), and
// checks the answer (typed_input_checks.hpp); a valid ratio never has more
// integer digits than the typed text has characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "i18n/format/percent_input.hpp"
#include "number_input/typed_input_checks.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

// Percent signs before and after the number, with and without spaces, the
// Arabic percent sign, marked signs, and percents grouped unlike decimals.
const std::vector<zarvo::i18n::PercentParserData>& locales() {
  static const auto data = zarvo::i18n::fuzzing::load_for_tags<zarvo::i18n::PercentParserData>(
      {"en", "de", "fr", "tr", "ar", "fa", "ps", "bn", "sv", "he", "en-u-nu-arab"},
      zarvo::i18n::build_percent_parser);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::string_view typed(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (!vesk::python_literal::is_valid_utf8(typed)) return 0;  // a Python str always is
  const auto& data = locales()[bytes[0] % locales().size()];
  const auto affix = bytes[0] & 0x80 ? zarvo::i18n::AffixPolicy::kOmit : zarvo::i18n::AffixPolicy::kRequired;
  const auto result = zarvo::i18n::read_percent_input(data, affix, typed);
  zarvo::i18n::fuzzing::check_answer(result, typed, true);
  if (result.state == zarvo::i18n::ParseState::kValid && result.value.size() > typed.size() + 4) std::abort();
  return 0;
}
