// The compiler's lock and poisoning: an internal failure in the locked
// section poisons the state and leaves the cache as it was; eight threads
// sharing one compiler get what one thread gets.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/compile_driver.hpp"
#include "i18n/compiler/compiler_methods.hpp"
#include "support/internal_failure.hpp"

namespace {

using namespace zarvo::i18n;

CompileRequest project(int variant) {
  auto read = read_compile_request(
      R"({"schema_version":1,"active_locales":["en","de"],"fallbacks":{"de":["en"]},)"
      R"("packages":[{"name":"app","source_locale":"en"}],"catalogs":[)"
      R"({"path":"app/en.ftl","package":"app","layer":"base","precedence":0,"locale":"en",)"
      R"("source":"# @param {int} $n\ncount = { $n ->\n   *[other] { NUMBER($n, profile: \"p\") } items\n    [1] one\n}\n-brand = B\nm)" +
      std::to_string(variant) +
      R"( = { -brand }\n"},{"path":"app/de.ftl","package":"app","layer":"base","precedence":0,"locale":"de",)"
      R"("source":"count = { NUMBER($n, profile: \"p\") } Dinge\n"}],"formats":{"number":{"p":{"input":{"notation":"decimal"}}}}})");
  return std::get<CompileRequest>(std::move(read));
}

std::string artifact_or_fail(CompilerState& state, CompileRequest request) {
  auto written = compile_artifact_text(state, std::move(request));
  if (auto* error = std::get_if<I18nError>(&written)) {
    ADD_FAILURE() << error->code << " " << error->message;
    return {};
  }
  return std::get<std::string>(written);
}

TEST(CompilerMethods, InternalFailurePoisonsAndKeepsTheCache) {
  CompilerState state;
  ASSERT_FALSE(artifact_or_fail(state, project(0)).empty());
  ASSERT_EQ(state.cache.size(), 2u);
  const auto kept = state.cache.begin()->second;
  const LockedSectionProbe fail = [] { throw zarvo::support::InternalFailure("injected"); };
  EXPECT_THROW(compile_artifact_text(state, project(1), &fail), zarvo::support::InternalFailure);
  EXPECT_TRUE(state.lock.try_lock());  // released on the way out
  state.lock.unlock();
  EXPECT_TRUE(state.poisoned);
  for (auto error : {std::get<I18nError>(compile_artifact_text(state, project(0))),
                     std::get<I18nError>(compile_link_unit_text(state, project(0))), *clear_compiler_cache(state)}) {
    EXPECT_EQ(error.code, "I18N_COMPILER_POISONED");
    EXPECT_EQ(error.message, "i18n compiler state mutex is poisoned");
  }
  EXPECT_EQ(state.cache.size(), 2u);
  EXPECT_EQ(state.cache.begin()->second, kept);
  CompileRequest nested = project(0);
  nested.link_units.push_back({"{}", "l", 0});
  EXPECT_EQ(std::get<I18nError>(compile_link_unit_text(state, std::move(nested))).code, "I18N_LINK_UNIT_NESTED");
}

TEST(CompilerMethods, AnErrorDoesNotPoison) {
  CompilerState state;
  CompileRequest broken = project(0);
  broken.catalogs[0].source = "count = {";
  EXPECT_EQ(std::get<I18nError>(compile_artifact_text(state, std::move(broken))).code, "I18N_FTL_SYNTAX");
  EXPECT_FALSE(state.poisoned);
  EXPECT_FALSE(clear_compiler_cache(state).has_value());
}

// What the binding does: compile, then load and publish the runtime unless
// the memo answered with one.
std::string published_artifact(CompilerState& state, CompileRequest request) {
  auto compiled = compile_artifact(state, std::move(request));
  if (auto* error = std::get_if<I18nError>(&compiled)) {
    ADD_FAILURE() << error->code << " " << error->message;
    return {};
  }
  WrittenArtifact& written = std::get<WrittenArtifact>(compiled);
  if (written.runtime == nullptr) {
    auto loaded = load_written_artifact(std::move(written.result), *written.text);
    if (auto* runtime = std::get_if<std::unique_ptr<CompiledRuntime>>(&loaded)) {
      written.publish_to->publish(std::move(*runtime));
    } else {
      ADD_FAILURE() << std::get<I18nError>(loaded).message;
    }
  }
  return *written.text;
}

