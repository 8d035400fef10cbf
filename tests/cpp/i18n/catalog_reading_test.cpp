// The catalog compiler's reading layer: positions, locating, pattern walks,
// the checked catalog, `@param` lines and the editor analysis.
#include <gtest/gtest.h>

#include "i18n/compiler/checked_catalog.hpp"
#include "i18n/compiler/editor_analysis.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "i18n/compiler/pattern_walk.hpp"
#include "i18n/fluent/parser.hpp"
#include "shared/small_stack.hpp"

namespace {

using namespace zarvo::i18n;
namespace fluent = zarvo::i18n::fluent;

// ---- positions ---------------------------------------------------------

TEST(Positions, LineColumnTable) {
  // Only a line feed starts a new line; in a CRLF text the carriage return is still a column of
  // the old one, so offset 2 of the fourth text is column 3. The last row points into the middle
  // of a four-byte character and gets the column after it.
  struct Case {
    std::string text;
    uint64_t offset;
    LineColumn expected;
  } cases[] = {
      {"", 0, {1, 1}},
      {"ab\ncd", 0, {1, 1}},
      {"ab\ncd", 2, {1, 3}},
      {"ab\ncd", 3, {2, 1}},
      {"a\r\nb", 2, {1, 3}},
      {"a\r\nb", 3, {2, 1}},
      {"éé", 4, {1, 3}},
      {"ab\ncd", 99, {2, 3}},  // past the end counts as the end
      {"é", 1, {1, 2}},        // inside a character counts it once
      {"x\n😀y", 4, {2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_column_at(c.text, c.offset), c.expected) << c.text << " @" << c.offset;
  }
}

TEST(Positions, LookupsScanBoundedBytes) {
  // One long line: each lookup reads at most two checkpoint intervals, so
  // the bytes scanned double when text and lookups double together.
  auto scanned_for = [](size_t placeables) {
    std::string text = "m = ";
    for (size_t i = 0; i < placeables; ++i) text += "{ $v } é ";
    PositionIndex index(text);
    uint64_t scanned = 0;
    for (size_t i = 0; i < placeables; ++i) index.line_column(text, 4 + i * 11, &scanned);
    return scanned;
  };
  uint64_t one = scanned_for(5000);
  uint64_t two = scanned_for(10000);
  // Twice the text and lookups may cost up to 2.2 times the bytes, which leaves some slack over
  // exact doubling. Scanning from the start of the line for each lookup would make it about four
  // times.
  EXPECT_LE(two, one * 22 / 10);
  // The absolute bound is needed as well, because a large cost per lookup could still double
  // neatly.
  EXPECT_LE(one, uint64_t{5000} * 2 * PositionIndex::kCheckpointBytes);
}

// ---- locating ----------------------------------------------------------

struct Parsed {
  // The source stays beside the tree because spans are byte offsets into it, and the locating
  // functions need both.
  std::string text;
  fluent::Resource resource;
  // Counts messages only, passing over terms and comments, so index 0 is the first message and not
  // the first entry.
  const fluent::Message& message(size_t i = 0) const {
    size_t seen = 0;
    for (const auto& entry : resource.entries) {
      if (const auto* m = std::get_if<fluent::Message>(&entry)) {
        if (seen++ == i) return *m;
      }
    }
    throw std::runtime_error("no message");
  }
  // The first message must have a value; one with attributes only has no pattern to return.
  const fluent::Pattern& value() const { return *message().value; }
  const fluent::InlineExpression& first_placeable() const {
    for (const auto& element : value().elements) {
      if (!element.is_text) return element.expression->inline_expression;
    }
    throw std::runtime_error("no placeable");
  }
};

Parsed parse(std::string text) {
  Parsed parsed{text, fluent::parse_resource(text)};
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which only compiles in a
  // function returning void.
  EXPECT_TRUE(parsed.resource.errors.empty()) << text;
  return parsed;
}

// Turns a span into the text it covers, or an error into a marked string, so that the tables can
// compare plain strings for both outcomes.
std::string span_text(const SpanResult& result, std::string_view text) {
  if (const auto* error = std::get_if<I18nError>(&result)) return "error: " + error->message;
  Span span = std::get<Span>(result);
  return std::string(text.substr(span.start, span.end - span.start));
}

// Spans keep the marks that belong to an expression: the quotes, the dollar sign, the hyphen of a
// term and the closing parenthesis of a call. Nested braces around $x are left out. A select
// expression ends where the content of its last variant ends, so when that is a placeable the span
// stops at $y, before the closing brace.
TEST(Locating, OperationKinds) {
  struct Case {
    std::string source;
    std::string expected;
  } cases[] = {
      {"m = { \"a\\\"b\" }", "\"a\\\"b\""},
      {"m = { 42 }", "42"},
      {"m = { $count }", "$count"},
      {"m = { other }", "other"},
      {"m = { other.title }", "other.title"},
      {"m = { -brand.short }", "-brand.short"},
      {"m = { -brand(case: \"x\") }", "-brand(case: \"x\")"},
      {"m = { NUMBER($n, profile: \"p\") }", "NUMBER($n, profile: \"p\")"},
      {"m = { F(\"a)b\\\"c)\") }", "F(\"a)b\\\"c)\")"},
      {"m = { F  (1) }", "F  (1)"},
      {"m = { { $x } }", "$x"},
      {"m = { $x ->\n   *[a] text here\n  }", "$x ->\n   *[a] text here"},
      {"m = { $x ->\n   *[a] { $y }\n  }", "$x ->\n   *[a] { $y"},
      {"m = { $x ->\n   *[a] { $y ->\n     *[b] inner\n  }\n  }", "$x ->\n   *[a] { $y ->\n     *[b] inner"},
  };
  for (const auto& c : cases) {
    Parsed parsed = parse(c.source);
    const auto& element = *std::find_if(parsed.value().elements.begin(), parsed.value().elements.end(),
                                        [](const auto& e) { return !e.is_text; });
    EXPECT_EQ(span_text(locate_expression(*element.expression, parsed.text), parsed.text), c.expected) << c.source;
  }
}

TEST(Locating, RefusalsAndCallScan) {
  // The result is the offset just after the closing parenthesis, 5 here. Blanks between the name
  // and the opening one are allowed, any other character is refused. In the third call the
  // parenthesis is inside an unclosed string and therefore does not end the call.
  EXPECT_EQ(std::get<uint64_t>(scan_call_end("F (a)", 1)), 5u);
  auto no_paren = scan_call_end("F x(a)", 1);
  EXPECT_EQ(std::get<I18nError>(no_paren).message, "expected call parenthesis after byte 1");
  EXPECT_EQ(std::get<I18nError>(no_paren).code, "I18N_INTERNAL_SOURCE_MAP");
  EXPECT_EQ(std::get<I18nError>(scan_call_end("F(a, \"b)", 1)).message, "unterminated call after byte 1");
  EXPECT_EQ(std::get<I18nError>(scan_call_end("F", 1)).message, "expected call parenthesis after byte 1");

  // An expression that does not agree with the text it is located in.
  Parsed parsed = parse("m = { $count }");
  // The tree says bytes 6 to 12, but the text has a single byte, so the range is refused instead
  // of being cut to fit.
  EXPECT_EQ(span_text(locate_operation(parsed.first_placeable(), "x"), "x"), "error: invalid operation range 6..12");
  Parsed inside = parse("m = { $a }");
  // The second byte of é is still to come at offset 8, so the range 6 to 8 is long enough for the
  // text but would split a character.
  EXPECT_EQ(span_text(locate_operation(inside.first_placeable(), "m = { $é }"), ""),
            "error: invalid operation range 6..8");
}

// A definition line has the name at its very start, then optional blanks or tabs, then the equals
// sign. The third source misses this in four ways: a longer name, no equals sign, an indent, and a
// bare name at the end. The error then falls back to the start of the text.
TEST(Locating, ErrorAtDefinitionLineMatching) {
  struct Case {
    std::string source;
    uint64_t start;
    uint64_t line;
  } cases[] = {
      {"x = 1\nname = v\n", 6, 2},
      {"name\t =v\n", 0, 1},
      {"name-more = v\nname\n  name = v\nname", 0, 1},  // no line matches
  };
  for (const auto& c : cases) {
    CatalogSpec catalog = make_catalog_spec("c.ftl", c.source);
    I18nError error = error_at_definition("I18N_X", "m", catalog, "name");
    EXPECT_EQ(error.start, c.start) << c.source;
    EXPECT_EQ(error.end, c.start + 4);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, 1u);
    EXPECT_EQ(error.message_id, "name");
    EXPECT_EQ(error.path, "c.ftl");
  }
  CatalogSpec indexed = make_catalog_spec("c.ftl", "a = 1\nname = v\n");
  // The indexed position is deliberately not where the text has the name, which is byte 6. Getting
  // 8 back proves that the index is asked before the lines are searched.
  indexed.definition_index["name"] = Span{8, 9};
  EXPECT_EQ(error_at_definition("I18N_X", "m", indexed, "name").start, 8u);
}

// ---- pattern walks -----------------------------------------------------

TEST(PatternWalk, SharedOrder) {
  // References come in reading order and repeats are kept, so m is listed twice. The arguments of
  // a term are searched too, which gives a, u and other. Term names are returned without the
  // hyphen and without the attribute.
  Parsed parsed = parse(
      "m = { m } { m.title } { m } { -t.attr(a, { -u }, k: other) } "
      "{ $s ->\n  [a] { one } { $x }\n *[b] { two }\n}\n");
  const auto& pattern = parsed.value();
  auto messages = collect_message_references(pattern);
  std::vector<MessageReference> expected_messages = {
      {"m", std::nullopt}, {"m", "title"}, {"m", std::nullopt}, {"a", std::nullopt},
      {"other", std::nullopt}, {"one", std::nullopt}, {"two", std::nullopt}};
  EXPECT_EQ(messages, expected_messages);
  EXPECT_EQ(collect_term_references(pattern), (std::vector<std::string>{"t", "u"}));

  // The selector is visited before the variants, so the span for x is the one in the call and not
  // one of those in the variants.
  Parsed selector = parse("m = { F($y, n: $x) ->\n  [a] { $x }\n *[b] { $z } { $x }\n}\n");
  auto span = first_variable_span(selector.value(), "x");
  ASSERT_TRUE(span.has_value());
  // The span covers only the name, so the dollar sign is the byte before it.
  EXPECT_EQ(selector.text.substr(span->start - 1, span->end - span->start + 1), "$x");
  EXPECT_EQ(span->start, selector.text.find("$x") + 1);  // the named argument comes first
  EXPECT_FALSE(first_variable_span(selector.value(), "w").has_value());
  // Unlike the reference lists, the variable set is sorted and free of repeats: x occurs three
  // times but is given once, ahead of y.
  EXPECT_EQ(collect_variable_set(selector.value()), (std::vector<std::string_view>{"x", "y", "z"}));
}

// A frame matches only if all its parts do: the attribute of an output, or the number of a term
// frame. An output and a term called brand remain different, because a variant compares its
// alternative before its value.
TEST(PatternWalk, ReferenceFrames) {
  ReferencePath path = {OutputFrame{"m", "title"}, TermFrame{"brand", 2}};
  EXPECT_TRUE(reference_path_contains(path, OutputFrame{"m", "title"}));
  EXPECT_FALSE(reference_path_contains(path, OutputFrame{"m", std::nullopt}));
  EXPECT_FALSE(reference_path_contains(path, TermFrame{"brand", 1}));
  EXPECT_NE(ReferenceFrame(OutputFrame{"brand", std::nullopt}), ReferenceFrame(TermFrame{"brand", 0}));
}

TEST(PatternWalk, DeepestAcceptedNestingOnSmallStack) {
  std::string inner = "$v";
  // The loop adds one level fewer than the limit, and the braces in the source line add the last,
  // so the text is as deep as the parser accepts.
  for (uint32_t i = 1; i < fluent::kMaxNesting; ++i) inner = "{ " + inner + " }";
  std::string source = "# @param {str} $v\nm = " + std::string("{ ") + inner + " } { -t(F(G(\"x\"))) }\n";
  // Each walk is run here, not just the parser: a function that recurses with large frames would
  // overflow the small stack even though the parser got through.
  parser_test::run_on_small_stack([&] {
    // There is no term t in this source, and the analysis still succeeds, so it does not need
    // references to resolve within the file.
    auto result = analyze_source("deep.ftl", source);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << std::get<I18nError>(result).message;
    CatalogSpec catalog = make_catalog_spec("deep.ftl", source);
    auto checked = parse_authored_catalog(catalog);
    const auto& message = std::get<CheckedCatalog>(checked).messages.at("m");
    EXPECT_FALSE(check_compiled_text_bidi(*message.value, catalog, "m").has_value());
    EXPECT_TRUE(first_variable_span(*message.value, "v").has_value());
    const auto& placeable = message.value->elements[0].expression->inline_expression;
    EXPECT_TRUE(std::holds_alternative<Span>(locate_operation(placeable, source)));
  });
}

// ---- checked catalog ---------------------------------------------------

std::string error_json(const std::variant<CheckedCatalog, I18nError>& result) {
  // Gives the diagnostic JSON so that the tables can compare code, message, position and related
  // notes in a single string.
  if (const auto* error = std::get_if<I18nError>(&result)) return diagnostic_json(*error);
  return "ok";
}

std::string check(std::string source) {
  CatalogSpec catalog = make_catalog_spec("c.ftl", std::move(source));
  return error_json(parse_authored_catalog(catalog));
}

std::string located(std::string_view code, std::string_view message, uint64_t start, uint64_t end, uint64_t line,
                    uint64_t column, std::string_view id, std::string_view related = "") {
  // The message and the related text go in as they are, so callers must escape quotes themselves,
  // as the duplicate rows do. An empty id stands for a null message_id.
  std::string out = "{\"code\":\"" + std::string(code) + "\",\"message\":\"" + std::string(message) +
                    "\",\"path\":\"c.ftl\",\"start\":" + std::to_string(start) + ",\"end\":" + std::to_string(end) +
                    ",\"line\":" + std::to_string(line) + ",\"column\":" + std::to_string(column) + ",\"message_id\":";
  out += id.empty() ? "null" : "\"" + std::string(id) + "\"";
  return out + ",\"related\":[" + std::string(related) + "]}";
}

// Raw control characters are refused even in a comment, with a span over the character's own
// bytes: 13 to 16 for three bytes, 5 to 7 for two. For an escaped one the span is the whole
// literal with its quotes. The row that defines a twice and has such a literal reports the
// literal, so this check precedes the one for duplicates.
TEST(CheckedCatalog, ChecksInOrder) {
  const std::string raw = "authored catalog contains a prohibited bidi-control character";
  const std::string decoded = "decoded Fluent string contains a prohibited bidi-control character";
  struct Case {
    std::string source;
    std::string expected;
  } cases[] = {
      {"a = x\n# note \u2067\n", located("I18N_BIDI_CONTROL_CATALOG", raw, 13, 16, 2, 8, "")},
      {"a = x\u061C\n", located("I18N_BIDI_CONTROL_CATALOG", raw, 5, 7, 1, 6, "")},
      {"a = {\nb = }\nc = {\n", "first syntax error"},
      {"a = { \"\\u2068\" }\n", located("I18N_BIDI_CONTROL_CATALOG", decoded, 6, 14, 1, 7, "a")},
      {"a = x\n  .t = { \"\\U00202A\" }\n", located("I18N_BIDI_CONTROL_CATALOG", decoded, 15, 25, 2, 10, "a")},
      {"a = { \"\\\\u202E\" }\n", located("I18N_BIDI_CONTROL_CATALOG", decoded, 6, 15, 1, 7, "a")},
      {"a = { \"\\u0041\" } { \"\\\\\" }\n", "ok"},
      {"a = 1\na = { \"\\u2066\" }\n", located("I18N_BIDI_CONTROL_CATALOG", decoded, 12, 20, 2, 7, "a")},
      {"-t = { $x -> \n *[a] { F(k: \"\\u202A\") }\n}\n",
       located("I18N_BIDI_CONTROL_CATALOG", decoded, 27, 35, 2, 14, "-t")},
      {"a = x\n\nb = y\na = z\n",
       located("I18N_DUPLICATE_MESSAGE", "message \\\"a\\\" is defined twice", 13, 14, 4, 1, "a",
               R"({"message":"previous definition is here","path":"c.ftl","start":0,"end":1,"line":1,"column":1})")},
      {"-brand = x\n-brand = y\n",
       located("I18N_DUPLICATE_TERM", "term -brand is defined twice", 12, 17, 2, 2, "-brand",
               R"({"message":"previous definition is here","path":"c.ftl","start":1,"end":6,"line":1,"column":2})")},
      {"## group\n### resource\n# lone\n\na = x\n", "ok"},
      {"", "ok"},
  };
  for (const auto& c : cases) {
    std::string result = check(c.source);
    if (c.expected == "first syntax error") {
      // Only the code and the position are compared, which leaves the wording of syntax errors
      // free to change.
      EXPECT_NE(result.find("\"code\":\"I18N_FTL_SYNTAX\""), std::string::npos) << result;
      EXPECT_NE(result.find("\"line\":2,\"column\":3"), std::string::npos) << "only the first error: " << result;
    } else {
      EXPECT_EQ(result, c.expected) << c.source;
    }
  }
}

TEST(CheckedCatalog, MapsDigestAndIndex) {
  CatalogSpec catalog = make_catalog_spec("c.ftl", "# c\nhello = Hi\n-brand = B\n    .short = b\n");
  auto checked = std::get<CheckedCatalog>(parse_authored_catalog(catalog));
  EXPECT_EQ(checked.messages.size(), 1u);
  // The terms map uses the bare name, while the index below puts a hyphen before it. In one shared
  // index this keeps a term and a message of the same name apart. Both spans cover the name only,
  // 16 to 21 for brand.
  EXPECT_EQ(checked.terms.count("brand"), 1u);
  EXPECT_EQ(checked.digest.size(), 64u);
  DefinitionIndex index = index_catalog_entries(checked);
  EXPECT_EQ(index.at("hello"), (Span{4, 9}));
  EXPECT_EQ(index.at("-brand"), (Span{16, 21}));
  EXPECT_EQ(std::get<CheckedCatalog>(parse_authored_catalog(make_catalog_spec("e", ""))).digest,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(CheckedCatalog, CompiledTextCheckComesFirst) {
  // As read from a link unit: a text element with U+200F before a literal.
  CatalogSpec catalog = make_catalog_spec("c.ftl", "a = { \"\\u2066\" } x\u200F { $s ->\n *[k] y\u200E\n}\n");
  // Parsed directly, since parse_authored_catalog has checks of its own on the source that would
  // come before the one under test.
  Parsed parsed{catalog.source, fluent::parse_resource(catalog.source)};
  const auto& pattern = *parsed.message().value;
  // The literal stands first in the text, but the text elements are all checked before any
  // literal. The error starts at byte 16, where the text element begins with a blank, and not at
  // the control character itself.
  auto error = check_compiled_text_bidi(pattern, catalog, "a");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, "compiled Fluent text contains a prohibited bidi-control character");
  EXPECT_EQ(error->start, 16u);
  // With no bad text element the same function goes on to the literals and reports this one.
  CatalogSpec literal_only = make_catalog_spec("c.ftl", "a = { \"\\u2066\" } x\n");
  Parsed literal{literal_only.source, fluent::parse_resource(literal_only.source)};
  EXPECT_EQ(check_compiled_text_bidi(*literal.message().value, literal_only, "a")->message,
            "decoded Fluent string contains a prohibited bidi-control character");
}

// ---- @param ------------------------------------------------------------

std::string params(std::string comment, std::string body = "m = { $name } { $user_name }\n") {
  CatalogSpec catalog = make_catalog_spec("c.ftl", comment + body);
  // The comment must be part of a catalog that passes the checks; otherwise std::get throws and
  // the row fails there.
  auto checked = std::get<CheckedCatalog>(parse_authored_catalog(catalog));
  const auto& message = checked.messages.begin()->second;
  auto parsed = parse_param_declarations(message, catalog);
  if (auto* error = std::get_if<I18nError>(&parsed)) {
    return std::string(error->code) + " " + error->message + " @" + std::to_string(*error->start) + ".." +
           std::to_string(*error->end);
  }
  std::string out;
  for (const auto& [name, declaration] : std::get<ParamDeclarations>(parsed)) {
    // A missing description is shown as a hyphen, so a row can tell it from a real one.
    out += name + ":" + declaration.type_name + ":" + declaration.description.value_or("-") + ";";
  }
  return out;
}

// A line counts only if it starts with @param after its blanks, so one that mentions it later is
// ignored. Blanks around the type are optional and Unicode spaces are accepted; the description is
// trimmed at its ends but keeps its inner spaces. The type in braces is not trimmed. Spans start
// at byte 2, after the comment mark and blank, and a duplicate marks the second line.
TEST(ParamDeclarations, Lines) {
  struct Case {
    std::string comment;
    std::string expected;
  } cases[] = {
      {"# see @param {str} $name\n", ""},
      {"#   @param {str} $name - Display name\n", "name:str:Display name;"},
      {"# @param{int}$name\n", "name:int:-;"},
      {"# @param {Slot} $name -\n", "name:Slot:-;"},
      {"# @param {str} $name -  two  words \u00A0\n", "name:str:two  words;"},
      {"# @param {str}\u2028$name\u3000- d\u0085\n", "name:str:d;"},
      {"# @param {str} $9lives\n", "9lives:str:-;"},
      {"# @param\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@param\" @2..8"},
      {"# @params {str} $name\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@params {str} $name\" @2..21"},
      {"# @param str $name\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@param str $name\" @2..18"},
      {"# @param {str $name\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@param {str $name\" @2..19"},
      {"# @param {str}\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@param {str}\" @2..14"},
      {"# @param {str} name\n", "I18N_PARAM_SYNTAX invalid @param declaration \"@param {str} name\" @2..19"},
      {"# @param { str } $name\n", "I18N_PARAM_TYPE_UNSUPPORTED unsupported @param type \" str \" @2..22"},
      {"# @param {String} $name\n", "I18N_PARAM_TYPE_UNSUPPORTED unsupported @param type \"String\" @2..23"},
      {"# @param {str} $user-name\n", "I18N_PARAM_SYNTAX invalid @param variable \"$user-name\" @2..25"},
      {"# @param {str} $\n", "I18N_PARAM_SYNTAX invalid @param variable \"$\" @2..16"},
      {"# @param {str} $name Display\n",
       "I18N_PARAM_SYNTAX invalid @param description in \"@param {str} $name Display\"; expected '-' before the "
       "description @2..28"},
      {"# x\n# @param {str} $name\n# @param {int} $name\n",
       "I18N_PARAM_DUPLICATE duplicate @param for $name @27..45"},
  };
  for (const auto& c : cases) EXPECT_EQ(params(c.comment), c.expected) << c.comment;
}

TEST(ParamDeclarations, UnusedCheck) {
  auto unused = [](std::string source) -> std::string {
    CatalogSpec catalog = make_catalog_spec("c.ftl", source);
    auto checked = std::get<CheckedCatalog>(parse_authored_catalog(catalog));
    // The index is filled in from the checked catalog before the declarations are read, so errors
    // can be placed at the message id.
    catalog.definition_index = index_catalog_entries(checked);
    const auto& message = checked.messages.at("m");
    auto declared = std::get<DeclaredTypes>(collect_param_declarations(message, catalog));
    auto error = check_unused_params(message, declared, catalog);
    return error ? error->message + " @" + std::to_string(*error->start) : "ok";
  };
  EXPECT_EQ(unused("# @param {str} $x\n# @param {str} $y\nm = { $x }\n  .a = { $y }\n"), "ok");
  // A selector, a named argument of a function and an argument passed to a term each count as a
  // use, as does an attribute in the row before.
  EXPECT_EQ(unused("# @param {str} $s\n# @param {str} $f\n# @param {str} $t\n"
                   "m = { $s ->\n *[a] { F(k: $f) } { -t($t) }\n}\n"),
            "ok");
  // A use counts only in the message itself, not in one it refers to: o uses $z, and m still
  // fails. The error is at the id of m, byte 29.
  EXPECT_EQ(unused("o = { $z }\n# @param {str} $z\nm = { o }\n"), "source message \"m\" declares unused $z @29");
  // Names are checked in sorted order, so a is reported although b was declared first.
  EXPECT_EQ(unused("# @param {str} $b\n# @param {str} $a\nm = x\n"), "source message \"m\" declares unused $a @36");
}

// ---- editor analysis ---------------------------------------------------

std::string analyze(std::string source) {
  auto result = analyze_source("p.ftl", std::move(source));
  if (auto* error = std::get_if<I18nError>(&result)) return diagnostic_json(*error);
  return std::get<std::string>(result);
}

// Tokens are listed in text order. A message attribute is a definition and keeps its full name as
// a reference, while a term's attribute is neither: -t.a is listed as -t. Term tokens carry the
// hyphen but their spans leave it out, so -brand at byte 32 gives 33 to 38. Variables are not
// listed.
TEST(EditorAnalysis, TokensAndOrder) {
  EXPECT_EQ(analyze("welcome = Hi\n    .title = Title\n-brand = { welcome.title }\n"),
            R"({"schema_version":1,"definitions":[{"kind":"message","token":"welcome","start":0,"end":7},)"
            R"({"kind":"attribute","token":"welcome.title","start":18,"end":23},)"
            R"({"kind":"term","token":"-brand","start":33,"end":38}],)"
            R"("references":[{"kind":"message","token":"welcome.title","start":43,"end":56}]})");
  EXPECT_EQ(analyze(""), R"({"schema_version":1,"definitions":[],"references":[]})");
  EXPECT_EQ(analyze("-t = x\n  .a = { m }\nm = { -t.a } { $s ->\n *[k] { F(-t(x: 1), { n }) }\n}\n"),
            R"({"schema_version":1,"definitions":[{"kind":"term","token":"-t","start":1,"end":2},)"
            R"({"kind":"message","token":"m","start":20,"end":21}],"references":[)"
            R"({"kind":"message","token":"m","start":16,"end":17},{"kind":"term","token":"-t","start":27,"end":28},)"
            R"({"kind":"term","token":"-t","start":52,"end":53},{"kind":"message","token":"n","start":63,"end":64}]})");
}

TEST(EditorAnalysis, FirstIdWithAProblemWins) {
  // `b` comes first in the text but `a` sorts first.
  std::string source = "# @param {str} $x\nb = y\n# @param {bad} $x\na = x\n";
  std::string result = analyze(source);
  // Messages are checked in id order, so the bad type in a is reported before the unused variable
  // in b, which stands earlier in the text.
  EXPECT_NE(result.find("\"code\":\"I18N_PARAM_TYPE_UNSUPPORTED\""), std::string::npos) << result;
  EXPECT_NE(result.find("\"message_id\":\"a\""), std::string::npos) << result;
  // Within a message, the declarations come before the unused check.
  result = analyze("# @param {str} $x\n# @param {str} $x\na = x\n");
  EXPECT_NE(result.find("I18N_PARAM_DUPLICATE"), std::string::npos) << result;
  result = analyze("# @param {str} $x\na = x\n");
  EXPECT_NE(result.find("\"code\":\"I18N_PARAM_UNUSED\""), std::string::npos);
  // Bytes 18 to 19 are the id of the message; the unused @param line itself is not marked.
  EXPECT_NE(result.find("\"start\":18,\"end\":19"), std::string::npos) << result;
  // Duplicates are reported before any @param line is read.
  EXPECT_EQ(analyze("a = x\na = y\n"),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"message \"a\" is defined twice","path":"p.ftl",)"
            R"("start":6,"end":7,"line":2,"column":1,"message_id":"a","related":[{"message":"previous definition )"
            R"(is here","path":"p.ftl","start":0,"end":1,"line":1,"column":1}]})");
}

}  // namespace
