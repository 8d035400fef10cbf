// Lowering authored patterns into runtime Fluent: the worked examples byte
// for byte, every error with its location, selectors, and multi-line
// patterns that must read back as one runtime entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/lowering.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/fluent/parser.hpp"
#include "i18n/runtime/runtime_bundle.hpp"
#include "support/sha256.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::FixtureCatalog;
using testing::GraphFixture;

// Lowers messages of small in-memory projects and compares the text, the recorded rewrites and the
// error string exactly. lower_source takes a one-catalog source through graph, candidate and
// contract, then hands over to lowered_from, which lowers the pattern and packs the outcome into
// this struct. On failure the text and operations stay empty. Errors from the earlier stages carry
// a stage prefix and lowering errors do not, so an expected error without a prefix also shows that
// the earlier stages passed. Tests that need two catalogs or an unusual graph build it themselves.
struct Lowered {
  std::string text;
  std::vector<LoweredOperation> operations;
  std::string error;  // "ok" or the description
};

// Prints the kind, the detail ("-" when absent), the byte range in the authored source and the
// byte range in the lowered text. Both ranges exclude their end, so 9..26 covers the 17 bytes of
// ZARVO_TEXT($name).
std::string show_operation(const LoweredOperation& op) {
  return std::string(op.kind) + "(" + op.detail.value_or("-") + ") " + std::to_string(op.authored_start) + ".." +
         std::to_string(op.authored_end) + " -> " + std::to_string(op.generated_start) + ".." +
         std::to_string(op.generated_end);
}

Lowered lowered_from(const CatalogGraph& graph, const TranslationCandidate& candidate, const PublicOutput& output,
                     const Contract& contract) {
  // The candidate maps an output to the index of the catalog definition that supplies it. The same
  // index picks the pattern here and is passed on to lower_message, so both must refer to one
  // graph; at() throws if the candidate does not hold the output.
  size_t index = candidate.messages.at(output);
  const fluent::Pattern* pattern = find_output_pattern(*graph.definitions[index].checked_catalog, output);
  auto result = lower_message(*pattern, output, index, candidate, graph, contract);
  if (auto* error = std::get_if<I18nError>(&result)) return {"", {}, describe(*error)};
  auto& text = std::get<LoweredText>(result);
  // Every operation's generated range lies inside the text.
  for (const auto& op : text.operations) EXPECT_LE(op.generated_end, text.text.size());
  return {text.text, text.operations, "ok"};
}

// Lowers message m (or its attribute) of a one-catalog project in en.
Lowered lower_source(std::string source, std::optional<std::string> attribute = std::nullopt) {
  GraphFixture f;
  f.package("app", "en").catalog("en.ftl", "app", "en", std::move(source));
  auto built = f.graph();
  if (auto* error = std::get_if<I18nError>(&built)) return {"", {}, "graph: " + describe(*error)};
  const auto& graph = std::get<CatalogGraph>(built);
  PublicOutput output{"m", attribute};
  auto candidate = resolve_public_message(graph, "en", output);
  if (auto* error = std::get_if<I18nError>(&candidate)) return {"", {}, "candidate: " + describe(*error)};
  auto contract = output_contract(graph, output);
  if (auto* error = std::get_if<I18nError>(&contract)) return {"", {}, "contract: " + describe(*error)};
  return lowered_from(graph, std::get<TranslationCandidate>(candidate), output, std::get<Contract>(contract));
}

