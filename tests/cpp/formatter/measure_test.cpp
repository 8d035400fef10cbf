// Layout decisions that measure: best fittings in both modes, fills,
// best-fit-parenthesize, FitsExpanded and line suffixes.
#include "doc.hpp"

namespace formatter_test {
namespace {

// The forced mode expands the group without measuring it, so its soft lines break even where the
// content would fit.
Doc forced(Doc content) { return group(std::move(content), 0, GroupExpandMode::Forced); }

TEST(Measure, BestFitting) {
  // The flat variant is 6 columns wide, so it fits in 10 but not in 4. The other one ends its
  // first line after "[", and as the last variant it is the one left to print at width 4.
  const Doc flat_or_broken = best_fitting({text("[a, b]"), cat({text("["), forced(indent(cat({hard(), text("a")}))),
                                                                hard(), text("]")})});
  // A variant whose later line overflows: an expanded group, and a text
  // of two lines.
  const Doc call_variant = cat({text("f("), forced(indent(cat({soft(), text("argument_that_is_long")}))), text(")")});
  // The text itself holds the line ending: "g(" takes 2 columns and the line after it 22. At width
  // 10 only the first line fits, which is what tells the two best fitting modes apart.
  const Doc text_variant = cat({text("g"), dyn("(\nargument_that_is_long)")});
  // In the last case, measuring every line would reject "long_line", 9 columns in a width of 5,
  // and print "xb". The result starting with "xa" shows that the enclosing group had already
  // settled the choice: its own measurement ended, fitting, at the hard line.
  const PrintCase cases[] = {
      {"the first variant fits", flat_or_broken, options(10), "[a, b]"},
      {"none but the last fits", flat_or_broken, options(4), "[\n  a\n]"},
      {"the last prints even when it overflows", best_fitting({text("aaaaaa"), text("bbbbbb")}), options(3), "bbbbbb"},
      {"a hard line in a variant fits when the text before it fits",
       best_fitting({cat({text("aaa"), hard(), text("bbbbbbbbbb")}), text("z")}), options(5), "aaa\nbbbbbbbbbb"},
      {"first line only: decided at the expanded group's line break",
       best_fitting({call_variant, text("fallback")}, BestFittingMode::FirstLineOnly), options(10),
       "f(\n  argument_that_is_long)"},
      {"every line: the overflowing line rejects the variant",
       best_fitting({call_variant, text("fallback")}, BestFittingMode::EveryLine), options(10), "fallback"},
      {"first line only: a multi-line text", best_fitting({text_variant, text("fallback")}), options(10),
       "g(\nargument_that_is_long)"},
      {"every line: a multi-line text", best_fitting({text_variant, text("fallback")}, BestFittingMode::EveryLine),
       options(10), "fallback"},
      {"inside a fitting group the first variant prints unmeasured",
       group(cat({text("x"), best_fitting({cat({text("a"), hard(), text("long_line")}), text("b")},
                                          BestFittingMode::EveryLine)})),
       options(5), "xa\nlong_line"},
  };
  check_all(cases);
}

// Builds a fill whose entries alternate between items and separators, starting and ending with an
// item: two items give item, separator, item. Passing the separator in lets a case put text such
// as a comma beside the line break. An empty list gives a fill without entries.
Doc separated(std::initializer_list<Doc> items, const Doc& separator) {
  Doc content;
  bool first = true;
  for (const Doc& item : items) {
    if (!first) content = cat({content, entry(separator)});
    first = false;
    content = cat({content, entry(item)});
  }
  return wrap(FormatElement::start_tag(TagKind::Fill), content);
}

TEST(Measure, Fill) {
  const Doc words = fill({text("aa"), text("bb"), text("cc"), text("dd")});
  // "aa bb cc" is exactly 8 columns, so at width 7 the third word already wraps. The comma case
  // needs 6 columns for "aaaa, " alone, so the separator prints expanded and its comma stays on
  // the first line. With the shared list, "xaabb cc" would be 8 columns in 6.
  const PrintCase cases[] = {
      {"wraps where the next word would pass the width", words, options(8), "aa bb cc\ndd"},
      {"one column less", words, options(7), "aa bb\ncc dd"},
      {"all on one line", words, options(11), "aa bb cc dd"},
      {"a word longer than the line", fill({text("a"), text("xxxxxxxxxx"), text("b")}), options(5), "a\nxxxxxxxxxx\nb"},
      {"a separator that breaks after a fitting item", separated({text("aaaa"), text("bbbb")}, cat({text(","), sos()})),
       options(5), "aaaa,\nbbbb"},
      {"a hard line in an item does not fit", fill({cat({text("aaa"), hard(), text("b")}), text("c")}), options(10),
       "aaa\nb\nc"},
      {"inside a fitting group the entries print flat", group(cat({text("["), words, text("]")})), options(20),
       "[aa bb cc dd]"},
      {"items from a shared list", cat({text("x"), fill({shared(cat({text("aa"), text("bb")})), text("cc")})}),
       options(6),
       "xaabb\ncc"},
  };
  check_all(cases);
}

TEST(Measure, BestFitParenthesize) {
  // The id records the chosen mode: the ";" after it prints only with the
  // parentheses.
  const auto assignment = [](Doc value) {
    return cat({text("x = "), wrap(FormatElement::start_best_fit_parenthesize(GroupId(1)), value),
                if_breaks(text(";"), 1)});
  };
  // After "x = ", the 9 columns of "aaaa bbbb" make 13, one too many for 12, while on a line of
  // their own behind 2 blanks they make 11. The long text passes 12 columns even there, so
  // parentheses would gain nothing and are left out.
  const PrintCase cases[] = {
      {"fits flat: no parentheses", assignment(group(cat({text("aaaa"), sos(), text("bbbb")}))), options(20),
       "x = aaaa bbbb"},
      {"fits only parenthesized and indented", assignment(group(cat({text("aaaa"), sos(), text("bbbb")}))), options(12),
       "x = (\n  aaaa bbbb\n);"},
      {"fits neither way: flat, overflowing", assignment(text("aaaaaaaaaaaaaaaaaaaa")), options(12),
       "x = aaaaaaaaaaaaaaaaaaaa"},
  };
  check_all(cases);
}

TEST(Measure, FitsExpanded) {
  const auto content = [](bool propagate) {
    // Group 1 has to come before the element that names it, because the condition reads the mode
    // recorded when that group printed. "g" fits in 80 columns, so that mode is flat.
    return cat({group(text("g"), 1), hard(),
                group(cat({text("a"), sos(),
                           wrap(FormatElement::start_fits_expanded(GroupCondition{1, PrintMode::Expanded}, propagate),
                                text("b"))}))});
  };
  // Group 1 printed flat, so the condition does not hold.
  EXPECT_EQ(print(content(false), 80), "g\na b");
  // With the flag set, an unmet condition breaks the enclosing group, although "a b" needs only 3
  // of 80 columns.
  EXPECT_EQ(print(content(true), 80), "g\na\nb");
  // A met condition measures the content as it prints, expanded, where a
  // long line does not fail even an every-line measurement.
  const Doc list = forced(cat({text("["), indent(cat({hard(), text("long_long_long")})), hard(), text("]")}));
  const auto variants = [&](Doc first) {
    return best_fitting({cat({text("a "), first}), text("fallback")}, BestFittingMode::EveryLine);
  };
  // Without a condition the content counts as meeting it. The same list measured without the
  // wrapper fails, since its middle line is 2 + 14 = 16 columns in a width of 10.
  EXPECT_EQ(print(variants(wrap(FormatElement::start_fits_expanded(std::nullopt, false), list)), 10),
            "a [\n  long_long_long\n]");
  EXPECT_EQ(print(variants(list), 10), "fallback");
}

TEST(Measure, LineSuffixes) {
  // "a b" alone fits in every case, so each break comes from the suffix. The reserved 10 columns
  // make 13 in a width of 8. A boundary with a suffix waiting needs a line ending, which a flat
  // group can't give, even when the suffix was queued before the group.
  const PrintCase cases[] = {
      {"a reserved width past the line breaks the group",
       group(cat({text("a"), suffix(text(" # comment"), 10), sos(), text("b")})), options(8), "a # comment\nb"},
      {"reserved width 0 does not", group(cat({text("a"), suffix(text(" # comment")), sos(), text("b")})), options(8),
       "a b # comment"},
      {"but a boundary after it does",
       group(cat({text("a"), suffix(text(" # c")), sos(), text("b"), boundary()})), options(8), "a # c\nb"},
      {"a suffix pending before the group counts",
       cat({text("a"), suffix(text(" # c")), group(cat({text("b"), sos(), text("c"), boundary()}))}), options(80),
       "ab # c\nc"},
  };
  check_all(cases);
}

TEST(Measure, NestedGroups) {
  // Group 2 lies in a group that fits, so it prints flat without a measurement of its own. Its
  // mode must still be recorded, or the conditional text after it would refer to an unknown group.
  const PrintCase cases[] = {
      {"measured again after a line ending inside expanded content",
       forced(cat({text("a"), hard(), group(cat({text("bbb"), sos(), text("ccc")})), sos(), text("d")})), options(5),
       "a\nbbb\nccc\nd"},
      {"a group id records the measured mode",
       cat({group(cat({text("aaa"), group(cat({sos(), text("b")}), 2)})), if_flat(text("!"), 2)}), options(80),
       "aaa b!"},
  };
  check_all(cases);
}

}  // namespace
}  // namespace formatter_test
