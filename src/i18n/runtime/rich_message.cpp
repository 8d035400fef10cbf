/*
 * Resolves a message whose Slots must come back as separate segments rather than as text.
 * `resolve_rich_json` checks both name lists, draws a marker per Slot, lets `format_entry` place
 * the markers like ordinary argument values, and has `resolve_rich_message` cut the finished text
 * at them. `slots` ties the halves together: it leads from a marker back to its name, and the
 * segments are views into it and into the formatted text. The catalog index is shared between
 * calls, while the argument index lives for one call.
 */
#include "i18n/runtime/rich_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "i18n/runtime/message_format.hpp"
#include "i18n/runtime/wire_values.hpp"
#include "support/sha256.hpp"
#include "support/seeded_hash.hpp"

namespace zarvo::i18n {

namespace {

void count(uint64_t* steps) {
  if (steps != nullptr) ++*steps;
}

// Joins the parts as `find_output` does for its key, so an error names the output that was looked
// up.
std::string output_name(std::string_view message_id, std::optional<std::string_view> attribute) {
  std::string out(message_id);
  if (attribute) out.append(".").append(*attribute);
  return out;
}

// A Slot segment keeps its name in `text`, which is why one field feeds both the "name" and the
// "value" key. No segments give "[]".
void append_segments(const std::vector<RichSegment>& segments, std::string& out) {
  out += '[';
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += ',';
    out += segments[i].slot ? "{\"type\":\"slot\",\"name\":" : "{\"type\":\"text\",\"value\":";
    support::append_json_string(out, segments[i].text);
    out += '}';
  }
  out += ']';
}

}  // namespace

// Each byte becomes two lowercase digits, high half first: 0xA3 gives "a3". The length comes to 13
// + 32 + 1 + 64 + 2 = 112, so the digest must have 64 digits or the fixed-length lookups would
// miss the marker.
std::string slot_marker(const MarkerBytes& bytes, std::string_view name_digest_hex) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string marker;
  marker.reserve(kSlotMarkerLength);
  marker += kSlotMarkerPrefix;
  for (uint8_t byte : bytes) {
    marker += kHex[byte >> 4];
    marker += kHex[byte & 0x0F];
  }
  marker += '_';
  marker += name_digest_hex;
  marker += "__";
  return marker;
}

void MarkerWindows::add(std::string_view text, uint64_t* steps) {
  for (size_t at = text.find(kSlotMarkerPrefix); at != std::string_view::npos;
       at = text.find(kSlotMarkerPrefix, at + 1)) {
    // Later occurrences have even less text after them, so the scan can stop. With 112 bytes left
    // a marker just fits; with 111 it cannot.
    if (text.size() - at < kSlotMarkerLength) break;
    windows_.insert(text.substr(at, kSlotMarkerLength));
    count(steps);
  }
}

const MarkerWindows& CatalogMarkerWindows::of(const CompiledRuntime& runtime, uint64_t* steps) const {
  // The index is built from the runtime of the first call and later runtimes are ignored, so one
  // object must stay paired with one catalog.
  std::call_once(built_, [&] { windows_.add(runtime.joined_source, steps); });
  return windows_;
}

std::variant<std::vector<RichSegment>, I18nError> resolve_rich_message(std::string_view text,
                                                                       const std::vector<SlotMarker>& slots,
                                                                       uint64_t* steps) {
  support::TextViewMap<size_t> by_marker;
  for (size_t i = 0; i < slots.size(); ++i) by_marker.emplace(slots[i].marker, i);
  std::vector<bool> seen(slots.size(), false);
  std::vector<RichSegment> segments;
  size_t position = 0;  // the end of the last segment
  for (size_t at = text.find(kSlotMarkerPrefix); at != std::string_view::npos;
       at = text.find(kSlotMarkerPrefix, at + 1)) {
    count(steps);
    if (text.size() - at < kSlotMarkerLength) break;
    const auto found = by_marker.find(text.substr(at, kSlotMarkerLength));
    // A prefix that starts no known marker stays ordinary text: `position` does not move, so the
    // next cut or the tail includes it.
    if (found == by_marker.end()) continue;
    // Adjacent markers, or one at the very start, leave no empty text segment between them.
    if (at > position) segments.push_back({false, text.substr(position, at - position)});
    segments.push_back({true, slots[found->second].name});
    seen[found->second] = true;
    position = at + kSlotMarkerLength;
    // A marker at 5 sets `position` to 117 and `at` to 116, and the loop's `at + 1` resumes at
    // 117. A Slot used twice simply gives two segments.
    at = position - 1;  // the next search starts at `position`
  }
  if (position < text.size()) segments.push_back({false, text.substr(position)});
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!seen[i]) {
      return make_i18n_error("I18N_REQUIRED_SLOT_MISSING",
                             fmt::format("resolved rich message omitted required Slot ${}", slots[i].name));
    }
  }
  return segments;
}