// Each thread compiles (publishing runtimes, so the memo answers repeats),
// writes link units and clears, over several projects; every revision and
// unit equals the single-thread one.
TEST(CompilerMethods, ThreadsShareOneCompiler) {
  constexpr int kProjects = 3;
  std::vector<std::string> artifacts;
  std::vector<std::string> units;
  {
    CompilerState alone;
    for (int p = 0; p < kProjects; ++p) {
      artifacts.push_back(artifact_or_fail(alone, project(p)));
      units.push_back(std::get<std::string>(compile_link_unit_text(alone, project(p))));
    }
  }
  auto revision_of = [](const std::string& artifact) { return artifact.substr(artifact.find("\"revision\":"), 77); };
  auto counted = [](const std::string& artifact) {
    const auto number = [&](std::string_view key) {
      return std::stoul(artifact.substr(artifact.find(key) + key.size()));
    };
    return number("\"parsed_catalogs\":") + number("\"reused_catalogs\":");
  };
  CompilerState shared;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        for (int p = 0; p < kProjects; ++p) {
          auto artifact = published_artifact(shared, project(p));
          if (revision_of(artifact) != revision_of(artifacts[p]) || counted(artifact) != 2) ++mismatches[t];
          if (std::get<std::string>(compile_link_unit_text(shared, project(p))) != units[p]) ++mismatches[t];
          if ((t + round) % 3 == 0 && clear_compiler_cache(shared)) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
  EXPECT_FALSE(shared.poisoned);
}

// A compile's artifact loaded from the values it was written from gives the
// runtime that reading its text back gives.
TEST(CompilerMethods, WrittenValuesLoadAsTheirText) {
  CompilerState state;
  auto compiled = compile_artifact(state, project(0));
  ASSERT_TRUE(std::holds_alternative<WrittenArtifact>(compiled)) << std::get<I18nError>(compiled).message;
  WrittenArtifact& written = std::get<WrittenArtifact>(compiled);
  ASSERT_FALSE(written.result.source_maps.empty());
  auto read = load_compiled_artifact(*written.text);
  auto kept = load_written_artifact(written.result, *written.text);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(read)) << std::get<I18nError>(read).message;
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(kept)) << std::get<I18nError>(kept).message;
  const CompiledRuntime& a = *std::get<std::unique_ptr<CompiledRuntime>>(read);
  const CompiledRuntime& b = *std::get<std::unique_ptr<CompiledRuntime>>(kept);
  EXPECT_EQ(a.revision, b.revision);
  EXPECT_EQ(a.formats_revision, b.formats_revision);
  EXPECT_EQ(a.joined_source, b.joined_source);
  EXPECT_EQ(a.artifacts, b.artifacts);
  EXPECT_EQ(a.manifest, b.manifest);
  std::string formats_a;
  std::string formats_b;
  write_format_registry(*a.formats, formats_a);
  write_format_registry(*b.formats, formats_b);
  EXPECT_EQ(formats_a, formats_b);
  ASSERT_EQ(a.bundles.size(), b.bundles.size());
  for (const auto& [locale, bundle] : a.bundles) EXPECT_TRUE(b.bundles.contains(locale));
  // The values' own failures stay: an empty owner is refused on both roads.
  written.result.manifest.begin()->second.begin()->second.owner.clear();
  EXPECT_EQ(std::get<I18nError>(load_written_artifact(written.result, *written.text)).code, "I18N_ARTIFACT_MANIFEST");
}

// Two compilers take the same requests; one loads and publishes every
// runtime, so its memo answers repeated requests, the other never does, so
// it always compiles in full. Every answer (text or error) and the parse
// cache must agree, and only an unchanged request may be answered from the
// memo. Each also writes the request's link unit, which must be the one a
// new compiler writes.
TEST(CompilerMethods, TheMemoAnswersOnlyTheSameRequestAndAsAFullCompileWould) {
  using Change = std::function<void(CompileRequest&)>;
  const std::vector<std::pair<std::string, Change>> changes = {
      {"source", [](CompileRequest& r) { r.catalogs[0].source += "# note\n"; }},
      {"level", [](CompileRequest& r) { r.catalogs[0].missing_param_type = MissingParamType::kIgnore; }},
      {"path", [](CompileRequest& r) { r.catalogs[1].path = "app/de2.ftl"; }},
      {"layer", [](CompileRequest& r) { r.catalogs[1].layer = "extra"; }},
      {"precedence", [](CompileRequest& r) { r.catalogs[1].precedence = 1; }},
      {"catalog order", [](CompileRequest& r) { std::swap(r.catalogs[0], r.catalogs[1]); }},
      {"same identity", [](CompileRequest& r) { r.catalogs.push_back(r.catalogs[1]); }},
      {"locales", [](CompileRequest& r) { std::swap(r.active_locales[0], r.active_locales[1]); }},
      {"fallbacks", [](CompileRequest& r) { r.fallbacks.clear(); }},
      {"exports", [](CompileRequest& r) { r.packages[0].exports = {"count"}; }},
      {"formats", [](CompileRequest& r) { r.formats.number["q"] = {}; }},
      {"link unit", [](CompileRequest& r) { r.link_units.push_back({"{}", "l", 0}); }},
      {"broken", [](CompileRequest& r) { r.catalogs[0].source = "count = {"; }},
  };
  CompilerState memoised;
  CompilerState plain;
  auto step = [&](const CompileRequest& request, const std::string& name, bool may_reuse) {
    auto a = compile_artifact(memoised, request);
    auto b = compile_artifact(plain, request);
    ASSERT_EQ(a.index(), b.index()) << name;
    if (auto* error = std::get_if<I18nError>(&a)) {
      EXPECT_EQ(error->code, std::get<I18nError>(b).code) << name;
      EXPECT_EQ(error->message, std::get<I18nError>(b).message) << name;
    } else {
      WrittenArtifact& got = std::get<WrittenArtifact>(a);
      EXPECT_EQ(*got.text, *std::get<WrittenArtifact>(b).text) << name;
      EXPECT_TRUE(may_reuse || got.runtime == nullptr) << name;
      if (got.runtime == nullptr) {
        auto loaded = load_written_artifact(std::move(got.result), *got.text);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(loaded)) << name;
        got.publish_to->publish(std::get<std::unique_ptr<CompiledRuntime>>(std::move(loaded)));
      } else {
        EXPECT_EQ(got.runtime, memoised.memo->runtime->get()) << name;
      }
    }
    // Link units likewise, against a compiler that never saw a request.
    CompilerState fresh;
    auto unit = compile_link_unit_text(fresh, request);
    for (CompilerState* state : {&memoised, &plain}) {
      auto again = compile_link_unit_text(*state, request);
      ASSERT_EQ(again.index(), unit.index()) << name;
      if (auto* text = std::get_if<std::string>(&again)) {
        EXPECT_EQ(*text, std::get<std::string>(unit)) << name;
      }
    }
    ASSERT_EQ(memoised.cache.size(), plain.cache.size()) << name;
    for (auto x = memoised.cache.begin(), y = plain.cache.begin(); x != memoised.cache.end(); ++x, ++y) {
      EXPECT_EQ(x->first, y->first) << name;
      EXPECT_EQ(x->second->digest, y->second->digest) << name;
    }
  };
  step(project(0), "first", false);
  step(project(0), "again", true);
  EXPECT_NE(std::get<WrittenArtifact>(compile_artifact(memoised, project(0))).runtime, nullptr);
  for (const auto& [name, change] : changes) {
    CompileRequest changed = project(0);
    change(changed);
    step(changed, name, false);
    step(changed, name + " again", true);
    step(project(0), "back from " + name, true);
  }
  ASSERT_FALSE(clear_compiler_cache(memoised).has_value());
  ASSERT_FALSE(clear_compiler_cache(plain).has_value());
  EXPECT_EQ(memoised.memo, nullptr);
  EXPECT_EQ(memoised.link_unit_memo, nullptr);
  step(project(0), "after clear", false);
}

}  // namespace

