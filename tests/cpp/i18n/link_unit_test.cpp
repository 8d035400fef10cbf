// Link units: the layout, the order of catalogs, the round trip through
// writing and acceptance, the acceptance order, and the refusal of trees
// the Fluent parser could not have produced.
#include <gtest/gtest.h>

#include "i18n/compiler/link_unit.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/fluent/parse_error.hpp"
#include "support/sha256.hpp"

namespace {

using namespace zarvo::i18n;

// Sets the fields that make up a catalog's identity on top of path and source. The layer is the
// same throughout, so ordering tests vary only package, locale, precedence and path.
CatalogSpec spec(std::string path, std::string source, std::string package = "app", std::string locale = "en",
                 int32_t precedence = 0) {
  CatalogSpec catalog = make_catalog_spec(std::move(path), std::move(source));
  catalog.package = std::move(package);
  catalog.locale = std::move(locale);
  catalog.layer = "base";
  catalog.precedence = precedence;
  return catalog;
}

// Parses the catalog as authored source. A failure is recorded with ADD_FAILURE, since the ASSERT
// macros cannot be used in a function that returns a value, and an empty catalog is returned so
// that callers never hold a null pointer.
std::shared_ptr<const CheckedCatalog> checked(const CatalogSpec& catalog) {
  auto parsed = parse_authored_catalog(catalog);
  if (auto* error = std::get_if<I18nError>(&parsed)) {
    ADD_FAILURE() << error->message;
    return std::make_shared<const CheckedCatalog>();
  }
  return std::make_shared<const CheckedCatalog>(std::move(std::get<CheckedCatalog>(parsed)));
}

// Writes a complete unit as text. The version has to equal the one acceptance expects, "0.1.0".
// The package names "hello" even for catalogs that do not define it, and acceptance passes such
// units.
std::string unit_text(const std::vector<CatalogSpec>& catalogs) {
  LinkUnit unit;
  unit.compiler_version = "0.1.0";
  unit.packages = {PackageSpec{"app", "en", {"hello"}}};
  // Catalogs go in by identity order, not in the order given, so tests that index into an accepted
  // unit have to use the sorted position.
  for (size_t index : link_catalog_order(catalogs)) {
    unit.catalogs.push_back(make_link_catalog(catalogs[index], checked(catalogs[index])));
  }
  // The revision covers packages and catalogs, so it is computed after both are complete. An error
  // here would make std::get throw and fail the test.
  unit.revision = std::get<std::string>(link_unit_revision(unit.packages, unit.catalogs));
  auto written = write_link_unit(unit);
  EXPECT_TRUE(std::holds_alternative<std::string>(written));
  return std::get<std::string>(written);
}

// Sets "revision" to what the packages and catalogs of `text` hash to, as
// a hand editor who knows the rule would.
std::string with_consistent_revision(std::string text) {
  // Rebuilds the hashed text, ["0.1.0",packages,catalogs], by slicing. This relies on the writer's
  // compact layout: packages directly followed by catalogs, and catalogs as the last key, so that
  // dropping the final "}" leaves their value. Each 12 is the length of the key text searched for.
  // The version is fixed, so a text with another version would get a wrong hash.
  const size_t packages = text.find(",\"packages\":") + 12;
  const size_t catalogs = text.find(",\"catalogs\":", packages);
  const std::string input = "[\"0.1.0\"," + text.substr(packages, catalogs - packages) + "," +
                            text.substr(catalogs + 12, text.size() - 1 - (catalogs + 12)) + "]";
  const size_t revision = text.find("\"revision\":\"") + 12;
  // A SHA-256 digest in hex is 64 characters, so the replacement has the same length and the rest
  // of the text does not move.
  text.replace(revision, 64, zarvo::support::sha256_hex(input));
  return text;
}

// Edits the first occurrence only. A pattern that is not found fails the test, as the case would
// otherwise run on an unedited text and prove nothing.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

I18nError accept_error(std::string_view text) {
  auto accepted = accept_link_unit(text);
  if (auto* error = std::get_if<I18nError>(&accepted)) return *error;
  ADD_FAILURE() << "accepted";
  return {};
}

const char* const kRich =
    "# Greets.\n# @param $name str\nhello = Hello { $name }!\n    .title = { -brand(case: \"x\\u0041\") }\n"
    "count = { NUMBER($n, profile: \"p\") ->\n    [1] one { NUMBER($n) }\n   *[other] { $n } items\n}\n"
    "-brand = { $case ->\n   *[x] Zarvo\n    [y] { \"\" }\n}\nref = { hello.title } and { 3.50 }\n";

TEST(LinkUnit, LayoutKeepsBytesAndLines) {
  // One character each of one, two, three and four bytes, a CRLF and a final letter: 1 + 2 + 3 + 4
  // + 2 + 1 = 13 bytes. The layout puts a fixed character of the same byte length in place of each
  // and keeps the line break, so byte offsets, lines and columns come out as on the source.
  const std::string source = "a\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80\r\nb";
  EXPECT_EQ(source.size(), 13u);
  EXPECT_EQ(diagnostic_layout(source), " \xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\r\n ");
}

TEST(LinkUnit, CatalogsInIdentityOrderPrecedenceAsText) {
  // Precedence is compared as text, where "10" sorts before "9", and it decides before the path,
  // so c.ftl precedes b.ftl. a.ftl has the smallest path but comes last, as its package zz is
  // compared earlier still.
  std::vector<CatalogSpec> catalogs = {spec("b.ftl", "b = B\n", "app", "en", 9), spec("a.ftl", "a = A\n", "zz"),
                                       spec("c.ftl", "c = C\n", "app", "en", 10)};
  EXPECT_EQ(link_catalog_order(catalogs), (std::vector<size_t>{2, 0, 1}));
  catalogs.push_back(catalogs[0]);  // equal identities keep their request order
  EXPECT_EQ(link_catalog_order(catalogs), (std::vector<size_t>{2, 0, 3, 1}));
}

TEST(LinkUnit, RoundTripGivesTheSameBytes) {
  // The German catalog is given second but comes back at index 0, because "de" sorts before "en".
  const std::string text = unit_text({spec("app/en.ftl", kRich), spec("app/de.ftl", "hello = Hallo\n", "app", "de")});
  auto accepted = accept_link_unit(text);
  ASSERT_TRUE(std::holds_alternative<LinkUnit>(accepted)) << std::get<I18nError>(accepted).message;
  const LinkUnit& unit = std::get<LinkUnit>(accepted);
  ASSERT_EQ(unit.catalogs.size(), 2u);
  EXPECT_EQ(unit.catalogs[0].path, "app/de.ftl");
  // The accepted unit carries the layout in place of the source, and it has to equal the one
  // computed from the source directly.
  EXPECT_EQ(unit.catalogs[1].diagnostic_layout, diagnostic_layout(kRich));
  EXPECT_EQ(std::get<std::string>(write_link_unit(unit)), text);
  // Keys in another order and blanks leave the revision valid.
  const std::string shuffled = replaced(replaced(text, "{\"schema_version\":1,", "{ \"schema_version\" : 1 ,"),
                                        "{\"digest\":", "{\"extra\":[1,{\"x\":null}],\"digest\":");
  // The revision is therefore not a hash of the raw bytes. The object that starts with "digest"
  // also passes over the unknown key "extra", unlike the objects in ReadingRefusals.
  EXPECT_TRUE(std::holds_alternative<LinkUnit>(accept_link_unit(shuffled)));
}

TEST(LinkUnit, AcceptanceRunsInOrder) {
  const std::string text = unit_text({spec("app/en.ftl", "hello = abc\n-brand = Z\n")});
  // The first two cases carry two faults each, and the reported one shows which check runs first:
  // schema before compiler, compiler before revision. From the fourth case on the revision is
  // recomputed, as a mismatch would otherwise hide the later checks. The bidi character takes
  // three bytes, like "abc", so its range 8-11 still fits.
  struct Case {
    std::string text;
    std::string_view code;
    std::string message;
  } cases[] = {
      {replaced(replaced(text, "\"schema_version\":1", "\"schema_version\":2"), "\"0.1.0\"", "\"9\""),
       "I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got 2"},
      {replaced(replaced(text, "\"0.1.0\"", "\"0.2\""), "abc", "abd"), "I18N_LINK_UNIT_COMPILER",
       "link unit uses compiler \"0.2\", expected \"0.1.0\""},
      {replaced(text, "abc", "abd"), "I18N_LINK_UNIT_REVISION",
       "link-unit semantic revision does not match its contents"},
      {with_consistent_revision(replaced(text, "\"source_digest\":\"", "\"source_digest\":\"0")),
       "I18N_LINK_UNIT_SOURCE_DIGEST", "link catalog \"app/en.ftl\" has inconsistent source digests"},
      {with_consistent_revision(replaced(text, "\"messages\":{\"hello\"", "\"messages\":{\"hallo\"")),
       "I18N_LINK_UNIT_MESSAGE_ID", "link catalog \"app/en.ftl\" has inconsistent message metadata"},
      {with_consistent_revision(replaced(text, "\"terms\":{\"brand\"", "\"terms\":{\"brant\"")),
       "I18N_LINK_UNIT_TERM_ID", "link catalog \"app/en.ftl\" has inconsistent term metadata"},
      {with_consistent_revision(replaced(text, "[\"abc\",8,11]", "[\"\xE2\x81\xA8\",8,11]")), "I18N_BIDI_CONTROL_CATALOG",
       "compiled Fluent text contains a prohibited bidi-control character"},
  };
  for (const auto& c : cases) {
    I18nError error = accept_error(c.text);
    EXPECT_EQ(error.code, c.code) << c.message;
    EXPECT_EQ(error.message, c.message);
  }
  // Index 6 is the bidi case, so a case added above it has to move this index. "hello = " is 8
  // bytes long, which gives start 8 and column 9.
  I18nError bidi = accept_error(cases[6].text);
  EXPECT_EQ(bidi.path, "app/en.ftl");
  EXPECT_EQ(bidi.message_id, "hello");
  EXPECT_EQ(bidi.start, 8u);
  EXPECT_EQ(bidi.line, 1u);
  EXPECT_EQ(bidi.column, 9u);
}

TEST(LinkUnit, ReadingRefusals) {
  // The offsets in the cases follow from this source: "abc " lies at 8-12 and the name x at 15-16,
  // after "{ $".
  const std::string text = unit_text({spec("app/en.ftl", "hello = abc { $x }\n")});
  // No revision is recomputed here, yet the JSON error is the one reported, so these refusals come
  // before the revision check. "x) } {" is six bytes and its range 15-21 fits, which leaves the
  // syntax as the only fault; the range cases have a reversed range, four bytes in a range of
  // three, and a fourth item.
  struct Case {
    std::string text;
    std::string_view contains;
  } cases[] = {
      {replaced(text, "[\"abc \",8,12]", "[\"abc \",12,8]"), "invalid compiled Fluent source range at line 1"},
      {replaced(text, "[\"abc \",8,12]", "[\"abcd\",8,11]"), "invalid compiled Fluent source range"},
      {replaced(text, "[\"abc \",8,12]", "[\"abc \",8,12,0]"), "invalid compiled Fluent source range"},
      {replaced(text, "[\"x\",15,16]", "[\"x) } {\",15,21]"), "invalid compiled Fluent syntax at line 1 column"},
      {replaced(text, "\"path\":", "\"id\":1,\"path\":"), "unknown field `id`, expected one of `path`"},
      {replaced(text, "{\"schema_version\"", "{\"version\":1,\"schema_version\""), "unknown field `version`"},
      {replaced(text, "{\"elements\":", "{\"x\":1,\"elements\":"), "unknown field `x`, expected `elements`"},
      {replaced(text, "\"VariableReference\"", "\"Variable\""), "unknown variant `Variable`"},
      {replaced(text, "\"missing_param_type\":\"warning\"", "\"missing_param_type\":null"), "invalid type: null"},
      {text + "{}", "The document root must not be followed by other values"},
  };
  for (const auto& c : cases) {
    I18nError error = accept_error(c.text);
    EXPECT_EQ(error.code, "I18N_LINK_UNIT_JSON") << c.contains;
    // Only a part of the message is compared, which leaves the exact position free; the common
    // prefix is checked separately.
    EXPECT_NE(error.message.find(c.contains), std::string::npos) << error.message;
    EXPECT_TRUE(error.message.starts_with("invalid compiled link unit: ")) << error.message;
  }
}

TEST(LinkUnit, ShapesTheParserNeverProducesAreRefused) {
  const std::string select = unit_text({spec("app/en.ftl", "a = { $n ->\n   *[one] A\n    [two] B\n}\n")});
  // Each edit flips one flag of the two variants, giving two defaults here and none in the next
  // text. Recomputing the revision keeps a mismatch from being reported instead.
  const std::string defaults = with_consistent_revision(replaced(select, "\"default\":false", "\"default\":true"));
  const std::string none = with_consistent_revision(replaced(select, "\"default\":true", "\"default\":false"));
  const std::string empty = with_consistent_revision(
      replaced(unit_text({spec("app/en.ftl", "a = A\n")}), "[{\"type\":\"TextElement\",\"value\":[\"A\",4,5]}]", "[]"));
  // "{" is one byte, like the "A" it replaces, so the range still fits. A brace opens a placeable
  // in Fluent and cannot stand in plain text.
  const std::string brace = with_consistent_revision(
      replaced(unit_text({spec("app/en.ftl", "a = A\n")}), "[\"A\",4,5]", "[\"{\",4,5]"));
  for (const auto& text : {defaults, none, empty, brace}) {
    I18nError error = accept_error(text);
    EXPECT_NE(error.message.find("invalid compiled Fluent syntax"), std::string::npos) << error.message;
  }
}

TEST(LinkUnit, CommentMayBeOneSlice) {
  const std::string text = unit_text({spec("app/en.ftl", "# one\na = A\n")});
  // The revision is not recomputed and still matches, so both spellings of a comment count as the
  // same content. Writing the unit brings back the list form.
  const std::string single = replaced(text, "{\"content\":[[\"one\",2,5]]}", "{\"content\":[\"one\",2,5]}");
  auto accepted = accept_link_unit(single);
  ASSERT_TRUE(std::holds_alternative<LinkUnit>(accepted)) << std::get<I18nError>(accepted).message;
  EXPECT_EQ(std::get<std::string>(write_link_unit(std::get<LinkUnit>(accepted))), text);
}

// The deepest nesting the parser accepts links back; a deeper tree, built by
// hand, is refused by the writer rather than written unreadable.
TEST(LinkUnit, DepthBudget) {
  std::string deep = "a = ";
  std::string close;
  // Adds one select fewer than the limit, and the innermost { $v } is the last level: a limit of 3
  // would give two selects around it. `close` collects one closing brace per select.
  for (uint32_t i = 0; i + 1 < zarvo::i18n::fluent::kMaxNesting; ++i) {
    deep += "{ $s ->\n *[x] ";
    close += "\n}";
  }
  deep += "{ $v }" + close + "\n";
  const std::string text = unit_text({spec("app/en.ftl", deep)});
  auto accepted = accept_link_unit(text);
  ASSERT_TRUE(std::holds_alternative<LinkUnit>(accepted)) << std::get<I18nError>(accepted).message;

  auto tall = std::make_shared<CheckedCatalog>();
  tall->digest = std::string(64, '0');
  // The single stored text "a" serves as message name, variable, variant key and innermost text.
  // The slices point into this catalog's own store.
  const auto* source = tall->sources.add("a");
  fluent::Message message;
  message.id.name = fluent::SourceStore::whole(source);
  fluent::Pattern* pattern = &message.value.emplace();
  // Forty selects, each inside the only variant of the one before. `pattern` moves down to the new
  // variant's value and stays valid, because nothing is added to an outer list once the loop has
  // gone deeper.
  for (int i = 0; i < 40; ++i) {
    auto& element = pattern->elements.emplace_back();
    element.is_text = false;
    element.expression = fluent::make_node<fluent::Expression>();
    element.expression->inline_expression.kind = fluent::InlineExpression::Kind::kVariableReference;
    element.expression->inline_expression.value = message.id.name;
    // The single variant is marked as the default, as a select needs exactly one, so the tree has
    // no fault besides its depth.
    element.expression->variants.emplace_back().is_default = true;
    element.expression->variants.back().key.value = message.id.name;
    pattern = &element.expression->variants.back().value;
  }
  pattern->elements.emplace_back().text = message.id.name;
  // The move comes last: `pattern` points into the message, and the name slice is read from it
  // until the line above.
  tall->messages.emplace("a", std::move(message));
  LinkCatalog catalog = make_link_catalog(spec("app/en.ftl", "a"), tall);
  // The depth already fails while computing the revision, before there is a unit to hand to
  // write_link_unit.
  auto revision = link_unit_revision({}, {catalog});
  ASSERT_TRUE(std::holds_alternative<I18nError>(revision));
  EXPECT_EQ(std::get<I18nError>(revision).code, "I18N_LINK_UNIT_JSON");
  EXPECT_EQ(std::get<I18nError>(revision).message, "recursion limit exceeded");
}

// On a layout, which holds no parenthesis, a call ends one byte past its
// last argument, and the search for its "(" stops at the first argument
// instead of running over the blanks to the end of the catalog.
TEST(LinkUnit, CallsOnALayoutLookNoFurtherThanTheirArguments) {
  // The blanks before the closing parenthesis make source and layout give different ends for the
  // first call. The long comment leaves 4000 further characters that an unbounded search would run
  // over.
  const std::string source = "n = { NUMBER( $n , profile: \"p\" ) } { NUMBER() }\n# " + std::string(4000, 'x') + "\n";
  const std::string layout = diagnostic_layout(source);
  const auto parsed = checked(spec("app/en.ftl", source));
  const fluent::Pattern& value = *parsed->messages.at("n").value;
  const fluent::InlineExpression& call = value.elements[0].expression->inline_expression;
  // Element 1 is the space between the two placeables, so the second call is element 2.
  const fluent::InlineExpression& empty = value.elements[2].expression->inline_expression;
  const uint64_t callee_end = call.value.end();
  // The bound is the start of the first argument's name, one past the "$" at offset 14, so 15 on
  // both texts; the callee ends at 12.
  EXPECT_EQ(call_parenthesis_search_end(layout, callee_end, *call.arguments), source.find('$') + 1);
  EXPECT_EQ(call_parenthesis_search_end(source, callee_end, *call.arguments), source.find('$') + 1);
  // Without arguments there is nothing to stop at, so the bound is the end of the text.
  EXPECT_EQ(call_parenthesis_search_end(layout, empty.value.end(), *empty.arguments), layout.size());
  const size_t authored_end = source.find(") }") + 1;
  EXPECT_EQ(std::get<Span>(locate_operation(call, source)).end, authored_end);
  // On the source the call ends after its ")" at 33. The layout has no ")" to find, so the end is
  // one byte past the last argument: the closing quote is at 30, the argument ends at 31, the call
  // at 32.
  EXPECT_EQ(std::get<Span>(locate_operation(call, layout)).end, source.find("\" )") + 2);
  // With no arguments the end is the callee's end plus the two bytes of "()", which needs no
  // parenthesis in the text and so agrees on both.
  EXPECT_EQ(std::get<Span>(locate_operation(empty, source)).end, empty.value.end() + 2);
  EXPECT_EQ(std::get<Span>(locate_operation(empty, layout)).end, empty.value.end() + 2);
}

}  // namespace
