// The compiled output of one compile, assembled: the lowered entries of
// every selected message and private term under their internal ids, one
// manifest entry per active locale and output, and at the end the artifact
// texts, the source maps (anchored at the offsets recorded while joining
// the texts) and the revision.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/artifact/records.hpp"
#include "i18n/compiler/graph/candidates.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/lowering.hpp"

namespace zarvo::i18n {

// Work of the source-map step, for tests that show it grows linearly.
struct AssemblyCounters {
  uint64_t anchor_bytes_searched = 0;  // bytes of artifact text searched for an entry (none: offsets are kept)
  uint64_t position_bytes_scanned = 0;  // bytes read by line and column lookups
};

class OutputAssembly {
 public:
  explicit OutputAssembly(const CatalogGraph& graph) : graph_(graph) {}

  // A new active locale: its manifest map exists even when it stays empty.
  void begin_locale(const std::string& locale) { manifest_[locale]; }

  // Emits every message, then every private term, of `candidate` for
  // `output` into the artifact of the candidate's bundle locale.
  std::optional<I18nError> emit_candidate(const PublicOutput& output, const TranslationCandidate& candidate);

  std::optional<I18nError> add_manifest_entry(const std::string& locale, const PublicOutput& output,
                                              const TranslationCandidate& candidate, const Interface& interface,
                                              const Contract& contract);

  // Fills everything of the result but the stats.
  std::optional<I18nError> finish(CompileResult& result, AssemblyCounters* counters = nullptr);

 private:
  struct PendingRecord {
    std::string output;
    std::string internal_id;
    size_t definition = 0;
    std::string generated_locale;
    LoweredOperation item;
  };

  std::optional<I18nError> put_entry(const std::string& locale, const std::string& id, const std::string& text,
                                     bool term);

  const CatalogGraph& graph_;
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> entries_;
  Manifest manifest_;
  std::vector<PendingRecord> pending_;
};

}  // namespace zarvo::i18n