TEST(Lowering, WorkedExamples) {
  Lowered hello = lower_source("# @param {str} $name\nm = Hello, { $name }!\n");
  EXPECT_EQ(hello.text, "Hello, { ZARVO_TEXT($name) }!");
  ASSERT_EQ(hello.operations.size(), 1u);
  // The parameter line takes 21 bytes and "m = Hello, { " another 13, so $name starts at 34 and
  // ends at 39. In the lowered text "Hello, { " takes 9 bytes, which puts the call at 9..26. The
  // braces belong to neither range.
  EXPECT_EQ(show_operation(hello.operations[0]), "scalar(name) 34..39 -> 9..26");

  Lowered slot = lower_source("# @param {Slot} $s\nm = { $s }\n");
  EXPECT_EQ(slot.text, "{ SLOT($s) }");
  EXPECT_EQ(show_operation(slot.operations.at(0)), "slot(s) 25..27 -> 2..10");

  Lowered number = lower_source("# @param {int} $x\nm = { NUMBER($x, profile: \"compact\") }\n");
  EXPECT_EQ(number.text, "{ NUMBER($x, profile: \"compact\") }");
  EXPECT_EQ(show_operation(number.operations.at(0)), "number(compact) 24..54 -> 2..32");

  GraphFixture f;
  f.package("app", "en")
      .catalog("app/en.ftl", "app", "en", "m = { -brand } { menu.title }\n-brand = B\n")
      .catalog("menu.ftl", "app", "en", "menu = Menu\n    .title = T\n", "menu");
  CatalogGraph graph = f.graph_or_fail();
  PublicOutput m{"m", std::nullopt};
  auto candidate = std::get<TranslationCandidate>(resolve_public_message(graph, "en", m));
  // An empty contract is enough because this message has references but no variables.
  Lowered refs = lowered_from(graph, candidate, m, {});
  std::string term_id = term_internal_id("en", "brand", graph.definitions[0]);
  std::string menu_id = message_internal_id("en", {"menu", "title"}, graph.definitions[1]);
  using namespace std::string_literals;
  // The s suffix is needed: the hashed string has NUL bytes between its fields, and a plain C
  // string would end at the first one. The id keeps the first 20 hex digits of the hash, which
  // makes 31 bytes with the zarvo-term- prefix, hence the range 2..33 below.
  EXPECT_EQ(term_id, "zarvo-term-" + support::sha256_hex("v1-term\0en\0brand\0app\0base\0app/en.ftl"s).substr(0, 20));
  EXPECT_EQ(menu_id, "zarvo-" + support::sha256_hex("v1\0en\0menu.title\0app\0menu\0menu.ftl"s).substr(0, 20));
  EXPECT_EQ(refs.text, "{ " + term_id + " } { " + menu_id + " }");
  ASSERT_EQ(refs.operations.size(), 2u);
  EXPECT_EQ(show_operation(refs.operations[0]), "private-term(-brand) 6..12 -> 2..33");
  EXPECT_EQ(show_operation(refs.operations[1]), "public-reference(menu.title) 17..27 -> 38..64");

  // The digest is written out here and checked against the hash function on the next line, so a
  // change in either one shows.
  const std::string zero = "exact-5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9";
  EXPECT_EQ(zero, "exact-" + support::sha256_hex("0"));
  Lowered select = lower_source("# @param {int} $x\nm = { $x ->\n    [0] None\n    [one] One\n   *[other] Many\n}\n");
  // A numeric key is renamed to exact- plus the hash of its value, and the selector call carries
  // the pair of value and name. Both places must hold the same name for the variant to be found.
  EXPECT_EQ(select.text, "{ ZARVO_PLURAL($x, exact: \"0:" + zero + "\") ->\n    [" + zero +
                             "] None\n    [one] One\n    *[other] Many\n }");
  ASSERT_EQ(select.operations.size(), 1u);
  // The generated range covers the whole selector call: 25 bytes up to the opening quote, 72 for
  // "0:" and the 70-byte name, and 2 for the closing quote and parenthesis. That is 99 bytes from
  // offset 2, so it ends at 101.
  EXPECT_EQ(show_operation(select.operations[0]), "plural-selector(0) 24..26 -> 2..101");

  Lowered ordinal =
      lower_source("# @param {int} $x\nm = { NUMBER($x, type: \"ordinal\") ->\n    [one] One\n   *[other] Many\n}\n");
  EXPECT_EQ(ordinal.text, "{ ZARVO_PLURAL($x, mode: \"ordinal\") ->\n    [one] One\n    *[other] Many\n }");
  EXPECT_EQ(show_operation(ordinal.operations.at(0)), "ordinal-selector(-) 24..51 -> 2..35");

  Lowered literals = lower_source("m = { \"a\\u0041\\\\\" } { -12.50 } plain\n");
  // Literals are copied as authored: the escape is not decoded and -12.50 keeps its last zero,
  // unlike numeric variant keys, which are normalised. Since nothing is rewritten, no operation is
  // recorded.
  EXPECT_EQ(literals.text, "{ \"a\\u0041\\\\\" } { -12.50 } plain");
  EXPECT_TRUE(literals.operations.empty());
}

