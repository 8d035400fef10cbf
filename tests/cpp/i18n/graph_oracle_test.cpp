// The built walks (explicit stacks, memos, indexes) against a direct
// transcription of the recursive rules, on generated small projects:
// chains, diamonds, cycles through attributes and terms, missing outputs,
// type conflicts and Slots produced in some variants only. Results and
// first errors must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/fallback_graph.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/graph/slot_counts.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/param_declarations.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::FixtureCatalog;
using testing::GraphFixture;

// The recursive rules, written as plainly as possible: selections scan
// every definition, paths are scanned, nothing is memoised.
namespace oracle {

using Path = std::vector<ReferenceFrame>;

// Callers pass either a public output or a TermFrame, so one path holds both kinds of frame and a
// loop that runs through messages and terms is still found.
bool on_path(const Path& path, const ReferenceFrame& frame) {
  return std::find(path.begin(), path.end(), frame) != path.end();
}

I18nError error(std::string_view code, std::string message) { return make_i18n_error(code, std::move(message)); }

std::string id_text(const PublicOutput& o) { return o.attribute ? o.message + "." + *o.attribute : o.message; }

// Strict order over definitions: higher precedence, then the greater layer, then the greater path,
// then the higher index. With equal precedence "extra" beats "base". The index settles full ties,
// so two different definitions do not compare equal and the winner does not depend on scan order.
bool better(const CatalogGraph& g, size_t a, size_t b) {  // a beats b
  const auto& x = g.definitions[a];
  const auto& y = g.definitions[b];
  if (x.precedence != y.precedence) return x.precedence > y.precedence;
  if (x.layer != y.layer) return x.layer > y.layer;
  if (x.path != y.path) return x.path > y.path;
  return a > b;
}

// A null package admits definitions of every package, which is how translations are chosen;
// owner_source passes the owner to restrict the search. Value and attribute are selected
// separately, so m1 and m1.t may come from different definitions.
std::optional<size_t> select(const CatalogGraph& g, const PublicOutput& o, const std::string* package,
                             std::string_view locale) {
  std::optional<size_t> best;
  for (size_t i = 0; i < g.definitions.size(); ++i) {
    const auto& d = g.definitions[i];
    if (d.locale != locale || (package != nullptr && d.package != *package)) continue;
    // Definitions without the output are dropped before ranking, so a catalog of high precedence
    // that lacks it does not hide a lower one that has it.
    if (find_output_pattern(*d.checked_catalog, o) == nullptr) continue;
    if (!best || better(g, i, *best)) best = i;
  }
  return best;
}

std::variant<size_t, I18nError> owner_source(const CatalogGraph& g, const PublicOutput& o) {
  auto owner = g.owners.find(o.message);
  if (owner == g.owners.end()) {
    return error("I18N_UNKNOWN_PUBLIC_MESSAGE", "message " + i18n::quoted(o.message) + " has no defining package");
  }
  // Only the owning package in its own source locale counts here, since that is where the
  // declarations of the output are read. Every owner must be a key of packages, as at() throws
  // otherwise.
  auto found = select(g, o, &owner->second, g.packages.at(owner->second).source_locale);
  if (!found) return error("I18N_OWNER_SOURCE_OUTPUT_MISSING", "owner source is missing output " + i18n::quoted(id_text(o)));
  return *found;
}

std::variant<Interface, I18nError> term_parameters(const CatalogGraph& g, size_t i, const std::string& t, Path& path,
                                                   const std::string& n);

// Builds the interface of one output: its own variables first, then what it inherits through
// messages, then through private terms. This order, and the order of the checks before it, decides
// which error is reported first, so moving a step changes the expected results.
std::variant<Interface, I18nError> params(const CatalogGraph& g, const PublicOutput& o, Path& path) {
  if (on_path(path, o)) {
    return error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + i18n::quoted(id_text(o)));
  }
  // Popped only on success. An error return leaves the frame behind, which does no harm because
  // each error ends the whole walk and the callers at the top drop the path with it.
  path.push_back(o);
  auto source = owner_source(g, o);
  if (auto* e = std::get_if<I18nError>(&source)) return *e;
  const CatalogDefinition& d = g.definitions[std::get<size_t>(source)];
  const fluent::Message& message = d.checked_catalog->messages.at(o.message);
  // The lookup cannot give null here: select returned this definition only after the same lookup
  // succeeded.
  const fluent::Pattern& pattern = *find_output_pattern(*d.checked_catalog, o);
  auto declarations = parse_param_declarations(message, d);
  if (auto* e = std::get_if<I18nError>(&declarations)) return *e;
  const auto& declared = std::get<ParamDeclarations>(declarations);
  DeclaredTypes types;
  for (const auto& [name, declaration] : declared) types[name] = declaration.type_name;
  // Takes the whole message, not just the requested pattern, because declarations belong to the
  // message and are shared by its value and attributes.
  if (auto e = check_unused_params(message, types, d)) return *e;
  Interface interface;
  // Only variables of the requested pattern enter the interface. For m1 a variable that appears
  // solely in m1.t is left out.
  for (std::string_view v : collect_variable_set(pattern)) {
    ParameterMetadata x;
    x.direct = true;
    auto found = declared.find(v);
    // Three cases follow: a declared variable takes its type and position from the declaration; an
    // undeclared one is an error if the definition demands types; otherwise it becomes a "scalar"
    // located at its first use.
    if (found != declared.end()) {
      LineColumn at = line_column_at(d.source, found->second.start);
      x.type_name = found->second.type_name;
      x.declarations.push_back(
          {d.path, found->second.start, found->second.end, at.line, at.column, found->second.description, true});
    } else if (d.missing_param_type == MissingParamType::kError) {
      return error_at_definition("I18N_PARAM_MISSING",
                                 "message " + i18n::quoted(o.message) + " uses $" + std::string(v) +
                                     " without an @param declaration",
                                 d, o.message);
    } else {
      // Where no use of the variable can be located, the position falls back to the message name,
      // so the metadata still points into the source.
      Span span = first_message_variable_span(message, v).value_or(Span{message.id.name.start(), message.id.name.end()});
      LineColumn at = line_column_at(d.source, span.start);
      x.type_name = "scalar";
      x.declarations.push_back({d.path, span.start, span.end, at.line, at.column, std::nullopt, false});
    }
    // The merge can fail when a name already carries another type. The error is placed in the
    // current message, the one where the two types meet.
    if (auto e = merge_transitive_types(interface, v, x, d, o.message)) return *e;
  }
  // The path holds just the open frames, so a diamond is no cycle. If m0 references m1 and m2, and
  // m1 references m2, then m2 is popped after the first visit and simply expanded again on the
  // second.
  for (const auto& r : collect_message_references(pattern)) {
    auto inherited = params(g, {r.message, r.attribute}, path);
    if (auto* e = std::get_if<I18nError>(&inherited)) return *e;
    // The entries are bound by value, so clearing direct changes a copy. Whatever arrives through
    // a reference counts as indirect, even if the referenced message uses the variable itself.
    for (auto [name, x] : std::get<Interface>(inherited)) {
      x.direct = false;
      if (auto e = merge_transitive_types(interface, name, x, d, o.message)) return *e;
    }
  }
  for (const auto& t : collect_term_references(pattern)) {
    // Terms are private to a catalog, so the index of the chosen definition goes along and no new
    // selection is made.
    auto inherited = term_parameters(g, std::get<size_t>(source), t, path, o.message);
    if (auto* e = std::get_if<I18nError>(&inherited)) return *e;
    for (auto [name, x] : std::get<Interface>(inherited)) {
      x.direct = false;
      if (auto e = merge_transitive_types(interface, name, x, d, o.message)) return *e;
    }
  }
  path.pop_back();
  return interface;
}

