// Loading a compiled artifact: a sound artifact built here loads; each
// tampering is refused with its code and message, in the order of the
// checks; the records write and read back byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "i18n/artifact/loader.hpp"
#include "support/json_text.hpp"
#include "support/sha256.hpp"

namespace {

using namespace zarvo::i18n;

// The entry satisfies every rule the loader applies to a manifest output, so a test can spoil one
// field and know which rule refuses it. The bundle locale picks the artifact text and the id picks
// the message in it; the two are passed separately from the manifest's own locale and output name,
// which may differ.
ManifestEntry manifest_entry(const std::string& bundle_locale, const std::string& id) {
  ManifestEntry e;
  e.owner = "app";
  e.owner_source_locale = "en";
  e.definition_path = "app/en.ftl";
  e.definition_start = 0;
  // The end has to lie past the start: a test below sets it to 0 and gets the incomplete ownership
  // metadata refusal.
  e.definition_end = 5;
  e.definition_line = 1;
  e.definition_column = 1;
  e.bundle_locale = bundle_locale;
  e.internal_id = id;
  // The contract and the interface describe the same parameter and must agree in name and type.
  // Changing or clearing one alone is refused as conflicting metadata, while clearing both loads.
  e.contract["n"] = "int";
  ParameterMetadata p;
  p.type_name = "int";
  p.direct = true;
  p.declarations.push_back({"app/en.ftl", 0, 3, 1, 1, std::nullopt, true});
  e.interface["n"] = p;
  e.selected_layer = "app";
  e.selected_path = "app/en.ftl";
  return e;
}

// The smallest content that passes all checks, returned by value so that each test edits its own
// copy. Both revisions are left unset here; they are filled in by sealing, or by hand in the tests
// that need to edit afterwards.
CompileResult sound() {
  CompileResult r;
  r.schema_version = 1;
  r.compiler_version = "0.1.0";
  // The second message has attributes but no value. It parses, yet an output that selects it as
  // its internal message is refused as missing, which one of the refusal cases relies on.
  r.artifacts["en"] = "hello = Hi {NUMBER($n, profile: \"default\")}\nonly-attrs =\n    .a = x\n";
  r.artifacts["de"] = "hello = Hallo\n";
  r.manifest["en"]["hello"] = manifest_entry("en", "hello");
  // The manifest locale differs from the bundle locale: de-CH is served from the text of de, so
  // two bundles are enough for the locales en and de-CH.
  r.manifest["de-CH"]["hello"] = manifest_entry("de", "hello");
  r.source_maps.push_back({"hello", "hello", "app/en.ftl", 11, 40, 1, 12, "en", 11, 40, 1, 12, "number", "default"});
  r.stats = {1, 0, 0, 0, 2};
  r.formats.number["default"] = NumberProfile{};
  // The quotes and the line feed in the message need JSON escapes, so the round trip also covers
  // escaped text.
  r.diagnostics.push_back({"zarvo.i18n.missing-param-type", "warning", "Message hello uses $n \"q\"\n", "app/en.ftl", 1,
                           2, 1, 2, "hello"});
  return r;
}

// Fills in both revisions from the content and writes the artifact.
std::string seal(CompileResult r) { return std::get<std::string>(write_sealed_compile_result(std::move(r))); }

// Folds both results into one string, so a table can list a success as "ok" beside refusals
// written as code, colon and message.
std::string load_outcome(const std::string& json) {
  auto loaded = load_compiled_artifact(json);
  if (auto* error = std::get_if<I18nError>(&loaded)) return std::string(error->code) + ": " + error->message;
  return "ok";
}

// Checks what a successful load yields: the joined source, one bundle per artifact text, a working
// formatter, and records that survive being read and written again.
TEST(ArtifactLoader, SoundArtifactLoads) {
  const std::string json = seal(sound());
  auto loaded = load_compiled_artifact(json);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(loaded)) << load_outcome(json);
  const auto& runtime = *std::get<std::unique_ptr<CompiledRuntime>>(loaded);
  // The sources are joined in the order of their locale keys, de before en, with one line feed
  // between them, whatever order they were added in.
  EXPECT_EQ(runtime.joined_source, sound().artifacts["de"] + "\n" + sound().artifacts["en"]);
  EXPECT_EQ(runtime.bundles.size(), 2u);
  fluent::FluentArgs args;
  args.set("n", fluent::FluentValue::of_text("1234.5"));
  const auto& en = *runtime.bundles.at("en");
  // The number is passed as text and still goes through the default profile, which groups it as
  // 1,234.5. The two escapes are the directional isolates placed around an inserted value.
  EXPECT_EQ(en.format_pattern(*en.lookup("hello", false)->value, args).text, "Hi \u20681,234.5\u2069");
  // Reading then writing gives the same bytes.
  auto read = read_compile_result(json);
  std::string again;
  write_compile_result(std::get<CompileResult>(read), again);
  EXPECT_EQ(again, json);
}

