#include "i18n/compiler/output_assembly.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/positions.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

namespace {

constexpr std::string_view kCollision = "I18N_INTERNAL_ID_COLLISION";
constexpr std::string_view kSourceMap = "I18N_INTERNAL_SOURCE_MAP";

bool is_boundary(std::string_view text, uint64_t offset) {
  return offset >= text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

std::optional<I18nError> OutputAssembly::put_entry(const std::string& locale, const std::string& id,
                                                   const std::string& text, bool term) {
  std::string line;
  line.reserve(id.size() + text.size() + 4);
  line += id;
  line += " = ";
  line += text;
  line += '\n';
  auto& entries = entries_[locale];
  // Moves the line only when it is inserted; otherwise it is compared below.
  auto [at, inserted] = entries.try_emplace(id, std::move(line));
  if (inserted || at->second == line) return std::nullopt;
  return make_i18n_error(kCollision, term ? "internal term ID " + quoted(id) + " identifies different terms"
                                          : "internal ID " + quoted(id) + " identifies different messages");
}

std::optional<I18nError> OutputAssembly::emit_candidate(const PublicOutput& output,
                                                        const TranslationCandidate& candidate) {
  const std::string& bundle = candidate.bundle_locale;
  for (const auto& [reached, index] : candidate.messages) {
    auto contract = output_contract(graph_, reached);
    if (auto* error = std::get_if<I18nError>(&contract)) return std::move(*error);
    support::check_invariant(index < graph_.definitions.size(), "candidate definition out of range");
    const CatalogDefinition& definition = graph_.definitions[index];
    const fluent::Pattern* pattern = find_output_pattern(*definition.checked_catalog, reached);
    support::check_invariant(pattern != nullptr, "selected message without its pattern");
    auto lowered = lower_message(*pattern, reached, index, candidate, graph_, std::get<Contract>(contract));
    if (auto* error = std::get_if<I18nError>(&lowered)) return std::move(*error);
    auto& text = std::get<LoweredText>(lowered);
    const std::string id = message_internal_id(bundle, reached, definition);
    if (auto error = put_entry(bundle, id, text.text, false)) return error;
    const std::string output_text = output_id_text(reached);
    for (auto& item : text.operations) pending_.push_back({output_text, id, index, bundle, std::move(item)});
  }
  const std::string output_text = output_id_text(output);
  for (const auto& [index, term_id] : candidate.private_terms) {
    support::check_invariant(index < graph_.definitions.size(), "candidate term definition out of range");
    const CatalogDefinition& definition = graph_.definitions[index];
    auto term = definition.checked_catalog->terms.find(term_id);
    support::check_invariant(term != definition.checked_catalog->terms.end(), "selected term missing");
    const std::string id = term_internal_id(bundle, term_id, definition);
    auto lowered = lower_message(term->second.value, output, index, candidate, graph_, Contract{});
    if (auto* error = std::get_if<I18nError>(&lowered)) return std::move(*error);
    auto& text = std::get<LoweredText>(lowered);
    if (auto error = put_entry(bundle, id, text.text, true)) return error;
    for (auto& item : text.operations) pending_.push_back({output_text, id, index, bundle, std::move(item)});
  }
  return std::nullopt;
}

std::optional<I18nError> OutputAssembly::add_manifest_entry(const std::string& locale, const PublicOutput& output,
                                                            const TranslationCandidate& candidate,
                                                            const Interface& interface, const Contract& contract) {
  auto selected = candidate.messages.find(output);
  support::check_invariant(selected != candidate.messages.end(), "candidate without its own output");
  auto owner = graph_.owners.find(output.message);
  support::check_invariant(owner != graph_.owners.end(), "public output without an owner");
  auto package = graph_.packages.find(owner->second);
  support::check_invariant(package != graph_.packages.end(), "owner without its package");
  auto source = check_owner_source_output(graph_, output);
  if (auto* error = std::get_if<I18nError>(&source)) return std::move(*error);
  const CatalogDefinition& origin = graph_.definitions.at(std::get<size_t>(source));
  const CatalogDefinition& chosen = graph_.definitions.at(selected->second);
  const Span span = output_definition_span(*origin.checked_catalog, output);
  support::check_invariant(origin.positions != nullptr, "definition without a position index");
  const LineColumn at = origin.positions->line_column(origin.source, span.start);
  ManifestEntry entry;
  entry.owner = owner->second;
  entry.owner_source_locale = package->second.source_locale;
  entry.definition_path = origin.path;
  entry.definition_start = span.start;
  entry.definition_end = span.end;
  entry.definition_line = at.line;
  entry.definition_column = at.column;
  entry.bundle_locale = candidate.bundle_locale;
  entry.internal_id = message_internal_id(candidate.bundle_locale, output, chosen);
  entry.contract = contract;
  entry.interface = interface;
  entry.selected_layer = chosen.layer;
  entry.selected_path = chosen.path;
  manifest_[locale].insert_or_assign(output_id_text(output), std::move(entry));
  return std::nullopt;
}

std::optional<I18nError> OutputAssembly::finish(CompileResult& result, AssemblyCounters* counters) {
  // The artifact texts, with the offset of every entry's text.
  struct Artifact {
    const std::string* text = nullptr;
    std::map<std::string_view, uint64_t, std::less<>> entry_offsets;  // id -> offset of its lowered text
    std::unique_ptr<PositionIndex> positions;
  };
  std::map<std::string_view, Artifact, std::less<>> artifacts;
  for (const auto& [locale, entries] : entries_) {
    std::string text;
    size_t total = 0;
    for (const auto& entry : entries) total += entry.second.size();
    text.reserve(total);
    Artifact artifact;
    for (const auto& [id, line] : entries) {
      artifact.entry_offsets.emplace(id, text.size() + id.size() + 3);
      text += line;
    }
    auto [at, inserted] = result.artifacts.emplace(locale, std::move(text));
    artifact.text = &at->second;
    artifact.positions = std::make_unique<PositionIndex>(at->second);
    artifacts.emplace(at->first, std::move(artifact));
  }
  uint64_t scanned = 0;
  // Source maps: every operation checked, duplicates dropped, anchored.
  using Key = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view, uint64_t, uint64_t,
                         uint64_t, uint64_t>;
  std::set<Key> seen;
  for (const auto& record : pending_) {
    if (auto error = check_format_operation(result.formats.number, record.item.kind, record.item.detail)) return error;
    const CatalogDefinition& definition = graph_.definitions.at(record.definition);
    const LoweredOperation& item = record.item;
    Key key{record.internal_id, definition.path, record.generated_locale, item.kind, item.authored_start,
            item.authored_end,  item.generated_start, item.generated_end};
    if (!seen.insert(key).second) continue;
    auto artifact = artifacts.find(record.generated_locale);
    support::check_invariant(artifact != artifacts.end(), "source map into a locale without an artifact");
    auto offset = artifact->second.entry_offsets.find(record.internal_id);
    if (offset == artifact->second.entry_offsets.end()) {
      return make_i18n_error(kSourceMap, "generated entry " + quoted(record.internal_id) + " is missing");
    }
    const std::string& text = *artifact->second.text;
    const uint64_t start = offset->second + item.generated_start;
    const uint64_t end = offset->second + item.generated_end;
    if (start > end || end > text.size() || !is_boundary(text, start) || !is_boundary(text, end)) {
      return make_i18n_error(kSourceMap, "generated operation range " + std::to_string(start) + ".." +
                                             std::to_string(end) + " is invalid");
    }
    support::check_invariant(definition.positions != nullptr, "definition without a position index");
    const LineColumn authored = definition.positions->line_column(definition.source, item.authored_start, &scanned);
    const LineColumn generated = artifact->second.positions->line_column(text, start, &scanned);
    SourceMapEntry& entry = result.source_maps.emplace_back();
    entry.output = record.output;
    entry.internal_id = record.internal_id;
    entry.authored_path = definition.path;
    entry.authored_start = item.authored_start;
    entry.authored_end = item.authored_end;
    entry.authored_line = authored.line;
    entry.authored_column = authored.column;
    entry.generated_locale = record.generated_locale;
    entry.generated_start = start;
    entry.generated_end = end;
    entry.generated_line = generated.line;
    entry.generated_column = generated.column;
    entry.kind = std::string(item.kind);
    entry.detail = item.detail;
  }
  std::stable_sort(result.source_maps.begin(), result.source_maps.end(),
                   [](const SourceMapEntry& a, const SourceMapEntry& b) {
                     return std::tie(a.generated_locale, a.internal_id, a.authored_path, a.authored_start,
                                     a.generated_start) < std::tie(b.generated_locale, b.internal_id, b.authored_path,
                                                                   b.authored_start, b.generated_start);
                   });
  if (counters != nullptr) counters->position_bytes_scanned += scanned;
  result.schema_version = kSchemaVersion;
  result.compiler_version = std::string(kCompilerVersion);
  result.manifest = std::move(manifest_);
  result.revision = revision_digest_hex(kCompilerVersion, result.artifacts, result.manifest, result.source_maps,
                                        result.diagnostics, result.formats, result.formats_revision);
  return std::nullopt;
}

}  // namespace zarvo::i18n
