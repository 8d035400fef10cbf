// Type parameter lists; see type_params.hpp.
#include "python_formatter/other/type_params.hpp"

#include "formatter/builders.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"
#include "python_formatter/expression/dispatch.hpp"

namespace vesk::python_formatter {

using namespace formatter;  // NOLINT: builder vocabulary
using namespace python_ast;  // NOLINT: node records

namespace {

// Writes a type parameter list in square brackets. format_type_params hands format_parenthesized a
// callback that joins the entries with commas, and each entry is written by format_type_param.
// parts_of first reduces the three kinds of parameter to one shape of prefix, name, bound and
// default, so a single writer serves them all. The parts point into the syntax tree and must not
// outlive it.
struct TypeParamParts {
  std::string_view prefix;
  TextRange name;
  const PythonExpr* bound;
  const PythonExpr* default_value;
};

// Only a plain type variable can have a bound; the starred kinds pass null, which makes the writer
// skip the `:` part.
TypeParamParts parts_of(const TypeParam& param) {
  if (const auto* var = std::get_if<TypeParamTypeVar>(&param.node)) return {"", var->name.range, var->bound, var->default_};
  if (const auto* tuple = std::get_if<TypeParamTypeVarTuple>(&param.node)) {
    return {"*", tuple->name.range, nullptr, tuple->default_};
  }
  // std::get throws when the variant holds another alternative, so a new kind of parameter needs
  // its own branch above this one.
  const auto& spec = std::get<TypeParamParamSpec>(param.node);
  return {"**", spec.name.range, nullptr, spec.default_};
}

FormatResult format_type_param(BufferRef& f, const TypeParam& param) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::from_type_param(param));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const TypeParamParts parts = parts_of(param);
  // An empty prefix means a plain type variable, which has no gap between prefix and name where a
  // comment could stand.
  if (!parts.prefix.empty()) {
    (void)f.write({static_text(parts.prefix)});
    // A comment between the prefix and the name.
    if (FormatResult result = format_dangling_comments(f, own.dangling); !result) return result;
  }
  (void)f.write({source_text_slice(parts.name)});
  // For `T: int = str` the name is followed by `: ` and the bound, then by ` = ` and the default.
  // `*Ts` ends after its name, as both pointers are null.
  if (parts.bound != nullptr) {
    (void)f.write({static_text(":"), space()});
    if (FormatResult result = format_expr_maybe_parenthesized(f, *parts.bound, ParenthesesMode::Preserve); !result) {
      return result;
    }
  }
  if (parts.default_value != nullptr) {
    (void)f.write({space(), static_text("="), space()});
    if (FormatResult result = format_expr_maybe_parenthesized(f, *parts.default_value, ParenthesesMode::Preserve);
        !result) {
      return result;
    }
  }
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

FormatResult format_type_params(BufferRef& f, const TypeParams& type_params) {
  const LeadingDanglingTrailing own = comments_of(f).leading_dangling_trailing(PythonNodeRef::of(type_params));
  if (FormatResult result = format_leading_comments(f, own.leading); !result) return result;
  const auto items = [&type_params](BufferRef& g) -> FormatResult {
    JoinCommaSeparated join(g, type_params.range.end());
    for (const TypeParam& param : type_params.type_params) {
      const auto content = [&param](BufferRef& h) { return format_type_param(h, param); };
      join.entry(param.range().end(), content);
    }
    return join.finish();
  };
  // The list's dangling comments go to the bracket writer, while its leading and trailing ones
  // stay outside the brackets.
  if (FormatResult result = format_parenthesized(f, "[", own.dangling, items, "]", false); !result) return result;
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk::python_formatter
