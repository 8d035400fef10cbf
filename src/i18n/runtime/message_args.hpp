// Message arguments as the caller sends them (`args_json`), and the Slot
// names of a rich call (`slot_names_json`), read strictly.
//
// `args_json` is one object: argument name -> TaggedArg, a repeated name
// keeping its last value. A TaggedArg is {"type": ..., "value": ...} with
// each key exactly once and nothing else, or ["type", "value"]; both are
// strings. `slot_names_json` is an array of strings, read as a set. The
// reader's errors end in " at line {} column {}"; a lone surrogate escape
// is one of them, so no text read here is ever invalid UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json_text.hpp"

namespace zarvo::i18n {

struct WireArgument {
  std::string name;
  std::string type;
  std::string value;
};

// Sorted by name (bytes), one per name.
using WireArguments = std::vector<WireArgument>;

std::variant<WireArguments, support::JsonFailure> read_message_args(std::string_view json);

// Puts arguments gathered in arrival order into the order above: sorted by
// name, the last value of a repeated name kept. Callers that gather
// arguments from elsewhere (the binding's dict of Python values) use it too.
void order_message_args(WireArguments& arguments);

// Sorted by bytes, each name once.
std::variant<std::vector<std::string>, support::JsonFailure> read_slot_names(std::string_view json);

// The compact form: {"name":{"type":"...","value":"..."},...} in name order.
void write_message_args(const WireArguments& arguments, std::string& out);

}  // namespace zarvo::i18n
