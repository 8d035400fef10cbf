// The printer: line breaks and lazy indentation, groups, conditional
// content, line suffixes, source markers, verbatim ranges and the exact
// text of every document error.
#include "doc.hpp"
#include "formatter/call_stack.hpp"

namespace formatter_test {
namespace {

TEST(CallStack, FrameIndentArithmetic) {
  // The first number counts indent levels, the second the extra alignment columns on top of them.
  const FrameIndent level{2, 0};
  const FrameIndent aligned{2, 3};
  EXPECT_EQ(level.increment(IndentStyle::Tab), (FrameIndent{3, 0}));
  EXPECT_EQ(aligned.increment(IndentStyle::Tab), (FrameIndent{4, 0}));  // the alignment becomes a level
  // Blanks can express any column, so under Space the 3 aligned columns survive beside the new
  // level.
  EXPECT_EQ(aligned.increment(IndentStyle::Space), (FrameIndent{3, 3}));
  EXPECT_EQ(level.set_alignment(5), (FrameIndent{2, 5}));
  // A frame holds one alignment. The earlier 3 columns turn into a level and the new 5 replace
  // them; they are not added up to 8.
  EXPECT_EQ(aligned.set_alignment(5), (FrameIndent{3, 5}));
  EXPECT_EQ(level.decrement(), (FrameIndent{1, 0}));
  // The alignment is the innermost step, so it goes first and both levels stay. Only a frame
  // without alignment loses a level.
  EXPECT_EQ(aligned.decrement(), (FrameIndent{2, 0}));
  // At zero there is nothing to take off, and the indentation stays at zero.
  EXPECT_EQ(FrameIndent{}.decrement(), FrameIndent{});
}

TEST(CallStack, TheRootFrameIsNeverPopped) {
  FrameStack stack;
  stack.push_root();
  stack.push(TagKind::Indent, FrameArgs{});
  // A mismatched pop reports the tag that was open first and the tag asked for second. It still
  // removes the Indent frame, which is why the pops in the loop below find only the root.
  const PopResult mismatch = stack.pop(TagKind::Group);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error(), InvalidDocumentError::start_end_tag_mismatch(TagKind::Indent, TagKind::Group));
  // The second round shows that the first refused pop left the root in place.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(stack.pop(TagKind::Group).error(), InvalidDocumentError::start_tag_missing(TagKind::Group));
    EXPECT_EQ(stack.top_frame().kind, kRootFrameKind);
  }
  // A view of it: pops move the view's end and leave the stack alone.
  stack.push(TagKind::Group, FrameArgs{});
  // The stack now holds the root and one Group frame. The view can take the Group off, then meets
  // the root and refuses in the same way as the stack itself.
  FrameStack view({}, stack.own_frames());
  EXPECT_TRUE(view.pop(TagKind::Group).ok());
  EXPECT_EQ(view.pop(TagKind::Group).error(), InvalidDocumentError::start_tag_missing(TagKind::Group));
  // Both frames are still there after the view's pops.
  EXPECT_EQ(stack.own_frames().size(), 2u);
  // A stack that never had its root pushed has no top frame. Reading it is an internal failure,
  // not an error result a caller could handle.
  FrameStack empty;
  EXPECT_EQ(failure_of([&] { empty.top(); }), "Expected `stack` to never be empty.");
}

