/*
 * Assembles a compile's artifact texts, manifest and source maps from translation candidates.
 * After expect has sized the containers, emit_candidate lowers messages and terms into the bundle
 * of their locale, and a manifest call records the choice, taking over the id left in
 * emitted_output_id_. Lowered operations wait in pending_ with offsets relative to their own
 * entry, because an entry's place is unknown until finish sorts its bundle by id. finish joins the
 * texts, turns those offsets into artifact offsets, checks and orders the records, and gives the
 * manifest away, so it has to come last.
 */
#include "i18n/compiler/output_assembly.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/graph/graph_keys.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/positions.hpp"
#include "support/internal_failure.hpp"
#include "support/utf8_scalars.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

namespace {

constexpr std::string_view kCollision = "I18N_INTERNAL_ID_COLLISION";

I18nError range_error(uint64_t start, uint64_t end) {
  return make_i18n_error(kSourceMapCode,
                         "generated operation range " + std::to_string(start) + ".." + std::to_string(end) + " is invalid");
}

// What makes two pending source-map records the same; the output and the
// detail are left out.
struct DuplicateKey {
  // The strings are views, so a key is good only while the records and definitions it was built
  // from stay in place, as they do during finish.
  std::string_view internal_id;
  std::string_view path;
  std::string_view locale;
  std::string_view kind;
  // Authored offsets count in the catalog's source, generated ones in the entry's lowered text,
  // before its place in the artifact is added.
  uint64_t authored_start;
  uint64_t authored_end;
  uint64_t generated_start;
  uint64_t generated_end;
  bool operator==(const DuplicateKey&) const = default;
};

struct DuplicateKeyHash {
  // Folds in the same eight fields that equality compares, so equal keys hash alike. Multiplying
  // before each addition makes the order of the fields count, which tells a start from an end.
  size_t operator()(const DuplicateKey& key) const {
    size_t hash = support::seeded_hash(key.internal_id);
    for (std::string_view part : {key.path, key.locale, key.kind}) {
      hash = hash * 31 + support::seeded_hash(part);
    }
    for (uint64_t number : {key.authored_start, key.authored_end, key.generated_start, key.generated_end}) {
      hash = hash * 1000003 + std::hash<uint64_t>{}(number);
    }
    return hash;
  }
};

}  // namespace

std::variant<OutputAssembly::OutputFacts, I18nError> OutputAssembly::make_facts(const PublicOutput& output) const {
  // The interface is looked up before the contract, so when both fail it is the interface's error
  // that is reported. Both are held as pointers; write_manifest_entry makes the manifest's copies
  // when an entry first needs them.
  auto interface = known_output_interface(graph_, output);
  if (auto* error = std::get_if<I18nError>(&interface)) return std::move(*error);
  auto contract = known_output_contract(graph_, output);
  if (auto* error = std::get_if<I18nError>(&contract)) return std::move(*error);
  OutputFacts made;
  made.id_text = output_id_text(output);
  made.interface = std::get<const Interface*>(interface);
  made.contract = std::get<const Contract*>(contract);
  return made;
}

std::variant<OutputAssembly::OutputFacts*, I18nError> OutputAssembly::facts(size_t number) {
  support::check_invariant(number < facts_.size(), "facts of an output the graph does not number");
  // Filled on first use; a failed lookup leaves the slot empty, and the next call tries again. The
  // returned pointer leads to the stored facts, so what callers add to them, such as the emitted
  // list and the owner source, is seen by later calls for the same output.
  std::optional<OutputFacts>& slot = facts_[number];
  if (slot) return &*slot;
  auto made = make_facts(graph_.public_outputs[number]);
  if (auto* error = std::get_if<I18nError>(&made)) return std::move(*error);
  return &slot.emplace(std::move(std::get<OutputFacts>(made)));
}

std::variant<OutputAssembly::OutputFacts*, I18nError> OutputAssembly::facts(const PublicOutput& output) {
  std::string key;
  // The graph numbers its outputs by this key text, which leads to the indexed slots. An output it
  // does not number has its facts in a separate map, keyed by the output itself.
  graph_keys::append_output(key, output);
  if (auto number = graph_.indexes.output_numbers.find(key); number != graph_.indexes.output_numbers.end()) {
    return facts(number->second);
  }
  if (auto known = other_facts_.find(output); known != other_facts_.end()) return &known->second;
  auto made = make_facts(output);
  if (auto* error = std::get_if<I18nError>(&made)) return std::move(*error);
  return &other_facts_.emplace(output, std::move(std::get<OutputFacts>(made))).first->second;
}

