// CLDR plural rules evaluated on an exact decimal's own operands, without
// formatting the number first.
//
// The program is read from ICU's own rule text (`PluralRules::getRules()`)
// of one locale and type: rules "keyword: condition" separated by ";", a
// condition being relations joined by "and", joined by "or"; a relation is
// an operand (n i v w f t e c), optionally "mod"/"%" and a modulus, then
// "in", "not in", "within", "not within", "=", "!=", "is" or "is not", and a
// list of values and ranges. The first rule whose condition holds names
// the category; none gives "other". A text the reader does not know gives
// no program, and the caller keeps ICU's own path.
//
// Operands are read from the shown digits exactly, at any length (i of
// 10^18 + 1 is that integer, not its lowest 18 digits as in ICU, whose n is
// a double): CLDR's definitions, on which ICU's select agrees wherever its
// own operands are exact; a test runs both over every ICU locale there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/decimal.hpp"

namespace zarvo::i18n::fluent {

class PluralProgram {
 public:
  static std::optional<PluralProgram> read(std::string_view rules_text);

  // The category of `value` as shown.
  std::string_view select(const support::ExactDecimal& value) const;

 private:
  struct Relation {
    char operand = 'n';
    uint64_t modulus = 0;  // 0: none
    bool negated = false;
    bool within = false;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
  };
  struct Rule {
    std::string keyword;
    std::vector<std::vector<Relation>> any_of;  // "or" of "and"s
  };

  std::vector<Rule> rules_;
};

}  // namespace zarvo::i18n::fluent