// A frame is the term name plus the definition index, so equal names in two catalogs are different
// frames. n is the message that led here; it stays the same through nested terms and gives errors
// a message to point at.
std::variant<Interface, I18nError> term_parameters(const CatalogGraph& g, size_t i, const std::string& t, Path& path,
                                                   const std::string& n) {
  if (on_path(path, TermFrame{t, i})) {
    return error("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches " + i18n::quoted("-" + t));
  }
  const CatalogDefinition& d = g.definitions[i];
  auto term = d.checked_catalog->terms.find(t);
  if (term == d.checked_catalog->terms.end()) {
    return error_at_definition("I18N_OWNER_SOURCE_OUTPUT_MISSING", "source message references missing private term -" + t,
                               d, n);
  }
  // Tested before any reference is followed, so a term with both a variable and a faulty reference
  // reports the variable.
  if (!collect_variable_set(term->second.value).empty()) {
    return error_at_definition("I18N_UNSUPPORTED_TERM_VARIABLE",
                               "private term -" + t + " uses variables; parameterized private terms are not supported yet",
                               d, n);
  }
  path.push_back(TermFrame{t, i});
  Interface interface;
  for (const auto& r : collect_message_references(term->second.value)) {
    // Going back to params with the same path catches mixed loops. The error names the first frame
    // met twice: m0 to -t0 to m0 is a public cycle, while m0 to -t0 to m1 to -t0 is a term cycle.
    auto inherited = params(g, {r.message, r.attribute}, path);
    if (auto* e = std::get_if<I18nError>(&inherited)) return *e;
    for (auto [name, x] : std::get<Interface>(inherited)) {
      x.direct = false;
      if (auto e = merge_transitive_types(interface, name, x, d, n)) return *e;
    }
  }
  for (const auto& u : collect_term_references(term->second.value)) {
    auto inherited = term_parameters(g, i, u, path, n);
    if (auto* e = std::get_if<I18nError>(&inherited)) return *e;
    for (auto [name, x] : std::get<Interface>(inherited)) {
      x.direct = false;
      if (auto e = merge_transitive_types(interface, name, x, d, n)) return *e;
    }
  }
  path.pop_back();
  return interface;
}