// The revision is hashed piece by piece; past the piece size it must still
// be the digest of the whole revision text.
TEST(ArtifactLoader, PiecewiseRevisionIsTheDigestOfTheWholeText) {
  // Compares the digest computed in pieces with a digest of the complete text. Nothing is loaded,
  // so the artifact texts need not be valid catalogs.
  CompileResult r = sound();
  // The formats revision is itself part of the hashed text and has to be computed first; sealing
  // would do this, but this test does not seal.
  r.formats_revision = std::get<std::string>(validate_format_registry(r.formats));
  for (int i = 0; i < 3; ++i) {
    std::string text;
    // Each repeat is 9 bytes, so the three texts have 63, 180063 and 360063 bytes before escaping.
    // Quotes, line feeds and the control byte grow when written as JSON, which makes raw and
    // written lengths differ.
    for (int k = 0; k < 20000 * i + 7; ++k) text += "m = \"q\"\n\x01";
    r.artifacts["x" + std::to_string(i)] = text;
  }
  for (int i = 0; i < 900; ++i) {
    r.manifest["fr"]["out-" + std::to_string(i)] = manifest_entry("en", "hello");
    // Appending an element of the same vector is allowed by the standard library even when the
    // append reallocates.
    r.source_maps.push_back(r.source_maps.front());
  }
  const std::string whole = write_revision_input(r.compiler_version, r.artifacts, r.manifest, r.source_maps,
                                                 r.diagnostics, r.formats, r.formats_revision);
  // Guards the test itself: were the text to shrink below 196608 bytes, the comparison could pass
  // without the hashing ever crossing from one piece to the next.
  ASSERT_GT(whole.size(), 3u * 64 * 1024);
  EXPECT_EQ(revision_digest_hex(r.compiler_version, r.artifacts, r.manifest, r.source_maps, r.diagnostics, r.formats,
                                r.formats_revision),
            zarvo::support::sha256_hex(whole));
}

// The revision depends on the content and not on how the JSON is laid out. Each section is written
// on its own and put together again in another order, under the revision of the original.
TEST(ArtifactLoader, LayoutAndExtraMembersDoNotMatter) {
  CompileResult r = sound();
  const std::string json = seal(r);
  // The same content, members reordered, spaced, with an extra member.
  std::string manifest;
  write_manifest_entries(std::get<CompileResult>(read_compile_result(json)).manifest, manifest);
  const auto result = std::get<CompileResult>(read_compile_result(json));
  std::string artifacts;
  write_text_map(result.artifacts, artifacts);
  std::string maps;
  write_source_map_entries(result.source_maps, maps);
  std::string diagnostics;
  write_compiler_diagnostics(result.diagnostics, diagnostics);
  std::string formats;
  write_format_registry(result.formats, formats);
  // Besides the new order this has white space before and after the document, a nested unknown
  // member, and stats that differ from the sealed ones and come as an array. It still loads, as
  // stats are not part of the revision.
  const std::string shuffled = "\n { \"extra\": [{\"deep\": [1, 2, {}]}], \"diagnostics\": " + diagnostics +
                               ", \"formats\": " + formats + ", \"stats\": [9, 9, 9, 9, 9], \"manifest\": " +
                               manifest + ", \"artifacts\": " + artifacts + ", \"source_maps\": " + maps +
                               ", \"revision\": \"" + result.revision + "\", \"formats_revision\": \"" +
                               result.formats_revision +
                               "\", \"compiler_version\": \"0.1.0\", \"schema_version\": 1 } \r\n";
  EXPECT_EQ(load_outcome(shuffled), "ok");
}

