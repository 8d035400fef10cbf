// String flag words: conversions to and from the per-kind flag records,
// prefix classification and texts, quoted source text, content ranges.
#include <gtest/gtest.h>

#include <string>

#include "python_ast/expression.hpp"
#include "support/internal_failure.hpp"
#include "tree_builder.hpp"

namespace vesk::python_ast {
namespace {

using testing::r;
using A = AnyStringFlags;

// A general flag word is narrowed to the record of one string kind, and each record numbers its
// bits its own way: the unclosed bit becomes 0x40 for a string, 0x20 for bytes and 0x10 for an
// f-string. The expected values are plain numbers, so renumbering a record's constants fails here.
// The kind bit itself leaves no trace in the result, as `kBytes | kRawUpper | kUnclosed` gives
// just 0x08 | 0x20.
TEST(PythonAstStringFlags, FromAnyConversions) {
  EXPECT_EQ(StringLiteralFlags::from_any(A{A::kUnicode}).bits, 0x04);
  EXPECT_EQ(StringLiteralFlags::from_any(A{A::kDouble | A::kTriple | A::kRawLower | A::kUnclosed}).bits, 0x01 | 0x02 | 0x08 | 0x40);
  EXPECT_EQ(StringLiteralFlags::from_any(A{A::kRawUpper}).bits, 0x10);
  EXPECT_EQ(BytesLiteralFlags::from_any(A{A::kBytes | A::kRawUpper | A::kUnclosed}).bits, 0x08 | 0x20);
  EXPECT_EQ(BytesLiteralFlags::from_any(A{A::kBytes | A::kRawLower | A::kRawUpper}).bits, 0x04);  // r wins
  EXPECT_EQ(FStringFlags::from_any(A{A::kFString | A::kRawUpper | A::kUnclosed | A::kDouble}).bits, 0x08 | 0x10 | 0x01);
  EXPECT_EQ(TStringFlags::from_any(A{A::kTString | A::kRawLower | A::kTriple}).bits, 0x04 | 0x02);
}

// Converting a word of the wrong kind throws `InternalFailure`, and its message spells the
// offending prefix with the raw letter first, so `kBytes | kRawUpper` reads as Rb.
TEST(PythonAstStringFlags, WrongKindConversionNamesThePrefix) {
  // Returns the message rather than asserting inside the lambda. A conversion that does not throw
  // yields "no failure", which then shows up as a readable mismatch, while an exception of another
  // type escapes and fails the test.
  auto message_of = [](auto convert) {
    try {
      convert();
    } catch (const zarvo::support::InternalFailure& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message_of([] { StringLiteralFlags::from_any(A{A::kBytes | A::kRawUpper}); }),
            "Should never attempt to convert Rb into a regular string");
  EXPECT_EQ(message_of([] { StringLiteralFlags::from_any(A{A::kFString}); }),
            "Should never attempt to convert f into a regular string");
  // The u prefix belongs to regular strings, so the bytes conversion rejects it as well.
  EXPECT_EQ(message_of([] { BytesLiteralFlags::from_any(A{A::kUnicode}); }),
            "Should never attempt to convert u into a bytestring");
  EXPECT_EQ(message_of([] { BytesLiteralFlags::from_any(A{A::kTString | A::kRawLower}); }),
            "Should never attempt to convert rt into a bytestring");
}

// The kind and the prefix text are checked from the same word because both must settle on the same
// kind bit. A word without kind or raw bits is a regular string with an empty prefix, and in the
// last row, where two kind bits are set, both answers follow the f.
TEST(PythonAstStringFlags, PrefixKindsAndTexts) {
  struct Case {
    uint16_t bits;
    StringPartKind kind;
    const char* text;
  };
  const Case cases[] = {
      {0, StringPartKind::String, ""},
      {A::kUnicode, StringPartKind::String, "u"},
      {A::kRawLower, StringPartKind::String, "r"},
      {A::kRawUpper, StringPartKind::String, "R"},
      {A::kBytes, StringPartKind::Bytes, "b"},
      {A::kBytes | A::kRawUpper, StringPartKind::Bytes, "Rb"},  // bR'x' and Rb'x'
      {A::kBytes | A::kRawLower, StringPartKind::Bytes, "rb"},
      {A::kFString, StringPartKind::FString, "f"},
      {A::kFString | A::kRawLower, StringPartKind::FString, "rf"},
      {A::kFString | A::kRawUpper, StringPartKind::FString, "Rf"},
      {A::kTString, StringPartKind::TString, "t"},
      {A::kTString | A::kRawLower, StringPartKind::TString, "rt"},
      {A::kTString | A::kRawUpper, StringPartKind::TString, "Rt"},
      {A::kFString | A::kBytes, StringPartKind::FString, "f"},  // f decides first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_prefix_kind(A{c.bits}).kind, c.kind) << c.text;
    std::string text;
    fmt_string_prefix(A{c.bits}, text);
    EXPECT_EQ(text, c.text);
  }
}

// The content `a\b` comes out with its single backslash whether or not a raw bit is set: the
// function adds the prefix and quotes but does not escape.
TEST(PythonAstStringFlags, QuotedSourceText) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0, "'a\\b'"},
      {A::kDouble | A::kRawLower, "r\"a\\b\""},
      {A::kTriple | A::kBytes, "b'''a\\b'''"},
      {A::kTriple | A::kDouble | A::kFString | A::kRawUpper, "Rf\"\"\"a\\b\"\"\""},
  };
  for (const auto& [bits, expected] : cases) {
    // The buffer starts with a character of its own, so an implementation that overwrote the
    // output instead of appending to it would fail.
    std::string out = "=";
    quoted_source_text("a\\b", A{bits}, out);
    EXPECT_EQ(out, std::string("=") + expected);
  }
}