// Starts with an empty path, so a call made in the middle of collect does not take the outputs
// open there for a cycle.
std::variant<Contract, I18nError> contract(const CatalogGraph& g, const PublicOutput& o) {
  Path path;
  auto interface = params(g, o, path);
  if (auto* e = std::get_if<I18nError>(&interface)) return *e;
  return interface_contract(std::get<Interface>(interface));
}

std::optional<I18nError> terms(const CatalogGraph& g, const std::string& c, size_t i, const std::string& t,
                               TranslationCandidate& k, Path& path, const std::string& n);

// Fills k with the definition chosen for each output and term reached in locale c. On error k is
// left half filled, so the caller has to discard it.
std::optional<I18nError> collect(const CatalogGraph& g, const std::string& c, const PublicOutput& o,
                                 TranslationCandidate& k, Path& path) {
  // The path test must come before the lookup in k. An output is entered in k while its references
  // are still being walked, so with the tests swapped a cycle would pass as an output already
  // done.
  if (on_path(path, o)) return error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + i18n::quoted(id_text(o)));
  if (k.messages.contains(o)) return std::nullopt;
  auto selected = select(g, o, nullptr, c);
  // Tested before the contract is computed, so a missing translation gives the one error code that
  // lets resolve try the next locale.
  if (!selected) {
    return error("I18N_CANDIDATE_INCOMPLETE", "locale " + i18n::quoted(c) + " is missing " + i18n::quoted(id_text(o)));
  }
  path.push_back(o);
  const CatalogDefinition& d = g.definitions[*selected];
  const fluent::Pattern& pattern = *find_output_pattern(*d.checked_catalog, o);
  auto types = contract(g, o);
  if (auto* e = std::get_if<I18nError>(&types)) return *e;
  for (std::string_view v : collect_variable_set(pattern)) {
    // The contract includes inherited parameters. A translation may therefore use $s directly
    // although the source text reaches it only through a referenced message.
    if (std::get<Contract>(types).contains(v)) continue;
    Span span = first_variable_span(pattern, v).value_or(output_definition_span(*d.checked_catalog, o));
    return with_message_id(at_source_span(error("I18N_TRANSLATION_VARIABLE_ADDED",
                                                "translation of " + i18n::quoted(id_text(o)) +
                                                    " introduces undeclared variable $" + std::string(v)),
                                          d, span.start, span.end),
                           o.message);
  }
  k.messages.emplace(o, *selected);
  for (const auto& r : collect_message_references(pattern)) {
    if (auto e = collect(g, c, {r.message, r.attribute}, k, path)) return e;
  }
  for (const auto& t : collect_term_references(pattern)) {
    if (auto e = terms(g, c, *selected, t, k, path, o.message)) return e;
  }
  path.pop_back();
  return std::nullopt;
}