std::variant<std::string, I18nError> resolve_rich_json(const CompiledRuntime& runtime,
                                                       const CatalogMarkerWindows& catalog_windows,
                                                       RandomSource& random, std::string_view locale,
                                                       std::string_view message_id, std::string_view args_json,
                                                       std::string_view slot_names_json,
                                                       std::optional<std::string_view> attribute,
                                                       uint64_t* steps) {
  // 1. The output.
  auto found = find_output(runtime, locale, message_id, attribute);
  if (auto* error = std::get_if<I18nError>(&found)) return std::move(*error);
  const ResolvedOutput& output = *std::get<const ResolvedOutput*>(found);
  const ManifestEntry& entry = *output.entry;
  // 2. Its Slot parameters, in name order.
  std::vector<std::string_view> declared;
  for (const auto& [name, metadata] : entry.interface) {
    if (metadata.type_name == "Slot") declared.push_back(name);
  }
  // 3. and 4. The Slot names as a set, equal to them.
  auto read_names = read_slot_names(slot_names_json);
  if (auto* failure = std::get_if<support::JsonFailure>(&read_names)) {
    return make_i18n_error("I18N_SLOT_NAMES_JSON", "invalid Slot-name set: " + internal_json_error(*failure).message);
  }
  const auto& names = std::get<std::vector<std::string>>(read_names);
  // The four-iterator form also compares lengths, so a missing or extra name fails. Both lists are
  // in byte order, which makes this a set comparison.
  if (!std::equal(declared.begin(), declared.end(), names.begin(), names.end())) {
    const std::vector<std::string_view> given(names.begin(), names.end());
    return make_i18n_error("I18N_SLOT_SET", fmt::format("message {} expected Slots {}, got {}",
                                                        quoted(output_name(message_id, attribute)),
                                                        set_form(declared), set_form(given)));
  }
  // 5. The scalar arguments.
  auto read_arguments = read_message_args(args_json);
  if (auto* failure = std::get_if<support::JsonFailure>(&read_arguments)) return argument_json_error(*failure);
  auto arguments = std::get<WireArguments>(std::move(read_arguments));
  // 6. No Slot name among them (both lists are sorted).
  for (size_t a = 0, n = 0; a < arguments.size() && n < names.size();) {
    if (arguments[a].name == names[n]) {
      return make_i18n_error("I18N_SLOT_ARGUMENT_COLLISION",
                             "Slot names must not also appear in scalar message arguments");
    }
    // The smaller name advances. For arguments {a, count} and Slots {b, count}: a is passed, then
    // b, then count meets count and the call fails.
    arguments[a].name < names[n] ? ++a : ++n;
  }
  // 7. A marker per Slot, in name order, that occurs nowhere yet.
  const MarkerWindows& in_catalog = catalog_windows.of(runtime);
  MarkerWindows in_arguments;
  for (const auto& argument : arguments) in_arguments.add(argument.value, steps);
  support::TextSet made;
  std::vector<SlotMarker> slots;
  slots.reserve(names.size());
  for (const std::string& name : names) {
    const std::string digest = support::sha256_hex(name);
    std::optional<std::string> marker;
    // A collision uses up an attempt and draws again, whereas a failing random source ends the
    // call at once.
    for (int attempt = 0; attempt < kSlotMarkerAttempts && !marker; ++attempt) {
      count(steps);
      MarkerBytes bytes{};
      if (auto failure = random.fill(bytes)) {
        return make_i18n_error("I18N_RANDOM", "could not create a Slot marker: " + *failure);
      }
      std::string candidate = slot_marker(bytes, digest);
      if (in_catalog.contains(candidate) || in_arguments.contains(candidate) || made.contains(candidate)) continue;
      marker = std::move(candidate);
    }
    if (!marker) {
      return make_i18n_error("I18N_SLOT_MARKER_COLLISION", "could not create a collision-free Slot marker");
    }
    // Inserts a copy, as the marker is still needed for `slots` below.
    made.insert(*marker);
    slots.push_back({name, *marker});
  }
  // 8. and 9. The Slots join the arguments (written and read back, the
  // list would be the same) and the message is formatted.
  for (const SlotMarker& slot : slots) arguments.push_back({slot.name, "slot", slot.marker});
  // `format_entry` compares names position by position, so the appended Slots must be sorted in.
  // Step 6 ruled out equal names, so an unstable sort is enough.
  std::sort(arguments.begin(), arguments.end(),
            [](const WireArgument& a, const WireArgument& b) { return a.name < b.name; });
  // Scalar arguments get their set, type and value checks here, after the markers are drawn, so a
  // random failure is reported ahead of a wrong scalar.
  auto formatted = format_entry(runtime, output, locale, message_id, attribute, std::move(arguments));
  if (auto* error = std::get_if<I18nError>(&formatted)) return std::move(*error);
  // The segments view this resolution's text, so `formatted` has to live until they are written
  // out.
  const auto& resolution = std::get<MessageResolution>(formatted);
  // 10. The cut.
  auto segments = resolve_rich_message(resolution.text, slots, steps);
  if (auto* error = std::get_if<I18nError>(&segments)) return std::move(*error);
  // 11. The result.
  std::string out = "{\"segments\":";
  append_segments(std::get<std::vector<RichSegment>>(segments), out);
  append_resolution_members(resolution, out);
  out += '}';
  return out;
}

}  // namespace zarvo::i18n
