/*
 * Turns a compile request and its parsed catalogs into one graph, rejects projects that break its
 * rules, and answers queries on the result. The build order matters: the per-package indexes come
 * first because owners and checks select through them, and the locale-wide output index comes last
 * because its numbering depends on the owners. The first error ends the build. Indexes name a
 * definition by its position in `graph.definitions`, so that list must not be reordered or resized
 * once they are filled. Both indexing stages rank rival definitions with `selection_less`. Queries
 * take a const graph but still raise its mutable counters.
 */
#include "i18n/compiler/graph/catalog_graph.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "i18n/compiler/graph/fallback_graph.hpp"
#include "i18n/compiler/graph/graph_keys.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "i18n/format/number_format.hpp"
#include "support/internal_failure.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

namespace {

// The caller must already know that the definition holds `id`; a miss is treated as an internal
// failure, not as an error in the user's catalogs. The reference points into the shared parsed
// catalog and lives as long as that does.
const fluent::Message& message_of(const CatalogDefinition& definition, std::string_view id) {
  auto found = definition.checked_catalog->messages.find(id);
  support::check_invariant(found != definition.checked_catalog->messages.end(), "definition lacks its message");
  return found->second;
}

// Covers only the name in the message's id, not its body, so a diagnostic marks the name alone.
Span message_span(const fluent::Message& message) { return {message.id.name.start(), message.id.name.end()}; }

// Keeps a running maximum: the first candidate for a key is stored, and a later one replaces it
// only if it ranks higher. If definitions 2, 5 and 7 share a key and 5 ranks highest, the entry
// goes 2, 5, 5.
template <typename Index, typename Key>
void keep_best(const CatalogGraph& graph, Index& index, Key key, size_t candidate) {
  ++graph.counters.definitions_examined;
  auto [at, inserted] = index.try_emplace(std::move(key), candidate);
  if (!inserted && selection_less(graph, at->second, candidate)) at->second = candidate;
}

// Same rule for `DefinitionTable`, whose `try_emplace` leads straight to the stored position
// instead of a key and value pair. Overload resolution prefers this non-template form when both
// match.
void keep_best(const CatalogGraph& graph, DefinitionTable& index, const PackageOutputKey& key, size_t candidate) {
  ++graph.counters.definitions_examined;
  auto [at, inserted] = index.try_emplace(key, candidate);
  if (!inserted && selection_less(graph, *at, candidate)) *at = candidate;
}

// Needs nothing but the definitions, so it can run before packages and owners are known.
void build_indexes(CatalogGraph& graph) {
  DefinitionIndexes& indexes = graph.indexes;
  // Sized once for every message and output of every definition (an upper
  // bound: repeats across definitions share a key), so that filling them
  // never rehashes.
  size_t messages = 0;
  size_t outputs = 0;
  for (const CatalogDefinition& d : graph.definitions) {
    support::check_invariant(d.checked_catalog != nullptr, "definition without a checked catalog");
    messages += d.checked_catalog->messages.size();
    for (const auto& entry : d.checked_catalog->messages) {
      // A message with a value and two attributes counts as 3 outputs; one with two attributes and
      // no value counts as 2.
      outputs += (entry.second.value ? 1 : 0) + entry.second.attributes.size();
    }
  }
  indexes.best_package_message.reserve(messages);
  indexes.best_package_output.reserve(outputs);
  for (size_t i = 0; i < graph.definitions.size(); ++i) {
    const CatalogDefinition& d = graph.definitions[i];
    support::check_invariant(d.checked_catalog != nullptr, "definition without a checked catalog");
    indexes.by_package_locale[graph_keys::join(d.package, d.locale)].push_back(i);
    for (const auto& [id, message] : d.checked_catalog->messages) {
      // Entered even when the message has no value, so selecting a message and selecting its value
      // can give different definitions: a higher layer that sets only attributes wins here but not
      // in the value's entry of `best_package_output`.
      keep_best(graph, indexes.best_package_message, PackageOutputKey{d.package, d.locale, id, std::nullopt}, i);
      if (message.value) {
        keep_best(graph, indexes.best_package_output, PackageOutputKey{d.package, d.locale, id, std::nullopt}, i);
      }
      for (const auto& attribute : message.attributes) {
        keep_best(graph, indexes.best_package_output,
                  PackageOutputKey{d.package, d.locale, id, attribute.id.name.text()}, i);
      }
    }
  }
}

// The selection per locale and output, whatever the package: a row per
// locale, numbered by public output; other outputs by name. Needs the
// owners, so runs once the graph is checked.
void build_locale_output_indexes(CatalogGraph& graph) {
  DefinitionIndexes& indexes = graph.indexes;
  // The list is sorted and free of duplicates, so an output's number is also its rank in that
  // order.
  graph.public_outputs = collect_public_outputs(graph);
  indexes.output_numbers.reserve(graph.public_outputs.size());
  for (size_t n = 0; n < graph.public_outputs.size(); ++n) {
    std::string key;
    graph_keys::append_output(key, graph.public_outputs[n]);
    indexes.output_numbers.emplace(std::move(key), n);
  }
  for (const CatalogDefinition& d : graph.definitions) {
    // The new row's number is the row count before the row is added. Locales de, fr, de give rows
    // 0 and 1, and the third definition reuses row 0. Both tables must grow together, since one
    // row number indexes both.
    if (indexes.locale_rows.try_emplace(d.locale, indexes.best_public_output.size()).second) {
      indexes.best_public_output.emplace_back(graph.public_outputs.size(), kNoDefinition);
      indexes.best_public_pattern.emplace_back(graph.public_outputs.size(), nullptr);
    }
  }
  std::string key;
  for (size_t i = 0; i < graph.definitions.size(); ++i) {
    const CatalogDefinition& d = graph.definitions[i];
    const size_t row_number = indexes.locale_rows.find(d.locale)->second;
    // These references stay valid because the loop above has already created every row; adding a
    // row here could move them.
    std::vector<size_t>& row = indexes.best_public_output[row_number];
    std::vector<const fluent::Pattern*>& patterns = indexes.best_public_pattern[row_number];
    for (const auto& [id, message] : d.checked_catalog->messages) {
      auto add_output = [&](const PublicOutput& output, const fluent::Pattern& pattern) {
        key.clear();
        graph_keys::append_output(key, output);
        auto number = indexes.output_numbers.find(key);
        // An output gets a number only if its owner's source catalogs have it. An attribute that
        // exists only in a translation, for example, is kept by name instead.
        if (number == indexes.output_numbers.end()) {
          keep_best(graph, indexes.best_locale_output, graph_keys::locale_output(d.locale, output), i);
          return;
        }
        // This path does not go through `keep_best`, so it has to count the examined definition
        // itself.
        ++graph.counters.definitions_examined;
        size_t& best = row[number->second];
        // The test for `kNoDefinition` must come first: it is the largest `size_t`, and
        // `selection_less` would use it as an index into the definitions.
        if (best == kNoDefinition || selection_less(graph, best, i)) {
          best = i;
          // Updated together with `best`, so the pattern always belongs to the selected
          // definition. The pointer leads into the parsed catalog, which the definition keeps
          // alive.
          patterns[number->second] = &pattern;
        }
      };
      if (message.value) add_output(PublicOutput{id, std::nullopt}, *message.value);
      for (const auto& attribute : message.attributes) {
        add_output(PublicOutput{id, std::string(attribute.id.name.text())}, attribute.value);
      }
    }
  }
}

const std::vector<size_t>& package_locale_definitions(const CatalogGraph& graph, std::string_view package,
                                                      std::string_view locale) {
  // Static, so that a miss can also return a reference that outlives the call.
  static const std::vector<size_t> kNone;
  auto found = graph.indexes.by_package_locale.find(graph_keys::join(package, locale));
  return found == graph.indexes.by_package_locale.end() ? kNone : found->second;
}

// The message ids of the package's source-locale catalogs, sorted, unique.
std::vector<std::string_view> source_messages(const CatalogGraph& graph, const PackageSpec& package) {
  std::vector<std::string_view> ids;
  for (size_t i : package_locale_definitions(graph, package.name, package.source_locale)) {
    ++graph.counters.definitions_examined;
    for (const auto& entry : graph.definitions[i].checked_catalog->messages) ids.push_back(entry.first);
  }
  // Several catalogs may share a package and locale and repeat an id. Sorting brings the repeats
  // together, which `std::unique` needs because it drops only adjacent ones.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// A package with an export list owns exactly those names; one without owns the messages of its
// source-locale catalogs that have no owner yet. The second case reads `by_package_locale`, so the
// indexes must be built first.
std::optional<I18nError> add_packages_and_owners(CatalogGraph& graph, const std::vector<PackageSpec>& packages) {
  for (const PackageSpec& package : packages) {
    if (!graph.packages.emplace(package.name, package).second) {
      return make_i18n_error("I18N_DUPLICATE_PACKAGE",
                             "package " + quoted(package.name) + " is declared more than once");
    }
    if (!package.exports.empty()) {
      for (const std::string& exported : package.exports) {
        // Fails on any earlier entry, so a name listed twice in one package's exports is reported
        // too, with that package named on both sides.
        auto [at, inserted] = graph.owners.try_emplace(exported, package.name);
        if (!inserted) {
          return make_i18n_error("I18N_DUPLICATE_OWNER", "message " + quoted(exported) + " is exported by both " +
                                                             quoted(at->second) + " and " + quoted(package.name));
        }
      }
    } else {
      for (std::string_view id : source_messages(graph, package)) {
        // `try_emplace` leaves an existing owner in place without an error. If two packages
        // without export lists both define `hello`, the one declared first in the request owns it.
        graph.owners.try_emplace(std::string(id), package.name);
      }
    }
  }
  return std::nullopt;
}

// Within one locale, precedence and layer, a message id may be defined once, whatever the package
// or path. Two `de` catalogs in layer `app` at precedence 0 that both define `hello` fail, while
// the same pair at precedences 0 and 1 passes and the second one wins.
std::optional<I18nError> check_layer_slots(const CatalogGraph& graph) {
  // (locale, precedence, layer) -> its group; per group, message id -> the
  // first definition holding it. The ids are views of the checked
  // catalogs' keys, which outlive the check.
  support::TextMap<size_t> groups;
  std::vector<support::TextViewMap<size_t>> slots;
  for (size_t i = 0; i < graph.definitions.size(); ++i) {
    const CatalogDefinition& d = graph.definitions[i];
    // `slots.size()` is the number a new group would get; for a group already seen it is ignored
    // and the stored number is used.
    auto [group, added] = groups.try_emplace(
        graph_keys::package_message(d.locale, std::to_string(d.precedence), d.layer), slots.size());
    if (added) slots.emplace_back();
    // Taken after `emplace_back`, which may move the inner maps and would leave an earlier
    // reference dangling.
    auto& ids = slots[group->second];
    ids.reserve(ids.size() + d.checked_catalog->messages.size());
    for (const auto& [id, message] : d.checked_catalog->messages) {
      auto [at, inserted] = ids.try_emplace(id, i);
      if (inserted) continue;
      const CatalogDefinition& earlier = graph.definitions[at->second];
      Span here = message_span(message);
      I18nError error = make_i18n_error("I18N_DUPLICATE_LAYER_OUTPUT",
                                        "message " + quoted(id) + " is defined more than once in locale " +
                                            quoted(d.locale) + ", layer " + quoted(d.layer) + ", precedence " +
                                            std::to_string(d.precedence));
      // The error sits on the later definition in list order, and the note points back to the one
      // that took the id first.
      error = at_source_span(std::move(error), d, here.start, here.end);
      return with_related_note(std::move(error), related_note_at("previous definition is here", earlier,
                                                                 message_span(message_of(earlier, id))));
    }
  }
  return std::nullopt;
}

// Can fail only for names from an export list, since owners without one were taken from the source
// messages themselves. `packages.at` cannot miss because each owner is a package added earlier.
std::optional<I18nError> check_owner_sources(const CatalogGraph& graph) {
  for (const auto& [id, owner] : graph.owners) {
    const PackageSpec& package = graph.packages.at(owner);
    if (!select_definition(graph, id, owner, package.source_locale)) {
      return make_i18n_error("I18N_OWNER_SOURCE_MISSING", "owner " + quoted(owner) +
                                                              " does not define exported message " + quoted(id) +
                                                              " in source locale " + quoted(package.source_locale));
    }
  }
  return std::nullopt;
}

// Allows `@param` in the owner's selected source message, and in another source-locale definition
// only if its declared types equal that message's. If the source declares `$count` as a number, a
// source-locale override may repeat exactly that, but a translation into another locale may not,
// even with the same type.
std::optional<I18nError> check_param_placement(const CatalogGraph& graph) {
  for (size_t i = 0; i < graph.definitions.size(); ++i) {
    const CatalogDefinition& d = graph.definitions[i];
    for (const auto& [id, message] : d.checked_catalog->messages) {
      auto declared = collect_param_declarations(message, d);
      if (auto* error = std::get_if<I18nError>(&declared)) return std::move(*error);
      // Comes before the owner lookup, so a message without an owner is accepted as long as it
      // declares nothing; with a declaration, the lookup below reports it as unknown.
      if (std::get<DeclaredTypes>(declared).empty()) continue;
      auto owner_source = check_owner_source_message(graph, id);
      if (auto* error = std::get_if<I18nError>(&owner_source)) return std::move(*error);
      size_t source_index = std::get<size_t>(owner_source);
      if (source_index == i) continue;
      // Both `at` calls are sure to hit, because the owner source check above has just found this
      // owner and its package.
      const PackageSpec& package = graph.packages.at(graph.owners.at(id));
      if (d.locale == package.source_locale) {
        const CatalogDefinition& source = graph.definitions[source_index];
        auto source_declared = collect_param_declarations(message_of(source, id), source);
        if (auto* error = std::get_if<I18nError>(&source_declared)) return std::move(*error);
        // The whole set must match: an override that declares only some of the source's
        // parameters, or adds one, goes on to the error.
        if (std::get<DeclaredTypes>(source_declared) == std::get<DeclaredTypes>(declared)) continue;
      }
      Span span = message_span(message);
      return at_source_span(make_i18n_error("I18N_TRANSLATION_PARAM_DECLARATION",
                                            "only the defining owner's source message or an exact source-locale "
                                            "override may declare @param values for " +
                                                quoted(id)),
                            d, span.start, span.end);
    }
  }
  return std::nullopt;
}

}  // namespace

// A strict total order over positions. Precedence decides first, so 10 beats 5 whatever the
// layers; at equal precedence layer `b` beats `a`. Once `check_layer_slots` has passed, two
// definitions of one message in one locale always differ in precedence or layer, so path and
// position decide nothing between them.
bool selection_less(const CatalogGraph& graph, size_t a, size_t b) {
  const CatalogDefinition& x = graph.definitions[a];
  const CatalogDefinition& y = graph.definitions[b];
  if (x.precedence != y.precedence) return x.precedence < y.precedence;
  if (int c = x.layer.compare(y.layer); c != 0) return c < 0;
  if (int c = x.path.compare(y.path); c != 0) return c < 0;
  return a < b;
}

std::variant<CatalogGraph, I18nError> build_catalog_graph(const CompileRequest& request,
                                                          std::vector<CatalogDefinition> definitions) {
  CatalogGraph graph;
  graph.definitions = std::move(definitions);
  build_indexes(graph);
  if (auto error = add_packages_and_owners(graph, request.packages)) return std::move(*error);
  // Must follow `add_packages_and_owners`, which fills the package map. The indexes may already
  // hold entries for an unknown package, but the graph is dropped on error.
  for (const CatalogDefinition& d : graph.definitions) {
    if (!graph.packages.contains(d.package)) {
      return make_i18n_error("I18N_UNKNOWN_PACKAGE",
                             "catalog " + quoted(d.path) + " names unknown package " + quoted(d.package));
    }
  }
  // Shared by all starting locales, whereas `visiting` starts empty for each one.
  LocaleSet finished;
  for (const auto& entry : request.fallbacks) {
    LocaleSet visiting;
    if (auto error = find_fallback_cycle(entry.first, request.fallbacks, visiting, finished)) return std::move(*error);
  }
  graph.fallbacks = request.fallbacks;
  if (auto error = check_layer_slots(graph)) return std::move(*error);
  // Runs before `check_param_placement`, which looks up owner sources itself; an export without a
  // source message is therefore reported here with its owner and locale named.
  if (auto error = check_owner_sources(graph)) return std::move(*error);
  if (auto error = check_param_placement(graph)) return std::move(*error);
  build_locale_output_indexes(graph);
  // The graph is moved, not copied, into the result. Moving keeps the buffer of `definitions`, so
  // the views and pattern pointers held by the indexes stay valid; those in a copy would still
  // refer to the original's data.
  return graph;
}

std::optional<size_t> select_definition(const CatalogGraph& graph, std::string_view message,
                                        std::string_view package, std::string_view locale) {
  // The parameters run message, package, locale but the key runs package, locale, message. All are
  // string views, so a swapped pair compiles and simply finds nothing or the wrong entry.
  ++graph.counters.definitions_examined;
  const size_t* found =
      graph.indexes.best_package_message.find(PackageOutputKey{package, locale, message, std::nullopt});
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Tells a message that nobody owns from one whose owner lacks it in the source locale. In a graph
// that passed `check_owner_sources` only the first can happen.
std::variant<size_t, I18nError> check_owner_source_message(const CatalogGraph& graph, std::string_view message) {
  auto owner = graph.owners.find(message);
  if (owner == graph.owners.end()) {
    return unknown_public_message_error(message);
  }
  auto package = graph.packages.find(owner->second);
  support::check_invariant(package != graph.packages.end(), "owner without a package record");
  auto selected = select_definition(graph, message, owner->second, package->second.source_locale);
  if (!selected) {
    return make_i18n_error("I18N_OWNER_SOURCE_MISSING", "owner source is missing message " + quoted(message));
  }
  return *selected;
}

// Looks only at each owner's selected source message, so variables used just in a translation give
// no warning here.
std::variant<std::vector<CompilerDiagnostic>, I18nError> collect_missing_type_diagnostics(const CatalogGraph& graph) {
  std::vector<CompilerDiagnostic> diagnostics;
  for (const auto& [id, owner] : graph.owners) {
    auto source = check_owner_source_message(graph, id);
    if (auto* error = std::get_if<I18nError>(&source)) return std::move(*error);
    const CatalogDefinition& d = graph.definitions[std::get<size_t>(source)];
    // The setting is read from the catalog that was selected, so a source-locale override that
    // wins also decides whether its messages are checked.
    if (d.missing_param_type != MissingParamType::kWarning) continue;
    const fluent::Message& message = message_of(d, id);
    auto declared = collect_param_declarations(message, d);
    if (auto* error = std::get_if<I18nError>(&declared)) return std::move(*error);
    const DeclaredTypes& types = std::get<DeclaredTypes>(declared);
    std::vector<std::string_view> used;
    if (message.value) append_variables(*message.value, used);
    for (const auto& attribute : message.attributes) append_variables(attribute.value, used);
    // Reduces the uses to one entry per name, so a variable used in the value and in two
    // attributes gives one warning, not three.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::optional<FirstVariableSpans> first_spans;  // one walk, on the first undeclared name
    for (std::string_view name : used) {
      if (types.contains(name)) continue;
      if (!first_spans) {
        ++graph.counters.variable_span_walks;
        first_spans = first_variable_spans(message);
      }
      auto first = first_spans->find(name);
      // Falls back to the message's id when the walk has no span for the name, so each warning
      // still has a position.
      Span span = first != first_spans->end() ? first->second : message_span(message);
      LineColumn at = d.positions->line_column(d.source, span.start);
      diagnostics.push_back(CompilerDiagnostic{
          "zarvo.i18n.missing-param-type", "warning",
          "Message " + quoted(id) + " uses $" + std::string(name) + " without an @param type declaration.", d.path,
          span.start, span.end, at.line, at.column, id});
    }
  }
  // Owners are visited by message id, so the result must be reordered by path and position. Being
  // stable, the sort leaves warnings that tie on all three keys in the order of their variable
  // names.
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const auto& a, const auto& b) {
    if (a.path != b.path) return a.path < b.path;
    if (a.start != b.start) return a.start < b.start;
    return a.message_id < b.message_id;
  });
  return diagnostics;
}