TEST(Printer, LinesAndIndentation) {
  // A hard line writes a line ending only when the current line has content. An empty line ends
  // such a line and then adds a blank one, so after "a" the first writes two endings and the next
  // only one. Indentation waits for the next text, which keeps blank lines free of trailing
  // blanks. For the aligned cases at indent width 4: under Tab the alignment of 3 becomes a level
  // and gives two tabs, under Space it gives 4 + 3 = 7 blanks.
  const PrintCase cases[] = {
      {"empty document", {}, options(80), ""},
      {"hard line at the start writes nothing", cat({hard(), text("a")}), options(80), "a"},
      {"empty line at the start writes one line ending", cat({empty_line(), text("a")}), options(80), "\na"},
      {"empty after hard gives one blank line", cat({text("a"), hard(), empty_line(), text("b")}), options(80),
       "a\n\nb"},
      {"n empty lines give n blank lines", cat({text("a"), empty_line(), empty_line(), text("b")}), options(80),
       "a\n\n\nb"},
      {"hard lines repeat nothing", cat({text("a"), hard(), hard(), text("b")}), options(80), "a\nb"},
      {"no indentation on empty lines", indent(cat({text("a"), hard(), hard(), empty_line(), text("b")})),
       options(80), "a\n\n  b"},
      {"blanks per level under Space", indent(indent(cat({hard(), text("a")}))), options(80), "    a"},
      {"tabs per level under Tab", indent(indent(cat({hard(), text("a")}))), options(80, IndentStyle::Tab),
       "\t\ta"},
      {"an indent inside an align under Tab is two levels",
       align(3, indent(cat({hard(), text("x")}))), options(80, IndentStyle::Tab, 4), "\t\tx"},
      {"an indent inside an align under Space keeps the alignment", align(3, indent(cat({hard(), text("x")}))),
       options(80, IndentStyle::Space, 4), "       x"},
      {"dedent one level drops the alignment",
       indent(align(2, dedent(DedentTarget::OneLevel, cat({hard(), text("x")})))),
       options(80), "  x"},
      {"dedent to the root", indent(indent(dedent(DedentTarget::ToRoot, cat({hard(), text("x")})))), options(80), "x"},
      {"a multi-line text starts its next line in column 0", indent(cat({hard(), dyn("a\nb"), text("c")})),
       options(80), "  a\nbc"},
      {"line endings", cat({text("a"), hard(), text("b")}),
       PrinterOptions{80, 2, LineEnding::CarriageReturnLineFeed, IndentStyle::Space}, "a\r\nb"},
      {"carriage return", cat({text("a"), empty_line(), text("b")}),
       PrinterOptions{80, 2, LineEnding::CarriageReturn, IndentStyle::Space}, "a\r\rb"},
  };
  check_all(cases);
}

TEST(Printer, LineWidthUnderAnAlignedIndent) {
  // At indent width 4, Indent inside Align(3) is 8 columns under Tab and 7
  // under Space; a group of " ab" after "ab" then fits 12 columns only
  // under Space.
  const Doc doc = align(3, indent(cat({hard(), text("ab"), group(cat({sos(), text("ab")}))})));
  // The whole line needs 8 + 2 + 3 = 13 columns here, and 7 + 2 + 3 = 12 in the case below.
  EXPECT_EQ(print(doc, options(12, IndentStyle::Tab, 4)), "\t\tab\n\t\tab");
  EXPECT_EQ(print(doc, options(12, IndentStyle::Space, 4)), "       ab ab");
}

