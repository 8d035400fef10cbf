/*
 * Finds things out about one public output, meaning a message's value or one of its attributes:
 * its id text, its pattern and span in a catalog, and the definition that holds it in the owner
 * package's source locale. It also derives runtime ids for messages and private terms by hashing
 * names together with the definition's package, layer and path. Both kinds of id go through
 * append_internal_id, and the string-returning forms wrap the appending ones. Failed lookups come
 * back as null or as an error value, while broken graph invariants go to check_invariant.
 */
#include "i18n/compiler/graph/output_lookups.hpp"

#include <cstring>

#include "i18n/compiler/graph/graph_keys.hpp"
#include "support/internal_failure.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

// Must be even and at most 64: each digest byte yields two digits, so 20 digits use the first 10
// of 32 bytes. Another value changes every id.
constexpr size_t kIdDigits = 20;

// Appends the prefix, then the first kIdDigits hex digits of the SHA-256
// of the tag and the five parts, each part after a NUL.
void append_internal_id(std::string& out, std::string_view prefix, std::string_view tag,
                        std::string_view bundle_locale, std::string_view name, const CatalogDefinition& definition) {
  // The order of the parts is part of the id. The NUL before each one keeps "ab", "c" apart from
  // "a", "bc", provided that no part contains a NUL itself.
  const std::string_view parts[] = {bundle_locale, name, definition.package, definition.layer, definition.path};
  // The hashed bytes joined first (on the stack when they are short, as
  // ids are) and hashed at once.
  size_t size = tag.size();
  // For the tag "v1" and parts of 2, 5, 3, 4 and 10 bytes this gives 2 + 3 + 6 + 4 + 5 + 11 = 31.
  // The copying below relies on this sum and checks no bounds.
  for (std::string_view part : parts) size += 1 + part.size();
  char small[256];
  std::string large;
  char* bytes = small;
  // 256 bytes still fit on the stack; 257 go to the heap.
  if (size > sizeof small) {
    large.resize(size);
    bytes = large.data();
  }
  char* at = bytes;
  std::memcpy(at, tag.data(), tag.size());
  at += tag.size();
  for (std::string_view part : parts) {
    *at++ = '\0';
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  const support::Sha256Digest digest = support::sha256_digest(std::string_view(bytes, size));
  static constexpr char kHex[] = "0123456789abcdef";
  char digits[kIdDigits];
  // High half first: the byte 0xA3 becomes "a3".
  for (size_t i = 0; i < kIdDigits / 2; ++i) {
    digits[2 * i] = kHex[digest[i] >> 4];
    digits[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  out.reserve(out.size() + prefix.size() + kIdDigits);
  out += prefix;
  out.append(digits, kIdDigits);
}

}  // namespace

std::string output_id_text(const PublicOutput& output) {
  if (!output.attribute) return output.message;
  return output.message + "." + *output.attribute;
}

// Null means that the message is absent, that it has no value of its own, or that the attribute is
// absent.
const fluent::Pattern* find_output_pattern(const CheckedCatalog& catalog, const PublicOutput& output) {
  auto found = catalog.messages.find(output.message);
  if (found == catalog.messages.end()) return nullptr;
  const fluent::Message& message = found->second;
  if (!output.attribute) return message.value ? &*message.value : nullptr;
  const fluent::Attribute* attribute = find_attribute(catalog, message, *output.attribute);
  return attribute == nullptr ? nullptr : &attribute->value;
}

// The message must exist in the catalog; only a missing attribute is tolerated.
Span output_definition_span(const CheckedCatalog& catalog, const PublicOutput& output) {
  auto found = catalog.messages.find(output.message);
  support::check_invariant(found != catalog.messages.end(), "output span of a message the catalog lacks");
  const fluent::Message& message = found->second;
  if (output.attribute) {
    if (const fluent::Attribute* attribute = find_attribute(catalog, message, *output.attribute)) {
      return {attribute->id.name.start(), attribute->id.name.end()};
    }
  }
  return {message.id.name.start(), message.id.name.end()};
}

std::variant<size_t, I18nError> check_owner_source_output(const CatalogGraph& graph, const PublicOutput& output) {
  auto owner = graph.owners.find(output.message);
  if (owner == graph.owners.end()) {
    return unknown_public_message_error(output.message);
  }
  auto package = graph.packages.find(owner->second);
  support::check_invariant(package != graph.packages.end(), "owner without a package record");
  // Counted before the index lookup, so a missing output counts too, but a message without an
  // owner does not.
  ++graph.counters.definitions_examined;
  // Left empty, this asks for the message's own value, so "title" and "title.tooltip" are separate
  // keys.
  std::optional<std::string_view> attribute;
  if (output.attribute) attribute = *output.attribute;
  const size_t* best = graph.indexes.best_package_output.find(
      PackageOutputKey{owner->second, package->second.source_locale, output.message, attribute});
  if (best == nullptr) {
    return make_i18n_error("I18N_OWNER_SOURCE_OUTPUT_MISSING",
                           "owner source is missing output " + quoted(output_id_text(output)));
  }
  return *best;
}

void append_message_internal_id(std::string& out, std::string_view bundle_locale, const PublicOutput& output,
                                const CatalogDefinition& definition) {
  // Without an attribute the id text is the message name itself, so it is hashed directly and no
  // string is built.
  if (!output.attribute) {
    append_internal_id(out, "zarvo-", "v1", bundle_locale, output.message, definition);
    return;
  }
  append_internal_id(out, "zarvo-", "v1", bundle_locale, output_id_text(output), definition);
}

std::string message_internal_id(std::string_view bundle_locale, const PublicOutput& output,
                                const CatalogDefinition& definition) {
  std::string id;
  append_message_internal_id(id, bundle_locale, output, definition);
  return id;
}

void append_term_internal_id(std::string& out, std::string_view bundle_locale, std::string_view term,
                             const CatalogDefinition& definition) {
  // The separate tag makes the hashed bytes differ even when a term and a message share a name and
  // definition.
  append_internal_id(out, "zarvo-term-", "v1-term", bundle_locale, term, definition);
}

std::string term_internal_id(std::string_view bundle_locale, std::string_view term,
                             const CatalogDefinition& definition) {
  std::string id;
  append_term_internal_id(id, bundle_locale, term, definition);
  return id;
}

I18nError public_cycle_error(const PublicOutput& output) {
  return make_i18n_error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + quoted(output_id_text(output)));
}

// Puts the hyphen back for display: "brand" is reported as "-brand".
I18nError term_cycle_error(std::string_view term) {
  return make_i18n_error("I18N_REFERENCE_CYCLE",
                         "message/term reference cycle reaches " + quoted("-" + std::string(term)));
}

I18nError unknown_public_message_error(std::string_view message) {
  return make_i18n_error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + quoted(message) + " has no defining package");
}

}  // namespace zarvo::i18n