// Each case breaks one thing, or two where the order of the checks is the point. The two helpers
// differ in when the edit happens, which decides how far the loader gets.
TEST(ArtifactLoader, RefusalsInOrder) {
  using Edit = std::function<void(CompileResult&)>;
  // The edit comes before sealing, so both revisions match the altered content and the loader goes
  // on to the checks of manifest, locale and source that follow the revision check.
  const auto sealed = [](const Edit& edit) {
    CompileResult r = sound();
    edit(r);
    return seal(r);
  };
  // The revisions are those of the sound content, so an edit makes them stale. A case that expects
  // another code than a revision mismatch thereby shows that its check runs earlier.
  const auto tampered = [](const Edit& edit) {  // changes content after sealing
    CompileResult r = sound();
    // Must come before the next step, because the formats revision is one of the inputs of the
    // artifact revision.
    r.formats_revision = std::get<std::string>(validate_format_registry(r.formats));
    r.revision = zarvo::support::sha256_hex(write_revision_input(r.compiler_version, r.artifacts, r.manifest,
                                                                 r.source_maps, r.diagnostics, r.formats,
                                                                 r.formats_revision));
    edit(r);
    std::string out;
    write_compile_result(r, out);
    return out;
  };
  const std::string ok = seal(sound());
  std::string twice = ok;
  // Position 1 is just after the opening brace, so the inserted member is read first and the
  // artifact's own stats become the duplicate.
  twice.insert(1, "\"stats\":[0,0,0,0,0],");
  std::string no_stats = ok;
  const size_t stats = no_stats.find(",\"stats\":");
  // Stats are written as a flat object, so the first closing brace after the key ends it. The
  // leading comma goes as well, which keeps the rest valid JSON.
  no_stats.erase(stats, no_stats.find('}', stats) + 1 - stats);
  std::string deep = ok;
  // The 127 arrays inside the root object make 128 levels. The member is unknown, so the case
  // shows that the depth limit also holds for values that are skipped.
  deep.insert(1, "\"x\":" + std::string(127, '[') + std::string(127, ']') + ",");
  // The first schema case also changes the compiler version and still reports the schema, so the
  // schema is checked first. A profile name with a space is reported as such although the formats
  // revision is stale too. Changing only the stats gives "ok".
  const std::pair<std::string, std::string> cases[] = {
      {"", "I18N_ARTIFACT_JSON: invalid compiled artifact: The document is empty. at line 1 column 1"},
      {twice, "I18N_ARTIFACT_JSON: invalid compiled artifact: duplicate field `stats`"},
      {no_stats, "I18N_ARTIFACT_JSON: invalid compiled artifact: missing field `stats`"},
      {deep, "I18N_ARTIFACT_JSON: invalid compiled artifact: recursion limit exceeded"},
      {tampered([](CompileResult& r) { r.schema_version = 2; r.compiler_version = "x"; }),
       "I18N_ARTIFACT_VERSION: expected compiled schema 1, got 2"},
      {tampered([](CompileResult& r) { r.compiler_version = "0.1.1"; }),
       "I18N_COMPILER_VERSION: artifact compiler version \"0.1.1\" does not match runtime version \"0.1.0\""},
      {tampered([](CompileResult& r) { r.formats.number["a b"] = {}; }),
       "I18N_FORMAT_PROFILE_NAME: number format profile name \"a b\" must use only ASCII letters, digits, '-' and '_'"},
      {tampered([](CompileResult& r) { r.formats.number["other"] = {}; }),
       "I18N_FORMAT_REVISION: compiled format registry revision does not match its contents"},
      {tampered([](CompileResult& r) { r.artifacts["de"] = "hello = Hallo!\n"; }),
       "I18N_ARTIFACT_REVISION: compiled artifact revision does not match its semantic contents"},
      {tampered([](CompileResult& r) { r.stats.parsed_catalogs = 7; }), "ok"},
      {sealed([](CompileResult& r) { r.manifest["EN-us"] = r.manifest["en"]; }),
       "I18N_LOCALE_NONCANONICAL: artifact manifest locale must use canonical locale \"en-US\", got \"EN-us\""},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].bundle_locale = "fr"; }),
       "I18N_ARTIFACT_MANIFEST: manifest output \"hello\" selects missing bundle \"fr\""},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].contract["n"] = "str"; }),
       "I18N_ARTIFACT_INTERFACE: manifest output \"hello\" has conflicting contract metadata"},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].contract.clear(); }),
       "I18N_ARTIFACT_INTERFACE: manifest output \"hello\" has conflicting contract metadata"},
      {sealed([](CompileResult& r) {
         // With contract and interface both empty the two agree again, so a message without
         // declared parameters loads; the case before it clears the contract alone and is refused.
         r.manifest["en"]["hello"].contract.clear();
         r.manifest["en"]["hello"].interface.clear();
       }),
       "ok"},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].definition_end = 0; }),
       "I18N_ARTIFACT_MANIFEST: manifest output \"hello\" has incomplete ownership metadata"},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].selected_path.clear(); }),
       "I18N_ARTIFACT_MANIFEST: manifest output \"hello\" has incomplete ownership metadata"},
      {sealed([](CompileResult& r) { r.artifacts["de"] = "hello = {\n"; }),
       "I18N_ARTIFACT_SOURCE: invalid linked artifact: [Expected an inline expression]"},
      {sealed([](CompileResult& r) { r.artifacts["de"] = "SLOT = x\nhello = y\n"; }),
       "I18N_ARTIFACT_CONFLICT: artifact resource conflict: [Attempt to define an entry named like a function: \"SLOT\"]"},
      {sealed([](CompileResult& r) { r.artifacts["x y"] = "a = b\n"; }),
       "I18N_ARTIFACT_LOCALE: invalid artifact locale \"x y\": The given language subtag is invalid"},
      {sealed([](CompileResult& r) { r.manifest["en"]["hello"].internal_id = "only-attrs"; }),
       "I18N_ARTIFACT_MANIFEST: manifest output \"hello\" for \"en\" selects missing internal message \"only-attrs\""},
      {sealed([](CompileResult& r) { r.manifest["de-CH"]["hello"].internal_id = "nope"; }),
       "I18N_ARTIFACT_MANIFEST: manifest output \"hello\" for \"de-CH\" selects missing internal message \"nope\""},
      {sealed([](CompileResult& r) { r.artifacts["de"] = "hello = " + std::string(20, '{') + "$x" + std::string(20, '}'); }),
       "I18N_ARTIFACT_SOURCE: invalid linked artifact: [Placeables and calls nest deeper than 16 levels]"},
  };
  for (const auto& [json, expected] : cases) {
    const std::string got = load_outcome(json);
    // JSON refusals end in a position that would shift with any change of the sample. Where the
    // table gives no position, the actual one is cut off before comparing; the empty document
    // states its position and is compared in full.
    if (expected.find(" at line ") == std::string::npos && got.find(" at line ") != std::string::npos) {
      EXPECT_EQ(got.substr(0, got.find(" at line ")), expected) << json.substr(0, 200);
    } else {
      EXPECT_EQ(got, expected) << json.substr(0, 200);
    }
  }
}