// Looks the term up in definition i alone. If it is missing there the locale is incomplete, even
// when another catalog of the same locale has it. In term_parameters the same gap in a source
// catalog is a located error instead.
std::optional<I18nError> terms(const CatalogGraph& g, const std::string& c, size_t i, const std::string& t,
                               TranslationCandidate& k, Path& path, const std::string& n) {
  // As in collect, the path comes first because the term is recorded in k before its own
  // references are walked.
  if (on_path(path, TermFrame{t, i})) {
    return error("I18N_REFERENCE_CYCLE", "message/term reference cycle reaches " + i18n::quoted("-" + t));
  }
  if (k.private_terms.contains({i, t})) return std::nullopt;
  const CatalogDefinition& d = g.definitions[i];
  auto term = d.checked_catalog->terms.find(t);
  if (term == d.checked_catalog->terms.end()) {
    return error("I18N_CANDIDATE_INCOMPLETE",
                 "locale " + i18n::quoted(c) + " layer " + i18n::quoted(d.layer) + " is missing private term -" + t);
  }
  if (!collect_variable_set(term->second.value).empty()) {
    return error_at_definition("I18N_UNSUPPORTED_TERM_VARIABLE",
                               "private term -" + t + " uses variables; parameterized private terms are not supported yet",
                               d, n);
  }
  path.push_back(TermFrame{t, i});
  k.private_terms.emplace(i, t);
  for (const auto& r : collect_message_references(term->second.value)) {
    if (auto e = collect(g, c, {r.message, r.attribute}, k, path)) return e;
  }
  for (const auto& u : collect_term_references(term->second.value)) {
    if (auto e = terms(g, c, i, u, k, path, n)) return e;
  }
  path.pop_back();
  return std::nullopt;
}

// Appends depth first, each locale once. With a to b, c and b to d, a list starting as a becomes
// a, b, d, c. The list must already hold the starting locale, or a loop would add it again;
// skipping known entries is also what ends the recursion on loops.
void closure(const FallbackMap& fallbacks, const std::string& x, std::vector<std::string>& list) {
  auto found = fallbacks.find(x);
  if (found == fallbacks.end()) return;
  for (const auto& f : found->second) {
    if (std::find(list.begin(), list.end(), f) != list.end()) continue;
    list.push_back(f);
    closure(fallbacks, f, list);
  }
}

std::optional<I18nError> cycle(const std::string& l, const FallbackMap& fallbacks, std::set<std::string>& visiting,
                               std::set<std::string>& finished) {
  // visiting holds the locales on the current descent. With de to fr and fr to de, a start at de
  // inserts both, then fails to insert de and names it. After an error the set keeps its entries,
  // so each start needs a new one.
  if (!visiting.insert(l).second) {
    return error("I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through " + i18n::quoted(l));
  }
  // finished can be shared between starts, since nothing below such a locale leads to a cycle. The
  // entry just made in visiting has to be removed again, or a second route to the same locale
  // would look like a loop.
  if (finished.contains(l)) {
    visiting.erase(l);
    return std::nullopt;
  }
  if (auto found = fallbacks.find(l); found != fallbacks.end()) {
    for (const auto& f : found->second) {
      if (auto e = cycle(f, fallbacks, visiting, finished)) return e;
    }
  }
  visiting.erase(l);
  finished.insert(l);
  return std::nullopt;
}

// Tries locales in order and takes the first in which everything reachable from the output can be
// collected; parts of two locales are not mixed. The output must have an owner, which the test
// ensures by calling this only after its interface succeeded.
std::variant<TranslationCandidate, I18nError> resolve(const CatalogGraph& g, const std::string& l,
                                                      const PublicOutput& o) {
  std::vector<std::string> chain{l};
  closure(g.fallbacks, l, chain);
  const std::string& source = g.packages.at(g.owners.at(o.message)).source_locale;
  // The source locale is the last resort even when no fallback names it. If the closure already
  // reached it, it keeps its earlier place.
  if (std::find(chain.begin(), chain.end(), source) == chain.end()) chain.push_back(source);
  std::optional<I18nError> last;
  for (const auto& c : chain) {
    // Candidate and path start anew for each locale, because a failed attempt leaves partial
    // selections and open frames in both.
    TranslationCandidate k{c, {}, {}};
    Path path;
    auto e = collect(g, c, o, k, path);
    if (!e) return k;
    // Only an incomplete locale moves the search on. Any other error, such as a cycle or an added
    // variable, is final even if a later locale would succeed.
    if (e->code != "I18N_CANDIDATE_INCOMPLETE") return *e;
    last = e;
  }
  // Set whenever the loop runs to its end, because the chain holds at least l.
  return *last;
}

// Slot counts.
using Counted = std::variant<SlotCounts, I18nError>;
// Holds references only, so graph, candidate and contract must outlive it. The types are those of
// the output the count started from and are applied to every output reached below it.
struct SlotContext {
  const CatalogGraph& g;
  const TranslationCandidate& k;
  const Contract& types;
};
Counted count_output(const SlotContext& x, const PublicOutput& o, Path& path);

