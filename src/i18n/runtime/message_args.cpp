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
  WireArguments arguments;
};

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

}  // namespace

std::variant<WireArguments, support::JsonFailure> read_message_args(std::string_view json) {
  if (json == "{}") return WireArguments();  // the default, read without the reader
  ArrivalOrder read;
  auto outcome = support::read_json(json, arguments_description(), &read);
  if (auto* failure = std::get_if<support::JsonFailure>(&outcome)) return std::move(*failure);
  WireArguments& list = read.arguments;
  // The last value of a repeated name wins: stable sort, then keep the last
  // of each run. Names usually arrive sorted and unique.
  const auto by_name = [](const WireArgument& a, const WireArgument& b) { return a.name < b.name; };
  const auto strictly_sorted = std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) {
                                 return !(a.name < b.name);
                               }) == list.end();
  if (strictly_sorted) return std::move(list);
  std::stable_sort(list.begin(), list.end(), by_name);
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + 1 < list.size() && list[i + 1].name == list[i].name) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
  return std::move(list);
}

std::variant<std::vector<std::string>, support::JsonFailure> read_slot_names(std::string_view json) {
  std::vector<std::string> names;
  auto outcome = support::read_json(json, names_description(), &names);
  if (auto* failure = std::get_if<support::JsonFailure>(&outcome)) return std::move(*failure);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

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
