// The browser artifact: the messages a page asks for in one locale, cut
// with every message they reference out of the checked bundles of a loaded
// catalog, with their export entries and a revision over all of it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/artifact/loader.hpp"
#include "i18n/fluent/syntax_tree.hpp"

namespace zarvo::i18n {

inline constexpr std::string_view kBrowserRuntime = "@fluent/bundle@0.19.1";

// The output names of a locale's manifest that equal `id` or begin with
// `id` and ".", in ascending order. ("greeting-x" sorts between "greeting"
// and "greeting.title", so the scan starts again at "greeting.".)
std::vector<std::string> find_message_entries(const Manifest::mapped_type& outputs, std::string_view id);

// Message ids a pattern references (a message attribute adds the message).
void collect_pattern_references(const fluent::Pattern& pattern, std::set<std::string, std::less<>>& ids);

// `steps`, when given, counts the work done (the Fluent parser's reads and
// one step per request name, output, entry and reference walked), so tests
// can show it grows linearly.
std::variant<std::string, I18nError> build_browser_artifact(const CompiledRuntime& runtime, std::string_view locale,
                                                            std::string_view request_json, uint64_t* steps = nullptr);

}  // namespace zarvo::i18n
