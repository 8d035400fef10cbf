/*
 * Reads message arguments and slot names from JSON into lists sorted by name without repeats, and
 * writes arguments back as JSON. `read_message_args` first tries `CompactArgs`, a small parser for
 * the usual form, and gives any text it declines to the general reader, which is driven by static
 * description tables. Either way `order_message_args` then puts the list in order, so the path
 * taken does not show in the result.
 */
#include "i18n/runtime/message_args.hpp"

#include <algorithm>

#include "i18n/artifact/json_fields.hpp"
#include "support/json_reader.hpp"

namespace zarvo::i18n {

namespace {

using namespace json_fields;

// Names are kept in arrival order while reading; sorting afterwards keeps
// the reading linear however many names repeat.
struct ArrivalOrder {
  // The reader knows its target only as an untyped pointer; the map's `entry` function casts it
  // back to this struct, so `read_json` must be given an `ArrivalOrder`.
  WireArguments arguments;
};

// The descriptions point to one another, so all are function statics: built once, on the first
// call, and alive until the program ends.
const JsonValueDescription& arguments_description() {
  static const JsonValueDescription type_text = text<std::string>();
  static const JsonFieldDescription fields[] = {
      {"type", &type_text, JsonPresence::kRequired, member_of<WireArgument, &WireArgument::type>},
      {"value", &type_text, JsonPresence::kRequired, member_of<WireArgument, &WireArgument::value>},
  };
  static const JsonValueDescription tagged = record("TaggedArg", fields, false);
  static const JsonValueDescription map = [] {
    JsonValueDescription d;
    d.kind = JsonKind::kMap;
    d.element = &tagged;
    d.entry = [](void* target, std::string key) -> void* {
      auto& list = static_cast<ArrivalOrder*>(target)->arguments;
      // Adds an argument under its key and returns its address for the fields to be filled in. The
      // address serves only while that entry is read, as a later append may move the elements.
      return &list.emplace_back(WireArgument{std::move(key), {}, {}});
    };
    return d;
  }();
  return map;
}

const JsonValueDescription& names_description() {
  static const JsonValueDescription name = text<std::string>();
  static const JsonValueDescription list = sequence_of<std::vector<std::string>>(name);
  return list;
}

// The compact form callers usually send, read without the general reader:
// {"name":["type","value"],...} or {"name":{"type":"...","value":"..."},...}
// with no blank, every string printable ASCII without escapes. False for
// any other text (`list` is then left to the general reader), which reads
// whatever this accepts to the same list.
class CompactArgs {
 public:
  explicit CompactArgs(std::string_view json) : json_(json) {}

  bool read(WireArguments& list) {
    if (!take('{')) return false;
    if (take('}')) return at_end();
    do {
      // Appended before its text is checked, so a refused text leaves partial entries behind and
      // the caller must clear the list.
      WireArgument& argument = list.emplace_back();
      std::string_view name;
      std::string_view type;
      std::string_view value;
      if (!string(name) || !take(':')) return false;
      // In the object form "type" must come before "value"; the other order is left to the general
      // reader.
      if (take('[')) {
        if (!string(type) || !take(',') || !string(value) || !take(']')) return false;
      } else if (!take('{') || !key("type") || !string(type) || !take(',') || !key("value") || !string(value) ||
                 !take('}')) {
        return false;
      }
      argument.name.assign(name);
      argument.type.assign(type);
      argument.value.assign(value);
    } while (take(','));
    // Even a blank after the closing brace makes this false.
    return take('}') && at_end();
  }

 private:
  bool at_end() const { return at_ == json_.size(); }

  // Moves forward only on a match, so a caller can test for one character and then for another at
  // the same place.
  bool take(char c) {
    if (at_ < json_.size() && json_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool string(std::string_view& out) {
    if (!take('"')) return false;
    const size_t start = at_;
    while (at_ < json_.size()) {
      const auto c = static_cast<unsigned char>(json_[at_]);
      if (c == '"') {
        // A view into the JSON text without the quotes; `read` copies it into the argument.
        out = json_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (c < 0x20 || c >= 0x7F || c == '\\') return false;
      ++at_;
    }
    return false;
  }

  bool key(std::string_view name) {
    std::string_view read;
    return string(read) && read == name && take(':');
  }

  std::string_view json_;
  size_t at_ = 0;
};

}  // namespace

std::variant<WireArguments, support::JsonFailure> read_message_args(std::string_view json) {
  if (json == "{}") return WireArguments();  // the default, read without the reader
  ArrivalOrder read;
  if (!CompactArgs(json).read(read.arguments)) {
    // Drops what the compact attempt had already appended; the general reader would otherwise add
    // to it.
    read.arguments.clear();
    auto outcome = support::read_json(json, arguments_description(), &read);
    if (auto* failure = std::get_if<support::JsonFailure>(&outcome)) return std::move(*failure);
  }
  order_message_args(read.arguments);
  // `arguments` is a member, so it would be copied without the explicit move.
  return std::move(read.arguments);
}

void order_message_args(WireArguments& list) {
  // The last value of a repeated name wins: stable sort, then keep the last
  // of each run. Names usually arrive sorted and unique.
  const auto by_name = [](const WireArgument& a, const WireArgument& b) { return a.name < b.name; };
  // Looks for a neighbour pair that does not strictly rise, which catches both wrong order and
  // repeats. If there is none, the list is left untouched.
  const auto strictly_sorted = std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) {
                                 return !(a.name < b.name);
                               }) == list.end();
  if (strictly_sorted) return;
  std::stable_sort(list.begin(), list.end(), by_name);
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // For b=1, a=1, b=2 the sort gives a=1, b=1, b=2. The first b is skipped because the same name
    // follows, b=2 moves to index 1, and the list is cut to two.
    if (i + 1 < list.size() && list[i + 1].name == list[i].name) continue;
    // `kept` never passes `i`, so entries not yet read are not overwritten; the test avoids moving
    // an element onto itself.
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
}

std::variant<std::vector<std::string>, support::JsonFailure> read_slot_names(std::string_view json) {
  std::vector<std::string> names;
  auto outcome = support::read_json(json, names_description(), &names);
  if (auto* failure = std::get_if<support::JsonFailure>(&outcome)) return std::move(*failure);
  // `std::unique` drops only equal neighbours, so the names must be sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Appends to `out` without clearing it, and keeps the list's order and any repeats. The layout is
// the object form that `CompactArgs` reads, without blanks; an empty list gives "{}".
void write_message_args(const WireArguments& arguments, std::string& out) {
  out += '{';
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out += ',';
    support::append_json_string(out, arguments[i].name);
    out += ":{\"type\":";
    support::append_json_string(out, arguments[i].type);
    out += ",\"value\":";
    support::append_json_string(out, arguments[i].value);
    out += '}';
  }
  out += '}';
}

}  // namespace zarvo::i18n
