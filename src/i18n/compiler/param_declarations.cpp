/*
 * Reads typed variable declarations from the comment attached to a message and checks them against
 * the variables the message uses. parse_param_declarations does the reading, line by line, and
 * gives up at the first bad line; collect_param_declarations cuts its result down to names and
 * types, the form that check_unused_params takes. What the results keep is copied into strings,
 * while the work in between is done on views of the comment line.
 */
#include "i18n/compiler/param_declarations.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "formatter/text_width.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "support/white_space.hpp"

namespace zarvo::i18n {

namespace {

constexpr std::array<std::string_view, 5> kDeclaredTypes = {"str", "int", "Decimal", "datetime", "Slot"};

std::string_view trim(std::string_view text) {
  return zarvo::support::trim_white_space(text);
}

// The length of `text` up to its first White_Space character.
size_t token_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = vesk::formatter::decode_char(text, i);
    if (zarvo::support::is_unicode_white_space(c.code_point)) break;
    // Moves at least one byte even if the decoder reports a length of 0, so the loop ends on any
    // input.
    i += std::max<size_t>(c.length, 1);
  }
  return i;
}

// Takes ASCII letters, digits and underscores in any position. A hyphen fails, and so does the
// empty name that a bare "$" leaves.
bool is_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

I18nError param_error(std::string_view code, std::string text, const CatalogSpec& catalog,
                      const fluent::Message& message, const fluent::SourceSlice& line) {
  I18nError error = at_source_span(make_i18n_error(code, std::move(text)), catalog, line.start(), line.end());
  return with_message_id(std::move(error), message.id.name.text());
}

}  // namespace

std::variant<ParamDeclarations, I18nError> parse_param_declarations(const fluent::Message& message,
                                                                   const CatalogSpec& catalog) {
  ParamDeclarations declarations;
  if (!message.comment) return declarations;
  for (const auto& line : message.comment->content) {
    std::string_view l = trim(line.text());
    // Ordinary comment lines are skipped, so prose and declarations can be mixed. Only the prefix
    // is tested: "@params x" is not skipped but fails below, because its rest starts with "s" and
    // not "{".
    if (l.size() < 6 || !l.starts_with("@param")) continue;
    auto syntax = [&] {
      return param_error("I18N_PARAM_SYNTAX", "invalid @param declaration " + quoted(l), catalog, message, line);
    };
    std::string_view r = trim(l.substr(6));
    if (r.empty() || r.front() != '{') return syntax();
    size_t close = r.find('}', 1);
    if (close == std::string_view::npos) return syntax();
    // The type is compared exactly as written between the braces, without trimming, so "{ str }"
    // is an unsupported type while "{str}" passes.
    std::string_view type = r.substr(1, close - 1);
    if (std::find(kDeclaredTypes.begin(), kDeclaredTypes.end(), type) == kDeclaredTypes.end()) {
      return param_error("I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type " + quoted(type), catalog, message,
                         line);
    }
    std::string_view v = trim(r.substr(close + 1));
    // The variable runs to the first white space: "$count - how many" gives "$count" and leaves "-
    // how many" for the description. Without the space, "$count- how many" gives "$count-", which
    // is_name refuses.
    std::string_view token = v.substr(0, token_length(v));
    if (v.empty() || !token.starts_with("$")) return syntax();
    std::string_view name = token.substr(1);
    if (!is_name(name)) {
      return param_error("I18N_PARAM_SYNTAX", "invalid @param variable " + quoted(token), catalog, message, line);
    }
    std::string_view d = trim(v.substr(token.size()));
    std::optional<std::string> description;
    if (!d.empty()) {
      if (d.front() != '-') {
        return param_error("I18N_PARAM_SYNTAX",
                           "invalid @param description in " + quoted(l) + "; expected '-' before the description",
                           catalog, message, line);
      }
      std::string_view text = trim(d.substr(1));
      // A lone "-" is accepted and leaves the description unset, just as if it had been omitted.
      if (!text.empty()) description = std::string(text);
    }
    // Must come before the emplace, which would silently keep the first declaration. A repeat is
    // an error even when both types agree.
    if (declarations.contains(name)) {
      return param_error("I18N_PARAM_DUPLICATE", "duplicate @param for $" + std::string(name), catalog, message,
                         line);
    }
    declarations.emplace(std::string(name),
                         ParamDeclaration{std::string(type), std::move(description), line.start(), line.end()});
  }
  return declarations;
}

std::variant<DeclaredTypes, I18nError> collect_param_declarations(const fluent::Message& message,
                                                                 const CatalogSpec& catalog) {
  auto parsed = parse_param_declarations(message, catalog);
  if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
  DeclaredTypes types;
  for (auto& [name, declaration] : std::get<ParamDeclarations>(parsed)) {
    // Both maps order their keys alike, so each name belongs at the end and the hint spares a
    // search. The name is copied because map keys are const; the type can be moved out.
    types.emplace_hint(types.end(), name, std::move(declaration.type_name));
  }
  return types;
}

std::optional<I18nError> check_unused_params(const fluent::Message& message, const DeclaredTypes& declared,
                                             const CatalogSpec& catalog) {
  if (declared.empty()) return std::nullopt;
  std::vector<std::string_view> used;
  // References are not followed, so a variable that appears only inside a referenced message does
  // not count as used here.
  if (message.value) append_variables(*message.value, used);
  for (const auto& attribute : message.attributes) append_variables(attribute.value, used);
  // binary_search below needs sorted names; repeats do it no harm.
  std::sort(used.begin(), used.end());
  // Goes through the names in map order, not comment order: if "b" and then "a" are declared and
  // neither is used, the error names $a.
  for (const auto& [name, type] : declared) {
    if (!std::binary_search(used.begin(), used.end(), std::string_view(name))) {
      std::string id(message.id.name.text());
      return error_at_definition("I18N_PARAM_UNUSED", "source message " + quoted(id) + " declares unused $" + name,
                                 catalog, id);
    }
  }
  return std::nullopt;
}

}  // namespace zarvo::i18n
