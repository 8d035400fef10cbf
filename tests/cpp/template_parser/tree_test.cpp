// Equality and copies of the template tree's records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tree_fixtures.hpp"

namespace zarvo::template_parser {
namespace {

using namespace testing;

// A template that uses every kind of record once: a `<c-fill>` with an
// attribute carrying a fill-data pattern and a comment, a body with text
// and an expression, a self-closing node, and template-level lists.
Template sample() {
  // The inner offsets follow from the pattern text starting at 14: `a` is two bytes in at 16, `b`
  // seven bytes in at 21 and `r` twelve bytes in at 26. Other offsets in this tree need not fit
  // one real source, since the tests only compare stored values.
  HtmlAttr data{tok("data=\"{ a as b, **r }\"", 8), tok("data", 8), tok("\"{ a as b, **r }\"", 13),
                tok("{ a as b, **r }", 14), U'"', HtmlAttrKind::Static, {Comment{tok("{#c#}", 1), tok("c", 3)}},
                {tok("a", 16)},
                FillDataPattern{tok("{ a as b, **r }", 14), std::nullopt, {FillDataField{tok("a", 16), tok("b", 21)}},
                                tok("r", 26)}};
  HtmlStartTag fill_tag = start_tag("c-fill", 0);
  fill_tag.attrs.push_back(data);
  Template body = template_of({});
  body.elements.push_back(text_element("hi ", 40));
  body.elements.push_back(expr_element("b", 43));
  // This slot is set to true and the template-level slot below is left unset, so the change table
  // can test both true to false and unset to true.
  body.slots.push_back(StaticNamedSlot{tok("default", 50), true});
  NodeWithBody fill{fill_tag, end_tag("c-fill", 60), std::move(body), {tok("x", 3)}, {tok("b", 21)}, {}, false};
  Template result = template_of({});
  result.elements.push_back(TemplateElement{Node{std::move(fill)}});
  result.elements.push_back(self_closing_element("br", 70));
  result.comments.push_back(Comment{tok("{#c#}", 1), tok("c", 3)});
  result.used_variables.push_back(tok("x", 3));
  result.slots.push_back(StaticNamedSlot{tok("default", 50), std::nullopt});
  return result;
}

// Relies on the first element being the fill node with a body; on another node variant `std::get`
// throws. After a change that swaps or replaces elements, this no longer reaches the fill node.
NodeWithBody& fill_node(Template& value) {
  return std::get<NodeWithBody>(as_node(value.elements[0]).value);
}

// Needs the fill node's start tag to have at least one attribute. It returns a reference into the
// tree, so writes through it change the tree.
HtmlAttr& data_attr(Template& value) {
  return fill_node(value).start_tag.attrs[0];
}

// Each change touches one field somewhere in the tree; every one of them
// must make the changed copy unequal to the original.
TEST(TemplateTreeEquality, EveryFieldCounts) {
  // Each entry pairs a label, printed on failure, with one edit. A new field in a tree record
  // needs an entry here, and `sample` must give it a value that the edit really changes.
  const std::pair<const char*, std::function<void(Template&)>> changes[] = {
      {"token content", [](Template& t) { data_attr(t).key.content = "date"; }},
      {"token start", [](Template& t) { data_attr(t).key.set_start_index(data_attr(t).key.start_index() + 1); }},
      {"token end", [](Template& t) { data_attr(t).key.set_end_index(data_attr(t).key.end_index() + 1); }},
      {"token line",
       [](Template& t) {
         // The setter takes line and column together, so the old column is passed back to leave
         // the line as the only difference.
         Token& key = data_attr(t).key;
         key.set_line_col({key.line() + 1, key.column()});
       }},
      {"token column",
       [](Template& t) {
         Token& key = data_attr(t).key;
         key.set_line_col({key.line(), key.column() + 1});
       }},
      {"attr value absent", [](Template& t) { data_attr(t).value.reset(); }},
      {"quote char", [](Template& t) { data_attr(t).quote_char = U'\''; }},
      {"quote char absent", [](Template& t) { data_attr(t).quote_char.reset(); }},
      {"attr kind", [](Template& t) { data_attr(t).kind = HtmlAttrKind::Expression; }},
      {"attr comment", [](Template& t) { data_attr(t).comments.clear(); }},
      {"pattern whole", [](Template& t) { data_attr(t).fill_data_pattern->whole = tok("r", 26); }},
      {"pattern field target", [](Template& t) { data_attr(t).fill_data_pattern->fields[0].target.content = "c"; }},
      {"pattern rest", [](Template& t) { data_attr(t).fill_data_pattern->rest.reset(); }},
      {"pattern absent", [](Template& t) { data_attr(t).fill_data_pattern.reset(); }},
      {"self closing flag", [](Template& t) { fill_node(t).start_tag.is_self_closing = true; }},
      {"end tag name", [](Template& t) { fill_node(t).end_tag.name.content = "c-fil"; }},
      {"introduced", [](Template& t) { fill_node(t).introduced_variables.clear(); }},
      {"contains fills", [](Template& t) { fill_node(t).contains_fills = true; }},
      {"body text", [](Template& t) { std::get<Text>(fill_node(t).body.elements[0].value).token.content = "ho "; }},
      {"body expr variable",
       [](Template& t) { element_expr(fill_node(t).body.elements[1])->used_variables[0].set_start_index(0); }},
      {"body slot required", [](Template& t) { fill_node(t).body.slots[0].required = false; }},
      {"slot unknown to true", [](Template& t) { t.slots[0].required = true; }},
      {"element kind", [](Template& t) { t.elements[1] = text_element("<br/>", 70); }},
      {"node variant",
       [](Template& t) { t.elements[1] = with_body_element("br", 70, Template(), 75); }},
      {"element order", [](Template& t) { std::swap(t.elements[0], t.elements[1]); }},
      {"element count", [](Template& t) { t.elements.pop_back(); }},
      {"template comment", [](Template& t) { t.comments[0].value.content = "d"; }},
      {"template variable", [](Template& t) { t.used_variables.push_back(tok("y", 0)); }},
  };
  // Const, so an edit meant for a copy cannot be applied to the original by mistake.
  const Template original = sample();
  for (const auto& [name, change] : changes) {
    // A fresh copy per entry keeps edits from piling up; otherwise an earlier difference would
    // hide a field that the comparison ignores.
    Template changed = clone_template(original);
    // Without this check, a faulty copy would make the inequality below pass for the wrong reason.
    ASSERT_TRUE(changed == original) << name;
    change(changed);
    EXPECT_FALSE(changed == original) << name;
    // Checked in both directions because lists may differ in length either way: `element count`
    // makes the changed tree shorter, `template variable` makes it longer. A comparison that
    // walked only the left-hand list would miss one of them.
    EXPECT_FALSE(original == changed) << name;
  }
}

TEST(TemplateTreeEquality, ElementsAndNodesCompareByValue) {
  // Two separate builds share no nodes, so equality here can only come from comparing contents.
  Template one = sample(), two = sample();
  EXPECT_TRUE(one.elements[0] == two.elements[0]);
  EXPECT_FALSE(one.elements[0] == two.elements[1]);
  EXPECT_TRUE(as_node(one.elements[0]) == as_node(two.elements[0]));
  // The edit sits in the body's own comment list, below the node, so the element and node
  // comparisons must descend into the body to notice it.
  fill_node(two).body.comments.push_back(Comment{tok("a", 0), tok("a", 0)});
  EXPECT_FALSE(one.elements[0] == two.elements[0]);
  EXPECT_FALSE(as_node(one.elements[0]) == as_node(two.elements[0]));
  EXPECT_TRUE(Template() == Template());
}

TEST(TemplateTreeClone, CopiesAreEqualAndIndependent) {
  Template original = sample();
  // A second build that is never edited. Comparing against it shows whether editing a copy reached
  // the source through shared storage.
  const Template reference = sample();
  Template copy = clone_template(original);
  EXPECT_TRUE(copy == original);
  // Changing the copy anywhere leaves the source alone, and the other way round.
  std::get<Text>(fill_node(copy).body.elements[0].value).token.content = "changed";
  data_attr(copy).fill_data_pattern->fields.clear();
  EXPECT_TRUE(original == reference);
  fill_node(original).body.elements.clear();
  EXPECT_FALSE(copy == original);

  Template source = sample();
  // The copies are taken at every level, from a whole element down to a slot list, before the
  // source is cut apart below. `fields` is copied from `pattern`, which is itself a copy.
  TemplateElement element = clone_template_element(source.elements[0]);
  Node node = clone_node(as_node(source.elements[0]));
  std::vector<TemplateElement> elements = clone_template_elements(source.elements);
  HtmlStartTag tag = clone_html_start_tag(fill_node(source).start_tag);
  std::vector<HtmlAttr> attrs = clone_html_attrs(fill_node(source).start_tag.attrs);
  HtmlAttr attr = clone_html_attr(data_attr(source));
  FillDataPattern pattern = clone_fill_data_pattern(*data_attr(source).fill_data_pattern);
  std::vector<FillDataField> fields = clone_fill_data_fields(pattern.fields);
  std::vector<StaticNamedSlot> slots = clone_static_named_slots(fill_node(source).body.slots);
  // Emptying the source after copying means that a copy still sharing its parts would now differ
  // from `reference`.
  fill_node(source).body.elements.clear();
  data_attr(source).fill_data_pattern.reset();
  fill_node(source).body.slots.clear();
  source.elements.pop_back();
  EXPECT_TRUE(element == reference.elements[0]);
  EXPECT_TRUE(node == as_node(reference.elements[0]));
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_TRUE(elements[0] == reference.elements[0] && elements[1] == reference.elements[1]);
  // The tag is checked against the untouched reference, and each later line uses an already
  // checked copy as its expected value: attributes against the tag, the pattern against the
  // attribute, the fields against the pattern. The first failure in this run is thus the one to
  // look at.
  EXPECT_EQ(tag, std::get<NodeWithBody>(as_node(reference.elements[0]).value).start_tag);
  EXPECT_EQ(attrs, tag.attrs);
  EXPECT_EQ(attr, tag.attrs[0]);
  EXPECT_EQ(pattern, *attr.fill_data_pattern);
  EXPECT_EQ(fields, pattern.fields);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0], (StaticNamedSlot{tok("default", 50), true}));
  EXPECT_TRUE(clone_static_named_slots({}).empty());
}