std::vector<PublicOutput> collect_public_outputs(const CatalogGraph& graph) {
  // Gathers outputs from all of the owner's source-locale catalogs, not just the selected ones: if
  // a base catalog gives `hello` a value and an override gives it only a `title` attribute, both
  // outputs are public. The set merges repeats and fixes the order that becomes the output
  // numbering.
  std::set<PublicOutput> outputs;
  for (const auto& [name, package] : graph.packages) {
    for (size_t i : package_locale_definitions(graph, name, package.source_locale)) {
      ++graph.counters.definitions_examined;
      for (const auto& [id, message] : graph.definitions[i].checked_catalog->messages) {
        auto owner = graph.owners.find(id);
        // Skips messages the package defines but does not own, either because its export list
        // omits them or because another package has them.
        if (owner == graph.owners.end() || owner->second != name) continue;
        if (message.value) outputs.insert(PublicOutput{id, std::nullopt});
        for (const auto& attribute : message.attributes) {
          outputs.insert(PublicOutput{id, std::string(attribute.id.name.text())});
        }
      }
    }
  }
  return {outputs.begin(), outputs.end()};
}

std::optional<I18nError> check_format_operation(const ProfileMap<NumberProfile>& number_profiles,
                                                std::string_view kind, const std::optional<std::string>& profile) {
  if (kind == "datetime") {
    return make_i18n_error("I18N_FORMAT_UNRATIFIED",
                           "DATETIME in Fluent messages is not available until time-zone conversion and browser "
                           "parity are checked");
  }
  if (kind != "number") return std::nullopt;
  // No default profile is assumed: a number operation without one is an error.
  if (!profile) return make_i18n_error("I18N_FORMAT_PROFILE", "number operation omitted its profile");
  auto found = lookup_number_profile(number_profiles, *profile);
  // Only the lookup's success matters here; the profile it found is not passed on.
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  return std::nullopt;
}

// Stops at the first hit, so the attributes are searched only when the value never uses the name.
// Gives none when the message does not use it at all.
std::optional<Span> first_message_variable_span(const fluent::Message& message, std::string_view name) {
  if (message.value) {
    if (auto span = first_variable_span(*message.value, name)) return span;
  }
  for (const auto& attribute : message.attributes) {
    if (auto span = first_variable_span(attribute.value, name)) return span;
  }
  return std::nullopt;
}

}  // namespace zarvo::i18n
