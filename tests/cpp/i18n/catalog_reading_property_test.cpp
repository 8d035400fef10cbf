// Properties of the reading layer over seeded random inputs: the position
// index against a direct transcription of the line and column rule, and
// compile requests written in every accepted form (and singly corrupted).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "i18n/compiler/compile_request.hpp"

namespace {

using namespace zarvo::i18n;

// The rule as worded: lines count LF bytes before the offset, columns the
// scalar values since the last LF.
LineColumn transcribed(std::string_view text, size_t offset) {
  // An offset past the end is treated as the end, the same rule the index must follow.
  size_t p = std::min(offset, text.size());
  LineColumn at;
  size_t line_start = 0;
  for (size_t i = 0; i < p; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      line_start = i + 1;
    }
  }
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so a character counts at its
  // lead byte: the two bytes of é move the column by one. A carriage return counts like any other
  // character.
  for (size_t i = line_start; i < p; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++at.column;
  }
  return at;
}

TEST(PositionProperty, IndexAgreesWithTheRule) {
  // The pieces take one to four bytes in UTF-8, and a lone carriage return may by chance be
  // followed by a line feed, which makes one more way to get that pair.
  const std::string pieces[] = {"a", "\n", "\r", "\r\n", "é", "€", "😀", " ", "\t"};
  std::mt19937 random(20261212);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    std::vector<size_t> boundaries = {0};
    // The first 280 rounds use at most 39 pieces, the last 20 up to 899, so that long texts are
    // covered without slowing every round.
    size_t length = random() % (round < 280 ? 40 : 900);
    for (size_t i = 0; i < length; ++i) {
      text += pieces[random() % std::size(pieces)];
      boundaries.push_back(text.size());
    }
    PositionIndex index(text);
    for (size_t b : boundaries) {
      ASSERT_EQ(index.line_column(text, b), transcribed(text, b)) << round << " @" << b;
    }
    for (size_t past : {text.size() + 1, text.size() + 1000}) {
      ASSERT_EQ(index.line_column(text, past), transcribed(text, text.size()));
    }
    // Inside a character: that character counts once, as at its end.
    for (size_t i = 1; i < boundaries.size(); ++i) {
      for (size_t inside = boundaries[i - 1] + 1; inside < boundaries[i]; ++inside) {
        // The pair of carriage return and line feed is one piece of two bytes, but its second byte
        // starts a character of its own and is not inside one.
        if ((static_cast<unsigned char>(text[inside]) & 0xC0) != 0x80) continue;
        size_t end = inside;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        ASSERT_EQ(index.line_column(text, inside), transcribed(text, end));
      }
    }
  }
}

// ---- requests ------------------------------------------------------------

struct Field {
  std::string key;
  std::string value;  // JSON text
  // A defaulted field may be left out: object_of drops it at random, array_of only from the end.
  // Clearing the flag guarantees that the field is written.
  bool defaulted = false;
};

std::string pad(std::mt19937& random) {
  static const std::string kBlanks[] = {"", " ", "\n", "\t ", "\r\n  "};
  return kBlanks[random() % std::size(kBlanks)];
}

std::string object_of(std::vector<Field> fields, std::mt19937& random) {
  // Object members may come in any order, so they are shuffled; the fields are taken by value to
  // leave the caller's order alone, which array_of depends on.
  std::shuffle(fields.begin(), fields.end(), random);
  std::string out = "{" + pad(random);
  bool first = true;
  for (const auto& field : fields) {
    if (field.defaulted && random() % 2 == 0) continue;
    if (!first) out += "," + pad(random);
    // Cleared only once a field is really written. If a skipped first field cleared it, the object
    // would start with a comma.
    first = false;
    out += "\"" + field.key + "\"" + pad(random) + ":" + pad(random) + field.value;
  }
  return out + pad(random) + "}";
}

std::string array_of(const std::vector<Field>& fields, std::mt19937& random) {
  // Elements are told apart by position alone, so only a trailing run of defaulted fields can go.
  // Of the seven request fields, five to seven remain: fallbacks is defaulted too, but packages
  // after it is required and holds it in place.
  size_t keep = fields.size();
  while (keep > 0 && fields[keep - 1].defaulted && random() % 2 == 0) --keep;
  std::string out = "[" + pad(random);
  for (size_t i = 0; i < keep; ++i) out += (i > 0 ? "," + pad(random) : "") + fields[i].value;
  return out + pad(random) + "]";
}

std::string string_value(std::mt19937& random) {
  static const std::string kTexts[] = {"\"en\"", "\"de-AT\"", "\"a\\nb\"", "\"\\u00e9\"", "\"\""};
  return kTexts[random() % std::size(kTexts)];
}

// A random request in both forms, nested records in random forms too.
struct Generated {
  std::vector<Field> fields;
  int32_t precedence = 0;
  size_t catalogs = 0;
};