I18nError located(std::string_view code, std::string message, const CatalogDefinition& d, const SpanResult& span,
                  const std::string& n) {
  // Finding the span can fail itself; that error then replaces the one being built.
  if (const auto* e = std::get_if<I18nError>(&span)) return *e;
  Span s = std::get<Span>(span);
  return with_message_id(at_source_span(error(code, std::move(message)), d, s.start, s.end), n);
}

// Matches a bare variable reference whose contract type is Slot. A name missing from the contract
// is not a Slot.
bool is_slot(const SlotContext& x, const fluent::InlineExpression& e) {
  if (e.kind != fluent::InlineExpression::Kind::kVariableReference) return false;
  auto t = x.types.find(e.value.text());
  return t != x.types.end() && t->second == "Slot";
}

Counted count_pattern(const SlotContext& x, const fluent::Pattern& p, Path& path, const CatalogDefinition& d,
                      const std::string& n);

// Counts the Slots that one placeable is sure to place. n and d serve to locate errors in the
// output whose pattern is being read.
Counted placement(const SlotContext& x, const fluent::Expression& e, Path& path, const CatalogDefinition& d,
                  const std::string& n) {
  using Kind = fluent::InlineExpression::Kind;
  if (e.is_select()) {
    if (is_slot(x, e.inline_expression)) {
      return located("I18N_SLOT_SELECTOR", "Slot values cannot be selectors",
                     d, locate_operation(e.inline_expression, d.source), n);
    }
    std::vector<SlotCounts> all;
    for (const auto& v : e.variants) {
      auto c = count_pattern(x, v.value, path, d, n);
      if (auto* err = std::get_if<I18nError>(&c)) return *err;
      all.push_back(std::get<SlotCounts>(c));
    }
    // First the union of all names, then the minimum over all variants, with an absent name as 0.
    // Variants with two and one $s give 1; variants with two and none give 0, and that zero entry
    // stays in the result.
    SlotCounts least;
    for (const auto& c : all) {
      for (const auto& [name, count] : c) least[name] = count;
    }
    for (auto& [name, count] : least) {
      for (const auto& c : all) count = std::min(count, c.contains(name) ? c.at(name) : uint64_t{0});
    }
    return least;
  }
  const auto& i = e.inline_expression;
  switch (i.kind) {
    case Kind::kVariableReference:
      if (is_slot(x, i)) return SlotCounts{{std::string(i.value.text()), 1}};
      return SlotCounts{};
    case Kind::kFunctionReference: {
      // Positional arguments come before named ones, so with several Slots the first of them in
      // that order supplies the error position.
      std::vector<const fluent::InlineExpression*> arguments;
      for (const auto& a : i.arguments->positional) arguments.push_back(&a);
      for (const auto& a : i.arguments->named) arguments.push_back(&a.value);
      for (const auto* a : arguments) {
        if (is_slot(x, *a)) {
          return located("I18N_SLOT_FUNCTION", "Slot values cannot be passed to authored Fluent functions", d,
                         locate_operation(*a, d.source), n);
        }
      }
      return SlotCounts{};
    }
    case Kind::kMessageReference: {
      PublicOutput o{std::string(i.value.text()), std::nullopt};
      if (i.attribute) o.attribute = std::string(i.attribute->name.text());
      return count_output(x, o, path);
    }
    case Kind::kPlaceable: {
      // The inner expression is evaluated first, so its own errors win. For { { $s } } it yields
      // s=1 and is rejected. A nested select with $s in just one variant yields 0 and passes.
      auto inner = placement(x, *i.expression, path, d, n);
      if (auto* err = std::get_if<I18nError>(&inner)) return *err;
      for (const auto& [name, count] : std::get<SlotCounts>(inner)) {
        if (count > 0) {
          return located("I18N_SLOT_NESTED", "Slot values must be direct standalone placeables", d,
                         locate_expression(*i.expression, d.source), n);
        }
      }
      return SlotCounts{};
    }
    // Literals and private term references end here, so the body of a term adds nothing to the
    // counts.
    default:
      return SlotCounts{};
  }
}

Counted count_pattern(const SlotContext& x, const fluent::Pattern& p, Path& path, const CatalogDefinition& d,
                      const std::string& n) {
  SlotCounts total;
  for (const auto& element : p.elements) {
    if (element.is_text) continue;
    auto c = placement(x, *element.expression, path, d, n);
    if (auto* err = std::get_if<I18nError>(&c)) return *err;
    for (const auto& [name, count] : std::get<SlotCounts>(c)) {
      uint64_t& to = total[name];
      // An unsigned sum that wraps comes out smaller than its operand, and the count then stays at
      // the maximum. For example 2^63 plus 2^63 wraps to 0, which is below 2^63, so UINT64_MAX is
      // stored.
      to = to + count < to ? UINT64_MAX : to + count;
    }
  }
  return total;
}

