// libFuzzer target over the Python formatter: whole modules and the
// expression road.
//
// Module road: when bits 3 and 4 of the first byte are both set, a second
// byte picks the module options (width 1, 40 or 88, quote style,
// `docstring_code`, tab indentation, preview, stub) and the rest is a
// module's text. Every module that parses must format without an error or
// an internal failure (the end-of-run comment check is one), and the
// output must parse, have the module comparison form of the input
// (docstrings by their lines and relative indentation, or by their words
// when `docstring_code` re-formats their examples) and format to itself.
//
// Expression road: one option byte, then the text of an expression (valid
// UTF-8: source text always is). The option byte
// picks the road (the expression alone, or inside the template wrapper
// `x((`, NL, text, NL, `))`), the line width (1, 40 or 88), the quote style,
// the target version (3.10 or 3.12), preview and the indent width. Texts
// that do not parse are skipped. Every other text must format without an
// error or an internal failure, and the output must parse, give the same
// comparison form and format to itself.
//
// The comparison form keeps an empty plain part of a concatenated f-string
// (`'' f'{x}'`) as an element of its own, which joining the parts drops
// without changing the value; such inputs are compared output to second
// output only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python_ast/comparable.hpp"
#include "python_ast/comparable_module.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/comments/collect.hpp"
#include "python_formatter/comments/walk_children.hpp"
#include "python_formatter/format_module.hpp"
#include "python_parser/python_parse.hpp"
#include "python_trivia/comment_ranges.hpp"
#include "support/internal_failure.hpp"
#include "vesk/python_literal/printable.hpp"

