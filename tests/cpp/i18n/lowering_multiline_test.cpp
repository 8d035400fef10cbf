// Multi-line patterns: every lowered text, written as one runtime entry
// line, must read back as exactly one message whose value formats like the
// authored pattern (ZARVO_TEXT adds isolation marks, nothing else differs).
#include <gtest/gtest.h>

#include <random>

#include "graph_fixture.hpp"
#include "i18n/compiler/graph/interfaces.hpp"
#include "i18n/compiler/graph/lowering.hpp"
#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/fluent/parser.hpp"
#include "i18n/runtime/runtime_bundle.hpp"

namespace zarvo::i18n {
namespace {

using testing::describe;
using testing::GraphFixture;

// Sends small Fluent sources through graph building, resolution and lowering, then formats the
// result next to the source it came from. lowered_text gives the lowered pattern, check_round_trip
// writes it as an entry named lowered, parses that entry and builds one bundle from it and one
// from the authored source. Both bundles use the same registry, so a difference in output comes
// from the text alone. A fixed table pins exact lowered text, while generated messages check only
// the round trip.
std::shared_ptr<const FormatRegistrySpec> registry() {
  auto spec = std::make_shared<FormatRegistrySpec>();
  spec->number["p"] = NumberProfile{};
  return spec;
}

// The lowered text of message m of a one-catalog project, or the error.
std::string lowered_text(const std::string& source) {
  GraphFixture f;
  f.package("app", "en").catalog("en.ftl", "app", "en", source);
  auto built = f.graph();
  // Success returns the bare text, so the stage prefix is all that marks a failure.
  // check_round_trip tests for these three prefixes, and a lowered text here must not begin with
  // one of them.
  if (auto* error = std::get_if<I18nError>(&built)) return "graph: " + describe(*error);
  const CatalogGraph& graph = std::get<CatalogGraph>(built);
  PublicOutput m{"m", std::nullopt};
  auto candidate = resolve_public_message(graph, "en", m);
  if (auto* error = std::get_if<I18nError>(&candidate)) return "candidate: " + describe(*error);
  const auto& chosen = std::get<TranslationCandidate>(candidate);
  size_t index = chosen.messages.at(m);
  const fluent::Pattern* pattern = find_output_pattern(*graph.definitions[index].checked_catalog, m);
  auto lowered = lower_message(*pattern, m, index, chosen, graph, std::get<Contract>(output_contract(graph, m)));
  if (auto* error = std::get_if<I18nError>(&lowered)) return "lowering: " + describe(*error);
  return std::get<LoweredText>(lowered).text;
}

std::string without_isolation_marks(std::string text) {
  for (std::string_view mark : {"\u2068", "\u2069"}) {
    // The search resumes at the same offset because erase has moved the rest of the text there. In
    // UTF-8 each mark is three bytes, so a marked S shrinks from seven bytes to one over the two
    // passes.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
  }
  return text;
}

std::unique_ptr<fluent::Bundle> bundle_of(std::string_view source) {
  auto built = build_runtime_bundle("en", source, registry());
  if (auto* error = std::get_if<I18nError>(&built)) {
    ADD_FAILURE() << describe(*error) << "\n" << source;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<fluent::Bundle>>(built));
}

std::string format_entry(const fluent::Bundle& bundle, std::string_view id, const fluent::FluentArgs& args) {
  auto entry = bundle.lookup(id, false);
  // Failures come back as text, so a side that fails to format shows its reason in the comparison
  // instead of ending the test.
  if (!entry || entry->value == nullptr) return "no value";
  auto result = bundle.format_pattern(*entry->value, args);
  if (!result.errors.empty()) return "errors: " + fluent::error_list_text(result.errors, fluent::resolver_error_text);
  return result.text;
}

// Checks one authored message m; returns its lowered text.
std::string check_round_trip(const std::string& source, const std::vector<fluent::FluentArgs>& argument_sets) {
  std::string text = lowered_text(source);
  if (text.starts_with("graph: ") || text.starts_with("candidate: ") || text.starts_with("lowering: ")) {
    ADD_FAILURE() << text << "\n" << source;
    return text;
  }
  // The text has to stay inside this one entry: a continuation line that lost its indentation,
  // such as key = value at column one, would be parsed as a second message.
  std::string entry = "lowered = " + text + "\n";
  fluent::Resource resource = fluent::parse_resource(entry);
  EXPECT_TRUE(resource.errors.empty()) << entry;
  EXPECT_EQ(resource.entries.size(), 1u) << entry;
  if (resource.entries.size() == 1) {
    EXPECT_TRUE(std::holds_alternative<fluent::Message>(resource.entries[0])) << entry;
  }
  auto lowered_bundle = bundle_of(entry);
  auto authored_bundle = bundle_of(source);
  if (!lowered_bundle || !authored_bundle) return text;
  for (const auto& args : argument_sets) {
    EXPECT_EQ(without_isolation_marks(format_entry(*lowered_bundle, "lowered", args)),
              format_entry(*authored_bundle, "m", args))
        << source << "\n---\n" << entry;
  }
  return text;
}

std::vector<fluent::FluentArgs> argument_sets() {
  std::vector<fluent::FluentArgs> sets;
  // In English 1 selects [one], 0 can match an exact [0], and 2 and 5 fall to the default. Both
  // variables are set in each set, whether or not a message uses them.
  for (double n : {0.0, 1.0, 2.0, 5.0}) {
    fluent::FluentArgs args;
    args.set("s", fluent::FluentValue::of_text("S"));
    args.set("n", fluent::FluentValue::of_number(n));
    sets.push_back(std::move(args));
  }
  return sets;
}

TEST(LoweringMultiline, ContinuationLines) {
  struct Row {
    const char* name;
    std::string source;
    std::string lowered;
  };
  const std::string header = "# @param {str} $s\n# @param {int} $n\n";
  // Lowered continuation lines sit at four spaces, so deeper authored indentation must become a
  // string placeable. In "relative indentation" the lines have 4, 6 and 4 spaces; the common 4 is
  // dropped and the extra 2 become { "  " }. The CR LF row keeps \r\n between authored text lines,
  // while line ends written for the select are plain \n.
  const Row rows[] = {
      {"plain", "m =\n    first\n    second\n    { $s }{ $n ->\n   *[other] x\n}\n",
       "first\n    second\n    { ZARVO_TEXT($s) }{ ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"relative indentation", "m =\n    first\n      indented { $s }\n    last{ $n ->\n   *[other] x\n}\n",
       "first\n    { \"  \" }indented { ZARVO_TEXT($s) }\n    last{ ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"blank line", "m =\n    a\n\n    b { $s } { $n ->\n   *[other] x\n}\n",
       "a\n\n    b { ZARVO_TEXT($s) } { ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"line that looks like an entry", "m =\n    first\n    key = value { $s }{ $n ->\n   *[other] x\n}\n",
       "first\n    key = value { ZARVO_TEXT($s) }{ ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"placeables at line start", "m =\n    a\n    { $s } b\n      { $n ->\n       *[other] x\n    }\n",
       "a\n    { ZARVO_TEXT($s) } b\n    { \"  \" }{ ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"CR LF", "m =\r\n    a\r\n      b { $s }\r\n    c { $n ->\r\n   *[other] x\r\n}\r\n",
       "a\r\n    { \"  \" }b { ZARVO_TEXT($s) }\r\n    c { ZARVO_PLURAL($n) ->\n    *[other] x\n }"},
      {"multi-line variant", "m = { $s } { $n ->\n    [one] one\n        more\n\n          deeper\n   *[other] x\n}\n",
       "{ ZARVO_TEXT($s) } { ZARVO_PLURAL($n) ->\n    [one] one\n    more\n\n    { \"  \" }deeper\n    *[other] x\n }"},
  };
  for (const Row& row : rows) EXPECT_EQ(check_round_trip(header + row.source, argument_sets()), row.lowered) << row.name;
}

// Random multi-line messages: words (some shaped like entries), text and
// numeric placeables, selects nested two deep with multi-line variants,
// relative indentation, blank lines, and CR LF line ends.
class MessageGenerator {
 public:
  explicit MessageGenerator(uint32_t seed) : rng_(seed) {}

