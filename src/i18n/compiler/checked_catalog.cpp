/*
 * Turns one catalog's Fluent source into maps of messages and terms, stopping at the first error,
 * and answers lookups on the result. The raw bytes are scanned before parsing; then each message
 * or term has its string literals and its id checked before it is moved into its map. The trees
 * keep slices of the source store, so the store travels with them into the result. The attribute
 * index is keyed by message address and is built as a separate, later step; until then lookups
 * scan the attributes.
 */
#include "i18n/compiler/checked_catalog.hpp"

#include "i18n/artifact/shared_checks.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "i18n/fluent/parser.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {

namespace {

constexpr std::string_view kBidiCode = "I18N_BIDI_CONTROL_CATALOG";

// The same set as `find_bidi_control`, as code points instead of UTF-8 bytes, for values decoded
// from escapes. A change to one list has to be made in the other.
bool is_bidi_scalar(uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of `digits` hex digits at `at`, or none.
std::optional<uint32_t> hex_at(std::string_view text, size_t at, size_t digits) {
  // The subtraction is unsigned, so `at` must not pass the end. The caller has already seen a
  // backslash and a letter at i and i + 1, which keeps i + 2 within the size.
  if (text.size() - at < digits) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int digit = hex_value(text[at + i]);
    if (digit < 0) return std::nullopt;
    // For "202E" the value grows 0x2, 0x20, 0x202, 0x202E. Six digits, the longest escape, fill 24
    // bits, so nothing overflows.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// `message` makes the error text, only when the key is there already.
template <typename Map, typename MakeMessage>
std::optional<I18nError> check_duplicate(const Map& map, std::string_view key, const fluent::Identifier& id,
                                         const CatalogSpec& catalog, MakeMessage message, std::string_view code,
                                         std::string_view message_id) {
  // Has to run before the new entry is emplaced: emplace would silently keep the earlier one.
  auto earlier = map.find(key);
  if (earlier == map.end()) return std::nullopt;
  const auto& first = earlier->second.id.name;
  // The error points at the later definition and the note at the earlier one, both at the name
  // alone.
  I18nError error = at_source_span(make_i18n_error(code, message()), catalog, id.name.start(), id.name.end());
  error = with_message_id(std::move(error), message_id);
  return with_related_note(std::move(error),
                           related_note_at("previous definition is here", catalog, {first.start(), first.end()}));
}

// Checks the value, if there is one, then the attributes. A message without a value still has its
// attributes checked.
template <typename Entry>
std::optional<I18nError> check_entry_strings(const Entry& entry, const std::optional<fluent::Pattern>& value,
                                             const CatalogSpec& catalog, std::string_view id) {
  if (value) {
    if (auto error = check_decoded_string_bidi(*value, catalog, id)) return error;
  }
  for (const auto& attribute : entry.attributes) {
    if (auto error = check_decoded_string_bidi(attribute.value, catalog, id)) return error;
  }
  return std::nullopt;
}

std::optional<I18nError> check_text_elements(const fluent::Pattern& pattern, const CatalogSpec& catalog,
                                             std::string_view id) {
  for (const auto& element : pattern.elements) {
    if (element.is_text) {
      if (contains_bidi_control(element.text.text())) {
        I18nError error = make_i18n_error(kBidiCode, "compiled Fluent text contains a prohibited bidi-control character");
        error = at_source_span(std::move(error), catalog, element.text.start(), element.text.end());
        return with_message_id(std::move(error), id);
      }
    } else if (element.expression != nullptr && element.expression->is_select()) {
      // Each variant holds a pattern of its own, which can contain further selects, so the check
      // recurses to reach their text.
      for (const auto& variant : element.expression->variants) {
        if (auto error = check_text_elements(variant.value, catalog, id)) return error;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool string_literal_has_bidi(std::string_view raw) {
  if (contains_bidi_control(raw)) return true;
  size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'u' || raw[i + 1] == 'U')) {
      size_t digits = raw[i + 1] == 'u' ? 4 : 6;
      auto value = hex_at(raw, i + 2, digits);
      if (value && is_bidi_scalar(*value)) return true;
      i = std::min(raw.size(), i + 2 + digits);
    } else {
      ++i;
    }
  }
  return false;
}

std::optional<I18nError> check_decoded_string_bidi(const fluent::Pattern& pattern, const CatalogSpec& catalog,
                                                   std::string_view id) {
  // The walk only records the offending node. Its source position is worked out afterwards, so a
  // pattern without a hit costs no locating.
  const fluent::InlineExpression* failing = nullptr;
  walk_pattern(pattern, [&](const fluent::InlineExpression& expression) {
    if (expression.kind == fluent::InlineExpression::Kind::kStringLiteral &&
        string_literal_has_bidi(expression.value.text())) {
      failing = &expression;
      return false;
    }
    return true;
  });
  if (failing == nullptr) return std::nullopt;
  auto span = locate_operation(*failing, catalog.source);
  // If the literal cannot be located, that error is returned in place of the bidi one; the pattern
  // is refused either way.
  if (auto* error = std::get_if<I18nError>(&span)) return std::move(*error);
  Span at = std::get<Span>(span);
  I18nError error = make_i18n_error(kBidiCode, "decoded Fluent string contains a prohibited bidi-control character");
  return with_message_id(at_source_span(std::move(error), catalog, at.start, at.end), id);
}

std::optional<I18nError> check_compiled_text_bidi(const fluent::Pattern& pattern, const CatalogSpec& catalog,
                                                  std::string_view id) {
  if (auto error = check_text_elements(pattern, catalog, id)) return error;
  return check_decoded_string_bidi(pattern, catalog, id);
}

std::variant<CheckedCatalog, I18nError> parse_authored_catalog(const CatalogSpec& catalog, std::string_view digest) {
  // Covers the whole source, comments included, before anything is parsed. Offsets are in bytes: a
  // three-byte control at 10 gives the span 10 to 13.
  if (auto hit = find_bidi_control(catalog.source)) {
    I18nError error = make_i18n_error(kBidiCode, "authored catalog contains a prohibited bidi-control character");
    return at_source_span(std::move(error), catalog, hit->first, hit->first + hit->second);
  }
  fluent::Resource resource = fluent::parse_resource(catalog.source);
  // Any parser error refuses the catalog; only the first is reported, and no entry is looked at.
  if (!resource.errors.empty()) {
    const auto& first = resource.errors.front();
    I18nError error = make_i18n_error("I18N_FTL_SYNTAX", fluent::parse_error_text(first));
    return at_source_span(std::move(error), catalog, first.start, first.end);
  }
  // The maps allocate from the arena that holds the parsed nodes, so `resource.sources` must end
  // up in the result beside them, or they would refer to freed memory.
  std::pmr::memory_resource* nodes = resource.sources.nodes().memory();
  CheckedCatalog checked{.sources = {}, .digest = {}, .messages = decltype(CheckedCatalog::messages)(nodes),
                         .terms = decltype(CheckedCatalog::terms)(nodes), .attribute_index = {},
                         .attributes_indexed = false};
  // Entries that are neither a message, a term nor Junk are left out of the result.
  for (auto& entry : resource.entries) {
    if (auto* message = std::get_if<fluent::Message>(&entry)) {
      // An owned copy, because it becomes the map key and is also needed for the error texts
      // before that.
      std::string id(message->id.name.text());
      if (auto error = check_entry_strings(*message, message->value, catalog, id)) return std::move(*error);
      if (auto error = check_duplicate(
              checked.messages, id, message->id, catalog, [&] { return "message " + quoted(id) + " is defined twice"; },
              "I18N_DUPLICATE_MESSAGE", id)) {
        return std::move(*error);
      }
      // The duplicate check has shown the key to be absent, so this inserts. `id` and the entry
      // are moved from here and must not be read afterwards.
      checked.messages.emplace(std::move(id), std::move(*message));
    } else if (auto* term = std::get_if<fluent::Term>(&entry)) {
      std::string id(term->id.name.text());
      // The map key stays bare while errors carry the hyphen: a term `-brand` is stored as "brand"
      // and reported as "-brand".
      std::string hyphenated = "-" + id;
      // A term's value is not optional, so it is checked directly first; passing `none` makes the
      // helper go through the attributes only.
      std::optional<fluent::Pattern> none;
      if (auto error = check_decoded_string_bidi(term->value, catalog, hyphenated)) return std::move(*error);
      if (auto error = check_entry_strings(*term, none, catalog, hyphenated)) return std::move(*error);
      if (auto error = check_duplicate(
              checked.terms, id, term->id, catalog, [&] { return "term -" + id + " is defined twice"; },
              "I18N_DUPLICATE_TERM", hyphenated)) {
        return std::move(*error);
      }
      checked.terms.emplace(std::move(id), std::move(*term));
    } else if (std::holds_alternative<fluent::Junk>(entry)) {
      return make_i18n_error("I18N_FTL_JUNK", "catalog " + quoted(catalog.path) + " contains an unparsed Junk entry");
    }
  }
  checked.sources = std::move(resource.sources);
  checked.digest = digest.empty() ? support::sha256_hex(catalog.source) : std::string(digest);
  return checked;
}

void index_attributes(CheckedCatalog& catalog) {
  for (const auto& [id, message] : catalog.messages) {
    if (message.attributes.size() <= kScannedAttributes) continue;
    for (const auto& attribute : message.attributes) {
      // `try_emplace` keeps the first attribute when a name is repeated, the same answer the scan
      // in `find_attribute` gives. The key holds the message's address and a slice of the source
      // text, not copies.
      catalog.attribute_index.try_emplace(CheckedCatalog::AttributeKey{&message, attribute.id.name.text()}, &attribute);
    }
  }
  catalog.attributes_indexed = true;
}

const fluent::Attribute* find_attribute(const CheckedCatalog& catalog, const fluent::Message& message,
                                        std::string_view name) {
  // Both conditions are needed. A message with eight attributes or fewer was never indexed, so a
  // miss in the index would wrongly mean the attribute is absent; with nine, a miss is final. The
  // index matches by address, so a copy of the message would not be found.
  if (catalog.attributes_indexed && message.attributes.size() > kScannedAttributes) {
    auto found = catalog.attribute_index.find(CheckedCatalog::AttributeKey{&message, name});
    return found == catalog.attribute_index.end() ? nullptr : found->second;
  }
  for (const auto& attribute : message.attributes) {
    if (attribute.id.name.text() == name) return &attribute;
  }
  return nullptr;
}

DefinitionIndex index_catalog_entries(const CheckedCatalog& catalog) {
  DefinitionIndex index;
  for (const auto& [id, message] : catalog.messages) {
    index.emplace(id, Span{message.id.name.start(), message.id.name.end()});
  }
  for (const auto& [id, term] : catalog.terms) {
    // Messages and terms share one index, and the hyphen keeps a term `-brand` apart from a
    // message `brand`. The span covers the name without the hyphen.
    index.emplace("-" + id, Span{term.id.name.start(), term.id.name.end()});
  }
  return index;
}

}  // namespace zarvo::i18n