Generated generate(std::mt19937& random) {
  // Each nested record picks object or array form on its own, so both forms can be mixed within
  // one request.
  auto record = [&](const std::vector<Field>& fields) {
    return random() % 2 ? object_of(fields, random) : array_of(fields, random);
  };
  Generated g;
  static const int32_t kPrecedences[] = {0, -1, 7, INT32_MIN, INT32_MAX};
  g.precedence = kPrecedences[random() % std::size(kPrecedences)];
  g.catalogs = random() % 3;
  std::string catalogs = "[";
  for (size_t i = 0; i < g.catalogs; ++i) {
    // A level may be written as a plain string or, as for error, as an object with one key whose
    // value is null.
    static const std::string kLevels[] = {"\"ignore\"", "\"warning\"", "{\"error\":null}"};
    catalogs += (i > 0 ? "," : "") +
                record({{"path", "\"c" + std::to_string(i) + ".ftl\""}, {"package", "\"p\""}, {"layer", "\"l\""},
                        {"precedence", std::to_string(g.precedence)}, {"locale", string_value(random)},
                        {"source", "\"a = b\\n\""}, {"missing_param_type", kLevels[random() % 3], true}});
  }
  catalogs += "]";
  std::string package = record({{"name", "\"p\""}, {"source_locale", string_value(random)},
                                {"exports", "[\"a\"]", true}});
  // The fallbacks text has the key de twice on purpose. The later entry wins, and
  // EveryFormReadsTheSameValue expects fr for it.
  g.fields = {{"schema_version", std::to_string(random() % 3)},
              {"active_locales", "[" + string_value(random) + "]"},
              {"fallbacks", "{\"de\":[\"en\"],\"de\":[\"fr\"]}", true},
              {"packages", "[" + package + "]"},
              {"catalogs", catalogs},
              {"link_units", "[" + record({{"artifact_json", "\"{}\""}, {"layer", "\"l\""}, {"precedence", "3"}}) + "]",
               true},
              {"formats", "{\"number\":{}}", true}};
  return g;
}

TEST(RequestProperty, EveryFormReadsTheSameValue) {
  std::mt19937 random(34);
  for (int round = 0; round < 200; ++round) {
    // Each round has a generator of its own, seeded from the outer one, so changing how many
    // numbers one round draws does not alter the rounds after it.
    std::mt19937 generator(random());
    Generated g = generate(generator);
    for (bool as_object : {true, false}) {
      std::string json = pad(generator) + (as_object ? object_of(g.fields, generator) : array_of(g.fields, generator)) +
                         pad(generator);
      auto read = read_compile_request(json);
      // The failure text is fetched only when the assertion fails; on success the variant holds a
      // request, and that std::get would throw.
      ASSERT_TRUE(std::holds_alternative<CompileRequest>(read))
          << json << "\n" << std::get<zarvo::support::JsonFailure>(read).description;
      const auto& request = std::get<CompileRequest>(read);
      ASSERT_EQ(request.catalogs.size(), g.catalogs);
      for (const auto& catalog : request.catalogs) {
        EXPECT_EQ(catalog.precedence, g.precedence);
        EXPECT_EQ(catalog.source, "a = b\n");
      }
      ASSERT_EQ(request.packages.size(), 1u);
      // The object form may have dropped fallbacks, and then there is no entry to look up.
      if (!request.fallbacks.empty()) {
        EXPECT_EQ(request.fallbacks.at("de"), std::vector<std::string>{"fr"});
      }
    }
  }
}

TEST(RequestProperty, EachCorruptionGivesOneLocatedDescription) {
  const std::string kDescriptions[] = {"missing field `",   "duplicate field `", "unknown field `",
                                       "unknown variant `", "invalid length ",   "invalid type: ",
                                       "invalid value: "};
  std::mt19937 random(3434);
  for (int round = 0; round < 300; ++round) {
    std::mt19937 generator(random());
    Generated g = generate(generator);
    std::vector<Field> fields = g.fields;
    size_t target = generator() % fields.size();
    switch (generator() % 6) {
      case 0: fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(target)); break;
      // Both copies lose the flag, since object_of could otherwise drop one and leave a valid
      // request. The target is indexed afresh after push_back, which may have moved the elements.
      case 1: fields.push_back(fields[target]); fields.back().defaulted = false; fields[target].defaulted = false; break;
      case 2: fields.push_back({"extra", "1"}); break;
      case 3: fields[target].value = "null"; fields[target].defaulted = false; break;
      case 4: fields[target].value = "1.5"; fields[target].defaulted = false; break;
      default: fields[target].value = "true"; fields[target].defaulted = false; break;
    }
    // Only the object form is used, because an array has no names that could be missing, doubled
    // or unknown.
    std::string json = object_of(fields, generator);
    auto read = read_compile_request(json);
    if (std::holds_alternative<CompileRequest>(read)) {
      // Only dropping a defaulted field leaves a request.
      ASSERT_TRUE(g.fields[target].defaulted) << json;
      continue;
    }
    const auto& failure = std::get<zarvo::support::JsonFailure>(read);
    // None of the prefixes begins another, so a count of one means exactly one known kind of
    // description.
    size_t matches = std::count_if(std::begin(kDescriptions), std::end(kDescriptions),
                                   [&](const std::string& d) { return failure.description.starts_with(d); });
    EXPECT_EQ(matches, 1u) << json << "\n" << failure.description;
    // The position points into the text.
    size_t lines = 1 + static_cast<size_t>(std::count(json.begin(), json.end(), '\n'));
    ASSERT_GE(failure.line, 1u);
    ASSERT_LE(failure.line, lines) << json;
    size_t line_start = 0;
    // The check that the line is within the text must come first: with a line number too high,
    // find would return npos, and adding one would wrap round to the start.
    for (uint64_t l = 1; l < failure.line; ++l) line_start = json.find('\n', line_start) + 1;
    size_t line_end = std::min(json.find('\n', line_start), json.size());
    EXPECT_GE(failure.column, 1u);
    // The column may be one past the last character, where a failure at the end of the line is
    // reported. The generated text is plain ASCII, with é written as an escape, so byte counts and
    // character counts agree.
    EXPECT_LE(failure.column, line_end - line_start + 1) << json << "\n" << failure.description;
  }
}

}  // namespace
