// The parser's trees beside their dumps, with every slice's document start.
#include <gtest/gtest.h>

#include "i18n/fluent/parser.hpp"
#include "tree_dump.hpp"

namespace {

using zarvo::i18n::fluent::parse_resource;

// One row pairs FTL source with the exact dump it must give. Inserting a character into a source
// shifts the offsets of everything after it, so both strings have to be edited together.
struct Case {
  const char* ftl;
  // The number after @ is the zero-based byte offset where a slice's text begins, past its marker
  // or quote: in "hello = Hi" the text is at 8, and in "-brand" the name is at 1. Junk adds
  // !start..end, the error's byte range with the end excluded, followed by the message.
  const char* dump;
};

// EXPECT lets the rows after a mismatch still run. The source is streamed into the message because
// a failure in any row reports this same line.
void check_case(const Case& c) {
  const auto resource = parse_resource(c.ftl);
  EXPECT_EQ(i18n_test::dump_resource(resource), c.dump) << "FTL: " << c.ftl;
}

// A message may have attributes and no value, and a blank line between attributes does not end it.
// Two messages with the same name both stay in the tree, in source order, and input that is empty
// or blank gives an empty dump.
TEST(FluentParser, Entries) {
  const Case cases[] = {
      {"hello = Hi", R"(M"hello"@0=[T"Hi"@8])"},
      {"a = x\n.b = y\n", R"(M"a"@0=[T"x"@4] ."b"@7=[T"y"@11])"},
      {"a =\n    .b = y\n\n    .c = z", R"(M"a"@0= ."b"@9=[T"y"@13] ."c"@21=[T"z"@25])"},
      {"-brand = Zarvo\n  .gender = x", R"(Tm"brand"@1=[T"Zarvo"@9] ."gender"@18=[T"x"@27])"},
      {"a = 1\na = 2", "M\"a\"@0=[T\"1\"@4]\nM\"a\"@6=[T\"2\"@10]"},
      {"", ""},
      {"\n  \n", ""},
  };
  for (const auto& c : cases) check_case(c);
}

// A single-# comment joins the entry directly below it. A blank line between them, or an entry
// that turns into junk, leaves the comment standing alone. The ## and ### levels stand alone even
// when an entry follows at once, and a change of level starts a new comment.
TEST(FluentParser, Comments) {
  const Case cases[] = {
      {"# one\n# two\nk = v", R"(#["one"@2 "two"@8] M"k"@12=[T"v"@16])"},
      {"# one\n\nk = v", "C1#[\"one\"@2]\nM\"k\"@7=[T\"v\"@11]"},
      {"## group\nk = v", "C2#[\"group\"@3]\nM\"k\"@9=[T\"v\"@13]"},
      {"### res\n#\n", "C3#[\"res\"@4]\nC1#[\"\"@9]"},
      {"# a\r\n#\r\n-t = v", R"(#["a"@2 ""@6] Tm"t"@9=[T"v"@13])"},
      {"#bad\nk = v", "J\"#bad\\n\"@0 !1..2 Expected a blank or a line end after the comment marker\nM\"k\"@5=[T\"v\"@9]"},
      {"# c\nk = {\n", "C1#[\"c\"@2]\nJ\"k = {\\n\"@4 !10..10 Expected an inline expression"},
  };
  for (const auto& c : cases) check_case(c);
}

// The indentation shared by the continuation lines is dropped: with indents of 4 and 6, "b" keeps
// two spaces and its slice starts at 10 + 4 = 14. Dropped bytes break the text into several
// slices, since a slice is one unbroken range of the source. Trailing spaces and blank lines go,
// but a tab stays as text and does not count as indentation, and a lone carriage return does not
// end a line.
TEST(FluentParser, MultiLinePatterns) {
  const Case cases[] = {
      {"k =\n    a\n    b", R"(M"k"@0=[T"a\n"@8 T"b"@14])"},
      {"k = a\n  b\n\n  c\n\n", R"(M"k"@0=[T"a\n"@4 T"b\n"@8 T"\n"@10 T"c"@13])"},
      {"k =\n    a\n      b", R"(M"k"@0=[T"a\n"@8 T"  b"@14])"},
      {"k = {$x}\n   b", R"(M"k"@0=[{V"x"@6} T"\n"@8 T"b"@12])"},
      {"k =\n  a\n    {$x}", R"(M"k"@0=[T"a\n"@6 T"  "@10 {V"x"@14}])"},
      {"k = a\r\n  b\r\n", R"(M"k"@0=[T"a\r\n"@4 T"b"@9])"},
      {"k = a\rb", R"(M"k"@0=[T"a\rb"@4])"},
      {"k = a\tb  ", R"(M"k"@0=[T"a\tb"@4])"},
      {"k = \t", R"(M"k"@0=[T"\t"@4])"},
      {"k = 😀 {\"😀\"}", R"(M"k"@0=[T"😀 "@4 {S"😀"@11}])"},
      {"k = a\n  [b]", "M\"k\"@0=[T\"a\"@4]\nJ\"  [b]\"@6 !6..7 Expected an entry start"},
      {"k = a\n\tb", "M\"k\"@0=[T\"a\"@4]\nJ\"\\tb\"@6 !6..7 Expected an entry start"},
  };
  for (const auto& c : cases) check_case(c);
}
}  // namespace