void OutputAssembly::expect(size_t outputs, size_t locales) {
  expected_outputs_ = outputs;
  // Zero locales count as one, so the product below still leaves room per output: 200 outputs and
  // 0 locales reserve 200 records.
  expected_locales_ = std::max<size_t>(locales, 1);
  // Room for a source-map record per output and locale (less than a
  // manifest entry takes), so the first records are not moved at every
  // doubling; more grow the list as before.
  pending_.reserve(expected_outputs_ * expected_locales_);
}

// Writes the id, " = ", the text and a newline into chunked storage and returns a view of the
// line. Chunks are added but not resized, so earlier views stay valid as long as the bundle keeps
// its chunks; the entry map's keys and the pending records rely on that.
std::string_view OutputAssembly::Bundle::keep_line(std::string_view id, std::string_view text) {
  constexpr size_t kChunk = 64 * 1024;
  // Four bytes are added: three for " = " and one for the newline. An id of 5 bytes and a text of
  // 7 make 16, with the text at offset 8 and the newline at 15.
  const size_t size = id.size() + text.size() + 4;
  if (size > left_) {
    // A line longer than 64 KiB gets a chunk of exactly its own size. Whatever was left of the
    // previous chunk is given up.
    const size_t chunk = std::max(size, kChunk);
    chunks_.push_back(std::make_unique<char[]>(chunk));
    free_ = chunks_.back().get();
    left_ = chunk;
  }
  char* line = free_;
  std::memcpy(line, id.data(), id.size());
  std::memcpy(line + id.size(), " = ", 3);
  std::memcpy(line + id.size() + 3, text.data(), text.size());
  line[size - 1] = '\n';
  free_ += size;
  left_ -= size;
  return {line, size};
}

// Hashes addresses instead of contents, so the bundle and the term must stay where they are for as
// long as emissions are remembered.
size_t OutputAssembly::EmissionHash::operator()(const Emission& e) const {
  size_t hash = std::hash<const void*>{}(e.bundle);
  hash = hash * 1000003 + std::hash<const void*>{}(e.name);
  return hash * 1000003 + std::hash<size_t>{}(e.definition);
}

std::optional<I18nError> OutputAssembly::put_entry(Bundle& bundle, std::string_view id, std::string_view text,
                                                   bool term, std::string_view& kept_id, uint32_t& kept_entry) {
  // For an id already in the bundle the caller gets the kept view and number, so records made for
  // the repeated text point at the one line that exists.
  if (auto found = bundle.entries.find(id); found != bundle.entries.end()) {
    kept_id = found->first;
    kept_entry = found->second.number;
    // The same id again: accepted when its line is this one.
    const std::string_view line = found->second.line;
    // The sizes are compared first, so a text does not match a longer line that merely starts with
    // it. entry_put_again_ makes finish look for the duplicate records such a repeat brings.
    if (line.size() == id.size() + text.size() + 4 && line.substr(id.size() + 3, text.size()) == text) {
      entry_put_again_ = true;
      return std::nullopt;
    }
    return make_i18n_error(kCollision, term ? "internal term ID " + quoted(id) + " identifies different terms"
                                            : "internal ID " + quoted(id) + " identifies different messages");
  }
  support::check_invariant(entry_count_ < UINT32_MAX, "too many artifact entries");
  const std::string_view line = bundle.keep_line(id, text);
  // The id is taken from the stored line, since the caller's string is a scratch buffer that the
  // next entry overwrites.
  kept_id = line.substr(0, id.size());
  // The count runs across the bundles instead of starting anew in each, so one number is enough to
  // find an entry in finish's tables.
  kept_entry = entry_count_++;
  bundle.entries.emplace(kept_id, Entry{line, kept_entry});
  // finish sorts and joins this list, while the map serves the lookup by id above. text_size adds
  // up the line lengths so that the joined text can be reserved in one step.
  bundle.in_order.push_back({kept_id, Entry{line, kept_entry}});
  bundle.text_size += line.size();
  return std::nullopt;
}

