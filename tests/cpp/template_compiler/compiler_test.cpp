// The compiler engine without Python: the literal forms and the bracket
// count of the renderer, the languages' refusals, the name lists, the
// escaped form of a refused tag name, the lowering of control-flow
// attributes, and whole templates through `parse_template`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template_parser/builder/parse_template.hpp"
#include "template_parser/compiler/attribute_compiler.hpp"
#include "template_parser/compiler/compile_template.hpp"
#include "template_parser/compiler/control_flow_lowering.hpp"
#include "template_parser/compiler/element_compiler.hpp"
#include "template_parser/compiler/node_compiler.hpp"
#include "template_parser/compiler/python_codegen.hpp"
#include "template_parser/compiler/source_buffer.hpp"
#include "template_parser/compiler/used_names.hpp"

namespace zarvo::template_parser {
namespace {

using V = CodegenValue;

// Builds the vector with push_back because an initializer list would copy its elements, whereas
// this moves each value into place.
std::vector<V> values(V a) {
  std::vector<V> out;
  out.push_back(std::move(a));
  return out;
}

std::vector<V> values(V a, V b) {
  std::vector<V> out = values(std::move(a));
  out.push_back(std::move(b));
  return out;
}

// The value becomes the only item of an outer list, so the expected strings in these tests carry
// "[" before it and ",]" after it.
std::string render_one(V value) { return render_python_list(values(std::move(value))); }

// The body list of a compiled template text, or the error display.
std::string compiled_body(std::string_view text) {
  // A parse failure returns its own prefix, so a test that expects a compile error cannot pass on
  // text that never reached the compiler.
  BuildResult<Template> parsed = parse_template(text);
  if (!parsed.ok()) return "parse failed: " + parsed.error().message;
  CompileResult<std::string> source = compile_template(parsed.take());
  if (!source.ok()) return compile_error_display(source.error());
  const std::string& out = source.value();
  // The 7 is the length of "body = ", so the result starts at the opening bracket of the list. It
  // runs up to the first closing "return body" line, so a template passed here must not contain
  // that line itself: text keeps its raw newlines.
  const size_t from = out.find("body = ") + 7;
  return out.substr(from, out.find("\n    return body\n") - from);
}

Token token(std::string content, uint64_t start = 0) {
  // The size has to be read before the next statement moves the content away.
  const uint64_t end = start + content.size();
  return Token{std::move(content), start, end, {1, start + 1}};
}

TEST(TemplateCompilerRender, LiteralForms) {
  struct Case {
    V value;
    std::string expected;
  };
  std::vector<Case> cases;
  // In a triple-quoted text a backslash is doubled and each quote is escaped, while newline and
  // tab stay raw. The carriage return must be escaped, because Python reads a raw one in source as
  // a newline.
  cases.push_back({V::text_value("a\\b\"\"\"c\r\nd\te"), "[\"\"\"a\\\\b\\\"\\\"\\\"c\\r\nd\te\"\"\",]"});
  // The explicit length keeps the NUL, which would otherwise end the C string after "x". Python
  // source may not hold a NUL byte, so it is written as an escape.
  cases.push_back({V::text_value(std::string("x\0y", 3)), "[\"\"\"x\\x00y\"\"\",]"});
  // An unescaped final quote would run into the three closing quotes and end the literal one
  // character early.
  cases.push_back({V::text_value("ends\""), "[\"\"\"ends\\\"\"\"\",]"});
  // The single-quoted-line form cannot span lines, so here the newline is escaped too, unlike in a
  // text value. The length 9 includes the final NUL.
  cases.push_back({V::str(std::string("a\"b\\c\r\nd\0", 9)), "[\"a\\\"b\\\\c\\r\\nd\\x00\",]"});
  cases.push_back({V::code("source"), "[source,]"});
  // The largest unsigned 64-bit number, which would come out as -1 if it passed through a signed
  // type.
  cases.push_back({V::integer(18446744073709551615ull), "[18446744073709551615,]"});
  cases.push_back({V::boolean(false), "[False,]"});
  // An empty tuple, list or call gets no comma, since "(,)" and "[,]" are not valid Python.
  cases.push_back({V::tuple({}), "[(),]"});
  cases.push_back({V::list({}), "[[],]"});
  // The trailing comma is what makes this a tuple: in Python "(1)" is just the number 1.
  cases.push_back({V::tuple(values(V::integer(1))), "[(1,),]"});
  cases.push_back({V::list(values(V::str("a"), V::str("b"))), "[[\"a\", \"b\",],]"});
  cases.push_back({V::call("F", {}), "[F(),]"});
  // Call arguments are separated by commas but have none after the last, unlike the items of a
  // non-empty list or tuple.
  cases.push_back({V::call("F", values(V::integer(1), V::tuple({}))), "[F(1, ()),]"});
  for (Case& c : cases) EXPECT_EQ(render_one(std::move(c.value)), c.expected);
  EXPECT_EQ(render_python_list({}), "[]");
}

TEST(TemplateCompilerRender, StringBufferKeepsEveryByteAcrossGrowth) {
  StringSourceBuffer buffer(std::string("head "));
  std::string expected = "head ";
  // The pieces add up to 228,890 bytes, far more than is reserved here, so the buffer has to grow
  // while it already holds the initial "head " and earlier pieces.
  buffer.reserve(16);
  for (size_t i = 0; i < 40000; ++i) {
    const std::string piece = std::to_string(i);
    buffer.append(piece);
    buffer.push_back(',');
    expected += piece + ',';
  }
  EXPECT_EQ(buffer.view(), expected);
  EXPECT_EQ(buffer.take(), expected);
}

TEST(TemplateCompilerRender, StringBufferCopiesPiecesOfEveryShortLength) {
  // Pieces of 0 to 20 bytes (the short ones are copied inline, in moves
  // that overlap), with bytes outside ASCII, across growth.
  StringSourceBuffer buffer;
  std::string expected;
  // The source is 23 bytes long, and the largest offset plus length is 2 + 20, so no piece is cut
  // short. The two-byte character sits at bytes 17 and 18, so some pieces split it: offset 0 with
  // length 18 ends after its first byte.
  const std::string source = "abcdefghijklmnopq\xC3\xA9rstu";
  for (size_t round = 0; round < 50; ++round) {
    for (size_t length = 0; length <= 20; ++length) {
      const std::string_view piece = std::string_view(source).substr(round % 3, length);
      buffer.append(piece);
      expected += piece;
    }
  }
  EXPECT_EQ(buffer.view(), expected);
  // Some pieces contain bytes outside ASCII, which must clear the flag; the second buffer shows
  // that it stays set when both ways of appending receive only ASCII.
  EXPECT_FALSE(buffer.ascii());
  StringSourceBuffer ascii;
  ascii.append("abc");
  ascii.append_ascii("0123456789");
  EXPECT_TRUE(ascii.ascii());
  EXPECT_EQ(ascii.view(), "abc0123456789");
}

TEST(TemplateCompilerRender, CountsBracketNesting) {
  // F(( [ ... ] )) inside the body list: list 1, call 2, tuple 3, list 4.
  V inner = V::list(values(V::integer(0)));
  V value = V::call("F", values(V::tuple(values(std::move(inner)))));
  std::string out;
  // This overload writes to the given string and returns the deepest nesting reached, not the
  // total number of brackets.
  EXPECT_EQ(render_python_list(values(std::move(value)), out), 4u);
  std::string flat;
  // Brackets inside a string literal do not nest in Python, so only the body list counts here.
  EXPECT_EQ(render_python_list(values(V::text_value("(((")), flat), 1u);
}

// Returns a value that nests exactly the given number of brackets, for a depth of at least 1. The
// empty list is the first and each call adds one: depth 3 gives F(F([])).
V nested_calls(size_t depth) {
  V value = V::list({});
  for (size_t i = 1; i < depth; ++i) value = V::call("F", values(std::move(value)));
  return value;
}

TEST(TemplateCompilerRender, RefusesMoreThan200Brackets) {
  // The body list adds one bracket to the value's own.
  CompileResult<std::string> fits = generate_code(ExpressionLanguage::Python, values(nested_calls(199)));
  EXPECT_TRUE(fits.ok());
  // One level more gives 200 + 1 = 201, the number that the message reports.
  CompileResult<std::string> deeper = generate_code(ExpressionLanguage::Python, values(nested_calls(200)));
  ASSERT_FALSE(deeper.ok());
  EXPECT_EQ(deeper.error().kind, CompileErrorKind::Value);
  EXPECT_EQ(deeper.error().message,
            "Template nesting too deep: the generated source would nest 201 brackets, Python accepts at most 200");
}

TEST(TemplateCompilerRender, OtherLanguagesRefuse) {
  const std::pair<ExpressionLanguage, const char*> cases[] = {
      {ExpressionLanguage::Php, "PHP code generation is not yet implemented"},
      {ExpressionLanguage::JavaScript, "JavaScript code generation is not yet implemented"},
      {ExpressionLanguage::Go, "Go code generation is not yet implemented"},
      {ExpressionLanguage::Rust, "Rust code generation is not yet implemented"},
  };
  for (const auto& [language, message] : cases) {
    // With no values at all, the refusal can come only from the language.
    CompileResult<std::string> result = generate_code(language, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, message);
  }
  EXPECT_EQ(generate_code(ExpressionLanguage::Python, {}).value(), "def generate_template():\n    body = []\n    return body\n");
}

TEST(TemplateCompilerPieces, NormalizeNamesKeepsFirstNfkcForm) {
  // The second name is the single-character "fi" ligature, which NFKC turns into the two letters.
  // The later plain "fi" is then a repeat, as is the second "a", and the kept names stay in order
  // of first appearance.
  const std::vector<Token> tokens = {token("a"), token("\xEF\xAC\x81"), token("b"), token("fi"), token("a")};
  EXPECT_EQ(normalize_names(tokens), (std::vector<std::string>{"a", "fi", "b"}));
}

TEST(TemplateCompilerPieces, EscapedQuotedTagName) {
  EXPECT_EQ(escaped_quoted("1x"), "\"1x\"");
  EXPECT_EQ(escaped_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // Tab, newline, carriage return and NUL have short escapes; the other control characters are
  // written as a hexadecimal code point in braces.
  EXPECT_EQ(escaped_quoted(std::string("\t\n\r\x1b\x7f\0", 6)), "\"\\t\\n\\r\\u{1b}\\u{7f}\\0\"");
  EXPECT_EQ(escaped_quoted("\xC2\x85\xC2\xA0\xC3\xA9"), "\"\\u{85}\xC2\xA0\xC3\xA9\"");  // C1 NEL escaped, NBSP kept
  EXPECT_TRUE(is_valid_html_tag_name("my-tag.x_1"));
  // A name must begin with an ASCII letter, so the empty name, a leading digit, a leading hyphen
  // and an accented letter fail, while a space or ">" fails further on.
  for (const char* bad : {"", "1x", "-a", "a b", "a>", "\xC3\xA9"}) EXPECT_FALSE(is_valid_html_tag_name(bad)) << bad;
}

TEST(TemplateCompilerPieces, LoweringWrapsWithGroupOneOutermost) {
  BuildResult<Template> parsed = parse_template("<p c-for=\"x in xs\" c-if=\"ok\">{{ x }}</p>");
  ASSERT_TRUE(parsed.ok());
  const std::vector<TemplateElement>& elements = parsed.value().elements;
  // Copied before lowering, so that the check at the end can show that the written start tag kept
  // its text.
  const std::string before = std::get<NodeWithBody>(as_node(elements[0]).value).start_tag.token.content;
  ChangedNodes changed;
  CompileResult<std::vector<const TemplateElement*>> level = lower_control_flow_attributes(elements, changed);
  ASSERT_TRUE(level.ok());
  ASSERT_EQ(level.value().size(), 1u);
  const auto& wrapper = std::get<NodeWithBody>(as_node(*level.value()[0]).value);
  // The condition is outermost although the loop attribute is written first, so "ok" is tested
  // once, outside the loop's scope.
  EXPECT_EQ(wrapper.start_tag.name.content, "c-if");
  ASSERT_EQ(wrapper.start_tag.attrs.size(), 1u);
  const HtmlAttr& cond = wrapper.start_tag.attrs[0];
  EXPECT_EQ(cond.key.content, "cond");
  EXPECT_EQ(cond.key.start_index(), 19u);
  EXPECT_EQ(cond.key.end_index(), 23u);  // shortened to the new name
  EXPECT_EQ(cond.token.end_index(), 28u);
  // The end tag takes the wrapper's name but keeps the written position: offset 40 is where the
  // paragraph's own end tag stops.
  EXPECT_EQ(wrapper.end_tag.token.content, "</c-if>");
  EXPECT_EQ(wrapper.end_tag.token.end_index(), 40u);
  // The condition binds nothing; "x" stays with the inner node, whose remaining loop attribute
  // introduces it.
  EXPECT_TRUE(wrapper.introduced_variables.empty());
  const Node& inner_node = as_node(wrapper.body.elements[0]);
  const auto& inner = std::get<NodeWithBody>(inner_node.value);
  EXPECT_EQ(inner.start_tag.attrs.size(), 1u);  // c-for waits for the next level
  ASSERT_EQ(inner.introduced_variables.size(), 1u);
  // The copy compiles the written node's body; the tree itself is unchanged.
  const auto& written = std::get<NodeWithBody>(as_node(elements[0]).value);
  // Compares addresses, not contents: the copy must lead to the very body of the written node.
  EXPECT_EQ(changed.body_of(inner_node), &written.body);
  EXPECT_EQ(written.start_tag.attrs.size(), 2u);
  EXPECT_EQ(written.start_tag.token.content, before);
  // The wrapper's names: the node's, less the lowered attribute's, then its.
  UsedNames used_names;
  std::vector<std::string> used;
  for (const Token* t : used_names.of(as_node(*level.value()[0]), changed)) used.push_back(t->content);
  // The body's "x" is bound by the loop and drops out, which leaves "xs" from the loop attribute.
  // "ok" belongs to the lowered attribute, so it is taken out and added back last.
  EXPECT_EQ(used, (std::vector<std::string>{"xs", "ok"}));
}

TEST(TemplateCompilerEndToEnd, WorkedExamplesAndMerging) {
  // "Hello " fills bytes 0 to 6 and the expression with its braces the next 8, hence the span (6,
  // 14).
  EXPECT_EQ(compiled_body("Hello {{name}}!"),
            "[\"\"\"Hello \"\"\", ExprNode(source, (6, 14,), \"\"\"name\"\"\", (\"name\",)), \"\"\"!\"\"\",]");
  EXPECT_EQ(compiled_body("<p class='x'>Hi {{n}}</p>"),
            "[\"\"\"<p class='x'>Hi \"\"\", ExprNode(source, (16, 21,), \"\"\"n\"\"\", (\"n\",)), \"\"\"</p>\"\"\",]");
  // The comment yields nothing and does not split the text around it. The void element keeps its
  // form, while the self-closed div is written as a start and end tag.
  EXPECT_EQ(compiled_body("a{# note #}b<br/><div/>"), "[\"\"\"ab<br/><div></div>\"\"\",]");
  // An empty raw block still gives one empty text item, not an empty list.
  EXPECT_EQ(compiled_body("<c-raw></c-raw>"), "[\"\"\"\"\"\",]");
}

TEST(TemplateCompilerEndToEnd, StreamedSourceEqualsTheValueList) {
  // `compile_template` writes each value as it completes; the value list
  // rendered afterwards must read the same.
  for (const char* text : {"", "a{{ b }}c", "<p c-if=\"a\">x</p> <p c-else>y</p> tail",
                           "<c-card #c-key=\"k\"><c-fill name=\"a\">{{ z }}</c-fill></c-card>\n"}) {
    BuildResult<Template> parsed = parse_template(text);
    ASSERT_TRUE(parsed.ok()) << text;
    // Both ways of compiling consume a tree, so this one gets a clone and the original is left for
    // the streamed run.
    CompileResult<std::vector<CodegenValue>> values = compile_nodes(clone_template(parsed.value()));
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(generate_code(ExpressionLanguage::Python, values.take()).value(),
              compile_template(parsed.take()).value())
        << text;
  }
}

// In the first template the inner component lists "i" and "b". The loop removes its own "i" and
// adds "xs", giving "b", "xs". The outer component reads "a" first, then takes those two, and its
// later "b" is already listed.
TEST(TemplateCompilerEndToEnd, UsedNamesOfNestedAndLoweredNodes) {
  // A component lists what its body reads, less the names a loop inside
  // binds; a lowered element's wrapper lists the element's names less its
  // own attribute's, then those; a chain lists its members' in order.
  EXPECT_EQ(compiled_body("<c-card>{{ a }}<c-for each=\"i in xs\"><c-card>{{ i }}{{ b }}</c-card></c-for>{{ b }}</c-card>"),
            "[ComponentNode(source, (0, 92,), (), [ExprNode(source, (8, 15,), \"\"\"a \"\"\", (\"a\",)), "
            "ForNode(source, (((15, 76,), (ExprHtmlAttr(source, (22, 36,), \"\"\"each\"\"\", \"\"\"i in xs\"\"\", (\"xs\",)),), "
            "[ComponentNode(source, (37, 68,), (), [ExprNode(source, (45, 52,), \"\"\"i \"\"\", (\"i\",)), "
            "ExprNode(source, (52, 59,), \"\"\"b \"\"\", (\"b\",)),], (\"i\", \"b\",), \"\"\"card\"\"\", False),], (\"i\",),),), "
            "(\"b\", \"xs\",)), ExprNode(source, (76, 83,), \"\"\"b \"\"\", (\"b\",)),], (\"a\", \"b\", \"xs\",), \"\"\"card\"\"\", False),]");
  // The first member lists "y", "xs" and "ok"; the second adds only "z", since its "ok" is a
  // repeat. The space between the members, at byte 47, produces no text item.
  EXPECT_EQ(compiled_body("<p c-for=\"x in xs\" c-if=\"ok\">{{ x }}{{ y }}</p> <p c-else>{{ z }}{{ ok }}</p>"),
            "[IfNode(source, (((0, 47,), (ExprHtmlAttr(source, (19, 28,), \"\"\"cond\"\"\", \"\"\"ok\"\"\", (\"ok\",)),), "
            "[ForNode(source, (((0, 47,), (ExprHtmlAttr(source, (3, 18,), \"\"\"each\"\"\", \"\"\"x in xs\"\"\", (\"xs\",)),), "
            "[\"\"\"<p>\"\"\", ExprNode(source, (29, 36,), \"\"\"x \"\"\", (\"x\",)), ExprNode(source, (36, 43,), \"\"\"y \"\"\", (\"y\",)), "
            "\"\"\"</p>\"\"\",], (\"x\",),),), (\"y\", \"xs\",)),], (),), ((48, 77,), (), [\"\"\"<p>\"\"\", "
            "ExprNode(source, (58, 65,), \"\"\"z \"\"\", (\"z\",)), ExprNode(source, (65, 73,), \"\"\"ok \"\"\", (\"ok\",)), "
            "\"\"\"</p>\"\"\",], (),),), (\"y\", \"xs\", \"ok\", \"z\",)),]");
}

TEST(TemplateCompilerEndToEnd, ChangedNodesOfFinishedLevelsAreNotReused) {
  // Lowered and renamed copies are freed with their level; a later copy in
  // a sibling may take a freed one's address and must compile its own body.
  const std::string body = compiled_body(
      "<section><p c-if=\"a\">alpha</p><p c-else>bravo</p>"
      "<c-component is=\"card\" c-if=\"k\" #c-key=\"k\">charlie</c-component></section>"
      "<section><p c-if=\"b\">delta</p><c-element is=\"span\" c-for=\"x in xs\">echo</c-element>"
      "<c-component is=\"card\" c-if=\"m\">foxtrot</c-component></section>");
  size_t at = 0;
  for (const char* word : {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"}) {
    // Each search starts from the previous word, so the words must also appear in document order.
    const size_t found = body.find(word, at);
    ASSERT_NE(found, std::string::npos) << word << " in " << body;
    // A second occurrence would mean that some node compiled another node's body.
    EXPECT_EQ(body.find(word, found + 1), std::string::npos) << word << " in " << body;
    at = found;
  }
  EXPECT_NE(body.find("<span>"), std::string::npos) << body;
}

TEST(TemplateCompilerEndToEnd, SyntaxErrorsOfIsResolution) {
  EXPECT_EQ(compiled_body("<c-element is=\"br\">x</c-element>"),
            "Compile error: <c-element>: void element 'br' cannot have children");
  // The attribute value is checked as written: the entity is not decoded, and its "&" already
  // makes the name invalid.
  EXPECT_EQ(compiled_body("<c-element is=\"a&quot;b\"></c-element>"),
            "Compile error: <c-element>: \"a&quot;b\" is not a valid HTML tag name");
}

}  // namespace
}  // namespace zarvo::template_parser
