// The built-in tag rules and the control-flow predecessor table, row by row.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "template_parser/tag_tables.hpp"
#include "template_parser/tree_nested_form.hpp"

namespace zarvo::template_parser {
namespace {

// A row in the field forms the `TagRules` repr uses.
std::string row_form(const TagRules& rules) {
  // Joins the five fields with ` | ` in a fixed order: allowed attributes, required attributes,
  // allowed slots, required slots, slot data fields. The expected rows below rely on that order.
  std::string out;
  append_nested(out, rules.allowed_attrs);
  out += " | ";
  append_nested(out, rules.required_attrs);
  out += " | ";
  append_nested(out, rules.allowed_slots);
  out += " | ";
  append_nested(out, rules.required_slots);
  out += " | ";
  append_nested(out, rules.slot_data_fields);
  return out;
}

// The text keeps an absent list apart from an empty one: `c-slot` has `None` for its allowed
// attributes, while `c-else` has `Some([])`. Rows are compared by position, so reordering the
// table fails here even if its contents are unchanged.
TEST(TagTables, BuiltinTagRulesRowsInOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"c-if", R"(Some([["cond"]]) | [["cond"]] | None | [] | {})"},
      {"c-elif", R"(Some([["cond"]]) | [["cond"]] | None | [] | {})"},
      {"c-else", R"(Some([]) | [] | None | [] | {})"},
      {"c-for", R"(Some([["each"]]) | [["each"]] | None | [] | {})"},
      {"c-empty", R"(Some([]) | [] | None | [] | {})"},
      {"c-raw", R"(Some([]) | [] | None | [] | {})"},
      {"c-fill", R"(Some([["name", "c-name"], ["data"], ["fallback"]]) | [["name", "c-name", "c-bind"]] | None | [] | {})"},
      {"c-slot", R"(None | [] | None | [] | {})"},
      {"c-component", R"(None | [["is", "c-is", "c-bind"]] | None | [] | {})"},
      {"c-element", R"(None | [["is", "c-is", "c-bind"]] | Some(["default"]) | [] | {})"},
  };
  const auto table = builtin_tag_rules();
  // Has to stop the test on a mismatch, since the loop indexes `expected` by the table's size.
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].tag, expected[i].first);
    EXPECT_EQ(row_form(table[i].rules), expected[i].second) << expected[i].first;
    // Compares addresses, not contents: the lookup must return the rules stored in the table
    // itself, not an equal copy.
    EXPECT_EQ(find_builtin_tag_rules(expected[i].first), &table[i].rules);
  }
  // Lookup is exact: upper case, a trailing space and the empty string all miss. `c-bind` appears
  // inside rows as an attribute name but has no row of its own.
  for (const char* absent : {"c-foo", "C-IF", "c-if ", "", "c-bind"}) {
    EXPECT_EQ(find_builtin_tag_rules(absent), nullptr) << absent;
  }
}

TEST(TagTables, ConcurrentFirstUseSeesOneTable) {
  // Sized up front so that each thread writes its own slot. No lock is needed, and no reallocation
  // can move a slot during a write.
  std::vector<const BuiltinTagRulesEntry*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&seen, i] { seen[i] = builtin_tag_rules().data(); });
  }
  // All writes to `seen` must be finished before the loop below reads it.
  for (auto& thread : threads) thread.join();
  for (const auto* table : seen) EXPECT_EQ(table, builtin_tag_rules().data());
}

TEST(TagTables, ControlFlowPredecessorsKeepTableOrder) {
  using Names = std::vector<std::string_view>;
  const std::pair<const char*, Names> expected[] = {
      {"c-elif", {"c-if", "c-elif"}},
      {"c-else", {"c-if", "c-elif"}},
      {"c-empty", {"c-for"}},
  };
  const auto table = control_flow_predecessors();
  ASSERT_EQ(table.size(), std::size(expected));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].tag, expected[i].first);
    // The predecessors are copied into a vector so that `==` checks both their values and their
    // order.
    EXPECT_EQ(Names(table[i].predecessors.begin(), table[i].predecessors.end()), expected[i].second);
    const auto found = find_control_flow_predecessors(expected[i].first);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(Names(found->begin(), found->end()), expected[i].second);
  }
  // `c-if` and `c-for` occur as predecessors of other tags but have no entry themselves, so the
  // lookup gives an empty optional, not an empty list.
  for (const char* absent : {"c-if", "c-for", "C-ELSE", "c-slot"}) {
    EXPECT_FALSE(find_control_flow_predecessors(absent).has_value()) << absent;
  }
}

}  // namespace
}  // namespace zarvo::template_parser
