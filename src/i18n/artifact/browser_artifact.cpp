/*
 * Turns a JSON request for outputs and messages into one JSON text for a locale, taken from a
 * loaded runtime. The two request lists become one sorted set of output names, and the locale's
 * manifest resolves each name to an export entry and an internal id. The ids are grouped by bundle
 * locale, and each group's bundle text is parsed and cut down to the messages reachable from those
 * ids. The exports and cut texts are then serialized twice, first into an array that is hashed for
 * the revision and then into the returned object. The first failure ends the build with its error.
 */
#include "i18n/artifact/browser_artifact.hpp"

#include <fmt/format.h>

#include <map>
#include <unordered_map>
#include <vector>

#include "i18n/artifact/json_fields.hpp"
#include "i18n/fluent/parser.hpp"
#include "support/json_text.hpp"
#include "support/sha256.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

namespace {

// Empty lists pass all later checks, so a request that selects nothing gives an artifact with
// empty messages and bundles.
struct BrowserArtifactRequest {
  std::vector<std::string> outputs;
  std::vector<std::string> messages;
};

using namespace json_fields;

// These descriptions refer to one another by reference or address, so they stand in order of use:
// objects at namespace scope in one source file are initialized from top to bottom.
const JsonValueDescription kName = text<std::string>();
const JsonValueDescription kNames = sequence_of<std::vector<std::string>>(kName);
const JsonFieldDescription kBrowserRequestFields[] = {
    {"outputs", &kNames, JsonPresence::kDefaulted, member_of<BrowserArtifactRequest, &BrowserArtifactRequest::outputs>},
    {"messages", &kNames, JsonPresence::kDefaulted,
     member_of<BrowserArtifactRequest, &BrowserArtifactRequest::messages>},
};
const JsonValueDescription kBrowserRequest = record("BrowserArtifactRequest", kBrowserRequestFields, false);

// The contract is borrowed from the runtime's manifest, not owned, so an entry must not outlive
// the runtime it was built from.
struct ExportEntry {
  std::string bundle_locale;
  std::string internal_id;
  const TextMap* contract;
};

// Declared ahead because the walk is mutually recursive: an inline expression can hold a nested
// expression, whose variants hold patterns with further expressions.
void collect_expression_references(const fluent::InlineExpression& e, std::set<std::string, std::less<>>& ids);

// Which variant applies is known only when the message is formatted, so the references of all of
// them are collected along with those of the selector.
void collect_select(const fluent::Expression& e, std::set<std::string, std::less<>>& ids) {
  collect_expression_references(e.inline_expression, ids);
  for (const auto& variant : e.variants) collect_pattern_references(variant.value, ids);
}

// Arguments and nested expressions are walked whatever the kind is. For example, `{ $n -> [one] {
// a } *[other] { b } }` adds a and b, while the variable $n adds nothing.
void collect_expression_references(const fluent::InlineExpression& e, std::set<std::string, std::less<>>& ids) {
  using K = fluent::InlineExpression::Kind;
  if (e.kind == K::kMessageReference) ids.emplace(e.value.text());
  if (e.arguments) {
    for (const auto& argument : e.arguments->positional) collect_expression_references(argument, ids);
    for (const auto& argument : e.arguments->named) collect_expression_references(argument.value, ids);
  }
  if (e.expression) collect_select(*e.expression, ids);
}

// Shared code for faults found in the loaded bundles, as opposed to faults in the request, which
// have codes of their own.
I18nError bundle_error(std::string message) { return make_i18n_error("I18N_BROWSER_BUNDLE", std::move(message)); }

// The cut text of one partition, or its error.
std::variant<std::string, I18nError> cut_partition(std::string_view text, const std::set<std::string>& needed,
                                                   uint64_t& steps) {
  uint64_t reads = 0;
  // The records below hold views taken from this parse, so the resource has to stay alive until
  // the cut is finished.
  const fluent::Resource resource = fluent::parse_resource(text, 0, &reads);
  steps += reads + resource.entries.size();
  if (!resource.errors.empty()) {
    return bundle_error("could not parse checked browser bundle: " +
                        fluent::error_list_text(resource.errors, [](const fluent::ParseError& e) {
                          return fluent::parse_error_text(e);
                        }));
  }
  // `start` is the offset in the partition text where the message's identifier begins; the cutting
  // loop uses it as a slice boundary.
  struct Record {
    std::string_view id;
    uint32_t start;
    std::set<std::string, std::less<>> references;
  };
  std::vector<Record> records;
  for (const auto& entry : resource.entries) {
    const auto* message = std::get_if<fluent::Message>(&entry);
    if (message == nullptr) return bundle_error("checked browser bundle contains a non-message entry");
    Record record{message->id.name.text(), message->id.name.start(), {}};
    // A Fluent message may consist of attributes alone, so the value is tested first. References
    // in attributes count too, because the cut keeps a message together with its attributes.
    if (message->value) collect_pattern_references(*message->value, record.references);
    for (const auto& attribute : message->attributes) collect_pattern_references(attribute.value, record.references);
    records.push_back(std::move(record));
  }
  support::TextViewMap<size_t> by_id;
  for (size_t i = 0; i < records.size(); ++i) by_id[records[i].id] = i;  // the later one wins
  // The partition's ids are pushed in ascending order, so the last pushed
  // is taken first; the order of the walk does not change the set it finds.
  std::set<std::string, std::less<>> visited;
  std::vector<std::string> stack(needed.begin(), needed.end());
  while (!stack.empty()) {
    std::string id = std::move(stack.back());
    stack.pop_back();
    // Counted before the duplicate test, so an id reached along two paths costs two steps although
    // it is expanded once.
    ++steps;
    // This test also ends cycles: if a refers to b and b to a, the second a is dropped here and
    // the stack runs empty.
    if (!visited.insert(id).second) continue;
    auto found = by_id.find(id);
    if (found == by_id.end()) {
      return bundle_error(fmt::format("browser bundle closure refers to missing internal message {}", quoted(id)));
    }
    for (const auto& reference : records[found->second].references) stack.push_back(reference);
  }
  // Walking the records rather than the visited set keeps the messages in source order and their
  // bytes unchanged. A slice runs up to the start of the next message: with starts 0, 20 and 45 in
  // a text of 60 bytes, keeping the first and third copies [0, 20) and [45, 60).
  std::string cut;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!visited.count(records[i].id)) continue;
    const size_t end = i + 1 < records.size() ? records[i + 1].start : text.size();
    cut.append(text.substr(records[i].start, end - records[i].start));
  }
  return cut;
}