std::optional<I18nError> OutputAssembly::emit_candidate(const PublicOutput& output, OutputFacts& output_facts,
                                                        const TranslationCandidate& candidate) {
  const std::string& bundle = candidate.bundle_locale;
  auto placed = bundles_.find(bundle);
  if (placed == bundles_.end()) {
    placed = bundles_.try_emplace(bundle, &nodes_).first;
    placed->second.entries.reserve(expected_outputs_);
    placed->second.in_order.reserve(expected_outputs_);
  }
  Bundle& entries = placed->second;
  // Views the map's key and not the candidate's string, so pending records do not depend on how
  // long the candidate lives.
  const std::string_view locale_view = placed->first;
  std::string_view id_view;
  uint32_t entry = 0;
  // A message may belong to another output than the one being emitted, yet its text has to stand
  // in the same bundle. It is lowered against the contract of its own output and noted in that
  // output's facts, where a later candidate reaching it will find it.
  for (const auto& [reached, index] : candidate.messages) {
    OutputFacts* reached_known = &output_facts;
    if (reached != output) {
      auto known = facts(reached);
      if (auto* error = std::get_if<I18nError>(&known)) return std::move(*error);
      reached_known = std::get<OutputFacts*>(known);
    }
    OutputFacts& reached_facts = *reached_known;
    support::check_invariant(index < graph_.definitions.size(), "candidate definition out of range");
    const OutputFacts::Emitted* done = nullptr;
    // Bundle and definition together identify an emission: the same output may also have been
    // lowered for another bundle or from another definition, and those do not count here.
    for (const OutputFacts::Emitted& emitted : reached_facts.emitted) {
      if (emitted.bundle == &entries && emitted.definition == index) {
        done = &emitted;
        break;
      }
    }
    if (done != nullptr) {
      // Even when nothing is lowered, the id of the candidate's own output is handed on, so the
      // manifest write that follows need not build it again.
      if (reached == output) {
        emitted_output_id_ = done->id;
        emitted_output_entry_ = done->entry;
      }
      continue;
    }
    const CatalogDefinition& definition = graph_.definitions[index];
    const fluent::Pattern* pattern = find_output_pattern(*definition.checked_catalog, reached);
    support::check_invariant(pattern != nullptr, "selected message without its pattern");
    // lowered_ and id_ are scratch members whose buffers serve one message after another, so they
    // are cleared first. What has to last is copied by put_entry or moved into pending_.
    LoweredText& text = lowered_;
    text.text.clear();
    text.operations.clear();
    if (auto error = lower_message_into(text, *pattern, reached, index, candidate, graph_, *reached_facts.contract)) {
      return error;
    }
    std::string& id = id_;
    id.clear();
    append_message_internal_id(id, bundle, reached, definition);
    if (auto error = put_entry(entries, id, text.text, false, id_view, entry)) return error;
    if (reached == output) {
      emitted_output_id_ = id_view;
      emitted_output_entry_ = entry;
    }
    if (reached_facts.emitted.empty()) reached_facts.emitted.reserve(expected_locales_);
    reached_facts.emitted.push_back({&entries, index, id_view, entry});
    // The offsets in these operations still count from the start of the lowered text; the entry
    // number lets finish add the entry's place later.
    for (auto& item : text.operations) {
      pending_.push_back({reached_facts.id_text, id_view, index, locale_view, entry, std::move(item)});
    }
  }
  const std::string_view output_text = output_facts.id_text;
  // Terms are lowered on behalf of the output being emitted, with an empty contract, and their
  // records carry that output's id text.
  for (const auto& [index, term_id] : candidate.private_terms) {
    support::check_invariant(index < graph_.definitions.size(), "candidate term definition out of range");
    const CatalogDefinition& definition = graph_.definitions[index];
    auto term = definition.checked_catalog->terms.find(term_id);
    support::check_invariant(term != definition.checked_catalog->terms.end(), "selected term missing");
    const Emission emission{&entries, &term->second, index};
    // A term reached again from the same definition in the same bundle is skipped, so its records
    // name the output that brought it in first.
    if (emitted_.contains(emission)) continue;
    std::string& id = id_;
    id.clear();
    append_term_internal_id(id, bundle, term_id, definition);
    LoweredText& text = lowered_;
    text.text.clear();
    text.operations.clear();
    if (auto error = lower_message_into(text, term->second.value, output, index, candidate, graph_, Contract{})) {
      return error;
    }
    if (auto error = put_entry(entries, id, text.text, true, id_view, entry)) return error;
    emitted_.emplace(emission, std::make_pair(id_view, entry));
    for (auto& item : text.operations) {
      pending_.push_back({output_text, id_view, index, locale_view, entry, std::move(item)});
    }
  }
  return std::nullopt;
}

