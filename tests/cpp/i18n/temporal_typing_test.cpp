// The continuation rule of typed dates and times, searched: over sampled
// locales (a seeded sample each run, all with ZARVO_FULL_LOCALE_SWEEP),
// prefixes of formatted values and of their mutations (a digit changed,
// a character dropped, a digit put in) read "incomplete" only when some
// continuation reads valid, and "invalid" only when none does. The
// continuations searched are the typed text followed by one or two digits,
// or by any tail of a formatted value of the same profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/format/temporal_parse.hpp"
#include "temporal_test_support.hpp"

namespace {

using namespace zarvo::i18n;

using FieldReader = std::function<std::optional<FieldFailure>(std::string_view)>;

// Checks the parser's verdict on unfinished text against a brute-force search for a valid ending.
// For each sampled locale and profile the test builds a parser, fills a Search with formatted
// values and a reader, and calls run. That feeds prefixes and mutated texts to judge, which
// compares the reported state with what some_continuation_valid finds. One random generator is
// shared by reference through all steps, so the order of draws is part of what a seed reproduces.
template <typename Value>
std::optional<FieldFailure> failure_of(const FieldRead<Value>& read) {
  if (const auto* failure = std::get_if<FieldFailure>(&read)) return *failure;
  return std::nullopt;
}

// Lists, in ascending order, the byte offsets where a UTF-8 text may be cut, with 0 and the end
// included. A one-byte character followed by a two-byte one gives 0, 1 and 3.
std::vector<size_t> boundaries(const std::string& text) {
  std::vector<size_t> out;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  return out;
}

// Refers to the generator and the parser's digits without owning them, so the parser must outlive
// it. Both written and read must be filled before run is called.
struct Search {
  std::mt19937& random;
  const TemporalDigits& digits;
  std::vector<std::string> written;  // formatted values of the profile
  FieldReader read;
  std::string what;
  size_t checked = 0;
  std::vector<std::string> failures;

  bool some_continuation_valid(const std::string& typed) const {
    // The reader returns a failure or nothing, so an empty result means the text is valid.
    auto valid = [&](const std::string& text) { return !read(text); };
    for (const std::string& one : digits) {
      if (valid(typed + one)) return true;
      for (const std::string& two : digits) {
        if (valid(typed + one + two)) return true;
      }
    }
    // Tails start at every character boundary, so "2/" can be finished by the "29/24" of
    // "2/29/24". A false result means only that these endings did not work, so written must be
    // varied enough to finish whatever the parser calls incomplete.
    for (const std::string& text : written) {
      for (const size_t at : boundaries(text)) {
        if (valid(typed + text.substr(at))) return true;
      }
    }
    return false;
  }

  void judge(const std::string& typed) {
    const auto failure = read(typed);
    // Valid and ambiguous texts are outside the rule and are not counted as checked.
    if (!failure || failure->state == ParseState::kAmbiguous) return;
    ++checked;
    const bool finishable = some_continuation_valid(typed);
    // Catches both directions: an incomplete text that nothing finishes, and an invalid one that
    // something does. Past 20 failures the texts are still counted but no longer recorded.
    if (finishable != (failure->state == ParseState::kIncomplete) && failures.size() < 20) {
      failures.push_back(what + " \"" + typed + "\" reads " + std::string(parse_state_text(failure->state)) + " (" +
                         std::string(failure->reason) + ") but a continuation " +
                         (finishable ? "reads valid" : "was not found"));
    }
  }

  std::string mutated(const std::string& text) {
    const auto at = boundaries(text);
    // The last boundary is the end of the text, so it is left out and pick always starts a
    // character. The text must not be empty, or the modulus would be zero.
    const size_t pick = at[random() % (at.size() - 1)];
    const size_t next = *std::upper_bound(at.begin(), at.end(), pick);
    const std::string& digit = digits[random() % 10];
    // With "9:30", pick at the colon and digit 4, the three cases give "9430", "930" and "94:30".
    // The replaced character need not be a digit, so separators and letters of names are hit too.
    switch (random() % 3) {
      case 0: return text.substr(0, pick) + digit + text.substr(next);
      case 1: return text.substr(0, pick) + text.substr(next);
      default: return text.substr(0, pick) + digit + text.substr(pick);
    }
  }