// Covers how a manifest entry is read: as an object or as an array of all fields, with unknown
// keys skipped and duplicate, absent or wrongly typed fields refused.
TEST(ArtifactRecords, ReadingRules) {
  // Wraps one entry as locale en, output o, reads it and writes it back. A refusal comes back with
  // a leading "! ", so it can't be mistaken for written JSON.
  const auto manifest = [](const std::string& entry_json) -> std::string {
    auto read = read_manifest("{\"en\":{\"o\":" + entry_json + "}}");
    if (auto* failure = std::get_if<zarvo::support::JsonFailure>(&read)) return "! " + failure->description;
    std::string out;
    write_manifest_entries(std::get<Manifest>(read), out);
    return out;
  };
  std::string written;
  Manifest m;
  m["en"]["o"] = manifest_entry("en", "o");
  // Mixes a control byte, a tab, a quote and a two-byte character: the first three must be
  // escaped, while the last is written as it is.
  m["en"]["o"].owner = "a\x01\t\"é";
  write_manifest_entries(m, written);
  // Cuts the entry out of its wrapping: the opening with both keys takes 11 characters and the two
  // closing braces take 2, hence 13 less in length.
  const std::string entry_json = written.substr(11, written.size() - 13);
  EXPECT_EQ(manifest(entry_json), written);
  EXPECT_NE(written.find(R"("owner":"a\u0001\t\"é")"), std::string::npos);
  EXPECT_NE(written.find(R"("description":null,"annotated":true)"), std::string::npos);
  // The array form needs exactly 13 elements, so 12 and 14 are both refused. Offsets must be
  // written as integers from 0 to the largest 64-bit unsigned value: -1, 1.0 and a quoted "1" all
  // fail, the last two even though their value would fit.
  const std::pair<std::string, std::string> refused[] = {
      {"{\"owner\":\"a\",\"owner\":\"b\"}", "! duplicate field `owner`"},
      {"{\"owner\":\"a\"}", "! missing field `owner_source_locale`"},
      {"[\"a\",\"en\",\"p\",0,1,1,1,\"en\",\"o\",{},{},\"l\"]", "! invalid length 12, expected struct ManifestEntry with 13 elements"},
      {"[\"a\",\"en\",\"p\",0,1,1,1,\"en\",\"o\",{},{},\"l\",\"p\",1]", "! invalid length 14, expected struct ManifestEntry with 13 elements"},
      {"[\"a\",\"en\",\"p\",-1,1,1,1,\"en\",\"o\",{},{},\"l\",\"p\"]", "! invalid value: integer `-1`, expected an integer from 0 to 18446744073709551615"},
      {"[\"a\",\"en\",\"p\",1.0,1,1,1,\"en\",\"o\",{},{},\"l\",\"p\"]", "! invalid type: floating point `1.0`, expected an integer from 0 to 18446744073709551615"},
      {"[\"a\",\"en\",\"p\",\"1\",1,1,1,\"en\",\"o\",{},{},\"l\",\"p\"]", "! invalid type: string \"1\", expected an integer from 0 to 18446744073709551615"},
      {"[\"a\",\"en\",\"p\",0,1,1,1,\"en\",\"o\",[],{},\"l\",\"p\"]", "! invalid type: sequence, expected a map"},
      {"7", "! invalid type: integer `7`, expected struct ManifestEntry"},
  };
  for (const auto& [json, message] : refused) EXPECT_EQ(manifest(json), message) << json;
  // An array with every value reads like the object; an unknown key is skipped.
  EXPECT_EQ(manifest("[\"a\",\"en\",\"p\",0,1,1,1,\"en\",\"o\",{},{},\"l\",\"p\"]").rfind("{\"en\":{\"o\":{\"owner\":\"a\",", 0), 0u);
  std::string with_extra = entry_json;
  // The unknown member holds nested arrays and objects, so the reader must skip a whole value and
  // not just one token. Nothing of it appears in the rewritten text.
  with_extra.insert(1, "\"zz\":[{\"a\":[1,{}]}],");
  EXPECT_EQ(manifest(with_extra), written);
}

// Records are put in one piece when no text needs an escape and written
// field by field otherwise: every byte, alone and inside a text long enough
// to be checked eight bytes at a time, comes out as the JSON string writer
// writes it, as a source map's kind and in a manifest entry's last field
// (read back when it is UTF-8 by itself).
TEST(ArtifactRecords, EveryByteWrittenAsAJsonString) {
  for (int byte = 1; byte < 256; ++byte) {
    // The long text has 17 bytes with the tested byte at index 10, so it falls inside the second
    // group of eight; the single byte is too short for any group.
    for (const std::string& text : {std::string(1, static_cast<char>(byte)),
                                    "abcdefghij" + std::string(1, static_cast<char>(byte)) + "klmnop"}) {
      std::string quoted_text;
      // The general string writer serves as the reference, so the expected text holds the right
      // escape for whichever byte is tested.
      zarvo::support::append_json_string(quoted_text, text);
      SourceMapEntry map;
      map.kind = text;
      std::string maps;
      write_source_map_entries({map}, maps);
      EXPECT_NE(maps.find("\"kind\":" + quoted_text + ",\"detail\":null}]"), std::string::npos) << byte;
      Manifest m;
      m["en"]["o"] = manifest_entry("en", "o");
      m["en"]["o"].selected_path = text;
      std::string written;
      write_manifest_entries(m, written);
      // The three braces close the entry, the locale and the manifest, which pins the path as the
      // last field written.
      EXPECT_TRUE(written.ends_with("\"selected_path\":" + quoted_text + "}}}")) << byte;
      // A lone byte from 0x80 up is not well-formed UTF-8, so only the ASCII half is read back.
      // There the entry must come back equal, with the escapes undone.
      if (byte < 0x80) {  // UTF-8 by itself
        EXPECT_EQ(std::get<Manifest>(read_manifest(written)), m) << byte;
      }
    }
  }
}

}  // namespace