// Runs the shared accessors on both node variants, since callers use them without knowing which
// one they hold. `fill` and `br` refer into `value`, so the tree must stay unchanged while they
// are in use.
TEST(TemplateTree, NodeAccessors) {
  Template value = sample();
  const Node& fill = as_node(value.elements[0]);
  const Node& br = as_node(value.elements[1]);
  EXPECT_EQ(node_start_tag(fill).name.content, "c-fill");
  EXPECT_EQ(node_start_tag(br).name.content, "br");
  EXPECT_EQ(node_used_variables(fill).size(), 1u);
  EXPECT_EQ(node_introduced_variables(fill)[0].content, "b");
  EXPECT_TRUE(node_comments(br).empty());
  EXPECT_FALSE(node_contains_fills(fill));
  EXPECT_STREQ(html_attr_kind_name(HtmlAttrKind::Expression), "Expression");
}

// A node element whose node was moved away is empty: it compares equal only
// to another empty one, and reading its node is an internal failure, not a
// null dereference.
TEST(TemplateTree, MovedFromNodeElementIsReadSafely) {
  // Two trees are needed because the check compares one emptied element with another.
  Template value = sample(), other = sample();
  // Moving out leaves the slot in the vector: `elements[0]` still exists but no longer holds a
  // node.
  TemplateElement taken = std::move(value.elements[0]);
  TemplateElement also_taken = std::move(other.elements[0]);
  // The two accessors differ on an empty element: `element_node` returns null for the caller to
  // test, while `as_node` throws.
  EXPECT_EQ(element_node(value.elements[0]), nullptr);
  EXPECT_THROW(as_node(value.elements[0]), zarvo::support::InternalFailure);
  EXPECT_TRUE(value.elements[0] == other.elements[0]);
  EXPECT_FALSE(value.elements[0] == taken);
  EXPECT_TRUE(taken == also_taken);
}

