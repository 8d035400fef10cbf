/*
 * Computes the SHA-256 key that tells whether a request equals the last one, and puts new stats
 * into an artifact text already written. Callers take the key before the request goes into a
 * compile and compare it with the key in the memo. When an artifact's key matches, its text is
 * spliced rather than written again, and the stored stats range says which bytes to replace.
 */
#include "i18n/compiler/compile_memo.hpp"

#include "i18n/artifact/format_registry.hpp"

namespace zarvo::i18n {

namespace {

// Every value goes in with its length or its fixed width first, so two
// different requests never feed the hasher the same bytes.
class KeyWriter {
 public:
  void number(uint64_t value) {
    char bytes[8];
    // Shifting out the low byte first keeps the key independent of the host's byte order: 258 goes
    // in as 02 01 and six zero bytes.
    for (char& byte : bytes) {
      byte = static_cast<char>(value & 0xFF);
      value >>= 8;
    }
    hasher_.append(std::string_view(bytes, sizeof bytes));
  }
  void text(std::string_view value) {
    number(value.size());
    hasher_.append(value);
  }
  void texts(const std::vector<std::string>& values) {
    number(values.size());
    for (const auto& value : values) text(value);
  }
  support::Sha256Digest finish() { return hasher_.finish(); }

 private:
  support::Sha256Hasher hasher_;
};

}  // namespace

support::Sha256Digest compile_request_key(const CompileRequest& request) {
  KeyWriter key;
  key.text("zarvo-compile-request-v1");
  key.number(request.schema_version);
  key.texts(request.active_locales);
  key.number(request.fallbacks.size());
  // The map iterates in key order, so the order in which fallbacks were sent does not alter the
  // key; the order inside each list does.
  for (const auto& [locale, list] : request.fallbacks) {
    key.text(locale);
    key.texts(list);
  }
  key.number(request.packages.size());
  for (const PackageSpec& package : request.packages) {
    key.text(package.name);
    key.text(package.source_locale);
    key.texts(package.exports);
  }
  key.number(request.catalogs.size());
  for (const CatalogSpec& catalog : request.catalogs) {
    key.text(catalog.path);
    key.text(catalog.package);
    key.text(catalog.layer);
    key.number(static_cast<uint32_t>(catalog.precedence));
    key.text(catalog.locale);
    key.number(static_cast<uint8_t>(catalog.missing_param_type));
    key.text(catalog.source);
  }
  key.number(request.link_units.size());
  for (const LinkUnitInput& unit : request.link_units) {
    key.text(unit.artifact_json);
    key.text(unit.layer);
    key.number(static_cast<uint32_t>(unit.precedence));
  }
  // The registry's JSON holds every field of every profile.
  key.text(format_registry_json(request.formats));
  return key.finish();
}

std::shared_ptr<const CompileMemo> memo_with_stats(const std::shared_ptr<const CompileMemo>& memo,
                                                   const CompileStats& stats) {
  if (stats == memo->stats) return memo;
  const std::string& text = *memo->text;
  std::string written;
  write_compile_stats(stats, written);
  auto out = std::make_shared<std::string>();
  // With 100 bytes of text, stats at 40 to 60 and 25 new bytes, this reserves 105 and the range
  // ends up as 40 to 65.
  out->reserve(text.size() - (memo->stats_at.end - memo->stats_at.begin) + written.size());
  out->append(text, 0, memo->stats_at.begin);
  out->append(written);
  out->append(text, memo->stats_at.end);
  // The old memo stays untouched, as its text may still be held by an earlier answer.
  auto updated = std::make_shared<CompileMemo>(*memo);
  updated->text = std::move(out);
  updated->stats_at.end = memo->stats_at.begin + written.size();
  updated->stats = stats;
  return updated;
}

}  // namespace zarvo::i18n
