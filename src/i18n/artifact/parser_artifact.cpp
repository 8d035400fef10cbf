/*
 * Writes number and percent parsing data as compact JSON by appending to one caller-owned string.
 * Both map writers share the same loop over profile names and the same decimal symbols object,
 * which stands alone for a number profile and under "numbers" for a percent profile. Commas are
 * written by hand, so the position of each member in the sequence matters.
 */
#include "i18n/artifact/parser_artifact.hpp"

#include "support/json_text.hpp"

namespace zarvo::i18n {

namespace {

void text_member(std::string& out, std::string_view key, std::string_view value, bool first = false) {
  if (!first) out += ',';
  support::append_json_string(out, key);
  out += ':';
  support::append_json_string(out, value);
}

// Writes its comma unconditionally, so it cannot open an object; a member must come before it.
void number_member(std::string& out, std::string_view key, uint64_t value) {
  out += ',';
  support::append_json_string(out, key);
  out += ':';
  out += std::to_string(value);
}

// The callback must append exactly one JSON value to the same string. An empty map gives {}.
template <typename Map, typename Write>
void write_map(const Map& map, std::string& out, Write write) {
  out += '{';
  bool first = true;
  for (const auto& [name, data] : map) {
    if (!first) out += ',';
    first = false;
    support::append_json_string(out, name);
    out += ':';
    write(data);
  }
  out += '}';
}

}  // namespace

// Keys are written in ascending byte order; a new member belongs at its sorted place. The first
// one passes true to leave out the comma.
void write_decimal_symbols(const NumberParserData& data, std::string& out) {
  out += '{';
  text_member(out, "decimal", data.decimal, true);
  out += ",\"digits\":[";
  for (size_t i = 0; i < data.digits.size(); ++i) {
    if (i > 0) out += ',';
    support::append_json_string(out, data.digits[i]);
  }
  out += ']';
  text_member(out, "grouping", data.grouping);
  text_member(out, "minus_prefix", data.minus_prefix);
  text_member(out, "minus_suffix", data.minus_suffix);
  write_notation(out, data.notation, false);
  text_member(out, "plus_prefix", data.plus_prefix);
  text_member(out, "plus_suffix", data.plus_suffix);
  number_member(out, "primary_group", data.primary_group);
  number_member(out, "secondary_group", data.secondary_group);
  out += '}';
}

void write_number_parser_map(const std::map<std::string, NumberParserData, std::less<>>& map, std::string& out) {
  write_map(map, out, [&](const NumberParserData& data) { write_decimal_symbols(data, out); });
}

void write_percent_parser_map(const std::map<std::string, PercentParserData, std::less<>>& map, std::string& out) {
  write_map(map, out, [&](const PercentParserData& data) {
    out += '{';
    write_affix_policy(out, data.affix, true);
    out += ",\"numbers\":";
    write_decimal_symbols(data.numbers, out);
    out += ",\"patterns\":[";
    for (size_t i = 0; i < data.patterns.size(); ++i) {
      if (i > 0) out += ',';
      // The literal opens the object with its first member, which is why prefix and suffix can
      // both start with a comma.
      out += data.patterns[i].negative ? "{\"negative\":true" : "{\"negative\":false";
      text_member(out, "prefix", data.patterns[i].prefix);
      text_member(out, "suffix", data.patterns[i].suffix);
      out += '}';
    }
    out += "]}";
  });
}

}  // namespace zarvo::i18n