namespace {

// Source maps are anchored at the offsets kept while the artifact texts are
// joined: nothing is searched, even when an earlier entry's text quotes a
// later entry's "id =", and line lookups grow with the project.
TEST(CompilerMethods, SourceMapsSearchNothing) {
  std::vector<uint64_t> scanned;
  for (int copies : {100, 200}) {
    std::string source;
    for (int i = 0; i < copies; ++i) {
      source += "m" + std::to_string(i) + " = zarvo-0000 = { $x } and { $y }\n";
    }
    CompileRequest request = project(0);
    request.catalogs[0].source = source;
    request.catalogs[0].positions = std::make_shared<const PositionIndex>(request.catalogs[0].source);
    request.catalogs.pop_back();
    ParseCache cache;
    AssemblyCounters counters;
    auto outcome = compile_catalogs(cache, std::move(request), &counters);
    ASSERT_TRUE(std::holds_alternative<CompileOutcome>(outcome)) << std::get<I18nError>(outcome).message;
    EXPECT_EQ(counters.anchor_bytes_searched, 0u);
    scanned.push_back(counters.position_bytes_scanned);
  }
  EXPECT_LE(scanned[1], 2 * scanned[0] + 1024);
}

// The internal ids of the manifest and the source maps are spans of one
// pooled text: copies of the records keep it alive after the result is
// gone, equal the ids as read back from the artifact, and a record's id
// set from a string owns it again.
TEST(CompilerMethods, PooledIdsOutliveTheirResult) {
  std::vector<ManifestEntry> entries;
  std::vector<SourceMapEntry> maps;
  std::string artifact;
  {
    ParseCache cache;
    auto outcome = compile_catalogs(cache, project(0));
    ASSERT_TRUE(std::holds_alternative<CompileOutcome>(outcome)) << std::get<I18nError>(outcome).message;
    CompileResult result = std::move(std::get<CompileOutcome>(outcome).result);
    for (const auto& [locale, outputs] : result.manifest) {
      for (const auto& [name, entry] : outputs) entries.push_back(entry);
    }
    maps = result.source_maps;
    artifact = write_compile_result_with_revision(result);
  }
  auto read = read_compile_result(artifact);
  ASSERT_TRUE(std::holds_alternative<CompileResult>(read));
  const CompileResult& back = std::get<CompileResult>(read);
  std::vector<ManifestEntry> read_entries;
  for (const auto& [locale, outputs] : back.manifest) {
    for (const auto& [name, entry] : outputs) read_entries.push_back(entry);
  }
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries, read_entries);
  ASSERT_FALSE(maps.empty());
  EXPECT_EQ(maps, back.source_maps);
  EXPECT_EQ(entries[0].internal_id, back.manifest.at("de").at("count").internal_id.view());
  ManifestEntry changed = entries[0];
  changed.internal_id = std::string("other");
  EXPECT_EQ(changed.internal_id, "other");
  EXPECT_NE(changed, entries[0]);
}

}  // namespace
