// Names of the trivia token kinds, the keyword table and the string-prefix
// test.
//
// Keywords are found by a linear scan of a 36-entry table after a length
// check; words between nodes are short and few, so nothing cleverer pays.
#include "python_trivia/simple_token.hpp"

#include <array>

namespace vesk::python_trivia {

namespace {

using K = SimpleTokenKind;

// Indexed by the numeric value of `SimpleTokenKind`, so the entries must follow the enum's order
// exactly: `And` is 52 and its name stands at index 52. Leaving one out would still compile, shift
// every later name by one and leave an empty name at the end.
constexpr std::array<std::string_view, kSimpleTokenKindCount> kNames = {
    "Comment",       "Whitespace",      "EndOfFile",        "Continuation",   "Newline",
    "LParen",        "RParen",          "LBrace",           "RBrace",         "LBracket",
    "RBracket",      "Comma",           "Colon",            "Semi",           "Slash",
    "Star",          "Dot",             "Plus",             "Minus",          "Equals",
    "Greater",       "Less",            "Percent",          "Ampersand",      "Circumflex",
    "Vbar",          "At",              "Tilde",            "EqEqual",        "NotEqual",
    "LessEqual",     "GreaterEqual",    "LeftShift",        "RightShift",     "DoubleStar",
    "DoubleStarEqual", "PlusEqual",     "MinusEqual",       "StarEqual",      "SlashEqual",
    "PercentEqual",  "AmperEqual",      "VbarEqual",        "CircumflexEqual", "LeftShiftEqual",
    "RightShiftEqual", "DoubleSlash",   "DoubleSlashEqual", "ColonEqual",     "Ellipsis",
    "AtEqual",       "RArrow",          "And",              "As",             "Assert",
    "Async",         "Await",           "Break",            "Class",          "Continue",
    "Def",           "Del",             "Elif",             "Else",           "Except",
    "Finally",       "For",             "From",             "Global",         "If",
    "Import",        "In",              "Is",               "Lambda",         "Nonlocal",
    "Not",           "Or",              "Pass",             "Raise",          "Return",
    "Try",           "While",           "Lazy",             "Match",          "Type",
    "Case",          "With",            "Yield",            "Name",           "Other",
    "Bogus",
};

struct KeywordEntry {
  std::string_view text;
  SimpleTokenKind kind;
};

// The texts are distinct, so their order does not affect the lookup. Soft keywords such as `match`
// and `type` get their own kinds wherever they stand, since the lookup sees only the word and not
// its context.
constexpr std::array<KeywordEntry, 36> kKeywords = {{
    {"and", K::And},         {"as", K::As},         {"assert", K::Assert},     {"async", K::Async},
    {"await", K::Await},     {"break", K::Break},   {"class", K::Class},       {"continue", K::Continue},
    {"def", K::Def},         {"del", K::Del},       {"elif", K::Elif},         {"else", K::Else},
    {"except", K::Except},   {"finally", K::Finally}, {"for", K::For},         {"from", K::From},
    {"global", K::Global},   {"if", K::If},         {"import", K::Import},     {"in", K::In},
    {"is", K::Is},           {"lambda", K::Lambda}, {"nonlocal", K::Nonlocal}, {"not", K::Not},
    {"or", K::Or},           {"pass", K::Pass},     {"raise", K::Raise},       {"return", K::Return},
    {"try", K::Try},         {"while", K::While},   {"lazy", K::Lazy},         {"match", K::Match},
    {"type", K::Type},       {"case", K::Case},     {"with", K::With},         {"yield", K::Yield},
}};

// Folds ASCII letters only and does not depend on the locale; any other byte comes back unchanged.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view simple_token_kind_name(SimpleTokenKind kind) {
  const auto index = static_cast<size_t>(kind);
  // A value past the last enumerator, such as 91, reads no table slot and yields "Unknown".
  return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

SimpleTokenKind keyword_or_name(std::string_view word) {
  // The bounds are the lengths of the shortest and longest table texts (`as`, `continue`), so a
  // longer keyword added to the table would never match unless they change too. The size test must
  // come before `word[0]`, which an empty word does not have. Capitalised words such as `None`
  // skip the scan.
  if (word.size() >= 2 && word.size() <= 8 && word[0] >= 'a' && word[0] <= 'z') {
    for (const KeywordEntry& entry : kKeywords) {
      if (entry.text == word) {
        return entry.kind;
      }
    }
  }
  return K::Name;
}

bool is_string_prefix(std::string_view word) {
  const auto single = [](char c) {
    const char l = lower(c);
    return l == 'b' || l == 'f' || l == 'r' || l == 't' || l == 'u';
  };
  // `u` and `r` are left out because neither may stand beside an `r`: `ur` and `rr` are rejected.
  const auto raw_partner = [](char c) {
    const char l = lower(c);
    return l == 'b' || l == 'f' || l == 't';
  };
  if (word.size() == 1) {
    return single(word[0]);
  }
  if (word.size() == 2) {
    const char a = lower(word[0]);
    const char b = lower(word[1]);
    // `Rb` folds to `r`, `b` and passes by the first half, `bR` by the second; `bf` has no `r` and
    // fails both.
    return (a == 'r' && raw_partner(b)) || (b == 'r' && raw_partner(a));
  }
  // Empty words and words of three or more characters end here.
  return false;
}

// Appends to `out` without clearing it, which lets `debug_text` write its `Some(` wrapper into the
// same string.
void SimpleToken::debug(std::string& out) const {
  out += "SimpleToken { kind: ";
  out += simple_token_kind_name(kind);
  out += ", range: ";
  range.debug(out);
  out += " }";
}

std::string SimpleToken::to_debug_string() const {
  std::string out;
  debug(out);
  return out;
}

std::string debug_text(const std::optional<SimpleToken>& token) {
  if (!token) {
    return "None";
  }
  std::string out = "Some(";
  token->debug(out);
  out += ')';
  return out;
}

}  // namespace vesk::python_trivia
