// The `number` and `percent` maps of the browser parser artifact: the input
// parsing data of every number and percent profile for one locale, as
// compact JSON.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "i18n/artifact/format_registry.hpp"

namespace zarvo::i18n {

struct NumberParserData {
  std::string decimal;
  std::array<std::string, 10> digits;  // zero to nine, one character each
  std::string grouping;
  std::string minus_prefix;
  std::string minus_suffix;
  NumberNotation notation = NumberNotation::kDecimal;
  std::string plus_prefix;
  std::string plus_suffix;
  uint64_t primary_group = 0;    // 0: the locale does not group
  uint64_t secondary_group = 0;  // primary when the data gives none
  std::string numbering_system;  // read by percent formatting; not written
  std::string percent_sign;      // "%" or U+066A, as format_percent writes it; not written
};

struct PercentPattern {
  bool negative = false;
  std::string prefix;
  std::string suffix;
};

struct PercentParserData {
  AffixPolicy affix = AffixPolicy::kRequired;
  NumberParserData numbers;
  std::vector<PercentPattern> patterns;
  // Whether ICU writes "%" and U+066A both in the locale (its percent and
  // percent units): then either reads as `numbers.percent_sign`. Not written.
  bool either_percent_sign = false;
};

void write_decimal_symbols(const NumberParserData& data, std::string& out);
void write_number_parser_map(const std::map<std::string, NumberParserData, std::less<>>& map, std::string& out);
void write_percent_parser_map(const std::map<std::string, PercentParserData, std::less<>>& map, std::string& out);

}  // namespace zarvo::i18n