TEST(Printer, Groups) {
  // Flat, this is "f(aaa, bbb)", 11 columns. The cases below set the width at and just under that,
  // and then add ";;" to reach 13 in a width of 12.
  const Doc call = group(cat({text("f("), indent(cat({soft(), text("aaa"), text(","), sos(), text("bbb")})), soft(),
                              text(")")}));
  // A group is measured together with what follows it, up to the next line break that will really
  // break. In the broken outer group the separator before "cc" breaks, so the inner group needs
  // only the 4 columns of "aa b" and stays flat at width 5. In the cases with id 1, "aaaa b" is 6
  // columns in 5, so the group breaks and the later elements see it as broken.
  const PrintCase cases[] = {
      {"fits flat", call, options(80), "f(aaa, bbb)"},
      {"fits at exactly the width", call, options(11), "f(aaa, bbb)"},
      {"one column less breaks, with the line's indentation", call, options(10), "f(\n  aaa,\n  bbb\n)"},
      {"what follows on the same line counts", cat({call, text(";;")}), options(12), "f(\n  aaa,\n  bbb\n);;"},
      {"a forced group breaks", group(cat({text("a"), sos(), text("b")}), 0, GroupExpandMode::Forced), options(80),
       "a\nb"},
      {"a fitting outer group prints its inner groups flat",
       group(cat({text("a"), group(cat({sos(), text("b")})), sos(), text("c")})), options(5), "a b c"},
      {"a broken outer group measures its inner groups",
       group(cat({text("aa"), group(cat({sos(), text("b")})), sos(), text("cc")})), options(5), "aa b\ncc"},
      {"conditional content follows the named group",
       cat({group(cat({text("aaaa"), sos(), text("b")}), 1), if_breaks(text("!"), 1), if_flat(text("?"), 1)}),
       options(5), "aaaa\nb!"},
      {"conditional content of the enclosing group",
       group(cat({text("a"), sos(), text("b"), if_breaks(text(",")), if_flat(text("."))})), options(80), "a b."},
      {"indent if the group breaks",
       cat({group(cat({text("aaaa"), sos(), text("b")}), 1),
            wrap(FormatElement::start_indent_if_group_breaks(GroupId(1)), cat({hard(), text("x")}))}),
       options(5), "aaaa\nb\n  x"},
  };
  check_all(cases);
}

TEST(Printer, ConditionalGroups) {
  // The result acts as a group only if group 1 printed in `mode`. Group 1 must therefore come
  // earlier in the document.
  const auto conditional = [](PrintMode mode) {
    return wrap(FormatElement::start_conditional_group({1, mode}, GroupExpandMode::Measure),
                cat({text("x"), sos(), text("y")}));
  };
  // The named group breaks: the expanded-mode conditional group decides
  // for itself (and fits), the flat-mode one prints as plain content.
  const Doc broken = group(cat({text("aaaa"), sos(), text("b")}), 1);
  EXPECT_EQ(print(cat({broken, hard(), conditional(PrintMode::Expanded)}), 5), "aaaa\nb\nx y");
  // As plain content, the line break takes the mode of what encloses it. That is the document's
  // root, which prints expanded, so "x y" breaks although its 3 columns would fit.
  EXPECT_EQ(print(cat({broken, hard(), conditional(PrintMode::Flat)}), 5), "aaaa\nb\nx\ny");
}

TEST(Printer, LineSuffixes) {
  // A suffix is held back until a line ending, a boundary or the end of the document, so text
  // written after it still comes out before it: "ab12". In the second case the suffix was written
  // inside the indent but flushed by the hard line outside it. Its own hard line still gets 2
  // blanks before "c", while "b" starts in column 0. A boundary adds a line ending only when a
  // suffix is waiting.
  const PrintCase cases[] = {
      {"before the line ending", cat({text("a"), suffix(text(" # c"), 10), hard(), text("b")}), options(80),
       "a # c\nb"},
      {"with the args of the place it was written",
       cat({indent(cat({text("a"), suffix(cat({text(" #"), hard(), text("c")}))})), hard(), text("b")}), options(80),
       "a #\n  c\nb"},
      {"in the order written", cat({text("a"), suffix(text("1")), text("b"), suffix(text("2")), hard()}), options(80),
       "ab12\n"},
      {"at the end of the document", cat({text("a"), suffix(text(" # end"))}), options(80), "a # end"},
      {"a boundary flushes them", cat({text("a"), suffix(text(" #")), boundary(), text("b")}), options(80),
       "a #\nb"},
      {"a boundary without suffixes prints nothing", cat({text("a"), boundary(), text("b")}), options(80), "ab"},
      {"content from shared lists", cat({text("a"), suffix(shared(cat({text(" #"), text("x")}))), hard()}),
       options(80), "a #x\n"},
  };
  check_all(cases);
}