// Records made in an arena read, compare and move like boxed ones, and the
// arena lives as long as any of them: a record moved out of its tree and
// the hold that made it outlives both.
TEST(TemplateTree, ArenaRecordsOutliveTheirTreeAndHold) {
  // Declared outside the block so that it outlives both the tree and the hold.
  std::optional<TemplateElement> kept;
  {
    // Declared before `value`, so it is destroyed after the tree at the end of the block.
    RecordArenaHold hold;
    Template value = template_of({});
    // Each round adds a node and then an expression, so even indexes hold nodes and odd ones
    // expressions. The moves below depend on this: 0, 2 and 4 are all nodes.
    for (int i = 0; i < 200; ++i) {
      // `made_in_arena` takes a callable that produces the record, while `in_arena` below takes a
      // finished record; both ways are exercised.
      value.elements.push_back(TemplateElement{Box<Node>::made_in_arena(
          hold.arena(), [] { return Node{NodeSelfClosing{start_tag("br", 0, true), {}, {}, {}, false}}; })});
      value.elements.push_back(TemplateElement{
          Box<Expr>::in_arena(hold.arena(), Expr{tok("{{ a }}", 8), tok(" a ", 10), {tok("a", 11)}, {}})});
    }
    // The right-hand side is built without the arena, so equality must not depend on where a
    // record is stored.
    EXPECT_TRUE(value.elements[0] == self_closing_element("br", 0));
    EXPECT_TRUE(value.elements[1] == expr_element("a", 8));
    kept.emplace(std::move(value.elements[2]));
    value.elements[4] = std::move(value.elements[0]);  // frees the record it replaces
  }
  // Stops the test on null, since the next line dereferences the pointer.
  ASSERT_NE(element_node(*kept), nullptr);
  EXPECT_EQ(node_start_tag(*element_node(*kept)).name.content, "br");
}