#include "i18n/artifact/browser_artifact.hpp"

namespace {

// Prepares two artifacts before each test, alike except that one has a term in its en text. The
// tests cut browser bundles from them and compare the JSON or the refusal.
class BrowserArtifact : public ::testing::Test {
 protected:
  void SetUp() override {
    CompileResult r = sound();
    // The names are chosen for the cut: greeting leads through shared to other, while greeting-x
    // and greetings merely begin with the same letters and must stay out. The note and the lonely
    // message check that unrelated entries are dropped.
    r.artifacts["en"] =
        "greeting = Hi { shared }\n    .title = T\n\n"
        "greeting-x = X\n"
        "greetings = Many\n"
        "# note\n"
        "shared = { -t } { other.attr }\n"
        "other = O\n    .attr = A\n"
        "lonely = L\n";
    r.manifest["en"].clear();
    for (const char* output : {"greeting", "greeting.title", "greeting-x", "greetings", "lonely"}) {
      // For a name without a dot the search finds nothing and the whole name is kept;
      // "greeting.title" becomes "greeting", since an attribute output points to the message that
      // holds it.
      ManifestEntry e = manifest_entry("en", std::string(output).substr(0, std::string(output).find('.')));
      r.manifest["en"][output] = e;
    }
    r.artifacts["en"] += "-t = never cut\n";  // a term makes a partition fail
    r.artifacts["fr"] = "greeting = Salut\n";
    r.manifest["fr"]["greeting"] = manifest_entry("fr", "greeting");
    // Sealing takes its argument by value, so the same object can be edited further and sealed
    // again for the second artifact.
    terms_ = seal(r);
    // Erasing from a position removes everything to the end of the text, which is only right
    // because the term was appended last.
    r.artifacts["en"].erase(r.artifacts["en"].find("-t = never cut\n"));
    // The reference must go along with the term it names. The replaced text is 6 characters long,
    // and the variable put in its place is the one declared by the entries.
    r.artifacts["en"].replace(r.artifacts["en"].find("{ -t }"), 6, "{ $n }");
    json_ = seal(r);
  }

  // Loads the artifact anew on each call and then builds. A load failure gets its own prefix, so
  // it can't pass for one of the expected build refusals.
  std::string build(const std::string& artifact, const char* locale, const char* request) {
    auto loaded = load_compiled_artifact(artifact);
    if (auto* error = std::get_if<I18nError>(&loaded)) return std::string("load: ") + error->message;
    auto built = build_browser_artifact(*std::get<std::unique_ptr<CompiledRuntime>>(loaded), locale, request);
    if (auto* error = std::get_if<I18nError>(&built)) return std::string(error->code) + ": " + error->message;
    return std::get<std::string>(built);
  }