TEST(Printer, SourceMarkersAndVerbatimRanges) {
  // The empty text between the two positions of 5 leaves the output offset at 1, so they count as
  // the same marker. The second hard line finds its line already empty and writes nothing.
  const Doc doc = cat({pos(1), pos(2), text("a"), pos(5), dyn(""), pos(5), text("b"), hard(), pos(7), hard(),
                       one(FormatElement::start_verbatim(VerbatimReason::Copied, TextSize(3))), dyn("xyz"),
                       end(TagKind::Verbatim), one(FormatElement::start_verbatim(VerbatimReason::Suppressed,
                                                                                 TextSize(1))),
                       end(TagKind::Verbatim), pos(9)});
  const PrintResult result = print_document("", options(80), doc);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().code, "ab\nxyz");
  // Only the second of two positions in a row; the same position at the
  // same offset once; a position pending at a line break; one pending at
  // the end.
  EXPECT_EQ(result.value().sourcemap,
            (std::vector<SourceMarker>{{TextSize(2), 0}, {TextSize(5), 1}, {TextSize(7), 3}, {TextSize(9), 6}}));
  // The copied range starts at output offset 3 and is 3 long, hence 3..6. The suppressed one
  // leaves no entry.
  EXPECT_EQ(result.value().verbatim_ranges, (std::vector<TextRange>{TextRange(TextSize(3), TextSize(6))}));
  EXPECT_FALSE(result.value().range.has_value());
  EXPECT_TRUE(print_document("", options(80), {}).value().sourcemap.empty());
}

TEST(Printer, SourceSlicesPrintFromTheSource) {
  const std::string source = "x = \xe4\xb8\xad\xe6\x96\x87";
  // Offsets count bytes, not characters: "x = " takes 4 bytes and the two characters take 3 each,
  // so they end at 10.
  const TextRange range(TextSize(4), TextSize(10));
  // The 6 bytes are only 4 columns wide. The slice carries that width with it, since its byte
  // length says nothing reliable about columns.
  const TextWidth width = text_width_of("\xe4\xb8\xad\xe6\x96\x87", 2);
  const Doc doc = group(cat({text("["), one(FormatElement::source_code_slice(range, width)), sos(), text("]")}));
  EXPECT_EQ(print(doc, options(7), source), "[\xe4\xb8\xad\xe6\x96\x87 ]");  // 1 + 4 + 1 + 1 columns
  // One column short of the 7 needed, so the group breaks at the soft line.
  EXPECT_EQ(print(doc, options(6), source), "[\xe4\xb8\xad\xe6\x96\x87\n]");
}