Counted count_output(const SlotContext& x, const PublicOutput& o, Path& path) {
  if (on_path(path, o)) return error("I18N_REFERENCE_CYCLE", "public reference cycle reaches " + i18n::quoted(id_text(o)));
  path.push_back(o);
  // Reads the definition the candidate chose instead of selecting again. The candidate must cover
  // every output reached, since at() throws for one that collect did not record.
  const CatalogDefinition& d = x.g.definitions[x.k.messages.at(o)];
  auto result = count_pattern(x, *find_output_pattern(*d.checked_catalog, o), path, d, o.message);
  // Popped before the result is looked at, so the path is restored on errors too. A second
  // reference to the same output is counted again: two uses of a message with one Slot give 2.
  path.pop_back();
  return result;
}

}  // namespace oracle

// The show overloads turn a result or its error into one text, so a single string comparison
// covers every field printed. A candidate reads like "fr m0=1 m1.t=2 -t0@1", the numbers being
// definition indexes.
std::string show(const std::variant<TranslationCandidate, I18nError>& result) {
  if (const auto* e = std::get_if<I18nError>(&result)) return describe(*e);
  const auto& k = std::get<TranslationCandidate>(result);
  std::string out = k.bundle_locale;
  for (const auto& [o, i] : k.messages) out += " " + oracle::id_text(o) + "=" + std::to_string(i);
  for (const auto& [i, t] : k.private_terms) out += " -" + t + "@" + std::to_string(i);
  return out;
}

std::string show(const std::variant<SlotCounts, I18nError>& result) {
  if (const auto* e = std::get_if<I18nError>(&result)) return describe(*e);
  std::string out;
  for (const auto& [name, count] : std::get<SlotCounts>(result)) out += name + "=" + std::to_string(count) + " ";
  return out;
}

std::string show(const std::variant<Interface, I18nError>& result) {
  if (const auto* e = std::get_if<I18nError>(&result)) return describe(*e);
  std::string out;
  for (const auto& [name, m] : std::get<Interface>(result)) {
    // The "!" marks a direct parameter, so a wrong direct flag makes the texts differ as a wrong
    // type would. Declarations are printed in stored order, which must agree too.
    out += name + ":" + m.type_name + (m.direct ? "!" : "");
    for (const auto& d : m.declarations) out += " " + d.path + "@" + std::to_string(d.start);
    out += ";";
  }
  return out;
}

// Small random projects: messages m0..m5 with an attribute now and then,
// private terms t0..t2, in en (the source), fr and de.
class ProjectGenerator {
 public:
  explicit ProjectGenerator(uint32_t seed) : rng_(seed) {}

  GraphFixture project() {
    GraphFixture f;
    f.package("app", "en");
    std::string source;
    for (int i = 0; i < kMessages; ++i) source += message(i, true);
    for (int t = 0; t < 3; ++t) source += term(t);
    f.catalog(FixtureCatalog{"en.ftl", "app", "en", source, "base", 0,
                             pick(4) == 0 ? MissingParamType::kError : MissingParamType::kWarning});
    for (const char* locale : {"fr", "de"}) {
      std::string translation;
      std::string other;
      for (int i = 0; i < kMessages; ++i) {
        // Two draws of five put the message in the main catalog, one in the extra catalog and two
        // in neither, which makes the locale incomplete. One locale has a message in at most one
        // of its two catalogs.
        size_t r = pick(5);
        if (r < 2) translation += message(i, false);
        if (r == 2) other += message(i, false);
      }
      for (int t = 0; t < 3; ++t) {
        if (pick(2) == 0) translation += term(t);
      }
      f.catalog(std::string(locale) + ".ftl", "app", locale, translation);
      // The precedence is -1, 0 or 1. This catalog gets no terms, so a message placed here that
      // uses one cannot be completed in this locale.
      f.catalog(std::string(locale) + "-x.ftl", "app", locale, other, "extra", static_cast<int32_t>(pick(3)) - 1);
    }
    // The draws are independent. Drawing both de to fr and fr to de is what can close a fallback
    // loop.
    if (pick(2) == 0) f.fallback("de", {"fr"});
    if (pick(4) == 0) f.fallback("fr", {"de"});
    if (pick(3) == 0) f.fallback("fr", {"en"});
    return f;
  }

