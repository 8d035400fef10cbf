// Replayed tag-layout passes give what the pass loop gives: the same text or
// error and the same number of changing passes, on lines of tags that take
// many passes to settle (control chains, nested inline tags, comments and
// expressions among them, line endings of every kind, padding around), and
// the same growth refusals at every limit near the sizes the passes reach.
#include <gtest/gtest.h>

#include <random>

#include "formatter_test_support.hpp"
#include "template_formatter/tag_layout_passes.hpp"

namespace zarvo::template_formatter {
namespace {

struct Outcome {
  std::string text;
  uint64_t passes = 0;
  uint64_t replayed = 0;
};

Outcome run_with(std::string_view text, bool replay, bool sweep = false) {
  Outcome out;
  RunOptions options;
  options.replay_tag_layouts = replay;
  options.sweep_tag_layouts = sweep;
  options.changing_passes = &out.passes;
  options.replayed_passes = &out.replayed;
  auto result = format_until_stable(text, options);
  out.text = result.ok() ? result.value().text : "error: " + error_text(result.error());
  return out;
}

// One line of tags, in one of a few families, with padding around it.
class LineGenerator {
 public:
  // Without `calls`, conditions are names and branches texts.
  explicit LineGenerator(uint32_t seed, bool calls = true) : random_(seed), calls_(calls) {}

  std::string document() {
    const char* const endings[] = {"\n", "\r\n", "\r"};
    ending_ = endings[pick(3)];
    const std::string& ending = ending_;
    // Some lines hold what may move with a column besides tag layouts (a
    // block element's line breaks, a Python value laid out to its width, a
    // nested template): a replay stops where one moves, and the loop goes
    // on alone.
    moving_values_ = chance(30);
    std::string text;
    if (chance(30)) text += "{# " + std::string(pick(200), 'p') + " #}" + ending;
    if (chance(20)) text += "<div>" + ending + "  <p>a</p><p>b</p>" + ending + "</div>" + ending;
    if (chance(10)) text += "<p>é</p>" + ending;
    text += line(pick(60) + 1);
    if (chance(30)) text += ending + "<section><p>c</p></section>";
    if (chance(20)) text += ending + "{# " + std::string(pick(200), 'q') + " #}";
    return text;
  }

 private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::string line(int units) {
    std::string text;
    int open = 0;
    const int family = pick(3);
    // A condition is a name or an attribute chain (laid out alike at every
    // width), or a call, laid out again (and broken) as its tag moves.
    const int values = pick(calls_ ? 3 : 2);
    const auto value = [&](int i) {
      if (values == 0) return std::string("a");
      if (values == 1) return std::string("user.is_admin");
      return "f(user, " + std::to_string(i) + ")";
    };
    if (family == 0) text += "<c-if cond=\"" + value(0) + "\">x</c-if>";
    // A branch holds a text, or an expression laid out to the width its
    // line leaves.
    const bool expressions = calls_ && chance(30);
    const auto branch = [&](int i) { return expressions ? "{{ g(item, " + std::to_string(i) + ") }}" : std::string("x"); };
    for (int i = 0; i < units; ++i) {
      if (family == 0) {
        text += chance(85) ? "<c-elif cond=\"" + value(i) + "\">" + branch(i) + "</c-elif>" : unit();
      } else if (family == 1) {
        text += chance(80) ? "<span c-a='" + value(i) + "'>" : unit();
        ++open;
      } else {
        text += unit();
      }
    }
    if (family == 0 && chance(80)) text += "<c-else>y</c-else>";
    for (; open > 0; --open) text += "</span>";
    return text;
  }