TEST(PythonAstStringFlags, PartFlagsRoundTripAndDropInvalid) {
  testing::TreeBuilder b;
  for (uint16_t bits : {uint16_t(0), uint16_t(A::kUnicode | A::kDouble), uint16_t(A::kRawUpper | A::kTriple | A::kUnclosed)}) {
    // The part is a named local because `string_part_flags` is handed its address.
    StringLiteral part = b.string_part("x", r(0, 3), StringLiteralFlags::from_any(A{bits}).bits);
    EXPECT_EQ(string_part_flags({&part}).bits, bits);
  }
  // The invalid mark has no counterpart in the general word, so it is dropped and the result is 0.
  StringLiteral invalid = b.string_part("", r(0, 0), StringLiteralFlags::kInvalid);
  EXPECT_EQ(string_part_flags({&invalid}).bits, 0);

  // The narrow records do not store their kind, so the kind bit expected in the next three results
  // has to come from the type of the part pointed to.
  BytesLiteral bytes{r(0, 5), {}, {}, BytesLiteralFlags::from_any(A{A::kBytes | A::kRawLower})};
  EXPECT_EQ(string_part_flags({&bytes}).bits, A::kBytes | A::kRawLower);
  FString f{r(0, 4), {}, {}, FStringFlags::from_any(A{A::kFString | A::kUnclosed})};
  EXPECT_EQ(string_part_flags({&f}).bits, A::kFString | A::kUnclosed);
  TString t{r(0, 4), {}, {}, TStringFlags::from_any(A{A::kTString | A::kDouble})};
  EXPECT_EQ(string_part_flags({&t}).bits, A::kTString | A::kDouble);
}

// The content range is worked out from the part's range and flags: the prefix letters and opening
// quotes are cut from the start, and the closing quotes from the end unless the part is unclosed.
// For u'x' at 10 to 14, one letter and one quote give 12, and one closing quote gives 13. The last
// row has an empty value but a range of 3 to 6, so the length of the value plays no part.
TEST(PythonAstStringFlags, ContentRanges) {
  testing::TreeBuilder b;
  using SF = StringLiteralFlags;
  struct Case {
    StringLiteral part;
    uint32_t start, end;
  };
  const Case cases[] = {
      {b.string_part("x", r(10, 14), SF::kUnicode), 12, 13},               // u'x'
      {b.string_part("x", r(0, 7), SF::kTriple), 3, 4},                    // '''x'''
      {b.string_part("abc", r(0, 4), SF::kUnclosed), 1, 4},                // 'abc
      {b.string_part("x", r(0, 4), SF::kRawUpper), 2, 3},                  // R'x'
      {b.string_part("", r(0, 6), SF::kTriple | SF::kUnclosed | SF::kDouble), 3, 6},  // """ unclosed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(string_part_content_range({&c.part}), r(c.start, c.end));
  }
  // Two prefix letters and one quote move the start from 0 to 3, and one closing quote moves the
  // end from 6 to 5.
  BytesLiteral raw_bytes{r(0, 6), {}, {}, BytesLiteralFlags{BytesLiteralFlags::kRawLower}};  // rb'x'
  EXPECT_EQ(string_part_content_range({&raw_bytes}), r(3, 5));
  // One prefix letter and three quotes give a start of 4, and three closing quotes take the end
  // from 8 to 5.
  FString f{r(0, 8), {}, {}, FStringFlags{{InterpolatedStringFlagBits::kTriple}}};  // f'''x'''
  EXPECT_EQ(string_part_content_range({&f}), r(4, 5));
}

TEST(PythonAstStringFlags, StringPartsInSourceOrder) {
  testing::TreeBuilder b;
  PythonExpr* single = b.string("a", r(0, 3));
  ASSERT_EQ(string_parts(*single).size(), 1u);
  PythonExpr* concatenated = b.concatenated({b.string_part("a", r(0, 3)), b.string_part("b", r(4, 7))}, r(0, 7));
  auto parts = string_parts(*concatenated);
  ASSERT_EQ(parts.size(), 2u);
  // The two parts have different ranges, so this also catches parts returned in the wrong order.
  EXPECT_EQ(parts[1].range(), r(4, 7));
  FString f{r(4, 8), {}, {}, FStringFlags{}};
  // A plain string joined to an f-string is stored in the f-string's part list, yet each part must
  // still report its own kind.
  PythonExpr* mixed = b.expr(ExprFString{.range = r(0, 8), .value = {b.list<FStringPart>({b.string_part("a", r(0, 3)), f})}});
  auto mixed_parts = string_parts(*mixed);
  ASSERT_EQ(mixed_parts.size(), 2u);
  EXPECT_EQ(mixed_parts[0].kind(), StringPartKind::String);
  EXPECT_EQ(mixed_parts[1].kind(), StringPartKind::FString);
  // An expression that is not a string gives an empty result rather than a failure.
  EXPECT_TRUE(string_parts(*b.name("x", 0)).empty());
}

}  // namespace
}  // namespace vesk::python_ast