  static constexpr int kMessages = 6;

 private:
  // Uniform over 0 to n - 1. n must be at least 1, as n - 1 would wrap for zero.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::string reference(int from) {
    // Mostly forward (chains and diamonds), sometimes backward (cycles).
    int to = pick(5) == 0 ? static_cast<int>(pick(kMessages)) : from + 1 + static_cast<int>(pick(2));
    // Targets past the last message become plain text, which ends the chains: from m5 the forward
    // targets would be 6 and 7. The attribute asked for below may not exist in the target, which
    // yields missing outputs.
    if (to >= kMessages) return "x";
    return "{ m" + std::to_string(to) + (pick(4) == 0 ? ".t" : "") + " }";
  }

  std::string element(int from, int depth) {
    switch (pick(9)) {
      case 0:
      case 1:
        return reference(from);
      case 2:
        return "{ $a }";
      case 3:
        return "{ $s }";
      case 4:
        return "{ -t" + std::to_string(pick(3)) + " }";
      case 5:
        // Variants are built with depth 1, so selects do not nest. The first variant has two
        // elements and the other one, so their Slot counts often differ and the minimum matters.
        if (depth == 0) {
          return "{ $n ->\n    [one] " + element(from, 1) + element(from, 1) + "\n   *[other] " + element(from, 1) +
                 "\n}";
        }
        return "w";
      case 6:
        return "{ { $s } }";
      default:
        return "word ";
    }
  }

  std::string pattern(int from) {
    std::string out = "p ";
    for (size_t n = 1 + pick(3); n > 0; --n) out += element(from, 0);
    return out;
  }

  // The patterns are drawn first because the declarations depend on which variables they use.
  std::string message(int i, bool source) {
    std::string value = pattern(i);
    std::string attribute = pick(3) == 0 ? pattern(i) : "";
    std::string out;
    if (source) {
      // Declare what the message uses, mostly with one type per name.
      static const char* const kTypes[] = {"str", "int", "Slot", "Decimal"};
      auto declare = [&](std::string_view name, const char* usual) {
        // The trailing space matches the way element writes variables, as in "{ $s }", and keeps a
        // name from matching the start of a longer one. Names not used get no declaration.
        std::string uses = "$" + std::string(name) + " ";
        if ((value + " " + attribute + " ").find(uses) == std::string::npos) return;
        if (pick(6) == 0) return;  // left undeclared
        // One declaration in five draws from all four types, the usual one among them, so 3 in 20
        // end up with another type. A $n declared as Slot is what leads to Slot selectors.
        out += "# @param {" + std::string(pick(5) == 0 ? kTypes[pick(4)] : usual) + "} $" + std::string(name) + "\n";
      };
      declare("a", "str");
      declare("s", "Slot");
      declare("n", "int");
    }
    out += "m" + std::to_string(i) + " = " + value + "\n";
    if (!attribute.empty()) out += "    .t = " + attribute + "\n";
    return out;
  }

  std::string term(int t) {
    std::string body;
    switch (pick(6)) {
      case 0:
        // May pick the term itself or an earlier one, which gives cycles made of terms alone.
        body = "{ -t" + std::to_string(pick(3)) + " }";
        break;
      case 1:
        body = reference(static_cast<int>(pick(kMessages)));
        break;
      case 2:
        // One in three of these, so 1 term in 18, uses a variable and triggers the unsupported
        // term error.
        body = pick(3) == 0 ? "{ $a }" : "T";
        break;
      default:
        body = "T";
    }
    return "-t" + std::to_string(t) + " = " + body + "\n";
  }

  std::mt19937 rng_;
};