  std::string unit() {
    // Units a replay models; the call expression (3) only where the replay
    // lays out values again.
    static constexpr int kReplayable[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 17, 18, 19, 3};
    switch (moving_values_ ? pick(20) : kReplayable[pick(calls_ ? 17 : 16)]) {
      case 0: return "<b class=\"aaaa bbbb\">t</b>";
      case 1: return "<img src=a.png />";
      case 2: return "{{ a }}";
      case 3: return "{{ f(aa, bb) }}";  // a layout that follows its width
      case 4: return "<div><p>a</p><p>b</p></div>";
      case 5: return "{# c #}";
      case 6: return "<i {# c #} a=\"1\">i</i>";
      case 7: return "<em title=\"caf\xC3\xA9 \xE2\x80\x94 d\xC3\xA9j\xC3\xA0\">e</em>";
      case 8: return "<input value=\"" + std::string(55, 'v') + "\" b>";
      case 9: return "<u" + ending_ + "  a=\"1\"   b = \"2\">u</u>";
      case 10: return "<br>";
      case 11: return "<a href=\"#\" c-if=\"ok\">l</a>";
      case 12: return "<span title='<>x</>'>n</span>";  // a nested template
      case 14: return "{{ user.name }}";
      case 15: return "<c-for each=\"x in xs\"><li>{{ x }}</li></c-for>";
      case 16: return "<span c-a='f(aa, bb)'>t</span>";
      case 17: return "{# fmt: skip #}<b   c=\"1\">t</b>";
      case 18: return "<c-for each=\"item in rows(table, 2)\"><i>t</i></c-for>";
      case 19: return "<b {# fmt: skip #}  #c-key=\"key(a, 1)\">t</b>";
      default: return "text ";
    }
  }