  // Judges each prefix of the written texts, from empty to complete, then four random prefixes and
  // the whole of each mutated text. It needs at least one written text to mutate.
  void run(size_t mutations) {
    for (const std::string& text : written) {
      for (const size_t at : boundaries(text)) judge(text.substr(0, at));
    }
    for (size_t i = 0; i < mutations; ++i) {
      const std::string text = mutated(written[random() % written.size()]);
      const auto at = boundaries(text);
      for (size_t j = 0; j < 4; ++j) judge(text.substr(0, at[random() % at.size()]));
      judge(text);
    }
  }
};

// Returns null on any error, and the caller skips that profile without recording a reason.
std::unique_ptr<TemporalParser> prepare(const std::string& tag, TemporalKind kind, FormatLength length) {
  uint64_t probes = 0;
  auto built = build_temporal_parser({kind, InputMode::kStrictText, length, std::nullopt}, tag, "p", probes);
  if (std::holds_alternative<I18nError>(built)) return nullptr;
  return std::get<std::unique_ptr<TemporalParser>>(std::move(built));
}

std::vector<std::string> sampled_tags(std::mt19937& random) {
  std::vector<std::string> all = zarvo::i18n::testing::icu_locale_tags();
  if (std::getenv("ZARVO_FULL_LOCALE_SWEEP")) return all;
  std::vector<std::string> some{"en", "de", "th", "fa", "ko"};
  // These draws may repeat a tag. A full sweep returns before them, so the same seed then leads to
  // other mutations than in a sampled run.
  for (size_t i = 0; i < 5; ++i) some.push_back(all[random() % all.size()]);
  return some;
}

TEST(TemporalTyping, IncompleteExactlyWhenSomeContinuationReadsValid) {
  const char* seed_text = std::getenv("ZARVO_TEST_SEED");
  const auto seed = seed_text ? static_cast<uint32_t>(std::strtoul(seed_text, nullptr, 10)) : std::random_device{}();
  std::mt19937 random(seed);
  size_t checked = 0;
  std::vector<std::string> failures;
  const IsoDate dates[] = {{2024, 2, 29}, {1987, 11, 23}, {2031, 4, 30}, {1999, 12, 31}, {2016, 7, 5}, {1405, 1, 9}};
  const WallTime times[] = {{0, 5, 9, 0}, {9, 30, 0, 0}, {12, 0, 59, 0}, {13, 47, 26, 0}, {23, 58, 31, 0}};
  for (const std::string& tag : sampled_tags(random)) {
    for (const auto& [kind, length] : {std::pair{TemporalKind::kDate, FormatLength::kShort},
                                       std::pair{TemporalKind::kDate, FormatLength::kMedium},
                                       std::pair{TemporalKind::kTime, FormatLength::kShort},
                                       std::pair{TemporalKind::kTime, FormatLength::kMedium},
                                       std::pair{TemporalKind::kDateTime, FormatLength::kShort}}) {
      auto parser = prepare(tag, kind, length);
      if (!parser) continue;
      // The start year may move a two-digit year to another century, which does no harm here:
      // judge looks at the state of a reading, never at its value.
      parser->two_digit_year_start = random() % 2 ? 1950 : 1990;
      Search search{random, parser->digits, {}, {}, tag + " " + zarvo::i18n::testing::length_name(length), 0, {}};
      std::vector<std::pair<IsoDate, WallTime>> values;
      for (size_t i = 0; i < 6; ++i) {
        // There are six dates but five times, so the sixth date is paired with the first time
        // again.
        values.emplace_back(kind == TemporalKind::kTime ? kTimeOfDayDate : dates[i], times[i % 5]);
      }
      // The last day of every month, for names typed in part.
      if (length == FormatLength::kMedium && kind == TemporalKind::kDate) {
        for (uint8_t month = 1; month <= 12; ++month) values.push_back({{2023, month, days_in_month(2023, month)}, {}});
      }
      for (const auto& [date, time] : values) {
        auto formatted = parser->formatter->format(date, kind == TemporalKind::kDate ? WallTime{} : time);
        if (auto* text = std::get_if<FormattedTemporal>(&formatted)) search.written.push_back(text->text);
      }
      TemporalParser& held = *parser;
      // The readers capture held by reference and are used only within this pass of the loop,
      // while the parser is alive.
      switch (kind) {
        case TemporalKind::kDate: search.read = [&](std::string_view t) { return failure_of(read_typed_date(t, held)); }; break;
        case TemporalKind::kTime: search.read = [&](std::string_view t) { return failure_of(read_typed_time(t, held)); }; break;
        case TemporalKind::kDateTime:
          search.read = [&](std::string_view t) { return failure_of(read_typed_datetime(t, held)); };
          break;
      }
      search.run(12);
      checked += search.checked;
      failures.insert(failures.end(), search.failures.begin(), search.failures.end());
    }
  }
  // The seed is printed even when all is well, and again in each failure, so a run can be repeated
  // by setting ZARVO_TEST_SEED to it.
  std::cout << "seed " << seed << ": " << checked << " typed texts judged\n";
  for (size_t i = 0; i < std::min<size_t>(failures.size(), 20); ++i) ADD_FAILURE() << "seed " << seed << ": " << failures[i];
}

}  // namespace