  std::string message() {
    uses_s_ = uses_n_ = false;
    // The body comes first because building it sets the two flags that decide which parameter
    // lines go above the message.
    std::string body = pattern(0, 4);
    std::string source;
    if (uses_s_) source += "# @param {str} $s\n";
    if (uses_n_) source += "# @param {int} $n\n";
    source += "m =\n    " + body + "\n";
    if (pick(4) == 0) {
      std::string crlf;
      for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      source = crlf;
    }
    return source;
  }

 private:
  // Returns 0 to n - 1, so n must be at least 1. The standard does not fix how the distribution
  // maps its draws, so one seed may give other messages under another standard library.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  std::string item(int depth, size_t indent) {
    // No word starts with a bracket, star, dot or brace, since Fluent gives those a meaning of
    // their own at the start of a continuation line.
    static const char* const kWords[] = {"alpha", "key = value", "x", "gamma delta", "-- dash", "a=b"};
    size_t r = pick(10);
    if (r < 5) return kWords[pick(std::size(kWords))];
    if (r < 8) {
      uses_s_ = true;
      return "{ $s }";
    }
    // Ends the recursion: selects open at depth 0 and 1, and at depth 2 a plain word takes their
    // place.
    if (depth >= 2) return "end";
    return select(depth, indent);
  }

  std::string line(int depth, size_t indent) {
    std::string out = item(depth, indent);
    for (size_t n = pick(3); n > 0; --n) out += (pick(2) == 0 ? " " : "") + item(depth, indent);
    return out;
  }

  std::string pattern(int depth, size_t indent) {
    std::string out = line(depth, indent);
    for (size_t n = pick(3); n > 0; --n) {
      if (pick(3) == 0) out += "\n";
      static const size_t kRelative[] = {0, 0, 1, 2, 4};
      out += "\n" + std::string(indent + kRelative[pick(5)], ' ') + line(depth, indent);
    }
    return out;
  }

  std::string select(int depth, size_t indent) {
    uses_n_ = true;
    std::string out = "{ $n ->";
    static const char* const kKeys[] = {"[0]", "[one]", "[few]"};
    for (size_t k = 0; k < 3; ++k) {
      // Numeric and category keys are optional, but the default below is written every time
      // because Fluent rejects a select without one. With indent 4, keys start after 8 spaces, the
      // star after 7, and later variant lines after at least 12.
      if (pick(2) == 0) continue;
      out += "\n" + std::string(indent + 4, ' ') + kKeys[k] + " " + pattern(depth + 1, indent + 8);
    }
    out += "\n" + std::string(indent + 3, ' ') + "*[other] " + pattern(depth + 1, indent + 8);
    out += "\n" + std::string(indent, ' ') + "}";
    return out;
  }

  std::mt19937 rng_;
  bool uses_s_ = false;
  bool uses_n_ = false;
};

TEST(LoweringMultiline, GeneratedMessagesReadBackAsOneEntry) {
  MessageGenerator generator(20261212);
  auto sets = argument_sets();
  for (int i = 0; i < 300; ++i) {
    std::string source = generator.message();
    check_round_trip(source, sets);
    // Stops at the first bad message, so its source is not buried under later failures.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace zarvo::i18n
