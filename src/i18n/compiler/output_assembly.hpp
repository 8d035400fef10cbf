// The compiled output of one compile, assembled: the lowered entries of
// every selected message and private term under their internal ids, one
// manifest entry per active locale and output, and at the end the artifact
// texts and the source maps (anchored at the offsets recorded while joining
// the texts).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "i18n/artifact/records.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/lowering.hpp"
#include "i18n/compiler/positions.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

// Work of the source-map step, for tests that show it grows linearly.
struct AssemblyCounters {
  uint64_t anchor_bytes_searched = 0;  // bytes of artifact text searched for an entry (none: offsets are kept)
  uint64_t position_bytes_scanned = 0;  // bytes read by line and column lookups
};

class OutputAssembly {
 public:
  explicit OutputAssembly(const CatalogGraph& graph) : graph_(graph), facts_(graph.public_outputs.size()) {}

  // What an output's linking needs in every active locale, worked out on
  // first use: its interface and contract, its owner-source definition.
  struct OutputFacts {
    std::string id_text;
    // As the graph's memo keeps them.
    const Interface* interface = nullptr;
    const Contract* contract = nullptr;
    // Where the output's message has been emitted (a bundle, the
    // definition it came from, its id and entry): a few per output, looked
    // through in place.
    struct Emitted {
      const void* bundle = nullptr;
      size_t definition = 0;
      std::string_view id;
      uint32_t entry = 0;
    };
    std::vector<Emitted> emitted;
    // Their one copy that the output's manifest entries share, once made.
    SharedMap<Contract> manifest_contract;
    SharedMap<Interface> manifest_interface;
    std::optional<size_t> owner_source;  // set on the first successful check
    // With `owner_source`: the owner, its source locale, and where the
    // output is defined in the owner-source definition.
    const std::string* owner = nullptr;
    const std::string* owner_source_locale = nullptr;
    Span definition_span;
    LineColumn definition_at;
  };
  // The facts of the public output numbered `number` (its place in the
  // graph's public outputs), its interface failure when it has none.
  std::variant<OutputFacts*, I18nError> facts(size_t number);
  // The facts of any output: by its number when it is public.
  std::variant<OutputFacts*, I18nError> facts(const PublicOutput& output);

  // Sizes the lookups for `outputs` public outputs linked in `locales`
  // locales, so that filling them does not rehash (a hint only).
  void expect(size_t outputs, size_t locales);

  // A new active locale: its manifest map exists even when it stays empty.
  void begin_locale(const std::string& locale) { manifest_[locale]; }

  // Emits every message, then every private term, of `candidate` for
  // `output` (whose facts are `output_facts`) into the artifact of the
  // candidate's bundle locale.
  std::optional<I18nError> emit_candidate(const PublicOutput& output, OutputFacts& output_facts,
                                          const TranslationCandidate& candidate);

  std::optional<I18nError> add_manifest_entry(const std::string& locale, const PublicOutput& output,
                                              OutputFacts& output_facts, const TranslationCandidate& candidate);
  // The same for an output whose candidate in `bundle_locale` was linked
  // before (for another active locale): its message was emitted then from
  // definition `selected`, and emitting it again would add nothing.
  std::optional<I18nError> add_linked_manifest_entry(const std::string& locale, const PublicOutput& output,
                                                     OutputFacts& output_facts, const std::string& bundle_locale,
                                                     size_t selected);

  // Fills everything of the result but the stats and the revision, which
  // is hashed from the bytes the artifact writer writes.
  std::optional<I18nError> finish(CompileResult& result, AssemblyCounters* counters = nullptr);