namespace {

// String literals appear as written, so escapes are still undecoded in the tree, and numbers keep
// their sign and trailing zeros. Calls accept blanks and line breaks around their parts and a
// comma after the last argument.
TEST(FluentParser, Expressions) {
  const Case cases[] = {
      {"k = {\"a\\\"b\\u00e9\\U01F600\"}", R"(M"k"@0=[{S"a\\\"b\\u00e9\\U01F600"@6}])"},
      {"k = { -1.50 }{0}", R"(M"k"@0=[{N"-1.50"@6} {N"0"@14}])"},
      {"k = {msg}{msg.attr}{-t}{-t.a}", R"(M"k"@0=[{R"msg"@5} {R"msg"@10."attr"@14} {Tr"t"@21} {Tr"t"@25."a"@27}])"},
      {"k = {-t(case: \"x\", n: 1)}", R"(M"k"@0=[{Tr"t"@6("case"@8: S"x"@15, "n"@19: N"1"@22)}])"},
      {"k = {{{$x}}}", R"(M"k"@0=[{{{V"x"@8}}}])"},
      {"k = {NUMBER($n, minimumFractionDigits: 2)}",
       R"(M"k"@0=[{F"NUMBER"@5(V"n"@13, "minimumFractionDigits"@16: N"2"@39)}])"},
      {"k = {NUMBER($n, profile: $p)}", R"(M"k"@0=[{F"NUMBER"@5(V"n"@13, "profile"@16: V"p"@26)}])"},
      {"k = {F (\n  1 ,\n  x: {2} , )}", R"(M"k"@0=[{F"F"@5(N"1"@11, "x"@17: {N"2"@21})}])"},
      {"k = { -brand.gender }", R"(M"k"@0=[{Tr"brand"@7."gender"@13}])"},
  };
  for (const auto& c : cases) check_case(c);
}

// A variant has to begin on a new line, which is why "[a]" right after the arrow counts as no
// variant at all. Exactly one variant carries the star: with none the error sits after the last
// variant, with two it sits on the second star. Either way the whole entry becomes junk.
TEST(FluentParser, Selects) {
  const Case cases[] = {
      {"k = {$n ->\n  [one] One\n *[other] Many\n}",
       R"(M"k"@0=[{V"n"@6 -> ["one"@14][T"One"@19] *["other"@26][T"Many"@33]}])"},
      {"k = { $n ->\n    [ 0 ] Zero\n    [-1.5]\n        Neg\n   *[x] {\"\"}\n  }",
       R"(M"k"@0=[{V"n"@7 -> [N"0"@18][T"Zero"@22] [N"-1.5"@32][T"Neg"@46] *["x"@55][{S""@60}]}])"},
      {"k = {msg.a ->\n *[a] {$x ->\n   *[b] B\n  }\n}",
       R"(M"k"@0=[{R"msg"@5."a"@9 -> *["a"@17][{V"x"@22 -> *["b"@32][T"B"@35]}]}])"},
      {"k = {$n -> [a] b}", "J\"k = {$n -> [a] b}\"@0 !11..12 Expected at least one variant after \"->\""},
      {"k = {$n ->\n [a] A\n}", "J\"k = {$n ->\\n [a] A\\n}\"@0 !17..18 Expected one of the variants to be marked as default (*)"},
      {"k = {$n ->\n *[a] A\n *[b] B\n}", "J\"k = {$n ->\\n *[a] A\\n *[b] B\\n}\"@0 !20..21 A select expression can only have one default variant"},
      {"k = {$n ->\n *[a]\n}", "J\"k = {$n ->\\n *[a]\\n}\"@0 !16..17 Expected a variant to have a value"},
  };
  for (const auto& c : cases) check_case(c);
}