  std::string json_;
  std::string terms_;
};

// Asking for a message exports it with its attributes. What it refers to, directly or through
// other messages, is put in the bundle text but does not become an output.
TEST_F(BrowserArtifact, CutsRequestedMessagesAndTheirReferences) {
  const std::string built = build(json_, "en", R"({"messages":["greeting"]})");
  const auto bundles = built.find("\"bundles\":");
  ASSERT_NE(bundles, std::string::npos) << built;
  // The search for the end includes the comma and the opening quote, so it passes over
  // catalog_revision and formats_revision. The kept messages stand in source order without the
  // note, and other comes whole although only its attribute is referred to.
  EXPECT_EQ(built.substr(bundles, built.find(",\"revision\"") - bundles),
            "\"bundles\":{\"en\":\"greeting = Hi { shared }\\n    .title = T\\n\\n"
            "shared = { $n } { other.attr }\\nother = O\\n    .attr = A\\n\"}");
  EXPECT_NE(built.find("\"greeting\":{\"bundle_locale\":\"en\",\"internal_id\":\"greeting\",\"contract\":{\"n\":\"int\"}}"),
            std::string::npos);
  EXPECT_NE(built.find("\"greeting.title\":"), std::string::npos);
  EXPECT_EQ(built.find("\"greeting-x\":"), std::string::npos);
  EXPECT_EQ(built.find("\"greetings\":"), std::string::npos);
  EXPECT_EQ(built.find("\"shared\":"), std::string::npos);  // cut in, not exported
  // The revision covers the seven values.
  const std::string values = built.substr(1, built.find(",\"revision\"") - 1);
  // Rebuild the list by dropping the keys of the manifest's members.
  std::string rest = values;
  // Removing the keys leaves the seven values separated by commas. Put in brackets they form the
  // array whose digest the revision must equal, so the key names are not hashed.
  for (const char* key : {"\"schema_version\":", "\"runtime\":", "\"catalog_revision\":", "\"formats_revision\":",
                          "\"requested_locale\":", "\"messages\":", "\"bundles\":"}) {
    rest.erase(rest.find(key), std::string_view(key).size());
  }
  // The key with its comma, colon and opening quote is 13 characters long, and the digest after it
  // is 64 hexadecimal digits.
  EXPECT_EQ(built.substr(built.find(",\"revision\":\"") + 13, 64), zarvo::support::sha256_hex("[" + rest + "]"));
  // Order and duplication in the request do not change the result.
  EXPECT_EQ(build(json_, "en", R"([["greeting.title","greeting"],[]])"), build(json_, "en", R"({"messages":["greeting"],"outputs":["greeting"]})"));
  // Naming the message and its attribute as outputs gives the same bytes as asking for the whole
  // message, revision included.
  EXPECT_EQ(build(json_, "en", R"({"outputs":["greeting","greeting.title"]})"), built);
}

// Both members of a request may be left out, in the object form and in the array form. The result
// is a complete artifact with empty messages and bundles, not a refusal.
TEST_F(BrowserArtifact, EmptyRequest) {
  const std::string built = build(json_, "en", "{}");
  EXPECT_NE(built.find("\"messages\":{},\"bundles\":{},\"revision\":"), std::string::npos) << built;
  EXPECT_EQ(build(json_, "en", "[]"), built);
  EXPECT_EQ(built.rfind("{\"schema_version\":1,\"runtime\":\"@fluent/bundle@0.19.1\",\"catalog_revision\":", 0), 0u);
}

TEST_F(BrowserArtifact, Refusals) {
  // Several cases hold two errors to fix their order: "a" is both unknown and repeated and is
  // reported as repeated, before the unknown message is looked at. Of the unknown outputs zz and
  // yy the latter is named, first by name and not by request. The locale EN is not canonicalised,
  // so it does not match en.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"en", R"({"extra":[]})"}, "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: unknown field `extra`, expected `outputs` or `messages` at line 1 column 8"},
      {{"en", R"({"outputs":[],"outputs":[]})"}, "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: duplicate field `outputs` at line 1 column 23"},
      {{"en", "{} x"}, "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: The document root must not be followed by other values. at line 1 column 3"},
      {{"en", R"({"outputs":[1]})"}, "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: invalid type: integer `1`, expected a string at line 1 column 13"},
      {{"en", "7"}, "I18N_BROWSER_REQUEST_JSON: invalid browser artifact request: invalid type: integer `7`, expected struct BrowserArtifactRequest at line 1 column 1"},
      {{"EN", "{}"}, "I18N_BROWSER_LOCALE: browser artifact locale \"EN\" is not compiled (active locales: \"de-CH\", \"en\", \"fr\")"},
      {{"en", R"({"outputs":["a","a"],"messages":["nope"]})"}, "I18N_BROWSER_OUTPUT: browser output \"a\" is empty or repeated"},
      {{"en", R"({"outputs":[""]})"}, "I18N_BROWSER_OUTPUT: browser output \"\" is empty or repeated"},
      {{"en", R"({"messages":["lonely","lonely"]})"}, "I18N_BROWSER_MESSAGE: browser message \"lonely\" is empty or repeated"},
      {{"en", R"({"messages":["greet"]})"}, "I18N_BROWSER_MESSAGE: unknown browser message \"greet\" for locale \"en\""},
      {{"en", R"({"outputs":["zz","yy"],"messages":["lonely"]})"}, "I18N_BROWSER_OUTPUT: unknown browser output \"yy\" for locale \"en\""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(build(json_, input.first, input.second), expected) << input.second;
  // The requested message has nothing to do with the term. Its mere presence in the bundle is
  // enough for the refusal.
  EXPECT_EQ(build(terms_, "en", R"({"messages":["lonely"]})"),
            "I18N_BROWSER_BUNDLE: checked browser bundle contains a non-message entry");
  // The same artifact still serves fr, whose own text has no term: the rule applies to the bundle
  // being cut, not to the artifact as a whole.
  EXPECT_NE(build(terms_, "fr", R"({"messages":["greeting"]})").find("\"fr\":\"greeting = Salut\\n\""), std::string::npos);
}

TEST(BrowserArtifactLookup, FindMessageEntries) {
  Manifest::mapped_type outputs;
  // In byte order '-' comes before '.', so greeting-x sorts between greeting and greeting.a. A
  // lookup that stops at the first name that isn't an attribute would lose the attributes.
  for (const char* name : {"greeting", "greeting-x", "greeting.a", "greeting.b", "greetings", "only.attr"}) {
    outputs[name] = ManifestEntry{};
  }
  EXPECT_EQ(find_message_entries(outputs, "greeting"), (std::vector<std::string>{"greeting", "greeting.a", "greeting.b"}));
  // A message may be exported through an attribute alone, so the lookup must not depend on an
  // entry for the message itself.
  EXPECT_EQ(find_message_entries(outputs, "only"), (std::vector<std::string>{"only.attr"}));
  EXPECT_TRUE(find_message_entries(outputs, "greet").empty());
}

}  // namespace

#include <random>
#include <set>

namespace {

// The cut bundle against a model: random reference graphs, closure by a
// plain breadth-first walk over the same edges.
TEST(BrowserArtifactModel, ClosureEqualsTheModel) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing round
  // can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const int count = 2 + static_cast<int>(random() % 12);
    std::vector<std::vector<int>> edges(static_cast<size_t>(count));
    std::string ftl;
    for (int i = 0; i < count; ++i) {
      ftl += "m" + std::to_string(i) + " = x";
      // Each message gets none to two references. A target may be the message itself, an earlier
      // one or the same one twice, so the graphs include cycles and repeated edges.
      for (int k = static_cast<int>(random() % 3); k > 0; --k) {
        const int target = static_cast<int>(random() % static_cast<uint32_t>(count));
        edges[static_cast<size_t>(i)].push_back(target);
        // The reference is written either as a plain placeable or as an attribute inside a call's
        // arguments. The model counts both as the same edge, so the cut has to find references in
        // both places.
        ftl += random() % 2 ? " { m" + std::to_string(target) + " }" : " { F(m" + std::to_string(target) + ".a) }";
      }
      ftl += "\n    .a = y\n";
    }
    CompileResult r = sound();
    r.artifacts = {{"en", ftl}};
    // The entry for de-CH selects the bundle de, which is gone from the artifacts now; keeping it
    // would make the load fail.
    r.manifest.clear();
    const int requested = static_cast<int>(random() % static_cast<uint32_t>(count));
    r.manifest["en"]["out"] = manifest_entry("en", "m" + std::to_string(requested));
    auto loaded = load_compiled_artifact(seal(r));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(loaded));
    const auto built = build_browser_artifact(*std::get<std::unique_ptr<CompiledRuntime>>(loaded), "en",
                                              R"({"outputs":["out"]})");
    ASSERT_TRUE(std::holds_alternative<std::string>(built));
    std::set<int> model{requested};
    std::vector<int> queue{requested};
    for (size_t q = 0; q < queue.size(); ++q) {
      for (int target : edges[static_cast<size_t>(queue[q])]) {
        // Only a message seen for the first time is queued, which ends the walk on cycles. The
        // queue grows during the loop and is therefore walked by index.
        if (model.insert(target).second) queue.push_back(target);
      }
    }
    const std::string& text = std::get<std::string>(built);
    for (int i = 0; i < count; ++i) {
      const std::string name = "m" + std::to_string(i) + " = ";
      // A definition stands either at the start of the en text or after a line feed, which is a
      // backslash and an n in the JSON. The " = " after the name keeps m1 from matching m10, and
      // references inside braces don't match at all.
      const bool in_cut =
          text.find("\"en\":\"" + name) != std::string::npos || text.find("\\n" + name) != std::string::npos;
      // Compares both ways: a reachable message that is absent fails, and so does an unreachable
      // one that was kept.
      EXPECT_EQ(in_cut, model.count(i) == 1) << "round " << round << " m" << i << "\n" << text;
    }
  }
}

}  // namespace