 private:
  // The texts are views of `facts_`, `other_facts_` and keys of `bundles_` and of entry
  // lines, which all stay put.
  struct PendingRecord {
    std::string_view output;
    std::string_view internal_id;
    size_t definition = 0;
    std::string_view generated_locale;
    uint32_t entry = 0;  // the number of its entry
    LoweredOperation item;
  };
  // An entry line "id = text\n" and the entry's number, counted over all
  // bundles in the order they were put.
  struct Entry {
    std::string_view line;
    uint32_t number = 0;
  };
  // The entries of one bundle locale: internal id to its entry, the id and
  // line views of lines kept in chunks that never move; ordered by id when
  // the texts are joined.
  class Bundle {
   public:
    explicit Bundle(std::pmr::memory_resource* nodes) : entries(nodes) {}
    std::pmr::unordered_map<std::string_view, Entry, support::SeededHash> entries;
    // The same entries in the order they were put, read when the texts are
    // joined (a list, not the map's nodes), with their lines' total size.
    struct Put {
      std::string_view id;
      Entry entry;
    };
    std::vector<Put> in_order;
    size_t text_size = 0;
    // A line of `id`, " = ", `text` and a line feed, kept.
    std::string_view keep_line(std::string_view id, std::string_view text);

   private:
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;
    size_t left_ = 0;
  };

  // A term (its syntax node) of one definition, emitted into one bundle.
  struct Emission {
    const Bundle* bundle = nullptr;
    const void* name = nullptr;
    size_t definition = 0;
    bool operator==(const Emission&) const = default;
  };
  struct EmissionHash {
    size_t operator()(const Emission& e) const;
  };

  std::variant<OutputFacts, I18nError> make_facts(const PublicOutput& output) const;
  std::optional<I18nError> write_manifest_entry(const std::string& locale, const PublicOutput& output,
                                                OutputFacts& output_facts, const std::string& bundle_locale,
                                                size_t selected);

  // Puts the entry line of `id` into `bundle`; `kept_id` and `kept_entry`
  // are set to the kept id and the entry's number.
  std::optional<I18nError> put_entry(Bundle& bundle, std::string_view id, std::string_view text, bool term,
                                     std::string_view& kept_id, uint32_t& kept_entry);

  const CatalogGraph& graph_;
  // The nodes of the lookups below, all freed at once with the assembly.
  std::pmr::monotonic_buffer_resource nodes_;
  // By output number; sized once, so the facts stay put.
  std::vector<std::optional<OutputFacts>> facts_;
  // Of outputs the graph does not number.
  std::pmr::unordered_map<PublicOutput, OutputFacts, OutputFrameHash> other_facts_{&nodes_};
  // What has been emitted already (a term of one definition into one
  // bundle; messages are kept in their facts) to the id it was put under. Lowering depends on
  // nothing else (references resolve by the bundle's locale, terms in their
  // own catalog), so emitting it again would give the same line and only
  // source-map records that are dropped as duplicates.
  std::pmr::unordered_map<Emission, std::pair<std::string_view, uint32_t>, EmissionHash> emitted_{&nodes_};  // to id, entry
  uint32_t entry_count_ = 0;
  // Whether an id was put a second time (with the same line): only then can
  // two source-map records be the same, as every entry's records come from
  // one lowering, whose operations have distinct generated ranges.
  bool entry_put_again_ = false;
  size_t expected_outputs_ = 0;  // entries a bundle is sized for
  size_t expected_locales_ = 1;  // bundles an output's message is usually emitted into
  std::map<std::string, Bundle, std::less<>> bundles_;
  Manifest manifest_;
  std::vector<PendingRecord> pending_;
  // The id and entry of the output of the last emit_candidate (views of
  // its entry line), empty when it emitted none.
  std::string_view emitted_output_id_;
  uint32_t emitted_output_entry_ = 0;
  // Manifest entries whose id is set in `finish`, as a span of the pooled
  // ids: the entry, its id and the id's entry number.
  struct PooledId {
    ManifestEntry* entry = nullptr;
    std::string_view id;
    uint32_t number = 0;
  };
  std::vector<PooledId> pooled_manifest_ids_;
  // Reused for every entry: its lowered text and operations, and its id.
  LoweredText lowered_;
  std::string id_;
};

}  // namespace zarvo::i18n
