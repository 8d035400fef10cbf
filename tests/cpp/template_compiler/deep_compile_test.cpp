// Deep input on a thread with a small stack, so any recursion per nesting
// level would crash: 100,000 nested plain elements compile to one flat
// text, 100,000 nested components end in the bracket error, and a value
// tree a million calls deep is freed.
#include <gtest/gtest.h>

#include <string>

#include "../shared/small_stack.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "template_parser/compiler/compile_template.hpp"

namespace zarvo::template_parser {
namespace {

using parser_test::repeat;
using parser_test::run_on_small_stack;

constexpr size_t kDepth = 100'000;

std::string compile_text(const std::string& text) {
  BuildResult<Template> parsed = parse_template(text);
  if (!parsed.ok()) return "parse failed";
  CompileResult<std::string> source = compile_template(parsed.take());
  return source.ok() ? source.value() : compile_error_display(source.error());
}

TEST(TemplateCompilerDeep, NestedElementsCompileFlat) {
  std::string source;
  run_on_small_stack([&] { source = compile_text(repeat("<div>", kDepth) + "x" + repeat("</div>", kDepth)); });
  EXPECT_EQ(source, "def generate_template():\n    body = [\"\"\"" + repeat("<div>", kDepth) + "x" +
                        repeat("</div>", kDepth) + "\"\"\",]\n    return body\n");
}

TEST(TemplateCompilerDeep, NestedComponentsAndControlFlowHitTheBracketBound) {
  std::string components, conditions;
  run_on_small_stack([&] {
    components = compile_text(repeat("<c-card>", kDepth) + repeat("</c-card>", kDepth));
    conditions = compile_text(repeat("<div c-if=\"1\">", kDepth) + repeat("</div>", kDepth));
  });
  // Each component adds its call and its body list; the innermost has an
  // empty body list, the outermost sits in the body list.
  EXPECT_EQ(components,
            "Compile error: Template nesting too deep: the generated source would nest 200001 brackets, Python "
            "accepts at most 200");
  EXPECT_TRUE(conditions.starts_with("Compile error: Template nesting too deep")) << conditions.substr(0, 200);
}

TEST(TemplateCompilerDeep, DeepValueTreeIsFreedWithoutRecursion) {
  run_on_small_stack([] {
    CodegenValue value = CodegenValue::list({});
    for (size_t i = 0; i < 1'000'000; ++i) {
      std::vector<CodegenValue> arguments;
      arguments.push_back(std::move(value));
      value = CodegenValue::call("F", std::move(arguments));
    }
  });
}

}  // namespace
}  // namespace zarvo::template_parser
