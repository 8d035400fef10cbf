// A Fluent bundle: one language, custom functions, the entries of its
// resources, and the resolver that formats patterns.
//
// - One Fluent language id, no locale fallback, no isolation marks around
//   placeables (nothing turns them on).
// - A function name conflicts with a message or term of that name; messages
//   and terms have separate names. A taken name refuses a registration;
//   `add_resource` keeps the first entry of a name and reports later ones.
// - Resolution:
//   - variables inside a term are that term call's named arguments;
//   - string literal escapes are decoded here; an escape that names no
//     Unicode scalar value gives U+FFFD;
//   - a number literal shows its own digits, not localised: `{ 1.50 }`
//     shows "1.50";
//   - CR LF in text is written as LF;
//   - a select picks, in order: the identifier key equal to a text value
//     (bytes); the number key equal to a number value; the identifier key
//     naming the number's cardinal plural category; the default;
//   - a missing entry, variable or function is an error and the output
//     shows a fallback such as "{$x}", "{msg}", "{-term}", "{F()}"; so does
//     a function that returns the error value (the error names it);
//   - a reference to an entry that is still being resolved is an error, as
//     are references nested deeper than kMaxReferenceDepth; each format
//     call may resolve at most kMaxPlaceables placeables and copy at most
//     kMaxReferencedBytes through references, after which it stops with an
//     error.
#pragma once

#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "i18n/fluent/plural_rules.hpp"
#include "i18n/fluent/syntax_tree.hpp"
#include "i18n/fluent/value.hpp"
#include "i18n/locale/locale_id.hpp"
#include "support/seeded_hash.hpp"
#include "support/text_excerpt.hpp"

namespace zarvo::i18n::fluent {

inline constexpr uint32_t kMaxReferenceDepth = 24;
inline constexpr uint64_t kMaxPlaceables = 100000;
inline constexpr uint64_t kMaxReferencedBytes = uint64_t{1} << 20;

struct ResolverError {
  enum class Kind : uint8_t {
    kUnknownMessage,     // name: "msg"
    kUnknownTerm,        // name: "-term"
    kUnknownAttribute,   // name: "msg.attr" or "-term.attr"
    kNoValue,            // name: "msg"
    kUnknownVariable,    // name: "x"
    kUnknownFunction,    // name: "F"
    kFunctionFailed,     // name: "F"
    kCyclicReference,    // name: "msg" or "-term"
    kTooDeep,            // name: "msg" or "-term"
    kBudgetExceeded,
  };
  Kind kind;
  std::string name;
};

// One rendering per kind, e.g. `Unknown variable: $x`.
std::string resolver_error_text(const ResolverError& error);

struct BundleError {
  enum class Kind : uint8_t { kDuplicateMessage, kDuplicateTerm, kFunctionName };
  Kind kind;
  std::string name;  // as written: "msg" or "-term"
};

std::string bundle_error_text(const BundleError& error);

// Renders a list as "[a, b]" with the texts above: the excerpt a message
// quotes of it (`support/text_excerpt.hpp`), however many errors a source
// of any size gives.
template <typename Error, typename Text>
std::string error_list_text(const std::vector<Error>& errors, Text text) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ", ";
    out += text(errors[i]);
  }
  out += ']';
  return support::excerpt(out, support::kMessageBounds);
}

struct FormatResult {
  std::string text;
  std::vector<ResolverError> errors;
};

// What a lookup finds.
struct EntryRef {
  bool is_term = false;
  const Pattern* value = nullptr;  // null for a message without a value
  const NodeList<Attribute>* attributes = nullptr;
};

class Bundle {
 public:
  struct CreateError {
    PluralRules::Type rules;  // which plural rules failed to load
    std::string reason;
  };

  // A bundle for one Fluent language id with its plural rules loaded.
  static std::variant<std::unique_ptr<Bundle>, CreateError> create(const locale::LocaleId& language);

  const locale::LocaleId& language() const { return language_; }
  const std::shared_ptr<const PluralRules>& plural_rules() const { return plurals_; }

  // False when the name is taken by a function, message or term.
  bool add_function(std::string name, FluentFunction function);
  // Adds every message and term; later entries of a taken name are
  // reported and left out.
  std::vector<BundleError> add_resource(std::shared_ptr<const Resource> resource);

  std::optional<EntryRef> lookup(std::string_view name, bool term) const;
  const FluentFunction* function(std::string_view name) const;

  FormatResult format_pattern(const Pattern& pattern, const FluentArgs& args) const;

 private:
  explicit Bundle(locale::LocaleId language)
      : language_(std::move(language)), messages_(&entry_memory_), terms_(&entry_memory_) {}

  locale::LocaleId language_;
  std::shared_ptr<const PluralRules> plurals_;
  // Looked up by view on every call of a function.
  support::TextMap<FluentFunction> functions_;
  // The name tables' nodes, kept together and freed at once (names are
  // only ever added); before the tables, so it outlives them.
  NodeArena entry_memory_;
  std::pmr::unordered_map<std::string_view, const Message*, support::SeededHash> messages_;
  std::pmr::unordered_map<std::string_view, const Term*, support::SeededHash> terms_;
  std::vector<std::shared_ptr<const Resource>> resources_;
};

}  // namespace zarvo::i18n::fluent
