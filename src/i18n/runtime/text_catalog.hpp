// A standalone Fluent source of plain text only: messages whose value and
// attributes hold no placeable, no terms. Checked whole when built; then
// it formats messages and attributes without arguments. Errors are plain
// texts (the binding raises them as ValueError).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/fluent/bundle.hpp"

namespace zarvo::i18n {

class TextCatalog {
 public:
  struct Entry {
    bool has_value = false;
    std::vector<std::string> attributes;  // byte order
    // Where each name of `attributes` stands among the message's attributes
    // in source order, so an attribute is found by one binary search.
    std::vector<uint32_t> attribute_positions;
  };

  // The construction steps in order; the first failure's message.
  static std::variant<TextCatalog, std::string> build(std::string_view locale, std::string_view source,
                                                      std::string origin);

  // `names_compared`, when given, gains the attribute names the lookup
  // compared `attribute` with (a binary search over the message's names).
  std::variant<std::string, std::string> format(std::string_view message_id,
                                                std::optional<std::string_view> attribute,
                                                uint64_t* names_compared = nullptr) const;

  const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }
  const std::string& origin() const { return origin_; }

 private:
  std::string origin_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::unique_ptr<fluent::Bundle> bundle_;
};

}  // namespace zarvo::i18n