TEST(Lowering, Errors) {
  struct Row {
    const char* name;
    std::string source;
    std::string expected;
  };
  const std::string header = "# @param {int} $n\n# @param {str} $s\n";  // 36 bytes
  // Most rows end in extra placeables so that both declared variables are used. A trailing { $n }
  // would itself fail with I18N_FORMAT_REQUIRED, so those rows also show that the first failing
  // placeable is the one reported. Errors about a variant key point at the key: in the duplicate
  // [a] row the select opens after 36 bytes, its first line takes 19, the first variant 10 and the
  // indent with its bracket 5, which gives 70.
  const Row rows[] = {
      {"int placed as text", "m = { $n }{ $s }\n",
       "I18N_FORMAT_REQUIRED: $n has type int and must use NUMBER or DATETIME @en.ftl:42-44 3:7 [m]"},
      {"no profile", "m = { NUMBER($n) }{ $s }\n",
       "I18N_FORMAT_PROFILE: NUMBER requires one literal profile and no other options @en.ftl:42-52 3:7 [m]"},
      {"another option", "m = { NUMBER($n, style: \"x\") }{ $s }\n",
       "I18N_FORMAT_PROFILE: NUMBER requires a literal profile @en.ftl:42-64 3:7 [m]"},
      {"two options", "m = { NUMBER($n, profile: \"a\", style: \"x\") }{ $s }\n",
       "I18N_FORMAT_PROFILE: NUMBER requires one literal profile and no other options @en.ftl:42-78 3:7 [m]"},
      {"variable profile", "m = { NUMBER($n, profile: $s) }\n",
       "I18N_FORMAT_PROFILE: NUMBER profile must be a string literal @en.ftl:42-65 3:7 [m]"},
      {"profile with a blank", "m = { NUMBER($n, profile: \"a b\") }{ $s }\n",
       "I18N_FORMAT_PROFILE: invalid formatter profile \"a b\" @en.ftl:42-68 3:7 [m]"},
      {"empty profile", "m = { NUMBER($n, profile: \"\") }{ $s }\n",
       "I18N_FORMAT_PROFILE: invalid formatter profile \"\" @en.ftl:42-65 3:7 [m]"},
      {"literal operand", "m = { NUMBER(2, profile: \"x\") }{ $n }{ $s }\n",
       "I18N_FORMAT_OPERAND: NUMBER requires exactly one variable operand @en.ftl:42-65 3:7 [m]"},
      {"two operands", "m = { NUMBER($n, $s, profile: \"x\") }\n",
       "I18N_FORMAT_OPERAND: NUMBER requires exactly one variable operand @en.ftl:42-70 3:7 [m]"},
      {"DATETIME of an int", "m = { DATETIME($n, profile: \"short\") }{ $s }\n",
       "I18N_FORMAT_TYPE: DATETIME cannot format $n with type Some(\"int\") @en.ftl:42-72 3:7 [m]"},
      {"NUMBER of a str", "m = { NUMBER($s, profile: \"p\") }{ $n }\n",
       "I18N_FORMAT_TYPE: NUMBER cannot format $s with type Some(\"str\") @en.ftl:42-66 3:7 [m]"},
      {"type checked before options", "m = { NUMBER($s) }{ $n }\n",
       "I18N_FORMAT_TYPE: NUMBER cannot format $s with type Some(\"str\") @en.ftl:42-52 3:7 [m]"},
      {"other function", "m = { UPPER($s) }{ $n }\n",
       "I18N_FUNCTION_UNSUPPORTED: authored function UPPER is not supported @en.ftl:42-51 3:7 [m]"},
      {"runtime function by an author", "m = { ZARVO_TEXT($s) }{ $n }\n",
       "I18N_FUNCTION_UNSUPPORTED: authored function ZARVO_TEXT is not supported @en.ftl:42-56 3:7 [m]"},
      {"term attribute", "m = { -brand.gender }{ $n }{ $s }\n-brand = B\n    .gender = f\n",
       "I18N_PHASE0_SUBSET_EXPRESSION: term attributes and term arguments are outside this compiler slice "
       "@en.ftl:42-55 3:7 [m]"},
      {"term arguments", "m = { -brand(case: \"x\") }{ $n }{ $s }\n-brand = B\n",
       "I18N_PHASE0_SUBSET_EXPRESSION: term attributes and term arguments are outside this compiler slice "
       "@en.ftl:42-59 3:7 [m]"},
      {"duplicate key before the selector check", "m = { UPPER($s) ->\n    [a] A\n    [a] B\n   *[b] C\n}{ $n }\n",
       "I18N_SELECTOR_VARIANT_DUPLICATE: selector variant \"a\" is declared more than once @en.ftl:70-71 5:6 [m]"},
      {"NUMBER selector without type", "m = { NUMBER($n) ->\n   *[other] x\n}{ $s }\n",
       "I18N_SELECTOR_UNSUPPORTED: NUMBER selector must use the literal option type: \"ordinal\" @en.ftl:42-52 3:7 "
       "[m]"},
      {"NUMBER selector with two operands", "m = { NUMBER($n, $s, type: \"ordinal\") ->\n   *[other] x\n}\n",
       "I18N_ORDINAL_SELECTOR: ordinal selector requires exactly one variable @en.ftl:42-73 3:7 [m]"},
      {"DATETIME selector", "m = { DATETIME($n) ->\n   *[other] x\n}{ $s }\n",
       "I18N_SELECTOR_UNSUPPORTED: selector must be a numeric variable or NUMBER($value, type: \"ordinal\") "
       "@en.ftl:42-54 3:7 [m]"},
      {"ordinal over a str", "m = { NUMBER($s, type: \"ordinal\") ->\n   *[other] x\n}{ $n }\n",
       "I18N_SELECTOR_TYPE: selector $s must have type int or Decimal @en.ftl:42-69 3:7 [m]"},
      {"string selector with a number key", "m = { $s ->\n    [1] one\n   *[other] x\n}{ $n }\n",
       "I18N_STRING_SELECTOR_NUMBER_VARIANT: string selector $s cannot use numeric variants @en.ftl:42-44 3:7 [m]"},
      {"1 and 1.0", "m = { $n ->\n    [1] a\n    [1.0] b\n   *[other] x\n}{ $s }\n",
       "I18N_EXACT_SELECTOR_DUPLICATE: exact selector value \"1\" is declared more than once @en.ftl:63-66 5:6 [m]"},
      {"leading zero", "m = { $n ->\n    [01] a\n   *[other] x\n}{ $s }\n",
       "I18N_EXACT_SELECTOR_VALUE: exact selector value \"01\" is not canonical numeric input @en.ftl:53-55 4:6 [m]"},
      {"capitalised category", "m = { $n ->\n    [one] a\n    [One] b\n   *[other] x\n}{ $s }\n",
       "I18N_SELECTOR_VARIANT: unsupported plural category \"One\" @en.ftl:65-68 5:6 [m]"},
  };
  for (const Row& row : rows) EXPECT_EQ(lower_source(header + row.source).error, row.expected) << row.name;
}