#include <sys/mman.h>

namespace {

// Work grows linearly: the counted work at most 2.2 times when the messages
// double. The count does not depend on the build, so the sanitized build
// doubles from a tenth of the size.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLinearBase = 1000;
#else
constexpr int kLinearBase = 10000;
#endif

// `count` messages, each with an attribute and a reference to the one
// before it, all exported with their attributes.
std::string chained_artifact(int count) {
  CompileResult r = sound();
  r.artifacts = {{"en", ""}};
  r.manifest.clear();
  r.source_maps.clear();
  std::string& ftl = r.artifacts["en"];
  for (int i = 0; i < count; ++i) {
    const std::string id = "m" + std::to_string(i);
    ftl += id + " = { NUMBER($n, profile: \"default\") }";
    // Message m2 refers to m1.title, m1 to m0.title, so the last message reaches the whole chain.
    // The first one has nothing before it and gets no reference.
    if (i > 0) ftl += " { m" + std::to_string(i - 1) + ".title }";
    ftl += "\n    .title = T\n";
    r.manifest["en"][id] = manifest_entry("en", id);
    // Both outputs name the same internal message, so n messages make 2n manifest entries.
    r.manifest["en"][id + ".title"] = manifest_entry("en", id);
  }
  return seal(r);
}

// Loads a chain and one twice as long and compares the counted work instead of time, so the result
// does not vary with the machine.
TEST(ArtifactLinearWork, LoadingDoubleTheMessages) {
  uint64_t small = 0;
  uint64_t large = 0;
  ASSERT_EQ(load_compiled_artifact(chained_artifact(kLinearBase), &small).index(), 0u);
  ASSERT_EQ(load_compiled_artifact(chained_artifact(2 * kLinearBase), &large).index(), 0u);
  // Keeps the ratio meaningful: a counter that was never raised would otherwise pass with 0 on
  // both sides.
  EXPECT_GT(small, static_cast<uint64_t>(kLinearBase));
  // Linear work doubles and quadratic work would grow fourfold. The margin up to 2.2 leaves room
  // for fixed costs and small logarithmic parts.
  EXPECT_LE(static_cast<double>(large), 2.2 * static_cast<double>(small)) << small << " -> " << large;
}

// A browser artifact of 10^4 outputs (half of them attributes found by
// message), whose closure walks the whole reference chain.
TEST(ArtifactLinearWork, BrowserArtifactOfDoubleTheOutputs) {
  const auto steps = [](int messages) -> uint64_t {
    auto loaded = load_compiled_artifact(chained_artifact(messages));
    EXPECT_EQ(loaded.index(), 0u);
    // A fatal assertion can't be used in a lambda that returns a value, so a failed load returns
    // 0, which then also fails the lower bound below.
    if (loaded.index() != 0) return 0;
    std::string request = "{\"messages\":[";
    for (int i = 0; i < messages; ++i) request += (i ? ",\"m" : "\"m") + std::to_string(i) + "\"";
    request += "]}";
    uint64_t work = 0;
    auto built = build_browser_artifact(*std::get<std::unique_ptr<CompiledRuntime>>(loaded), "en", request, &work);
    EXPECT_EQ(built.index(), 0u);
    return work;
  };
  // Every message brings its title along, so half the base in messages gives the full base in
  // outputs.
  const uint64_t small = steps(kLinearBase / 2);
  const uint64_t large = steps(kLinearBase);
  EXPECT_GT(small, static_cast<uint64_t>(kLinearBase));
  EXPECT_LE(static_cast<double>(large), 2.2 * static_cast<double>(small)) << small << " -> " << large;
}

// A text of 4 GiB is refused before a byte of it is read: the pages are
// reserved, never touched.
TEST(ArtifactLoader, RefusesATextOfFourGibibytes) {
  const size_t size = size_t{1} << 32;
  // The mapping is private and anonymous with no swap reserved, so the 4294967296 bytes cost
  // address space only, as long as nobody reads them.
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pages == MAP_FAILED) GTEST_SKIP() << "no address space for 4 GiB";
  auto loaded = load_compiled_artifact(std::string_view(static_cast<const char*>(pages), size));
  // Unmapped before the assertions, because a failed fatal assertion returns from the test at once
  // and would leave the mapping behind.
  munmap(pages, size);
  ASSERT_TRUE(std::holds_alternative<I18nError>(loaded));
  EXPECT_EQ(std::get<I18nError>(loaded).code, std::string_view("I18N_ARTIFACT_JSON"));
  EXPECT_EQ(std::get<I18nError>(loaded).message, "invalid compiled artifact: text of 4 GiB or more");
}

}  // namespace