// The map is sorted by output name, so equal exports give equal bytes. The build relies on that,
// since it calls this once for the hashed text and once for the result.
void write_exports(const std::map<std::string, ExportEntry, std::less<>>& exports, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [output, entry] : exports) {
    if (!first) out += ',';
    first = false;
    support::append_json_string(out, output);
    out += ":{\"bundle_locale\":";
    support::append_json_string(out, entry.bundle_locale);
    out += ",\"internal_id\":";
    support::append_json_string(out, entry.internal_id);
    out += ",\"contract\":";
    write_text_map(*entry.contract, out);
    out += '}';
  }
  out += '}';
}

}  // namespace

std::vector<std::string> find_message_entries(const Manifest::mapped_type& outputs, std::string_view id) {
  std::vector<std::string> found;
  if (auto exact = outputs.find(id); exact != outputs.end()) found.push_back(exact->first);
  const std::string prefix = std::string(id) + ".";
  // Names that share a prefix are neighbours in the sorted map, so the first name without it ends
  // the scan.
  for (auto it = outputs.lower_bound(prefix); it != outputs.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    found.push_back(it->first);
  }
  return found;
}

void collect_pattern_references(const fluent::Pattern& pattern, std::set<std::string, std::less<>>& ids) {
  for (const auto& element : pattern.elements) {
    if (!element.is_text) collect_select(*element.expression, ids);
  }
}