TEST(Lowering, Selectors) {
  const std::string zero = "exact-" + support::sha256_hex("0");
  // A string selector keeps its variable and its keys as written.
  Lowered text = lower_source("# @param {str} $s\nm = { $s ->\n    [one] a\n    [One] b\n   *[x] c\n}\n");
  // [one] and [One] stay two separate variants here, while a plural selector rejects [One] as an
  // unknown category.
  EXPECT_EQ(text.text, "{ $s ->\n    [one] a\n    [One] b\n    *[x] c\n }");
  EXPECT_TRUE(text.operations.empty());
  // -0 is 0; a Decimal selects too; exact values in variant order.
  Lowered exact = lower_source("# @param {Decimal} $d\nm = { $d ->\n    [1.50] a\n    [-0] b\n   *[other] c\n}\n");
  // The name is hashed from the normalised value 1.5, not from the authored 1.50; hashing the
  // authored form would give another name.
  const std::string one_five = "exact-" + support::sha256_hex("1.5");
  EXPECT_EQ(exact.text, "{ ZARVO_PLURAL($d, exact: \"1.5:" + one_five + ",0:" + zero + "\") ->\n    [" + one_five +
                            "] a\n    [" + zero + "] b\n    *[other] c\n }");
  EXPECT_EQ(exact.operations.at(0).detail, "1.5,0");
  // A nested select: its operations point into the outer text.
  Lowered nested = lower_source(
      "# @param {int} $n\n# @param {str} $s\nm = { $n ->\n    [one] { $s ->\n        *[x] { $s }\n    }\n   "
      "*[other] { NUMBER($n, profile: \"p\") }\n}\n");
  // Nesting adds no indentation: the inner variants also sit at four spaces and the inner closing
  // brace at one.
  EXPECT_EQ(nested.text,
            "{ ZARVO_PLURAL($n) ->\n    [one] { $s ->\n    *[x] { ZARVO_TEXT($s) }\n }\n    *[other] { NUMBER($n, "
            "profile: \"p\") }\n }");
  std::vector<std::string> rewrites;
  for (const auto& op : nested.operations) {
    // Cutting each recorded range out of the final text tests the offsets themselves. If the inner
    // operations were still counted from the start of their own variant, the slices would show
    // other text.
    rewrites.push_back(nested.text.substr(op.generated_start, op.generated_end - op.generated_start));
  }
  EXPECT_EQ(rewrites, (std::vector<std::string>{"ZARVO_PLURAL($n)", "ZARVO_TEXT($s)", "NUMBER($n, profile: \"p\")"}));
  // Attribute and value outputs are lowered on their own.
  EXPECT_EQ(lower_source("m = V\n    .title = { m }\n", "title").text.substr(0, 8), "{ zarvo-");
}

