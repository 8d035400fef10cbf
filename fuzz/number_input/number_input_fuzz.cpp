// Reads any valid UTF-8 as a typed number in one of a few locales, in
// decimal or scientific notation (the first byte picks both), and checks
// the answer (typed_input_checks.hpp).
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "i18n/format/number_input.hpp"
#include "i18n/format/number_parser_data.hpp"
#include "number_input/typed_input_checks.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

// Latin digits with 3-3 and 3-2 groups, no-break and narrow spaces, Arabic
// and Persian digits with marked signs, Devanagari and Han digits.
const std::vector<zarvo::i18n::NumberParserData>& locales() {
  static const auto data = zarvo::i18n::fuzzing::load_for_tags<zarvo::i18n::NumberParserData>(
      {"en", "de", "fr", "en-IN", "ar", "fa", "ps", "hi-u-nu-deva", "zh-u-nu-hanidec", "de-CH"},
      zarvo::i18n::load_number_parser_data);
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::string_view typed(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (!vesk::python_literal::is_valid_utf8(typed)) return 0;  // a Python str always is
  const auto& data = locales()[bytes[0] % locales().size()];
  const auto notation = bytes[0] & 0x80 ? zarvo::i18n::NumberNotation::kDecimalOrScientific
                                        : zarvo::i18n::NumberNotation::kDecimal;
  zarvo::i18n::fuzzing::check_answer(zarvo::i18n::read_number_input(data, notation, typed), typed, true);
  return 0;
}