// Each stage feeds the next: an output whose interface fails gets no candidate, and a locale
// without a candidate gets no Slot count. Only outputs that pass both reach the last comparison.
TEST(GraphOracle, GeneratedProjectsAgree) {
  // One generator serves all rounds, so a project depends on every draw before it. To repeat a
  // failing round, the earlier projects have to be generated too.
  ProjectGenerator generator(35);
  size_t built = 0, candidates = 0, counted = 0;
  size_t fallen_back = 0;
  std::map<std::string, size_t> seen;  // errors by code (cycles by kind)
  auto note = [&](const auto& result) {
    if (const auto* e = std::get_if<I18nError>(&result)) {
      std::string kind(e->code);
      // Both cycle kinds share one code; the start of the message tells them apart, so a change of
      // wording there changes these tallies.
      if (e->code == "I18N_REFERENCE_CYCLE") kind += e->message.starts_with("public") ? " public" : " term";
      ++seen[kind];
    }
  };
  for (int round = 0; round < 250; ++round) {
    GraphFixture fixture = generator.project();
    auto request = fixture.request();
    // The fallback check, key by key, as the build runs it.
    std::optional<I18nError> expected_cycle;
    std::set<std::string> finished;
    for (const auto& [key, list] : request.fallbacks) {
      // visiting is new for each key while finished carries over. The loop stops at the first
      // cycle, so the expected error names the same locale as the build.
      std::set<std::string> visiting;
      if ((expected_cycle = oracle::cycle(key, request.fallbacks, visiting, finished))) break;
    }
    auto graph_or_error = fixture.graph();
    if (auto* e = std::get_if<I18nError>(&graph_or_error)) {
      // Only fallback cycles are compared. A project that fails to build for another reason is
      // skipped and does not count as built.
      if (e->code == "I18N_FALLBACK_CYCLE") {
        ASSERT_EQ(describe(*e), describe(expected_cycle)) << round;
      }
      continue;
    }
    ASSERT_FALSE(expected_cycle) << round;
    ++built;
    const CatalogGraph& graph = std::get<CatalogGraph>(graph_or_error);
    for (const std::string locale : {"en", "fr", "de"}) {
      std::vector<std::string> chain{locale};
      oracle::closure(graph.fallbacks, locale, chain);
      std::vector<std::string> closure{locale};
      collect_fallback_closure(graph.fallbacks, locale, closure);
      // Order matters as well as content, because resolution tries the locales in this order.
      ASSERT_EQ(closure, chain);
    }
    for (const auto& output : collect_public_outputs(graph)) {
      oracle::Path path;
      auto expected_interface = oracle::params(graph, output, path);
      ASSERT_EQ(show(output_interface(graph, output)), show(expected_interface)) << round << " " << oracle::id_text(output);
      note(expected_interface);
      if (std::holds_alternative<I18nError>(expected_interface)) continue;
      // Both Slot counts below receive this same contract, so a difference there comes from the
      // counting and not from the types.
      Contract contract = interface_contract(std::get<Interface>(expected_interface));
      for (const std::string locale : {"en", "fr", "de"}) {
        auto expected = oracle::resolve(graph, locale, output);
        auto actual = resolve_public_message(graph, locale, output);
        ASSERT_EQ(show(actual), show(expected)) << round << " " << locale << " " << oracle::id_text(output);
        note(expected);
        if (std::holds_alternative<I18nError>(expected)) continue;
        ++candidates;
        // The output was not complete in the requested locale and another one supplied the whole
        // candidate.
        if (std::get<TranslationCandidate>(expected).bundle_locale != locale) ++fallen_back;
        const auto& candidate = std::get<TranslationCandidate>(expected);
        oracle::Path slot_path;
        oracle::SlotContext context{graph, candidate, contract};
        auto expected_counts = oracle::count_output(context, output, slot_path);
        ReferencePath counting_path;
        ASSERT_EQ(show(count_output_slots(graph, output, candidate, contract, counting_path)), show(expected_counts))
            << round << " " << locale << " " << oracle::id_text(output);
        note(expected_counts);
        if (std::holds_alternative<SlotCounts>(expected_counts)) ++counted;
      }
    }
  }
  // The generator reaches every branch often enough to mean something.
  EXPECT_GT(built, 100u);
  EXPECT_GT(candidates, 300u);
  EXPECT_GT(counted, 100u);
  EXPECT_GT(fallen_back, 50u);
  for (const char* kind : {"I18N_REFERENCE_CYCLE public", "I18N_REFERENCE_CYCLE term", "I18N_TRANSITIVE_TYPE_CONFLICT",
                           "I18N_TRANSLATION_VARIABLE_ADDED", "I18N_UNSUPPORTED_TERM_VARIABLE", "I18N_SLOT_NESTED",
                           "I18N_SLOT_SELECTOR", "I18N_OWNER_SOURCE_OUTPUT_MISSING", "I18N_PARAM_MISSING"}) {
    // A kind that did not occur is created with 0 by the lookup and fails the check. Any change to
    // the draws in the generator shifts all later projects, so these totals have to be checked
    // again after it.
    EXPECT_GT(seen[kind], 5u) << kind;
  }
}

}  // namespace
}  // namespace zarvo::i18n