std::optional<I18nError> OutputAssembly::add_manifest_entry(const std::string& locale, const PublicOutput& output,
                                                            OutputFacts& output_facts,
                                                            const TranslationCandidate& candidate) {
  // This must follow emit_candidate for the same output and candidate, because the id waiting in
  // emitted_output_id_ is taken over without comparing it with them. The candidate has to list its
  // own output among its messages.
  auto selected = candidate.messages.find(output);
  support::check_invariant(selected != candidate.messages.end(), "candidate without its own output");
  return write_manifest_entry(locale, output, output_facts, candidate.bundle_locale, selected->second);
}

std::optional<I18nError> OutputAssembly::add_linked_manifest_entry(const std::string& locale,
                                                                   const PublicOutput& output,
                                                                   OutputFacts& output_facts,
                                                                   const std::string& bundle_locale, size_t selected) {
  // Drops what an earlier emission may have left, then looks for a text this output already has in
  // the bundle from the selected definition. If there is none, the id stays empty and
  // write_manifest_entry computes it.
  emitted_output_id_ = {};
  if (auto placed = bundles_.find(bundle_locale); placed != bundles_.end()) {
    for (const OutputFacts::Emitted& emitted : output_facts.emitted) {
      if (emitted.bundle == &placed->second && emitted.definition == selected) {
        emitted_output_id_ = emitted.id;
        emitted_output_entry_ = emitted.entry;
        break;
      }
    }
  }
  return write_manifest_entry(locale, output, output_facts, bundle_locale, selected);
}

std::optional<I18nError> OutputAssembly::write_manifest_entry(const std::string& locale, const PublicOutput& output,
                                                              OutputFacts& output_facts,
                                                              const std::string& bundle_locale, size_t selected) {
  // Done once per output, since the owner, its source locale and the place of the definition do
  // not depend on the locale being written. owner_source is set last and marks the rest as filled;
  // an error before that leaves the step to the next call.
  if (!output_facts.owner_source) {
    auto owner = graph_.owners.find(output.message);
    support::check_invariant(owner != graph_.owners.end(), "public output without an owner");
    auto package = graph_.packages.find(owner->second);
    support::check_invariant(package != graph_.packages.end(), "owner without its package");
    auto source = check_owner_source_output(graph_, output);
    if (auto* error = std::get_if<I18nError>(&source)) return std::move(*error);
    const CatalogDefinition& origin = graph_.definitions.at(std::get<size_t>(source));
    support::check_invariant(origin.positions != nullptr, "definition without a position index");
    output_facts.owner = &owner->second;
    output_facts.owner_source_locale = &package->second.source_locale;
    output_facts.definition_span = output_definition_span(*origin.checked_catalog, output);
    output_facts.definition_at = origin.positions->line_column(origin.source, output_facts.definition_span.start);
    output_facts.owner_source = std::get<size_t>(source);
  }
  const CatalogDefinition& origin = graph_.definitions.at(*output_facts.owner_source);
  // Two definitions may be involved: `origin` is the owner's source and gives the definition path
  // and span, while `chosen` is the one selected for this locale and gives the selected layer and
  // path.
  const CatalogDefinition& chosen = graph_.definitions.at(selected);
  ManifestEntry entry;
  entry.owner = *output_facts.owner;
  entry.owner_source_locale = *output_facts.owner_source_locale;
  entry.definition_path = origin.path;
  entry.definition_start = output_facts.definition_span.start;
  entry.definition_end = output_facts.definition_span.end;
  entry.definition_line = output_facts.definition_at.line;
  entry.definition_column = output_facts.definition_at.column;
  entry.bundle_locale = bundle_locale;
  // The id its own emission just computed, the same (bundle, output,
  // definition), is set from the pooled ids when the texts are joined.
  const std::string_view emitted_id = emitted_output_id_;
  // Cleared once taken, so the next entry cannot pick up this output's id.
  emitted_output_id_ = {};
  // Without an emitted id the entry gets its own now. With one, the field stays empty until finish
  // has built the pool of ids.
  if (emitted_id.empty()) entry.internal_id = message_internal_id(bundle_locale, output, chosen);
  // The copies are made for the first entry with a non-empty interface and then reused for the
  // output's other locales.
  if (output_facts.manifest_interface.empty() && !output_facts.interface->empty()) {
    output_facts.manifest_contract = *output_facts.contract;
    output_facts.manifest_interface = *output_facts.interface;
  }
  entry.contract = output_facts.manifest_contract;
  entry.interface = output_facts.manifest_interface;
  entry.selected_layer = chosen.layer;
  entry.selected_path = chosen.path;
  // Outputs come mostly in the order of their id texts: the end is the hint.
  auto& outputs = manifest_[locale];
  // Putting the same output into a locale twice replaces the earlier entry. The address noted
  // below must stay valid until finish fills in the id.
  auto placed = outputs.insert_or_assign(outputs.end(), output_facts.id_text, std::move(entry));
  if (!emitted_id.empty()) pooled_manifest_ids_.push_back({&placed->second, emitted_id, emitted_output_entry_});
  return std::nullopt;
}

