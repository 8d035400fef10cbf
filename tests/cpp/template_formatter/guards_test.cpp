// Guards that no parsed text reaches, shown on hand-changed records: token
// texts unlike their source, spans inside a character, items out of place,
// comments the inventory does not know.
#include <gtest/gtest.h>

#include <functional>

#include "formatter_test_support.hpp"
#include "template_formatter/content/content_cache.hpp"
#include "template_formatter/source/walk.hpp"
#include "template_formatter/tag_layout_edits.hpp"

namespace zarvo::template_formatter {
namespace {

namespace tp = template_parser;

// Gives a reference into the tree, so a change made through it alters the tree itself. The first
// top-level element must exist and be a node with a body; std::get throws for another kind.
tp::NodeWithBody& first_node(tp::Template& tree) {
  return std::get<tp::NodeWithBody>(tp::as_node(tree.elements.front()).value);
}

// One way to make a parsed tree disagree with its source, and the error that must follow.
struct GuardCase {
  const char* name;
  std::string source;
  // Changes the tree only. The source stays as parsed, so the disagreement comes from this step
  // alone.
  std::function<void(tp::Template&)> change;
  FormatErrorKind kind;
  // Empty where the error carries no place in the source, as in the Invariant cases below.
  std::optional<Span> range;
  // Compared as a prefix, because the nested template message goes on after its colon with text
  // that is not fixed here.
  std::string message;
};

TEST(TemplateFormatterGuards, ChangedRecordsAreRefused) {
  // Offsets count bytes from the start of the source. "<p>" takes 0..3, so a body begins at 3 and
  // the seven-byte comment "{# a #}" spans 3..10. In the tag with two attributes, a takes 3..8 and
  // b 9..14: without a, the gap between the name and b is 2..9, and without b, the gap before the
  // closing delimiter is 8..14. Both then hold attribute text where only whitespace may stand.
  const GuardCase cases[] = {
      {"comment text", "<p>{# a #}</p>", [](tp::Template& t) { t.comments[0].token.content = "{# b #}"; },
       FormatErrorKind::Source, Span{3, 10}, "comment span does not match its source content"},
      {"text token", "<p>ab</p>",
       [](tp::Template& t) { std::get<tp::Text>(first_node(t).body.elements[0].value).token.content = "ax"; },
       FormatErrorKind::Source, Span{3, 5}, "text span does not match its source content"},
      {"end tag name", "<p>ab</p>", [](tp::Template& t) { first_node(t).end_tag.name.content = "q"; },
       FormatErrorKind::Source, Span{7, 8}, "end tag name span does not match its source content"},
      {"attribute key", "<p a=\"1\"></p>",
       [](tp::Template& t) { first_node(t).start_tag.attrs[0].key.set_end_index(5); },
       FormatErrorKind::Source, Span{3, 5}, "attribute key span does not match its source content"},
      {"element inside a character", "<p>\xC3\xA9</p>",
       [](tp::Template& t) { std::get<tp::Text>(first_node(t).body.elements[0].value).token.set_start_index(4); },
       FormatErrorKind::Source, Span{4, 5}, "template element span is not valid UTF-8 source"},
      {"short start tag", "<p></p>",
       [](tp::Template& t) {
         // An empty tag token at 0..0 has no room even for ">".
         first_node(t).start_tag.token = tp::Token{"", 0, 0, {1, 1}};
         // The name is moved to 0..0 as well, since at its old place it would lie outside the
         // emptied tag, which is the subject of another case.
         first_node(t).start_tag.name = tp::Token{"", 0, 0, {1, 1}};
       },
       FormatErrorKind::Source, Span{0, 0}, "start tag is shorter than its delimiter"},
      {"self-closing flag", "<p></p>", [](tp::Template& t) { first_node(t).start_tag.is_self_closing = true; },
       FormatErrorKind::Source, Span{0, 3}, "start tag delimiter does not match its parser flag"},
      {"name outside the tag", "<p></p>", [](tp::Template& t) { first_node(t).start_tag.name = tp::Token{"/", 4, 5, {1, 5}}; },
       FormatErrorKind::Source, Span{0, 3}, "start tag child span lies outside its tag"},
      {"items overlap", "<p a=\"1\" b=\"2\"></p>",
       [](tp::Template& t) {
         auto& attrs = first_node(t).start_tag.attrs;
         // Both attributes now span 3..8, so the second starts before the first has ended. The
         // clone also keeps the source text matching its span, which leaves the order as the only
         // thing wrong.
         attrs[1] = tp::clone_html_attr(attrs[0]);
       },
       FormatErrorKind::Source, Span{3, 8}, "start tag items overlap or are out of order"},
      {"item gap", "<p a=\"1\" b=\"2\"></p>",
       [](tp::Template& t) { first_node(t).start_tag.attrs.erase(first_node(t).start_tag.attrs.begin()); },
       FormatErrorKind::Source, Span{2, 9}, "start tag item gap contains non-whitespace source"},
      {"delimiter gap", "<p a=\"1\" b=\"2\"></p>", [](tp::Template& t) { first_node(t).start_tag.attrs.pop_back(); },
       FormatErrorKind::Source, Span{8, 14}, "start tag delimiter gap contains non-whitespace source"},
      {"body items overlap", "<p></p>",
       [](tp::Template& t) { t.elements.push_back(tp::clone_template_element(t.elements[0])); },
       FormatErrorKind::Source, Span{0, 7}, "body items overlap or lie outside their body"},
      {"body gap", "<p>x</p>", [](tp::Template& t) { first_node(t).body.elements.clear(); },
       FormatErrorKind::Source, Span{3, 4}, "body gap contains non-whitespace source"},
      {"nested template", "<p title=\"<div>\"></p>",
       [](tp::Template& t) { first_node(t).start_tag.attrs[0].kind = tp::HtmlAttrKind::Template; },
       FormatErrorKind::Invariant, std::nullopt, "nested template parsed in the outer document but not in the formatter: "},
      {"tag comment unknown", "<div {# a #}></div>", [](tp::Template& t) { t.comments.clear(); },
       FormatErrorKind::Invariant, std::nullopt, "formatter comment association did not match the parser inventory"},
      {"attribute comment unknown", "<p c-x=\"<>{# a #}</>\"></p>", [](tp::Template& t) { t.comments.clear(); },
       FormatErrorKind::Invariant, std::nullopt, "formatter attribute comment did not match the parser inventory"},
      {"unplaced comment", "<p>{# a #}</p>",
       [](tp::Template& t) { first_node(t).body.elements.push_back(tp::TemplateElement{tp::Text{tp::Token{"{# a #}", 3, 10, {1, 4}}}}); },
       FormatErrorKind::Invariant, std::nullopt, "formatter could not associate 1 template comment(s)"},
  };
  // Each case parses its source anew, so no change carries over into the next case.
  for (const GuardCase& c : cases) {
    auto parsed = tp::parse_template(c.source);
    // The untouched source must parse, otherwise a later refusal would say nothing about the
    // changed record.
    ASSERT_TRUE(parsed.ok()) << c.name;
    tp::Template tree = parsed.take();
    c.change(tree);
    // The planner gets the unchanged source beside the changed tree and has to notice the
    // difference by itself.
    auto plan = build_format_plan(c.source, tree);
    // Ends the test here when a plan is built after all, because the lines below read its error.
    ASSERT_FALSE(plan.ok()) << c.name;
    EXPECT_EQ(plan.error().kind, c.kind) << c.name;
    EXPECT_EQ(plan.error().range, c.range) << c.name;
    EXPECT_TRUE(plan.error().message.starts_with(c.message)) << c.name << ": " << plan.error().message;
  }
}

// Calls the walk directly with a span that starts on the second byte of the character, which takes
// 3..5.
TEST(TemplateFormatterGuards, BodySpanInsideACharacter) {
  const std::string source = "<p>\xC3\xA9</p>";
  FormatPlan plan;
  ContentCache content;
  PlanState state(plan, source, content);
  // With no elements and no comments in the tree, the body span itself is the only thing left to
  // refuse.
  tp::Template empty;
  const CommentIndex comments(empty.comments);
  WalkContext context;
  // Both sources are the same text, as for an outer document rather than a template nested in one
  // of its attributes.
  context.outer_source = source;
  context.source = source;
  context.comments = &comments;
  auto walked = walk_source(context, empty, 4, 5, std::nullopt, true, state);
  ASSERT_FALSE(walked.ok());
  EXPECT_EQ(walked.error().range, (Span{4, 5}));
  EXPECT_EQ(walked.error().message, "template body span is not valid UTF-8 source");
}

// Head, closing part and end tag are read in that order, also without items.
TEST(TemplateFormatterGuards, TagLayoutSpansInsideACharacter) {
  // The two-byte character takes offsets 2 and 3, so 3 is not a boundary. After it come the space
  // at 4, the attribute at 5..10, ">" at 10 and the end tag at 11..15.
  const std::string text = "<p\xC3\xA9 a=\"1\"></p>";
  const std::vector<ProtectedRange> none;
  const MergedRanges ranges(none);
  struct Case {
    TagLayout layout;
    Span range;
  };
  // Each layout below starts from the one before, repairs its bad span and spoils another, so a
  // case holds one bad span and the reported range shows which read failed.
  TagLayout head;
  head.tag_span = {0, 10};
  // The name ends at 3, inside the character. The error gives 0..3, from the start of the tag to
  // the end of the name.
  head.name_span = {1, 3};
  head.close_span = {9, 10};
  TagLayout close = head;
  close.name_span = {1, 4};
  // The name is sound now, and the closing part starts inside the character instead.
  close.close_span = {3, 10};
  TagLayout end_tag = close;
  end_tag.close_span = {9, 10};
  // Both offsets are character boundaries, but the start lies past the end, and that is refused
  // with the same message.
  end_tag.empty_body_end_tag = Span{14, 11};
  TagLayout value = end_tag;
  value.empty_body_end_tag.reset();
  // The item and its key are sound; only the last span, 3..9, starts inside the character.
  value.items.push_back({StartTagItem::Kind::Attribute, {5, 10}, {5, 6}, Span{3, 9}});
  const Case cases[] = {{head, {0, 3}}, {close, {3, 10}}, {end_tag, {14, 11}}, {value, {3, 9}}};
  for (const Case& c : cases) {
    // A new collector for each layout, so edits gathered before one failure do not reach the next
    // case.
    EditCollector collector(text, ranges, output_size_limit(text.size()));
    auto status = push_tag_layout_edits(c.layout, "\n", collector);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, FormatErrorKind::Source);
    EXPECT_EQ(status.error().range, c.range);
    EXPECT_EQ(status.error().message, "formatter source span is not on UTF-8 boundaries");
  }
}

}  // namespace
}  // namespace zarvo::template_formatter