// Which numeric keys are one value: equal once trailing fraction zeros are
// dropped and zero loses its sign; anything else stays apart.
TEST(Lowering, ExactKeyEquality) {
  struct Row {
    const char* first;
    const char* second;
    const char* same;  // the value named by the error, or nullptr when both keys stand
  };
  // Only zeros at the end of a fraction are dropped, so 1.00 equals 1, but 10 and 1.0 stay apart
  // and so do 1.05 and 1.5.
  const Row rows[] = {
      {"1", "1.0", "1"},      {"1", "1.00", "1"},      {"1.5", "1.50", "1.5"}, {"0.10", "0.1", "0.1"},
      {"-0", "0", "0"},       {"-0.0", "0.00", "0"},   {"-1.0", "-1", "-1"},   {"1", "-1", nullptr},
      {"1", "10", nullptr},   {"1.05", "1.5", nullptr}, {"10", "1.0", nullptr}, {"0.1", "0.01", nullptr},
  };
  for (const Row& row : rows) {
    const std::string source = "# @param {Decimal} $d\nm = { $d ->\n    [" + std::string(row.first) + "] a\n    [" +
                               row.second + "] b\n   *[other] c\n}\n";
    const Lowered lowered = lower_source(source);
    const std::string where = std::string(row.first) + " / " + row.second;
    if (row.same == nullptr) {
      EXPECT_EQ(lowered.error, "ok") << where;
    } else {
      // Searching with both brackets keeps a short key from matching inside a longer one: "[0]"
      // does not match in "[-0]". For 1 and 1.0 the bracket is at byte 48, so the key spans 49 to
      // 52. The error names the normalised value but points at the second key as written.
      const size_t start = source.find(std::string("[") + row.second + "]") + 1;
      EXPECT_EQ(lowered.error, "I18N_EXACT_SELECTOR_DUPLICATE: exact selector value \"" + std::string(row.same) +
                                   "\" is declared more than once @en.ftl:" + std::to_string(start) + "-" +
                                   std::to_string(start + std::string(row.second).size()) + " 4:6 [m]")
          << where;
    }
  }
}

// A select with thousands of numeric keys: every value kept in order, and
// the first repeated value (in variant order) is the one reported, where
// it stands.
TEST(Lowering, ManyExactKeys) {
  constexpr int kKeys = 3000;
  std::string keys;
  for (int i = 0; i < kKeys; ++i) keys += "    [" + std::to_string(i) + "] v\n";
  const std::string head = "# @param {Decimal} $d\nm = { $d ->\n";
  const std::string tail = "   *[other] c\n}\n";

  const Lowered distinct = lower_source(head + keys + tail);
  // Has to stop the test on failure, since a failed lowering has no operations and at(0) below
  // would throw.
  ASSERT_EQ(distinct.error, "ok");
  const std::string detail = distinct.operations.at(0).detail.value_or("");
  EXPECT_EQ(detail.substr(0, 6), "0,1,2,");
  // The last ten characters and the comma count, 2999 for 3000 values, show that no key was lost
  // between the ends.
  EXPECT_EQ(detail.substr(detail.size() - 10), ",2998,2999");
  EXPECT_EQ(std::count(detail.begin(), detail.end(), ','), kKeys - 1);

  // 20.00 repeats 20 and comes before 5.0, which repeats 5.
  const std::string source = head + keys + "    [20.00] w\n    [5.0] x\n" + tail;
  const size_t start = source.find("[20.00]") + 1;
  const size_t line =
      static_cast<size_t>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(start), '\n')) + 1;
  EXPECT_EQ(lower_source(source).error,
            "I18N_EXACT_SELECTOR_DUPLICATE: exact selector value \"20\" is declared more than once @en.ftl:" +
                std::to_string(start) + "-" + std::to_string(start + 5) + " " + std::to_string(line) + ":6 [m]");
}

