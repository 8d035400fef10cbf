// The shared layout builders and the bracket writer for empty displays,
// printed at a width: block indents, conditional and always-written
// brackets, comma-separated lists with trailing and magic commas.
#include <gtest/gtest.h>

#include "formatter_test_support.hpp"
#include "python_ast/nodes.hpp"
#include "python_formatter/builders.hpp"
#include "python_formatter/comments/format_comments.hpp"

namespace python_formatter_test {
namespace {

using namespace vesk::formatter;  // NOLINT: builder vocabulary
using namespace vesk::python_ast;  // NOLINT: node records

// Runs `write` on a buffer of a run over `source` and prints the result.
std::string printed(std::string_view source, uint16_t line_width,
                    const std::function<pf::FormatResult(BufferRef&, const Parsed&)>& write,
                    size_t* element_count = nullptr) {
  // The parse has to outlive the state and the buffer: the context is made from it, and
  // print_document reads its source again after the writing is done.
  const auto parsed = parse(source);
  pf::PythonFormatOptions options;
  options.line_width = line_width;
  pf::PythonFormatState state(parsed->context(options));
  VecBuffer buffer(state);
  BufferRef f(buffer);
  if (pf::FormatResult result = write(f, *parsed); !result) return "error: " + result.error().to_string();
  std::vector<FormatElement> elements = buffer.take_elements();
  // Counted before propagate_expand and printing, so the number is that of the elements `write`
  // itself left. An error from `write` returns earlier and leaves the caller's value untouched.
  if (element_count != nullptr) *element_count = elements.size();
  // Has to come before print_document, which lays out the elements in the state this call leaves
  // them in.
  propagate_expand(elements);
  PrintResult output = print_document(parsed->source(), options.printer_options(), elements);
  return output.ok() ? output.value().code : "error: " + output.error().to_string();
}

TEST(Builders, BlockIndentOfNothingLeavesNothing) {
  const auto nothing = [](BufferRef&) -> pf::FormatResult { return {}; };
  for (pf::BlockIndentMode mode : {pf::BlockIndentMode::Soft, pf::BlockIndentMode::Block,
                                   pf::BlockIndentMode::SoftSpace, pf::BlockIndentMode::SoftLineOrSpace}) {
    // Starts at 1 so that the zero checked below can only come from `printed` storing it; a run
    // that ended in an error would leave the 1 in place.
    size_t count = 1;
    EXPECT_EQ(printed("x\n", 80, [&](BufferRef& f, const Parsed&) { return pf::format_block_indent(f, nothing, mode); },
                      &count),
              "");
    // Empty output alone would not settle it, because a soft line break that stays flat prints
    // nothing too. Zero elements shows that the indent itself was dropped along with its content.
    EXPECT_EQ(count, 0u);
  }
  const auto text = static_text("body");
  // Neither neighbour holds a newline, so both line breaks come from block_indent. They are
  // forced: "head:bodytail" is 13 columns and would fit in 80.
  EXPECT_EQ(printed("x\n", 80, [&](BufferRef& f, const Parsed&) {
              return f.write({static_text("head:"), pf::block_indent(text), static_text("tail")});
            }),
            "head:\n    body\ntail");
}

TEST(Builders, Parenthesizing) {
  const auto long_text = static_text("aaaaaaaaaa");
  // `indent` is captured by value because the returned lambda outlives this call's parameter;
  // `long_text` lives until the end of the test and can be held by reference.
  const auto if_expands = [&](bool indent) {
    return [&, indent](BufferRef& f, const Parsed&) { return pf::format_parenthesize_if_expands(f, long_text, indent); };
  };
  EXPECT_EQ(printed("x\n", 80, if_expands(true)), "aaaaaaaaaa");
  EXPECT_EQ(printed("x\n", 5, if_expands(true)), "(\n    aaaaaaaaaa\n)");
  // Without the indent the pair still appears once the text does not fit, but no line break comes
  // with it: the result is 12 columns wide at a limit of 5.
  EXPECT_EQ(printed("x\n", 5, if_expands(false)), "(aaaaaaaaaa)");

  const auto nothing = [](BufferRef&) -> pf::FormatResult { return {}; };
  const auto parenthesized = [&](FormatArgument content, bool hug) {
    return [content, hug](BufferRef& f, const Parsed&) {
      return pf::format_parenthesized(f, "[", {}, content, "]", hug);
    };
  };
  // Unlike the pair above, these brackets are written at every width, even around nothing; the
  // width decides only about the line breaks inside them.
  EXPECT_EQ(printed("x\n", 80, parenthesized(nothing, false)), "[]");
  EXPECT_EQ(printed("x\n", 80, parenthesized(long_text, false)), "[aaaaaaaaaa]");
  EXPECT_EQ(printed("x\n", 5, parenthesized(long_text, false)), "[\n    aaaaaaaaaa\n]");
  EXPECT_EQ(printed("x\n", 5, parenthesized(long_text, true)), "[aaaaaaaaaa]");
}

TEST(Builders, JoinCommaSeparated) {
  // Entries are the elements of a tuple or list statement; the sequence
  // ends at the statement's end.
  const auto list = [](bool single_entry_comma, size_t count) {
    return [single_entry_comma, count](BufferRef& f, const Parsed& parsed) -> pf::FormatResult {
      const PythonExpr& value = *parsed.module().body[0].as<StmtExpr>()->value;
      // as<ExprTuple>() gives null for a list, which selects the other branch, so the first
      // statement of the source must be a tuple or a list.
      const NodeList<PythonExpr> elements =
          value.as<ExprTuple>() != nullptr ? value.as<ExprTuple>()->elts : value.as<ExprList>()->elts;
      const auto content = [&](BufferRef& g) {
        pf::JoinCommaSeparated join(g, parsed.module().body[0].range().end(), single_entry_comma);
        // Entries are copied as source slices, so a comment between them never reaches the output.
        // `count` may be smaller than the element count, which is how the last row writes no entry
        // at all.
        for (size_t i = 0; i < count; ++i) join.entry(elements[i].range().end(), source_text_slice(elements[i].range()));
        return join.finish();
      };
      return pf::format_parenthesized(f, "(", {}, content, ")", false);
    };
  };
  EXPECT_EQ(printed("(aa, bb)\n", 80, list(false, 2)), "(aa, bb)");
  EXPECT_EQ(printed("(aa, bb)\n", 4, list(false, 2)), "(\n    aa,\n    bb,\n)");
  // A comma after the last entry in the source expands the list even though it fits in 80 columns;
  // the next row shows that it is also found behind a comment and a line break.
  EXPECT_EQ(printed("(aa, bb,)\n", 80, list(false, 2)), "(\n    aa,\n    bb,\n)");
  EXPECT_EQ(printed("(aa, bb  # c\n , )\n", 80, list(false, 2)), "(\n    aa,\n    bb,\n)");
  // "(aa)" is 4 columns and breaks at 3. A lone entry then gets a comma only if
  // `single_entry_comma` is set or, as in the third of these rows, if the source has one.
  EXPECT_EQ(printed("[aa]\n", 3, list(false, 1)), "(\n    aa\n)");
  EXPECT_EQ(printed("[aa]\n", 3, list(true, 1)), "(\n    aa,\n)");
  EXPECT_EQ(printed("[aa,]\n", 80, list(false, 1)), "(\n    aa,\n)");
  EXPECT_EQ(printed("(aa, bb)\n", 80, list(false, 0)), "()");
}

TEST(Builders, EmptyDisplayWithComments) {
  const auto display = [](BufferRef& f, const Parsed& parsed) {
    // An empty tuple has no element a comment could belong to, so those between its brackets are
    // looked up as dangling comments of the tuple.
    const PythonNodeRef tuple = PythonNodeRef::from_expr(*parsed.module().body[0].as<StmtAssign>()->value);
    return pf::format_dangling_open_parenthesis_comments(f, "(", parsed.comments->dangling(tuple), ")");
  };
  EXPECT_EQ(printed("x = ()\n", 80, display), "()");
  // A comment runs to the end of its line, so the closing bracket moves to the next line even at
  // width 80. One that follows the bracket stays beside it; one on its own line is indented.
  EXPECT_EQ(printed("x = (  # a\n)\n", 80, display), "(  # a\n)");
  EXPECT_EQ(printed("x = (  # a\n    # b\n)\n", 80, display), "(  # a\n    # b\n)");
  EXPECT_EQ(printed("x = (\n    # b\n)\n", 80, display), "(\n    # b\n)");
}

}  // namespace
}  // namespace python_formatter_test