// The first name a window shows from a position, through the index of the
// levels, against a scan, over generated levels (a run of deeper levels
// hides names as a nest of loops does).
TEST(TemplateTreeLists, LevelIndexFindsTheNameAScanFinds) {
  // A fixed seed gives the same levels and windows on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    // Uses the upper half of the state because the low bits of such a generator repeat with short
    // periods. The result is below `bound`, which must not be zero; this is why the calls below
    // add one to sizes that may be zero.
    return (seed >> 16) % bound;
  };
  // The sizes include a single level, exact powers of two and values just past them, where an
  // index built over blocks or halves is most likely to go wrong.
  for (size_t size : {1, 2, 3, 5, 8, 33, 64, 100, 257}) {
    std::vector<uint32_t> levels(size);
    // About one level in four is 0 to 2 and the others are 3 or more, which gives long runs of
    // deep levels broken by a few shallow ones.
    for (uint32_t& level : levels) level = next(4) == 0 ? next(3) : 3 + next(size);
    const LevelIndex index(levels);
    for (int sample = 0; sample < 300; ++sample) {
      const size_t from = next(static_cast<uint32_t>(size + 1));
      // `from` may equal `size` and `to` may equal `from`, so empty windows are covered, including
      // one at the very end.
      const size_t to = from + next(static_cast<uint32_t>(size - from + 1));
      // Goes up to `size + 3`, one above the highest level generated, so some queries are met by
      // the first position of the window.
      const uint32_t level = next(static_cast<uint32_t>(size + 4));
      // The plain scan defines the right answer: the first position whose level is not above
      // `level`, or `to` if there is none. With levels 5, 4, 1 and level 2, the window 0 to 3
      // gives 2, and the window 0 to 2 also gives 2, its end.
      size_t scanned = from;
      while (scanned < to && levels[scanned] > level) ++scanned;
      ASSERT_EQ(index.next_shown(from, to, level), scanned) << size << " " << from << " " << to << " " << level;
    }
  }
}

}  // namespace
}  // namespace zarvo::template_parser