  std::mt19937 random_;
  bool calls_ = true;
  bool moving_values_ = false;
  std::string ending_;
};

std::string control_chain(int n, const std::string& cond = "a") {
  std::string text = "<c-if cond=\"" + cond + "\">x</c-if>";
  for (int i = 0; i < n; ++i) text += "<c-elif cond=\"" + cond + "\">x</c-elif>";
  return text + "<c-else>y</c-else>";
}

std::string nested_fills(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "<span c-a='x'>";
  for (int i = 0; i < n; ++i) text += "</span>";
  return text;
}

// Staircases whose values are calls: each is laid out again, and broken,
// as its tag moves.
std::string call_chain(int n) {
  std::string text = "<c-if cond=\"a.b\">x</c-if>";
  for (int i = 0; i < n; ++i) text += "<c-elif cond=\"f(user, " + std::to_string(i) + ")\">y</c-elif>";
  return text + "<c-else>z</c-else>";
}

std::string call_fills(int n, const std::string& key = "c-a") {
  std::string text;
  for (int i = 0; i < n; ++i) text += "<span " + key + "='f(x, " + std::to_string(i) + ")'>";
  for (int i = 0; i < n; ++i) text += "</span>";
  return text;
}

// A chain whose branches hold a call expression each.
std::string expression_chain(int n) {
  std::string text = "<c-if cond=\"a\">x</c-if>";
  for (int i = 0; i < n; ++i) text += "<c-elif cond=\"a\">{{ f(user, " + std::to_string(i) + ") }}</c-elif>";
  return text + "<c-else>z</c-else>";
}

// A staircase behind a suppression comment, and one with a skipped branch.
std::string skipped_chain(int n) {
  return "{# fmt: skip #}<p   a=\"1\">x</p>" + control_chain(n / 2).substr(0, control_chain(n / 2).size() - 18) +
         "{# fmt: skip #}<c-elif cond=\"b\"   >x</c-elif>" + control_chain(n - n / 2).substr(23);
}

// Counted steps of a run per byte of its input and output.
double work_per_byte(const std::string& text) {
  WorkCounter work;
  RunOptions options;
  options.work = &work;
  auto result = format_until_stable(text, options);
  EXPECT_TRUE(result.ok()) << error_text(result.error());
  if (!result.ok()) return 0;
  return static_cast<double>(work.steps) / static_cast<double>(text.size() + result.value().text.size());
}

TEST(TemplateFormatterLayoutReplay, GivesWhatThePassLoopGives) {
  uint64_t replayed_runs = 0;
  for (uint32_t seed = 0; seed < 400; ++seed) {
    const std::string text = LineGenerator(seed).document();
    const Outcome loop = run_with(text, false);
    const Outcome replay = run_with(text, true);
    EXPECT_EQ(replay.text, loop.text) << "seed " << seed << "\n" << text;
    EXPECT_EQ(replay.passes, loop.passes) << "seed " << seed << "\n" << text;
    replayed_runs += replay.replayed != 0;
    EXPECT_EQ(run_with(text, true, true).text, loop.text) << "seed " << seed << "\n" << text;
  }
  // Most lines are replayed; the rest show the loop going on alone.
  EXPECT_GT(replayed_runs, 50u);
}

TEST(TemplateFormatterLayoutReplay, StaircasesAreReplayedFromTheFirstPass) {
  for (const int n : {10, 40, 120}) {
    const std::string chain = control_chain(n);
    const std::string fills = nested_fills(n);
    for (const std::string& text : {chain, fills, "{# pad #}\r\n" + chain, call_chain(n), call_fills(n),
                                    call_fills(n, "#c-key"), "{# pad #}\r" + call_chain(n), skipped_chain(n),
                                    expression_chain(n / 2), "{# pad #}\r\n" + expression_chain(n / 2)}) {
      const Outcome loop = run_with(text, false);
      const Outcome replay = run_with(text, true);
      EXPECT_EQ(replay.text, loop.text) << text;
      EXPECT_EQ(replay.passes, loop.passes) << text;
      EXPECT_EQ(replay.replayed, loop.passes) << text;
      // Swept: one pass stands for them all (where no value is laid out
      // again).
      const Outcome swept = run_with(text, true, true);
      EXPECT_EQ(swept.text, loop.text) << text;
      if (text.find("f(") == std::string::npos) {  // no value or expression laid out again
        EXPECT_EQ(swept.replayed, loop.passes == 0 ? 0u : 1u) << text;
      }
    }
    // Python values on lines of their own stay where they are: the passes
    // after the page's line breaks are written are replayed.
    const std::string page = "<section>\n  <p>{{ user.name }}</p>\n</section>\n" + control_chain(n) +
                             "\n<c-for each=\"x in xs\"><li>{{ f(x, 1) }}</li></c-for>\n";
    const Outcome loop = run_with(page, false);
    const Outcome replay = run_with(page, true);
    EXPECT_EQ(replay.text, loop.text) << page;
    EXPECT_EQ(replay.passes, loop.passes) << page;
    if (loop.passes > 3) {
      EXPECT_GT(replay.replayed, 0u) << page;
    }
  }
}

// A staircase's output grows with the square of its length (the layout
// indents each level further); its work grows with input plus output,
// however long the chain and however much text lies before it.
TEST(TemplateFormatterLayoutReplay, StaircaseWorkGrowsWithInputPlusOutput) {
  const std::string padding(256 * 1024, 'p');
  const struct {
    const char* name;
    std::string small, large;
  } shapes[] = {
      {"control chain", control_chain(100), control_chain(200)},
      {"control chain on attribute chains", control_chain(80, "user.is_admin"), control_chain(160, "user.is_admin")},
      {"nested fills", nested_fills(100), nested_fills(200)},
      {"control chain on calls", call_chain(50), call_chain(100)},
      {"nested fills on calls", call_fills(50), call_fills(100)},
      {"padding before a chain on calls", "{# " + padding + " #}\n" + call_chain(100),
       "{# " + padding + padding + " #}\n" + call_chain(100)},
      {"a chain behind suppression comments", skipped_chain(100), skipped_chain(200)},
      {"a chain of call expressions", expression_chain(25), expression_chain(50)},
      {"padding before a chain", "{# " + padding + " #}\n" + control_chain(150),
       "{# " + padding + padding + " #}\n" + control_chain(150)},
  };
  for (const auto& shape : shapes) {
    const double small = work_per_byte(shape.small);
    const double large = work_per_byte(shape.large);
    std::cout << shape.name << ": " << small << " -> " << large << " steps per byte\n";
    EXPECT_LE(large, 1.25 * small) << shape.name;
  }
}

// One pass of the loop with a growth limit of the test's choosing.
FormatResult<std::string> one_pass(const std::string& text, uint64_t size_limit) {
  auto parsed = template_parser::parse_template(text);
  if (!parsed.ok()) return syntax_error_from_parse(parsed.error());
  auto plan = build_format_plan(text, parsed.value());
  if (!plan.ok()) return plan.error();
  TF_ASSIGN_OR_RETURN(std::vector<SourceEdit> edits, collect_pass_edits(text, plan.value(), size_limit));
  sort_source_edits(edits);
  return apply_source_edits(text, edits, size_limit);
}

constexpr uint64_t kNoLimit = ~uint64_t{0} >> 1;

// The loop from a text on: the text it settles on, or its error ("budget"
// for the budget's), and the passes that changed the text.
Outcome loop_from(std::string text, uint64_t changing, uint64_t budget, uint64_t size_limit) {
  Outcome out;
  while (true) {
    auto next = one_pass(text, size_limit);
    if (!next.ok()) return {"error: " + error_text(next.error()), out.passes};
    if (next.value() == text) {
      out.text = text;
      return out;
    }
    text = std::move(next).value();
    ++out.passes;
    if (changing + out.passes == budget) return {"error: budget", out.passes};
  }
}

TEST(TemplateFormatterLayoutReplay, RefusesWhereTheLoopRefuses) {
  uint64_t refusals = 0;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    // The replay from the first text, or from the third.
    std::string text = LineGenerator(1000 + seed, false).document();
    const uint64_t start = seed % 2 == 0 ? 0 : 2;
    uint64_t changing = 0;
    for (; changing < start; ++changing) {
      auto next = one_pass(text, kNoLimit);
      if (!next.ok() || next.value() == text) break;
      text = std::move(next).value();
    }
    if (changing < start) continue;
    auto parsed = template_parser::parse_template(text);
    if (!parsed.ok()) continue;
    auto planned = build_format_plan(text, parsed.value());
    if (!planned.ok()) continue;
    const FormatPlan& plan = planned.value();
    // Limits around every size the unlimited loop passes through.
    std::vector<uint64_t> limits = {text.size(), text.size() + 1};
    uint64_t loop_passes = 0;
    for (std::string walk = text; loop_passes < 200; ++loop_passes) {
      auto pass = one_pass(walk, kNoLimit);
      if (!pass.ok()) break;
      std::string next = std::move(pass).value();
      if (next == walk) break;
      for (const int64_t delta : {-60, -2, -1, 0, 1, 30, 90}) limits.push_back(next.size() + delta);
      walk = std::move(next);
    }
    // Budgets that the passes reach, pass exactly, and leave room.
    for (const uint64_t budget : {changing + loop_passes, changing + loop_passes + 1, uint64_t{1000}}) {
      for (const uint64_t limit : limits) {
        if (limit < text.size()) continue;  // a pass's text never passes its limit
        const Outcome loop = loop_from(text, changing, budget, limit);
        for (const bool sweep : {false, true}) {
          const TagLayoutPasses replay =
              replay_tag_layout_passes(text, plan, parsed.value(), changing, budget, limit, nullptr, sweep);
          const std::string where =
              "seed " + std::to_string(seed) + " budget " + std::to_string(budget) + " limit " + std::to_string(limit);
          if (replay.outcome == TagLayoutPasses::Outcome::Refused) {
            refusals += !sweep;
            const std::string error = error_text(*replay.error);
            EXPECT_EQ(error.find("did not converge") != std::string::npos ? "error: budget" : "error: " + error,
                      loop.text)
                << where;
          } else if (replay.outcome == TagLayoutPasses::Outcome::Settled) {
            EXPECT_EQ(replay.text, loop.text) << where;
            if (!replay.swept) {
              EXPECT_EQ(replay.passes, loop.passes) << where;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(refusals, 10u);
}

}  // namespace
}  // namespace zarvo::template_formatter