// Works in passes: join the texts, fill in the manifest's ids, check the records, sort them, and
// write them out with line and column. The artifact texts enter `result` early, so a later error
// returns with them already there. The number formats in `result` are read by the checks and have
// to be set beforehand.
std::optional<I18nError> OutputAssembly::finish(CompileResult& result, AssemblyCounters* counters) {
  // The artifact texts, with the offset of every entry's text and its rank
  // in (bundle locale, internal id) order, the order the texts are joined in.
  struct Artifact {
    std::string_view locale;
    const std::string* text = nullptr;
    std::unique_ptr<PositionIndex> positions;
  };
  // Per entry number; `artifact` is null for an entry not placed.
  struct Placed {
    const Artifact* artifact = nullptr;
    uint64_t offset = 0;  // of its lowered text
    uint64_t rank = 0;
  };
  std::map<std::string_view, Artifact, std::less<>> artifacts;
  // Indexed by entry number, which follows the order of emission, whereas offsets and ranks follow
  // the sorted texts.
  std::vector<Placed> placed_entries(entry_count_);
  uint64_t rank = 0;
  // Every placed entry's id, in the order the texts are joined: the records
  // hold spans of this one text instead of a string each.
  struct IdSpan {
    size_t offset = 0;
    size_t size = 0;
  };
  std::vector<IdSpan> id_spans(entry_count_);
  auto ids = std::make_shared<std::string>();
  size_t ids_size = 0;
  for (const auto& [locale, bundle] : bundles_) {
    for (const Bundle::Put& put : bundle.in_order) ids_size += put.id.size();
  }
  ids->reserve(ids_size);
  std::vector<Bundle::Put> ordered;
  for (const auto& [locale, bundle] : bundles_) {
    std::string text;
    ordered.assign(bundle.in_order.begin(), bundle.in_order.end());
    // put_entry keeps ids unique within a bundle, so there are no ties and the joined text does
    // not depend on the order of emission.
    std::sort(ordered.begin(), ordered.end(), [](const Bundle::Put& a, const Bundle::Put& b) { return a.id < b.id; });
    text.reserve(bundle.text_size);
    Artifact& artifact = artifacts.try_emplace(locale).first->second;
    for (const Bundle::Put& put : ordered) {
      // An entry's text begins after its id and the three bytes of " = ": with 16 bytes already
      // joined and an id of 5, that is offset 24. The rank runs on from one locale to the next, so
      // it orders entries across artifacts as well.
      placed_entries.at(put.entry.number) = Placed{&artifact, text.size() + put.id.size() + 3, rank++};
      id_spans[put.entry.number] = IdSpan{ids->size(), put.id.size()};
      ids->append(put.id);
      text += put.entry.line;
    }
    auto [at, inserted] = result.artifacts.emplace(locale, std::move(text));
    // Locale and text are taken from the result's own map, because the local string has just been
    // moved away and the position index has to describe the text in its final place.
    artifact.locale = at->first;
    artifact.text = &at->second;
    artifact.positions = std::make_unique<PositionIndex>(at->second);
  }
  const std::shared_ptr<const std::string> pool = std::move(ids);
  auto pooled_id = [&](std::string_view id, uint32_t number) {
    // An entry never placed keeps a copy (the loader names it missing).
    if (number >= placed_entries.size() || placed_entries[number].artifact == nullptr) {
      return PooledText(std::string(id));
    }
    const IdSpan span = id_spans[number];
    PooledText pooled(pool, span.offset, span.size);
    support::check_invariant(pooled.view() == id, "pooled id differs from its entry's");
    return pooled;
  };
  // The latest entry put under an output is the one kept; an earlier
  // record of the same entry finds its id already set.
  for (auto it = pooled_manifest_ids_.rbegin(); it != pooled_manifest_ids_.rend(); ++it) {
    // An id that is already set can also be one that write_manifest_entry computed when it
    // replaced an emitted entry; that one is kept too.
    if (it->entry->internal_id.empty()) it->entry->internal_id = pooled_id(it->id, it->number);
  }
  uint64_t scanned = 0;
  // Source maps: every operation checked, duplicates dropped, anchored.
  struct Kept {
    // A record that passed its checks, with what they looked up. `start` and `end` are offsets in
    // the artifact, while those inside `record` still count from the entry's text.
    const PendingRecord* record;
    const CatalogDefinition* definition;
    const Artifact* artifact;
    uint64_t rank;
    uint64_t start;
    uint64_t end;
  };
  // The checks of one record in their order, but for the character
  // boundaries of its generated range, which read the artifact text: they
  // are checked once the records are in text order.
  auto check = [&](const PendingRecord& record, Kept& out) -> std::optional<I18nError> {
    if (auto error = check_format_operation(result.formats.number, record.item.kind, record.item.detail)) return error;
    const Placed* placed = record.entry < placed_entries.size() ? &placed_entries[record.entry] : nullptr;
    if (placed == nullptr || placed->artifact == nullptr) {
      return make_i18n_error(kSourceMapCode, "generated entry " + quoted(record.internal_id) + " is missing");
    }
    const Artifact& artifact = *placed->artifact;
    support::check_invariant(artifact.locale == record.generated_locale, "source map into another locale's artifact");
    // An entry text at offset 24 with an operation at 4..9 gives 28..33 in the artifact.
    const uint64_t start = placed->offset + record.item.generated_start;
    const uint64_t end = placed->offset + record.item.generated_end;
    // This has to hold before on_boundaries runs, which looks into the text at both offsets.
    if (start > end || end > artifact.text->size()) return range_error(start, end);
    const CatalogDefinition& definition = graph_.definitions.at(record.definition);
    support::check_invariant(definition.positions != nullptr, "definition without a position index");
    out = Kept{&record, &definition, &artifact, placed->rank, start, end};
    return std::nullopt;
  };
  auto on_boundaries = [](const Kept& k) {
    const std::string& text = *k.artifact->text;
    return support::is_utf8_boundary(text, k.start) && support::is_utf8_boundary(text, k.end);
  };
  std::vector<Kept> kept;
  kept.reserve(pending_.size());
  std::unordered_set<DuplicateKey, DuplicateKeyHash> seen;
  // Duplicates are expected from entries put again, so without such a repeat the set stays empty
  // and no key is built.
  if (entry_put_again_) seen.reserve(pending_.size());
  for (size_t i = 0; i < pending_.size(); ++i) {
    const PendingRecord& record = pending_[i];
    Kept made{};
    if (auto error = check(record, made)) {
      // An earlier record failing its boundaries fails first.
      for (const Kept& k : kept) {
        if (!on_boundaries(k)) return range_error(k.start, k.end);
      }
      return error;
    }
    if (entry_put_again_) {
      const LoweredOperation& item = record.item;
      // The first of several equal records is kept, so its output and detail are the ones that
      // reach the result.
      if (!seen.insert(DuplicateKey{record.internal_id, made.definition->path, record.generated_locale, item.kind,
                                    item.authored_start, item.authored_end, item.generated_start,
                                    item.generated_end})
               .second) {
        continue;
      }
    }
    kept.push_back(made);
  }
  // The boundaries, read in text order; on a failure, the first failing
  // record in the records' own order is the one reported.
  // The records by rank (the places of their entries in the joined texts,
  // dense from 0): a counting sort, stable.
  std::vector<size_t> rank_starts(rank + 1, 0);
  // Counts are stored one place up, so the running sum turns them into starts. With three ranks
  // and records of ranks 0, 2 and 2, the counts 0,1,0,2 become 0,1,1,3: rank 0 fills slot 0, rank
  // 1 is empty, and rank 2 fills slots 1 and 2.
  for (const Kept& k : kept) ++rank_starts[k.rank + 1];
  for (size_t r = 1; r < rank_starts.size(); ++r) rank_starts[r] += rank_starts[r - 1];
  std::vector<const Kept*> by_rank(kept.size());
  {
    // A copy of the starts serves as write positions, which leaves rank_starts whole for the sort
    // below. From here on `kept` must not grow, since by_rank points into it.
    std::vector<size_t> next(rank_starts.begin(), rank_starts.end() - 1);
    for (const Kept& k : kept) by_rank[next[k.rank]++] = &k;
  }
  for (const Kept* k : by_rank) {
    if (on_boundaries(*k)) continue;
    for (const Kept& first : kept) {
      if (!on_boundaries(first)) return range_error(first.start, first.end);
    }
  }
  // Ordered by generated locale, internal id (both given by the rank),
  // authored path, authored start and generated start; stable: the rest of
  // the order within each rank.
  for (size_t r = 0; r + 1 < rank_starts.size(); ++r) {
    if (rank_starts[r + 1] - rank_starts[r] < 2) continue;
    // Records of one rank share their entry, and with it locale, id and artifact, so the
    // comparison can begin at the authored path.
    std::stable_sort(by_rank.begin() + static_cast<std::ptrdiff_t>(rank_starts[r]),
                     by_rank.begin() + static_cast<std::ptrdiff_t>(rank_starts[r + 1]),
                     [](const Kept* a, const Kept* b) {
                       if (a->definition->path != b->definition->path) return a->definition->path < b->definition->path;
                       if (a->record->item.authored_start != b->record->item.authored_start) {
                         return a->record->item.authored_start < b->record->item.authored_start;
                       }
                       return a->start < b->start;
                     });
  }
  result.source_maps.reserve(by_rank.size());
  for (const Kept* kept_record : by_rank) {
    const Kept& k = *kept_record;
    const PendingRecord& record = *k.record;
    const LoweredOperation& item = record.item;
    // Line and column are looked up after the duplicates are gone and the order is settled, so a
    // dropped record costs no lookup.
    const LineColumn authored = k.definition->positions->line_column(k.definition->source, item.authored_start,
                                                                     &scanned);
    // In text order within each artifact: the lookups walk it forward.
    const LineColumn generated = k.artifact->positions->line_column(*k.artifact->text, k.start, &scanned);
    SourceMapEntry& entry = result.source_maps.emplace_back();
    entry.output = record.output;
    entry.internal_id = pooled_id(record.internal_id, record.entry);
    entry.authored_path = k.definition->path;
    entry.authored_start = item.authored_start;
    entry.authored_end = item.authored_end;
    entry.authored_line = authored.line;
    entry.authored_column = authored.column;
    entry.generated_locale = record.generated_locale;
    entry.generated_start = k.start;
    entry.generated_end = k.end;
    entry.generated_line = generated.line;
    entry.generated_column = generated.column;
    entry.kind = std::string(item.kind);
    entry.detail = item.detail;
  }
  // The counters are optional, and the bytes are added to what they already hold. A return with an
  // error leaves them as they were.
  if (counters != nullptr) counters->position_bytes_scanned += scanned;
  result.schema_version = kSchemaVersion;
  result.compiler_version = std::string(kCompilerVersion);
  result.manifest = std::move(manifest_);
  return std::nullopt;
}

}  // namespace zarvo::i18n
