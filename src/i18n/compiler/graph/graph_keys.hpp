// The keys of the graph's lookup indexes: parts joined by NUL bytes, which
// no package, locale or identifier holds.
#pragma once

#include <string>
#include <string_view>

#include "i18n/compiler/pattern_walk.hpp"

namespace zarvo::i18n::graph_keys {

inline void append_output(std::string& key, const OutputFrame& output) {
  key += output.message;
  if (output.attribute) {
    key += '\0';
    key += *output.attribute;
  }
}

inline std::string join(std::string_view a, std::string_view b) {
  std::string key(a);
  key += '\0';
  key += b;
  return key;
}

inline std::string package_message(std::string_view package, std::string_view locale, std::string_view message) {
  std::string key = join(package, locale);
  key += '\0';
  key += message;
  return key;
}

// An output key: the message, and NUL and the attribute when there is one;
// after a package and locale it is told apart by the part count, which is
// fixed per index.
inline std::string package_output(std::string_view package, std::string_view locale, const OutputFrame& output) {
  std::string key = join(package, locale);
  key += '\0';
  append_output(key, output);
  return key;
}

inline std::string locale_output(std::string_view locale, const OutputFrame& output) {
  std::string key(locale);
  key += '\0';
  append_output(key, output);
  return key;
}

}  // namespace zarvo::i18n::graph_keys
