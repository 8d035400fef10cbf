/*
 * Turns a locale and a Fluent source into a catalog, or into the text of the first failure, and
 * then formats from it. The build step walks the parsed entries once, recording for each message
 * whether it has a value and its sorted attribute names, and then hands the same parsed resource
 * to the bundle. Formatting needs both halves: the index decides what exists and where an
 * attribute stands, while the bundle supplies the patterns. The recorded positions are therefore
 * valid only against the resource they were taken from.
 */
#include "i18n/runtime/text_catalog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/shared_checks.hpp"
#include "i18n/fluent/parser.hpp"
#include "i18n/locale/locale_id.hpp"
#include "support/control_escapes.hpp"
#include "support/text_excerpt.hpp"

namespace zarvo::i18n {

namespace {

// ", message {id quoted}" and the attribute suffix, as in the messages.
std::string where(std::string_view message_id, std::optional<std::string_view> attribute) {
  std::string out = quoted(message_id);
  if (attribute) out.append(".").append(*attribute);
  return out;
}

// The first element of a pattern that is refused, as the message's error.
std::optional<std::string> check_pattern(const fluent::Pattern& pattern, const std::string& origin,
                                         std::string_view message_id, std::optional<std::string_view> attribute) {
  // Elements are tested in order, so the earliest refused one decides the message. The kind is
  // tested before the text is read, and a pattern without elements passes.
  for (const fluent::PatternElement& element : pattern.elements) {
    if (!element.is_text) {
      return fmt::format("unsupported Fluent expression in {}, message {}; TextCatalog accepts only text values "
                         "and attributes",
                         origin, where(message_id, attribute));
    }
    if (contains_bidi_control(element.text.text())) {
      return fmt::format("authored bidi-control character in {}, message {}", origin, where(message_id, attribute));
    }
  }
  return std::nullopt;
}

// The locale shown is the one the caller passed, even when it is the canonical form that failed.
std::string invalid_locale(std::string_view locale, std::string_view reason) {
  return fmt::format("invalid Fluent locale {}: {}", quoted(locale), reason);
}

}  // namespace

// The catalog is a local filled step by step and returned at the very end, so an early return
// drops it and the caller never sees a partly built one.
std::variant<TextCatalog, std::string> TextCatalog::build(std::string_view locale, std::string_view source,
                                                          std::string origin) {
  // The messages name the origin by its excerpt (the property keeps it
  // whole).
  const std::string shown_origin =
      support::controls_escaped(support::excerpt(origin), support::ControlsShown::InMessage);
  // 1. The locale, parsed strictly.
  auto parsed = locale::parse_locale_id(locale);
  if (auto* error = std::get_if<locale::LocaleParseError>(&parsed)) {
    return invalid_locale(locale, locale::locale_error_reason(*error));
  }
  // 2. Canonicalised and written as text; 3. its language identifier (the
  // canonical locale without extensions, so "en-u-nu-arab" is fine).
  const std::string canonical = locale::canonical_locale_text(std::get<locale::LocaleId>(parsed));
  auto reread = locale::parse_locale_id(canonical);
  // The starting text remains when the second parse fails with a reason other than the two named
  // below. Holding either a locale or a reason lets one test afterwards catch each way this step
  // can fail.
  std::variant<locale::LocaleId, std::string> language = std::string("Unknown error");
  if (auto* id = std::get_if<locale::LocaleId>(&reread)) {
    language = locale::fluent_language_id(*id);
  } else if (const auto error = std::get<locale::LocaleParseError>(reread);
             error == locale::LocaleParseError::kInvalidLanguage || error == locale::LocaleParseError::kInvalidSubtag) {
    language = "Parser error: " + std::string(locale::locale_error_reason(error));
  }
  if (auto* reason = std::get_if<std::string>(&language)) return invalid_locale(locale, *reason);
  // 4. The source.
  auto resource = std::make_shared<fluent::Resource>(fluent::parse_resource(source));
  // All parse errors are reported together before any entry is looked at, so they take precedence
  // over refused terms and duplicates.
  if (!resource->errors.empty()) {
    return fmt::format("invalid Fluent source in {}: {}", shown_origin,
                       fluent::error_list_text(resource->errors, fluent::parse_error_text));
  }
  // 5. The entries in source order.
  TextCatalog catalog;
  for (const fluent::Entry& entry : resource->entries) {
    if (const auto* term = std::get_if<fluent::Term>(&entry)) {
      return fmt::format("unsupported Fluent term {} in {}; use CatalogCompiler for linked terms",
                         quoted(term->id.name.text()), shown_origin);
    }
    // Parser errors have already returned above, so this catches junk that came without a reported
    // error.
    if (std::holds_alternative<fluent::Junk>(entry)) {
      return fmt::format("invalid Fluent source in {}: source contains a Junk entry", shown_origin);
    }
    const auto* message = std::get_if<fluent::Message>(&entry);
    if (message == nullptr) continue;  // comments of every level
    const std::string_view id = message->id.name.text();
    // Tested before the patterns, so a repeated ID is reported even if its text would be refused
    // too. Without the test, emplace would silently keep the first entry.
    if (catalog.entries_.contains(id)) return fmt::format("duplicate Fluent message ID {} in {}", quoted(id), shown_origin);
    if (message->value) {
      if (auto error = check_pattern(*message->value, shown_origin, id, std::nullopt)) return std::move(*error);
    }
    std::set<std::string_view> seen;
    std::vector<std::pair<std::string_view, uint32_t>> named;
    for (const fluent::Attribute& attribute : message->attributes) {
      const std::string_view name = attribute.id.name.text();
      // Names must be unique for the later binary search to have a single answer; it also means
      // the sort never has to compare positions.
      if (!seen.insert(name).second) {
        return fmt::format("duplicate Fluent attribute {} on message {} in {}", quoted(name), quoted(id), shown_origin);
      }
      if (auto error = check_pattern(attribute.value, shown_origin, id, name)) return std::move(*error);
      // Each attribute that gets this far is appended, so the size before the append equals its
      // index in the message.
      named.emplace_back(name, static_cast<uint32_t>(named.size()));
    }
    // Sorting moves each position along with its name: source order title, alt, hint becomes alt,
    // hint, title with positions 1, 2, 0.
    std::sort(named.begin(), named.end());
    Entry recorded;
    recorded.has_value = message->value.has_value();
    recorded.attributes.reserve(named.size());
    recorded.attribute_positions.reserve(named.size());
    for (const auto& [name, position] : named) {
      recorded.attributes.emplace_back(name);
      recorded.attribute_positions.push_back(position);
    }
    // The ID and the names are copied into strings here, so the index does not depend on views
    // into the parsed source.
    catalog.entries_.emplace(std::string(id), std::move(recorded));
  }
  // 6. The bundle.
  auto created = fluent::Bundle::create(std::get<locale::LocaleId>(language));
  if (auto* error = std::get_if<fluent::Bundle::CreateError>(&created)) {
    return fmt::format("could not install Fluent source {}: [{}]", shown_origin, error->reason);
  }
  catalog.bundle_ = std::get<std::unique_ptr<fluent::Bundle>>(std::move(created));
  // The resource pointer is moved away, so the walk over its entries has to be finished by now.
  auto conflicts = catalog.bundle_->add_resource(std::move(resource));
  if (!conflicts.empty()) {
    return fmt::format("could not install Fluent source {}: {}", shown_origin,
                       fluent::error_list_text(conflicts, fluent::bundle_error_text));
  }
  catalog.origin_ = std::move(origin);
  return catalog;
}

std::variant<std::string, std::string> TextCatalog::format(std::string_view message_id,
                                                           std::optional<std::string_view> attribute,
                                                           uint64_t* names_compared) const {
  using Result = std::variant<std::string, std::string>;
  // Both alternatives are strings, so only the index tells them apart: 0 is the formatted text, 1
  // the error. Construction must name the index because the type would be ambiguous.
  const auto fail = [](std::string message) { return Result(std::in_place_index<1>, std::move(message)); };
  const auto found = entries_.find(message_id);
  const auto message = bundle_->lookup(message_id, false);
  if (found == entries_.end() || !message) return fail(fmt::format("unknown Fluent message ID {}", quoted(message_id)));
  const fluent::Pattern* pattern = nullptr;
  if (attribute) {
    const auto& names = found->second.attributes;
    // Counts the search's ordering tests, not the equality test after it, and is added to the
    // caller's total rather than replacing it.
    uint64_t compared = 0;
    const auto named = std::lower_bound(names.begin(), names.end(), *attribute,
                                        [&compared](std::string_view name, std::string_view wanted) {
                                          ++compared;
                                          return name < wanted;
                                        });
    if (names_compared != nullptr) *names_compared += compared;
    // The search gives the first name not less than the wanted one, which may be the end or a
    // different name: looking for "b" among alt and hint lands on hint.
    if (named != names.end() && *named == *attribute) {
      // Translates the sorted index back to source order. With the names above, title is found at
      // 2 and its position 0 selects the first attribute.
      const uint32_t position = found->second.attribute_positions[static_cast<size_t>(named - names.begin())];
      pattern = &(*message->attributes)[position].value;
    }
    if (pattern == nullptr) {
      return fail(fmt::format("message {} has no attribute {}", quoted(message_id), quoted(*attribute)));
    }
  } else {
    // A message may consist of attributes alone; it is then known, but can be formatted only by
    // naming one.
    if (!found->second.has_value || message->value == nullptr) {
      return fail(fmt::format("message {} has no main value", quoted(message_id)));
    }
    pattern = message->value;
  }
  fluent::FormatResult result = bundle_->format_pattern(*pattern, fluent::FluentArgs());
  // Any resolver error discards the text produced so far, so a caller gets a complete result or an
  // error.
  if (!result.errors.empty()) {
    return fail(fmt::format("could not format Fluent message {}: {}", quoted(message_id),
                            fluent::error_list_text(result.errors, fluent::resolver_error_text)));
  }
  return Result(std::in_place_index<0>, std::move(result.text));
}

}  // namespace zarvo::i18n
