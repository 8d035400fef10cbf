// Typed numbers and percents judged as a user types them: every prefix of
// what the formatters write (the values of the number sweep, in its
// locales) is never "invalid", and a random text the readers call
// "incomplete" has a continuation they accept, found by a search over the
// locale's own symbols. Seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "i18n/format/number_format.hpp"
#include "i18n/format/number_input.hpp"
#include "i18n/format/number_shape.hpp"
#include "i18n/format/percent_format.hpp"
#include "i18n/format/percent_input.hpp"
#include "locale_sweep.hpp"
#include "result_text.hpp"

namespace {

using namespace zarvo::i18n;

using zarvo::i18n::testing::text_of;

// The code point boundaries of `text` before its end.
std::vector<size_t> prefix_ends(const std::string& text) {
  // Byte offsets at which a code point starts, so cutting there never splits a UTF-8 sequence. The
  // first is 0, the empty prefix; the full length is left out, and an empty text gives no offsets.
  std::vector<size_t> ends;
  for (size_t at = 0; at < text.size(); ++at) {
    // Continuation bytes have the form 10xxxxxx and are skipped. For the bytes 31 C2 A0 32 the
    // offsets are 0, 1 and 3.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ends.push_back(at);
  }
  return ends;
}

using Read = std::function<ParseResult(std::string_view)>;

// A continuation of at most `depth` symbols that `read` accepts, searched
// breadth first through texts still incomplete.
bool has_valid_continuation(const std::string& start, const std::vector<std::string>& symbols, const Read& read,
                            int depth) {
  // Pairs a text with the number of symbols appended so far. The start itself is not read, so the
  // caller has to pass one already known to be incomplete.
  std::deque<std::pair<std::string, int>> queue = {{start, 0}};
  size_t visited = 0;
  // The cap bounds the time on locales with many symbols. A false result therefore means either
  // that no continuation exists within the depth or that the cap was reached first.
  while (!queue.empty() && visited < 20000) {
    auto [text, steps] = std::move(queue.front());
    queue.pop_front();
    ++visited;
    // A text at full depth was already read when it was queued, so only its extension is skipped.
    if (steps == depth) continue;
    for (const std::string& symbol : symbols) {
      const std::string next = text + symbol;
      const ParseResult result = read(next);
      if (result.state == ParseState::kValid) return true;
      // Invalid texts are dropped, which loses nothing as long as invalid is final;
      // InvalidRandomTextsStayInvalid checks that for two further symbols.
      if (result.state == ParseState::kIncomplete) queue.emplace_back(next, steps + 1);
    }
  }
  return false;
}

// One way of reading typed text together with the pieces to build texts from. The name does more
// than label failures: the prefix test picks the percent text for names that start with "percent".
struct Reader {
  std::string name;
  Read read;
  std::vector<std::string> symbols;
};

// The lambdas capture the number reader and the percent data by reference, so the shape has to
// outlive the returned readers. The tests hold it in a local of the locale loop.
std::vector<Reader> readers_of(const NumberShape& shape) {
  const NumberParserData& data = shape.numbers();
  // Two digits stand in for ten: every extra symbol multiplies the breadth of the continuation
  // search.
  std::vector<std::string> symbols = {data.digits[0], data.digits[1], data.grouping, data.decimal};
  for (const std::string* sign : {&data.minus_prefix, &data.plus_prefix, &data.minus_suffix}) {
    // An empty symbol would append nothing, so the search would queue the same text again and
    // random texts would come out shorter than drawn.
    if (auto cleaned = without_bidi_marks(*sign); cleaned && !cleaned->empty()) symbols.push_back(*cleaned);
  }
  std::vector<Reader> readers;
  const NumberReader& numbers = shape.number_reader();
  readers.push_back({"plain", [&numbers](std::string_view text) { return numbers.read(NumberNotation::kDecimal, text); },
                     symbols});
  // A separate copy, so the exponent joins neither the plain reader's symbols nor those of the
  // percent readers below.
  std::vector<std::string> scientific = symbols;
  scientific.push_back("E");
  readers.push_back({"sci",
                     [&numbers](std::string_view text) { return numbers.read(NumberNotation::kDecimalOrScientific, text); },
                     scientific});
  // A locale without percent data yields two readers instead of four.
  if (const auto& percent = shape.percent_parser()) {
    std::vector<std::string> affixes = symbols;
    for (const auto& pattern : percent->patterns) {
      for (const std::string* piece : {&pattern.prefix, &pattern.suffix}) {
        if (piece->empty()) continue;
        affixes.push_back(*piece);
        // An affix of several code points is added whole and also in pieces: a no-break space
        // followed by "%" gives three symbols. With a single code point the loop does not run,
        // since the piece would repeat the whole.
        const std::vector<size_t> starts = prefix_ends(*piece);
        for (size_t i = 0; i < starts.size() && starts.size() > 1; ++i) {  // typed a code point at a time
          affixes.push_back(piece->substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : piece->size()) - starts[i]));
        }
      }
    }
    for (AffixPolicy policy : {AffixPolicy::kRequired, AffixPolicy::kOmit}) {
      readers.push_back({policy == AffixPolicy::kRequired ? "percent need" : "percent omit",
                         [&percent, policy](std::string_view text) { return read_percent_input(*percent, policy, text); },
                         affixes});
    }
  }
  return readers;
}

