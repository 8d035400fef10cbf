// `@param` lines: the typed variables a message declares in its attached
// comment ("@param {str} $name - description"), and the check that every
// declared variable is used by the message's value or an attribute.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

#include "i18n/artifact/i18n_error.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "i18n/fluent/syntax_tree.hpp"

namespace zarvo::i18n {

struct ParamDeclaration {
  std::string type_name;  // "str", "int", "Decimal", "datetime" or "Slot"
  std::optional<std::string> description;
  uint64_t start = 0;  // the comment line's content
  uint64_t end = 0;
};

using ParamDeclarations = std::map<std::string, ParamDeclaration, std::less<>>;
using DeclaredTypes = std::map<std::string, std::string, std::less<>>;

std::variant<ParamDeclarations, I18nError> parse_param_declarations(const fluent::Message& message,
                                                                   const CatalogSpec& catalog);
std::variant<DeclaredTypes, I18nError> collect_param_declarations(const fluent::Message& message,
                                                                 const CatalogSpec& catalog);
// I18N_PARAM_UNUSED for the first declared name that neither the value nor
// any attribute uses, located at the message's definition.
std::optional<I18nError> check_unused_params(const fluent::Message& message, const DeclaredTypes& declared,
                                             const CatalogSpec& catalog);

}  // namespace zarvo::i18n