// Errors that checked catalogs or the driver keep from happening: a catalog
// read without its checks, and candidates or contracts that lack a name.
TEST(Lowering, GuardedErrors) {
  // The raw control character is three bytes but one column. The text therefore spans bytes 4 to
  // 10, and the string literal after it starts at byte 12 yet at column 11.
  std::string source = "m = a\u202Eb { \"\\u202E\" } { $x } { n }\n";
  CatalogDefinition d;
  static_cast<CatalogSpec&>(d) = make_catalog_spec("raw.ftl", source);
  d.package = "app";
  d.locale = "en";
  d.layer = "base";
  // Parsing directly and filling the catalog by hand lets the prohibited characters and the
  // undeclared names get as far as lowering.
  fluent::Resource resource = fluent::parse_resource(d.source);
  auto checked = std::make_shared<CheckedCatalog>();
  for (auto& entry : resource.entries) {
    if (auto* message = std::get_if<fluent::Message>(&entry)) {
      // std::move is only a cast, so the key string is built from the name before emplace moves
      // the message away.
      checked->messages.emplace(std::string(message->id.name.text()), std::move(*message));
    }
  }
  checked->sources = std::move(resource.sources);
  // The index is built from the catalog's entries, so this must come after the loop that fills
  // messages.
  d.definition_index = index_catalog_entries(*checked);
  d.checked_catalog = checked;
  CatalogGraph graph;
  graph.definitions.push_back(std::move(d));
  PublicOutput m{"m", std::nullopt};
  // The candidate knows only m, so the reference to n at element 5 has nothing to resolve to.
  TranslationCandidate candidate{"en", {{m, 0}}, {}};
  // This reference stays valid after the definition has moved into the graph, because checked
  // still shares ownership of the catalog.
  const fluent::Pattern& pattern = *checked->messages.at("m").value;
  // The whole message, or the placeable at element `at` alone.
  auto lower = [&](size_t at, const Contract& types) {
    // Element 0 is plain text and has no expression, so 0 can stand for the whole message.
    // Lowering stops at that text's error, which is why the placeables at 1, 3 and 5 are lowered
    // one by one; the even elements are the text between them.
    if (at == 0) return describe(lower_message(pattern, m, 0, candidate, graph, types));
    const fluent::Expression& e = *pattern.elements.at(at).expression;
    return describe(lower_expression(e.inline_expression, m, 0, candidate, graph, types));
  };
  EXPECT_EQ(lower(0, {}),
            "I18N_BIDI_CONTROL_CATALOG: decoded catalog text contains a prohibited bidi-control character @raw.ftl:4-10 "
            "1:5 [m]");
  EXPECT_EQ(lower(1, {}),
            "I18N_BIDI_CONTROL_CATALOG: decoded Fluent string contains a prohibited bidi-control character "
            "@raw.ftl:12-20 1:11 [m]");
  EXPECT_EQ(lower(3, {}), "I18N_INTERNAL_CONTRACT: no source type for $x");
  EXPECT_EQ(lower(5, {}), "I18N_INTERNAL_GRAPH: linked graph omitted public reference \"n\"");
}

TEST(Lowering, FormatTypeOfAnUntypedVariable) {
  GraphFixture f;
  f.package("app", "en").catalog("en.ftl", "app", "en", "m = { NUMBER($x, profile: \"p\") }\n");
  CatalogGraph graph = f.graph_or_fail();
  PublicOutput m{"m", std::nullopt};
  // The candidate and the empty contract are passed by hand, so $x reaches NUMBER without a type.
  // The formatter check then reports type None with a location, whereas a bare $x without a type
  // gives the internal contract error of the test above.
  TranslationCandidate candidate{"en", {{m, 0}}, {}};
  const auto& pattern = *graph.definitions[0].checked_catalog->messages.at("m").value;
  EXPECT_EQ(describe(lower_message(pattern, m, 0, candidate, graph, {})),
            "I18N_FORMAT_TYPE: NUMBER cannot format $x with type None @en.ftl:6-30 1:7 [m]");
}

}  // namespace
}  // namespace zarvo::i18n