// Junk runs from the failed entry's start to the next line that can begin an entry, so later
// entries still parse. Ranges count bytes: the unterminated literal holding "é" spans 5..8, one
// byte for the quote and two for the letter. A bad attribute costs the message its good value too,
// whereas a stray line after a finished message leaves that message intact.
TEST(FluentParser, ErrorsBecomeJunkWithExactRanges) {
  const Case cases[] = {
      {"a = }\nb = ok", "J\"a = }\\n\"@0 !4..5 Unbalanced closing brace in text\nM\"b\"@6=[T\"ok\"@10]"},
      {"a = {\"\\n\"}\nb = ok", "J\"a = {\\\"\\\\n\\\"}\\n\"@0 !6..8 Unknown escape sequence\nM\"b\"@11=[T\"ok\"@15]"},
      {"a = {\"é\n  b\nc = ok", "J\"a = {\\\"é\\n  b\\n\"@0 !5..8 Unterminated string literal\nM\"c\"@13=[T\"ok\"@17]"},
      {"a = {lower()}", "J\"a = {lower()}\"@0 !5..10 Invalid function name \"lower\": use upper-case letters, digits, _ and -"},
      {"a = {F(x: 1, x: 2)}", "J\"a = {F(x: 1, x: 2)}\"@0 !13..14 Named argument \"x\" is given twice"},
      {"a = {F(x: 1, 2)}", "J\"a = {F(x: 1, 2)}\"@0 !13..14 Positional arguments must come before named arguments"},
      {"a =\nb = ok", "J\"a =\\n\"@0 !3..4 Expected message \"a\" to have a value or attributes\nM\"b\"@4=[T\"ok\"@8]"},
      {"-t =\n  .a = x", "J\"-t =\\n  .a = x\"@0 !4..5 Expected term \"-t\" to have a value"},
      {"a = {1.}", "J\"a = {1.}\"@0 !7..8 Expected a digit"},
      {"a = x\n  .b =\n", "J\"a = x\\n  .b =\\n\"@0 !12..13 Expected attribute \".b\" to have a value"},
      {"a = x\n }\n-x = 1", "M\"a\"@0=[T\"x\"@4]\nJ\" }\\n\"@6 !6..7 Expected an entry start\nTm\"x\"@10=[T\"1\"@14]"},
      {"a = {$x} x\n 1 = 2", R"(M"a"@0=[{V"x"@6} T" x\n"@8 T"1 = 2"@12])"},
      {"é = 1\n#ok\n# ok",
       "J\"é = 1\\n\"@0 !0..2 Expected an entry start\nJ\"#ok\\n\"@7 !8..9 Expected a blank or a line end after the "
       "comment marker\nC1#[\"ok\"@13]"},
  };
  for (const auto& c : cases) check_case(c);
}

}  // namespace

#include "support/internal_failure.hpp"