namespace {

namespace pa = vesk::python_ast;
namespace pf = vesk::python_formatter;
namespace pp = vesk::python_parser;

void check(bool condition) {
  if (!condition) std::abort();
}

// The comparison form views the tree, which is kept with it.
struct Formatted {
  std::unique_ptr<pp::ParsedPython> tree;
  std::string code;
  std::optional<pa::ComparableExpr> form;
  bool has_empty_fstring_part = false;
};

const pa::PythonExpr& expression_of(const pp::ParsedPython& tree, bool wrapped) {
  if (!wrapped) return *std::get<pa::ModExpression>(tree.syntax.node).body;
  const pa::ModModule& module = std::get<pa::ModModule>(tree.syntax.node);
  return module.body[0].as<pa::StmtExpr>()->value->as<pa::ExprCall>()->arguments.args[0];
}

bool has_empty_fstring_part(const pa::PythonExpr& root) {
  std::vector<pf::WalkItem> stack{{pf::WalkItem::Op::Visit, pa::PythonNodeRef::from_expr(root), {}}};
  while (!stack.empty()) {
    const pf::WalkItem item = stack.back();
    stack.pop_back();
    if (item.op != pf::WalkItem::Op::Visit) continue;
    if (item.node.kind == pa::PythonNodeKind::ExprFString) {
      const pa::FStringValue& value = item.node.get<pa::ExprFString>()->value;
      if (value.is_concatenated()) {
        for (const pa::FStringPart& part : std::get<1>(value.inner)) {
          const auto* literal = std::get_if<pa::StringLiteral>(&part);
          if (literal != nullptr && literal->value.empty()) return true;
        }
      }
    }
    pf::append_walk_children(item.node, stack);
  }
  return false;
}

// Formats and prints a parsed tree; any error aborts.
std::string format_tree(const pp::ParsedPython& tree, const pf::PythonFormatOptions& options) {
  const auto ranges = vesk::python_trivia::comment_ranges_from_tokens(tree.tokens);
  pf::PythonFormatContext context;
  context.source = tree.source;
  context.options = options;
  context.comments = pf::collect_node_comments(tree.syntax, tree.source, ranges, {});
  context.comment_ranges = &ranges;
  context.tokens = tree.tokens;
  pf::FormatModuleResult document = pf::format_python_module(std::move(context), tree.syntax);
  check(document.ok());
  vesk::formatter::PrintResult printed = pf::print_python_document(document.value());
  check(printed.ok());
  return printed.value().code;
}

Formatted format(std::string_view source, bool wrapped, const pf::PythonFormatOptions& options) {
  Formatted result;
  pp::ParseResult parsed =
      pp::parse_python_source(source, pp::ParseOptions::make(wrapped ? pp::Mode::Module : pp::Mode::Expression));
  if (!parsed.ok()) return result;
  result.tree = std::make_unique<pp::ParsedPython>(std::move(parsed.value()));
  const pp::ParsedPython& tree = *result.tree;
  const pa::PythonExpr& expression = expression_of(tree, wrapped);
  result.form = pa::ComparableExpr::from_expr(expression);
  result.has_empty_fstring_part = has_empty_fstring_part(expression);
  result.code = format_tree(tree, options);
  return result;
}


int run_module_road(uint8_t flags, std::string_view text) {
  pf::PythonFormatOptions options;
  static constexpr uint16_t kWidths[] = {88, 40, 1, 88};
  options.line_width = kWidths[flags & 3];
  options.quote_style = static_cast<pf::QuoteStyle>(((flags >> 2) & 3) % 3);
  options.docstring_code = (flags & 0x10) != 0;
  if ((flags & 0x20) != 0) options.indent_style = vesk::formatter::IndentStyle::Tab;
  options.preview = (flags & 0x40) != 0;
  if ((flags & 0x80) != 0) options.source_type = pf::PythonSourceType::Stub;
  const pp::ParseOptions parse_options = pp::ParseOptions::make(pp::Mode::Module);
  const pa::DocstringComparison docstrings =
      options.docstring_code ? pa::DocstringComparison::Loose : pa::DocstringComparison::Lines;
  try {
    pp::ParseResult parsed = pp::parse_python_source(text, parse_options);
    if (!parsed.ok()) return 0;
    const std::string first = format_tree(parsed.value(), options);
    pp::ParseResult reparsed = pp::parse_python_source(first, parse_options);
    check(reparsed.ok());
    check(pa::ComparableModule::from_module(parsed.value().syntax, parsed.value().source, docstrings) ==
          pa::ComparableModule::from_module(reparsed.value().syntax, reparsed.value().source, docstrings));
    check(format_tree(reparsed.value(), options) == first);
  } catch (const zarvo::support::InternalFailure&) {
    std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  if ((flags & 0x18) == 0x18) {
    if (size < 2) return 0;
    const std::string_view module(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (!vesk::python_literal::is_valid_utf8(module)) return 0;
    return run_module_road(data[1], module);
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!vesk::python_literal::is_valid_utf8(text)) return 0;
  const bool wrapped = (flags & 1) != 0;
  pf::PythonFormatOptions options;
  static constexpr uint16_t kWidths[] = {88, 40, 1, 88};
  options.line_width = kWidths[(flags >> 1) & 3];
  options.quote_style = static_cast<pf::QuoteStyle>(((flags >> 3) & 3) % 3);
  options.target_minor = (flags & 0x20) != 0 ? 12 : 10;
  options.preview = (flags & 0x40) != 0;
  options.indent_width = (flags & 0x80) != 0 ? 2 : 4;
  const std::string source = wrapped ? "x((\n" + std::string(text) + "\n))\n" : std::string(text);
  if (wrapped) {
    // The wrapper must hold one call with one argument.
    pp::ParseResult parsed = pp::parse_python_source(source, pp::ParseOptions::make(pp::Mode::Module));
    if (!parsed.ok()) return 0;
    const pa::ModModule& module = std::get<pa::ModModule>(parsed.value().syntax.node);
    if (module.body.size() != 1) return 0;
    const auto* statement = module.body[0].as<pa::StmtExpr>();
    if (statement == nullptr) return 0;
    const auto* call = statement->value->as<pa::ExprCall>();
    if (call == nullptr || call->arguments.args.size() != 1 || !call->arguments.keywords.empty()) return 0;
  }
  try {
    const Formatted first = format(source, wrapped, options);
    if (!first.tree) return 0;
    const Formatted second = format(first.code, wrapped, options);
    check(second.tree != nullptr);
    if (!first.has_empty_fstring_part) check(*first.form == *second.form);
    check(second.code == first.code);
    const Formatted third = format(second.code, wrapped, options);
    check(third.tree != nullptr && *third.form == *second.form);
  } catch (const zarvo::support::InternalFailure&) {
    std::abort();
  }
  return 0;
}
