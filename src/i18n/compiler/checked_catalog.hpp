// One authored catalog parsed and checked: refused on a raw bidi control,
// the parser's first error, a duplicate message or term, a string literal
// that decodes to a bidi control, or Junk; fingerprinted with SHA-256.
#pragma once

#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/fluent/syntax_tree.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

struct CheckedCatalog {
  // The texts the trees' slices point into and the arena of their nodes:
  // first, so it outlives them.
  fluent::SourceStore sources;
  std::string digest;  // SHA-256 of the source, 64 lower-case hex digits
  // A parsed catalog's nodes are in its store's arena, like its trees.
  std::pmr::map<std::string, fluent::Message, std::less<>> messages;
  std::pmr::map<std::string, fluent::Term, std::less<>> terms;  // ids without the hyphen

  // The attributes of messages that have many, by (message, attribute
  // name): the first attribute of that name. Filled by `index_attributes`
  // once the catalog stays put; messages with few attributes are scanned.
  struct AttributeKey {
    const fluent::Message* message = nullptr;
    std::string_view name;
    bool operator==(const AttributeKey&) const = default;
  };
  struct AttributeKeyHash {
    size_t operator()(const AttributeKey& key) const {
      return std::hash<const void*>{}(key.message) * 1000003 ^ support::seeded_hash(key.name);
    }
  };
  std::unordered_map<AttributeKey, const fluent::Attribute*, AttributeKeyHash> attribute_index;
  bool attributes_indexed = false;
};

// Messages with more attributes than this are looked up through the index.
inline constexpr size_t kScannedAttributes = 8;

// Fills `attribute_index`; call it where the catalog will not move again.
void index_attributes(CheckedCatalog& catalog);

// The first attribute of `message` (a message of `catalog`) named `name`,
// or null.
const fluent::Attribute* find_attribute(const CheckedCatalog& catalog, const fluent::Message& message,
                                        std::string_view name);

// Reads the catalog's path, source and position index. `digest`, when the
// caller has it already, is the source's SHA-256 as hex (not computed again).
std::variant<CheckedCatalog, I18nError> parse_authored_catalog(const CatalogSpec& catalog,
                                                              std::string_view digest = {});

// `id` is the message id, or the term id with its hyphen.
std::optional<I18nError> check_decoded_string_bidi(const fluent::Pattern& pattern, const CatalogSpec& catalog,
                                                   std::string_view id);
// For patterns read from link units: text elements first (through select
// variants, not selectors), then the string literals.
std::optional<I18nError> check_compiled_text_bidi(const fluent::Pattern& pattern, const CatalogSpec& catalog,
                                                  std::string_view id);

// Whether a raw string literal holds a bidi control, itself or as a \u or
// \U escape (scanned bytewise; a doubled backslash is not special).
bool string_literal_has_bidi(std::string_view raw);

DefinitionIndex index_catalog_entries(const CheckedCatalog& catalog);

}  // namespace zarvo::i18n