namespace {

using zarvo::i18n::fluent::SourceSlice;
using zarvo::i18n::fluent::SourceStore;

TEST(SourceSlices, OffsetsTextAndTrim) {
  SourceStore store;
  const SourceSlice empty = SourceStore::whole(store.add(""));
  EXPECT_EQ(empty.start(), 0u);
  EXPECT_EQ(empty.end(), 0u);
  EXPECT_EQ(empty.text(), "");
  // A slice starting at 10 in document coordinates: bytes 2 to 5 of it.
  const SourceSlice document = SourceStore::whole(store.add("0123456789abcdefghij", 0));
  const SourceSlice outer = document.sub(10, 20);
  // Arguments of sub count from the slice's own start, not from the document's: 10 + 2 = 12 and 10
  // + 5 = 15.
  const SourceSlice inner = outer.sub(2, 5);
  EXPECT_EQ(inner.start(), 12u);
  EXPECT_EQ(inner.end(), 15u);
  EXPECT_EQ(inner.text(), "cde");
  // Read back from a link unit: a source of three bytes at document offset 100.
  const SourceSlice stored = SourceStore::whole(store.add("abc", 100));
  EXPECT_EQ(stored.start(), 100u);
  EXPECT_EQ(stored.end(), 103u);
  // The base is the document offset of the source's first byte. Text lookup has to subtract it, or
  // offset 100 would point far beyond the three stored bytes.
  EXPECT_EQ(stored.base(), 100u);
  EXPECT_EQ(stored.text(), "abc");
  // Trimming takes spaces and line ends but leaves a tab, matching how patterns treat their tails.
  EXPECT_EQ(SourceStore::whole(store.add("a \r\n")).trimmed().text(), "a");
  EXPECT_EQ(SourceStore::whole(store.add("a\t")).trimmed().text(), "a\t");
  // Offsets that break the invariant are an internal failure, never text.
  const SourceSlice accented = SourceStore::whole(store.add("é", 0));
  EXPECT_THROW((void)accented.sub(1, 2).text(), zarvo::support::InternalFailure);
  // The end, 9, lies beyond the three bytes held. The line above fails for another reason: its
  // start falls between the two bytes of one character.
  EXPECT_THROW((void)stored.sub(0, 9).text(), zarvo::support::InternalFailure);
  // A slice's end equals the source size when it covers everything, so the size itself must fit in
  // 32 bits. The shift needs a size_t wider than 32 bits.
  EXPECT_FALSE(zarvo::i18n::fluent::fits_slice_offsets(size_t{1} << 32));
  EXPECT_TRUE(zarvo::i18n::fluent::fits_slice_offsets((size_t{1} << 32) - 1));
}

}  // namespace

#include <cstdint>
#include <iterator>
#include <set>

namespace {

// The node arena hands out aligned, disjoint memory whatever the mix of
// sizes: small requests from growing blocks, large ones from blocks of
// their own; a list in it keeps its elements through growth.
TEST(NodeArena, AlignedDisjointMemory) {
  zarvo::i18n::fluent::NodeArena arena;
  // Holds the half-open address ranges handed out so far, ordered by start.
  std::set<std::pair<uintptr_t, uintptr_t>> taken;
  const size_t sizes[] = {1, 8, 24, 3, 200, 700, 5000, 9000, 64, 33000, 16, 2};
  const size_t alignments[] = {1, 8, 16, 32};
  for (int round = 0; round < 40; ++round) {
    for (size_t i = 0; i < std::size(sizes); ++i) {
      // Shifting by the round pairs each size with each alignment within four rounds: size 24, at
      // index 2, gets 16, then 32, then 1, then 8.
      const size_t alignment = alignments[(i + round) % std::size(alignments)];
      const auto at = reinterpret_cast<uintptr_t>(arena.memory()->allocate(sizes[i], alignment));
      EXPECT_EQ(at % alignment, 0u);
      // The second member 0 makes a range starting at this very address count as the next one, so
      // a repeated address fails the check below. Earlier ranges do not overlap, so comparing with
      // the two neighbours is enough.
      auto after = taken.lower_bound({at, 0});
      if (after != taken.end()) {
        EXPECT_LE(at + sizes[i], after->first);
      }
      if (after != taken.begin()) {
        EXPECT_LE(std::prev(after)->second, at);
      }
      taken.emplace(at, at + sizes[i]);
    }
  }
  // The list draws on the arena already used above, so its growth starts from partly filled
  // blocks.
  zarvo::i18n::fluent::NodeList<uint64_t> list(arena.memory());
  for (uint64_t i = 0; i < 10000; ++i) list.push_back(i * 7);
  for (uint64_t i = 0; i < 10000; ++i) ASSERT_EQ(list[i], i * 7);
}

}  // namespace