TEST(Printer, DocumentErrors) {
  // Puts a stray element between the first and second variant. At width 2 the first one, "aaaa",
  // does not fit, so the printer moves on and meets the stray element where the next entry should
  // start.
  const auto second_variant = [](Doc stray) {
    Doc list = cat({wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("aaaa")), stray,
                    wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("b")),
                    wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("c"))});
    return one(FormatElement::best_fitting(BestFittingMode::FirstLineOnly, std::move(list)));
  };
  // A group's mode is recorded when it prints, so an element that comes before its group gets the
  // same error as one whose group does not exist. An empty shared list offers no element at all,
  // which is why that case reports the end of the document.
  const PrintCase cases[] = {
      {"end tag under another frame", indent(end(TagKind::Group)), options(80),
       "error: Invalid document: Expected end tag of kind Indent but found Group."},
      {"end tag at the root", cat({text("a"), end(TagKind::Group)}), options(80),
       "error: Invalid document: End tag of kind Group without matching start tag."},
      {"unknown group", cat({text("a"), if_breaks(text("b"), 7)}), options(80),
       "error: Invalid document: Encountered unknown group id #7. Ensure that the group with the id #7 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"group referred to before it prints", cat({if_flat(text("b"), 1), group(text("a"), 1)}), options(80),
       "error: Invalid document: Encountered unknown group id #1. Ensure that the group with the id #1 exists and "
       "that the group is a parent of or comes before the element referring to it."},
      {"variant starting with content", second_variant(text("x")), options(2),
       "error: Invalid document: Expected start tag of kind BestFittingEntry but found non-tag element."},
      {"variant starting with another start tag", second_variant(one(FormatElement::start_tag(TagKind::Entry))),
       options(2),
       "error: Invalid document: Expected start tag of kind BestFittingEntry but found start tag of kind Entry."},
      {"variant starting with an end tag", second_variant(end(TagKind::Group)), options(2),
       "error: Invalid document: Expected start tag of kind BestFittingEntry but found end tag of kind Group."},
      {"variant starting with an empty shared list", second_variant(shared({})), options(2),
       "error: Invalid document: Expected start tag of kind BestFittingEntry but at the end of document."},
      {"fill ending without its end tag",
       wrap(FormatElement::start_tag(TagKind::Fill), cat({entry(text("a")), text("b")})),
       options(80), "error: Invalid document: Expected end tag of kind Fill but found Fill."},
  };
  check_all(cases);
  // The "error: " in the cases above belongs to the print helper's result; the error's own text
  // starts after it.
  EXPECT_EQ(PrintError{InvalidDocumentError::start_tag_missing(TagKind::Fill)}.to_string(),
            "Invalid document: End tag of kind Fill without matching start tag.");
}

TEST(Printer, FatalErrors) {
  // A best fitting whose first variant lacks its entry tag, and a line
  // suffix without its end.
  Doc list = cat({text("a"), wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("b")),
                  wrap(FormatElement::start_tag(TagKind::BestFittingEntry), text("c"))});
  // The stray "a" comes before the first entry here, unlike in the document error cases, where it
  // follows the first variant.
  const Doc bad_first = one(FormatElement::best_fitting(BestFittingMode::FirstLineOnly, std::move(list)));
  // A faulty first variant raises an internal failure, while a faulty second one comes back as a
  // document error. Callers see the two in different ways, so both need a test.
  EXPECT_EQ(failure_of([&] { (void)print(bad_first); }),
            "Expected the most flat variant to begin with a start tag of kind BestFittingEntry");
  // A suffix takes everything up to its end tag. Here the document runs out first, and the printer
  // fails.
  EXPECT_EQ(failure_of([] { (void)print(cat({one(FormatElement::start_line_suffix(0)), text("a")})); }),
            "Missing end signal.");
  // The source passed below is 2 bytes long, so a slice ending at 3 reaches past it.
  const Doc slice =
      one(FormatElement::source_code_slice(TextRange(TextSize(1), TextSize(3)), TextWidth::of_width(2)));
  EXPECT_EQ(failure_of([&] { (void)print_document("ab", options(80), slice); }),
            "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
}

TEST(Printer, DocumentFormatErrorTexts) {
  EXPECT_EQ(DocumentFormatError::syntax_error("bad token").to_string(), "syntax error: bad token");
  // The formatting range comes first and the range of the syntax tree second. Swapping the
  // arguments would turn the message round.
  EXPECT_EQ(DocumentFormatError::range_error(TextRange(TextSize(0), TextSize(9)), TextRange(TextSize(2), TextSize(4)))
                .to_string(),
            "formatting range 0..9 is larger than syntax tree 2..4");
  // The wrapped error keeps its own sentence, and the notice follows after a blank line and one
  // leading space.
  EXPECT_EQ(DocumentFormatError::invalid_document(InvalidDocumentError::start_tag_missing(TagKind::Indent)).to_string(),
            "Invalid document: End tag of kind Indent without matching start tag.\n\n This is an internal Vesk error. "
            "Please report if necessary.");
  EXPECT_EQ(DocumentFormatError::poor_layout().to_string(),
            "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an internal Vesk "
            "error. Please report if necessary.");
}

}  // namespace
}  // namespace formatter_test