// Of `tries` random texts of the reader's symbols, those it judges `state`.
std::vector<std::string> random_texts(const Reader& reader, ParseState state, int tries, size_t longest,
                                      std::mt19937& random) {
  // Texts in another state are discarded, so the result can be much shorter than `tries`, even
  // empty. The callers count what they get for that reason.
  std::vector<std::string> texts;
  for (int round = 0; round < tries; ++round) {
    std::string text;
    // Length counts symbols, not bytes: with `longest` 7 it runs from 1 to 7, and `longest` must
    // not be 0. Taking the remainder keeps the texts equal across standard libraries, as the
    // standard fixes the output of mt19937 but not that of uniform_int_distribution.
    const size_t length = 1 + random() % longest;
    for (size_t i = 0; i < length; ++i) text += reader.symbols[random() % reader.symbols.size()];
    if (reader.read(text).state == state) texts.push_back(std::move(text));
  }
  return texts;
}

TEST(TypedInputPrefixes, FormattedNumbersAndPercentsNeverReadInvalidPartway) {
  const ProfileMap<NumberProfile> numbers = {{"plain", {}}};
  const ProfileMap<PercentProfile> percents = {{"need", {}}};
  const char* values[] = {"0", "-0", "+1", "007", "0.30000", "1.50", "1234567.891", "-1234.5", "1e3", "1e-30",
                          "-0.001", "+1234.5", "1e9", "12345678", "-98765.4321"};
  NumberShapeCache shapes;
  size_t prefixes = 0;
  for (const std::string& tag : zarvo::i18n::testing::sweep_locales(60)) {
    const auto shape = shapes.shape(tag);
    ASSERT_TRUE(shape) << tag;
    const std::vector<Reader> readers = readers_of(*shape);
    for (const char* value : values) {
      const std::string number = text_of(format_number_with_profile(numbers, tag, "plain", value, nullptr, &shapes));
      const std::string percent = text_of(format_percent_with_profile(percents, tag, "need", value, &shapes));
      for (const Reader& reader : readers) {
        // Both percent policies get the same formatted text, so the omitting reader also has to
        // bear a partly typed affix.
        const std::string& typed = reader.name.starts_with("percent") ? percent : number;
        // For "1.5" the prefixes read are "", "1" and "1."; the complete text is not read here.
        for (size_t end : prefix_ends(typed)) {
          ++prefixes;
          const ParseResult result = reader.read(std::string_view(typed).substr(0, end));
          EXPECT_NE(result.state, ParseState::kInvalid)
              << tag << " " << reader.name << " \"" << typed.substr(0, end) << "\" of \"" << typed << "\": " << result.error;
        }
      }
    }
  }
  // Guards against a pass in which the loops had next to nothing to check.
  EXPECT_GT(prefixes, 10000u);
}

TEST(TypedInputPrefixes, IncompleteRandomTextsCanStillBecomeValid) {
  // One generator runs through all locales and readers, so a change to the sweep, the reader order
  // or a symbol list changes the later texts too.
  std::mt19937 random(122);
  NumberShapeCache shapes;
  size_t incomplete = 0;
  for (const std::string& tag : zarvo::i18n::testing::sweep_locales(30)) {
    const auto shape = shapes.shape(tag);
    ASSERT_TRUE(shape) << tag;
    for (const Reader& reader : readers_of(*shape)) {
      for (const std::string& text : random_texts(reader, ParseState::kIncomplete, 100, 7, random)) {
        ++incomplete;
        EXPECT_TRUE(has_valid_continuation(text, reader.symbols, reader.read, 7))
            << tag << " " << reader.name << " \"" << text << "\": " << reader.read(text).error;
      }
    }
  }
  EXPECT_GT(incomplete, 200u);
}

// Texts that read "invalid": no short continuation makes them valid.
TEST(TypedInputPrefixes, InvalidRandomTextsStayInvalid) {
  std::mt19937 random(1220);
  NumberShapeCache shapes;
  size_t invalid = 0;
  for (const std::string& tag : zarvo::i18n::testing::sweep_locales(60)) {
    const auto shape = shapes.shape(tag);
    ASSERT_TRUE(shape) << tag;
    for (const Reader& reader : readers_of(*shape)) {
      for (const std::string& text : random_texts(reader, ParseState::kInvalid, 30, 6, random)) {
        ++invalid;
        std::vector<std::string> frontier = {text};
        // Two rounds over s symbols read s + s*s texts, 56 for seven symbols. Unlike
        // has_valid_continuation, this keeps texts whatever their state, so a way back through
        // "incomplete" would be caught as well.
        for (int step = 0; step < 2; ++step) {
          std::vector<std::string> next;
          for (const std::string& start : frontier) {
            for (const std::string& symbol : reader.symbols) {
              next.push_back(start + symbol);
              EXPECT_NE(reader.read(next.back()).state, ParseState::kValid)
                  << tag << " " << reader.name << " \"" << text << "\" (" << reader.read(text).error << ") then \""
                  << next.back() << "\"";
            }
          }
          frontier = std::move(next);
        }
      }
    }
  }
  EXPECT_GT(invalid, 200u);
}

}  // namespace