namespace {

// Anyone can recompute a revision: a crafted artifact whose messages refer
// to themselves or double at every level loads, and formatting it ends in
// bounded resolver errors.
TEST(ArtifactLoader, CraftedReferencesStayBounded) {
  CompileResult r = sound();
  std::string ftl = "self = a {self} b\n";
  // Every level names the next one twice, so m0 would expand to 2 to the power of 40 copies of the
  // last text, about 1.1 million million, if nothing stopped the resolver.
  for (int level = 0; level < 40; ++level) {
    ftl += "m" + std::to_string(level) + " = {m" + std::to_string(level + 1) + "}{m" + std::to_string(level + 1) + "}\n";
  }
  ftl += "m40 = laugh\n";
  // The manifest output for de-CH selects hello in this bundle, so the message has to stay for the
  // artifact to load.
  r.artifacts["de"] = ftl + "hello = x\n";
  auto loaded = load_compiled_artifact(seal(r));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<CompiledRuntime>>(loaded));
  const auto& de = *std::get<std::unique_ptr<CompiledRuntime>>(loaded)->bundles.at("de");
  const fluent::FluentArgs none;
  const auto self = de.format_pattern(*de.lookup("self", false)->value, none);
  // The inner reference is met while the same message is being resolved, so it is written as its
  // own source in braces and counted as one error. The text around it is kept.
  EXPECT_EQ(self.text, "a {self} b");
  ASSERT_EQ(self.errors.size(), 1u);
  const auto laughs = de.format_pattern(*de.lookup("m0", false)->value, none);
  EXPECT_FALSE(laughs.errors.empty());
  // The exact length is left open; what counts is an error and a text under 1 MiB.
  EXPECT_LT(laughs.text.size(), size_t{1} << 20);
}

}  // namespace