std::variant<std::string, I18nError> build_browser_artifact(const CompiledRuntime& runtime, std::string_view locale,
                                                            std::string_view request_json, uint64_t* steps) {
  // Kept locally and stored through `steps` only on success; after an error the caller's counter
  // is unchanged.
  uint64_t work = 0;
  // 1. The request.
  BrowserArtifactRequest request;
  auto read = support::read_json(request_json, kBrowserRequest, &request);
  if (auto* failure = std::get_if<support::JsonFailure>(&read)) {
    return make_i18n_error("I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: " +
                                                            internal_json_error(std::move(*failure)).message);
  }
  // 2. The locale, exactly.
  const auto outputs = runtime.manifest.find(locale);
  // There is no fallback to a parent locale: a request for "en-US" fails when the manifest has
  // just "en".
  if (outputs == runtime.manifest.end()) {
    return make_i18n_error("I18N_BROWSER_LOCALE", fmt::format("browser artifact locale {} is not compiled "
                                                              "(active locales: {})",
                                                              quoted(locale), active_locales_text(runtime)));
  }
  // 3. and 4. The selected outputs.
  std::set<std::string, std::less<>> selected;
  // Repeats are refused within one list but not across the two. Output "greeting.title" together
  // with message "greeting" is accepted, and `selected` holds the shared name once.
  std::set<std::string, std::less<>> seen_outputs;
  for (const auto& output : request.outputs) {
    if (output.empty() || !seen_outputs.insert(output).second) {
      return make_i18n_error("I18N_BROWSER_OUTPUT", fmt::format("browser output {} is empty or repeated", quoted(output)));
    }
    // Whether the output exists is checked in step 5, so an unknown message is reported before an
    // unknown output.
    selected.insert(output);
  }
  std::set<std::string, std::less<>> seen_messages;
  for (const auto& message : request.messages) {
    if (message.empty() || !seen_messages.insert(message).second) {
      return make_i18n_error("I18N_BROWSER_MESSAGE",
                             fmt::format("browser message {} is empty or repeated", quoted(message)));
    }
    const auto found = find_message_entries(outputs->second, message);
    work += 1 + found.size();
    if (found.empty()) {
      return make_i18n_error("I18N_BROWSER_MESSAGE", fmt::format("unknown browser message {} for locale {}",
                                                                 quoted(message), quoted(locale)));
    }
    selected.insert(found.begin(), found.end());
  }
  // 5. Export entries and partitions.
  std::map<std::string, ExportEntry, std::less<>> exports;
  std::map<std::string, std::set<std::string>, std::less<>> partitions;
  work += request.outputs.size();
  for (const auto& output : selected) {
    ++work;
    const auto entry = outputs->second.find(output);
    if (entry == outputs->second.end()) {
      return make_i18n_error("I18N_BROWSER_OUTPUT", fmt::format("unknown browser output {} for locale {}",
                                                                quoted(output), quoted(locale)));
    }
    exports.emplace(output, ExportEntry{entry->second.bundle_locale, entry->second.internal_id.str(), &entry->second.contract.get()});
    // Outputs of one requested locale can live in bundles of different locales, hence the
    // grouping. Two outputs with the same internal id in one bundle add a single starting point
    // for the cut.
    partitions[entry->second.bundle_locale].insert(entry->second.internal_id.str());
  }
  // 6. The cut bundle texts.
  TextMap bundles;
  for (const auto& [bundle_locale, ids] : partitions) {
    const auto text = runtime.artifacts.find(bundle_locale);
    if (text == runtime.artifacts.end()) {
      return bundle_error(fmt::format("browser partition refers to missing bundle {}", quoted(bundle_locale)));
    }
    auto cut = cut_partition(text->second, ids, work);
    if (auto* error = std::get_if<I18nError>(&cut)) return std::move(*error);
    bundles.emplace(bundle_locale, std::get<std::string>(std::move(cut)));
  }
  // 7. and 8. The revision over the seven values, then the manifest.
  std::string values = "1,";
  support::append_json_string(values, kBrowserRuntime);
  values += ',';
  support::append_json_string(values, runtime.revision);
  values += ',';
  support::append_json_string(values, runtime.formats_revision);
  values += ',';
  support::append_json_string(values, locale);
  values += ',';
  write_exports(exports, values);
  values += ',';
  write_text_map(bundles, values);
  // The digest covers the bare values in this fixed order, without the object keys and without the
  // revision itself. Reordering or reformatting a value changes the revision of every artifact.
  const std::string revision = support::sha256_hex("[" + values + "]");
  if (steps != nullptr) *steps = work;
  // The leading 1 in the hashed array appears here as schema_version.
  std::string out = "{\"schema_version\":1,\"runtime\":";
  support::append_json_string(out, kBrowserRuntime);
  out += ",\"catalog_revision\":";
  support::append_json_string(out, runtime.revision);
  out += ",\"formats_revision\":";
  support::append_json_string(out, runtime.formats_revision);
  out += ",\"requested_locale\":";
  support::append_json_string(out, locale);
  out += ",\"messages\":";
  write_exports(exports, out);
  out += ",\"bundles\":";
  write_text_map(bundles, out);
  out += ",\"revision\":";
  support::append_json_string(out, revision);
  out += '}';
  return out;
}

}  // namespace zarvo::i18n
