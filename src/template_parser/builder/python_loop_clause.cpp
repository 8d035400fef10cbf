// Loop variables and outside names of a Python `c-for` clause.
#include "template_parser/builder/python_loop_clause.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "python_ast/nodes.hpp"
#include "python_parser/parse_options.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "support/internal_failure.hpp"
#include "template_parser/builder/python_simple_text.hpp"
#include "template_parser/builder/python_template_braces.hpp"
#include "template_parser/builder/text_rules.hpp"
#include "template_parser/grammar/utf8_chars.hpp"

namespace zarvo::template_parser {

namespace {

namespace ast = vesk::python_ast;

// The prefix is 10 bytes long, so byte n of the clause sits at n + 10 in the wrapped text, and
// every mapping back subtracts that size. `None` stands where a generator's element goes and reads
// no name, so the wrapper adds nothing to the clause's names.
constexpr std::string_view kPrefix = "(None for ";
constexpr std::string_view kSuffix = "\n)";

// A wrapped-text range moved into the clause, floored at 0 and clamped to
// the clause.
std::pair<uint64_t, uint64_t> clause_range(vesk::TextRange range, std::string_view clause) {
  // For the 7-byte clause `x in xs`, wrapped offset 15 becomes 5, offset 4 (inside the prefix)
  // becomes 0, and offset 19 (past the suffix) becomes 7. The comparison comes before the
  // subtraction because the values are unsigned and would wrap around.
  const auto move = [&](uint32_t wrapped) -> uint64_t {
    const uint64_t at = wrapped < kPrefix.size() ? 0 : wrapped - kPrefix.size();
    return at < clause.size() ? at : clause.size();
  };
  return {move(range.start().raw), move(range.end().raw)};
}

// Appends the variables bound by one `for` target, left to right.
BackendResult<bool> walk_loop_targets(const ast::PythonExpr& target, std::string_view clause,
                                      ForwardLineCursor& cursor, std::vector<Token>& variables) {
  // An explicit stack takes the place of recursion, so deeply nested tuples cannot exhaust the
  // call stack.
  std::vector<const ast::PythonExpr*> pending{&target};
  while (!pending.empty()) {
    const ast::PythonExpr* expr = pending.back();
    pending.pop_back();
    while (const ast::ExprStarred* starred = expr->as<ast::ExprStarred>()) expr = starred->value;
    if (expr->is<ast::ExprName>()) {
      const auto [start, end] = clause_range(expr->range(), clause);
      variables.push_back(Token{std::string(clause.substr(start, end - start)), start, end, cursor.at(start)});
    } else if (const ast::ExprTuple* tuple = expr->as<ast::ExprTuple>()) {
      // Items are pushed last to first so that they pop in text order: `a, (b, c)` yields a, b, c.
      // The forward-moving cursor and the order of the variables both rely on this.
      for (uint32_t i = tuple->elts.size(); i > 0; --i) pending.push_back(&tuple->elts[i - 1]);
    } else {
      // Targets that Python itself accepts, such as `x.y`, `x[0]` or `[a, b]`, end here too. An
      // empty tuple does not: it adds no variable, and the caller refuses it.
      return fmt::format(
          "Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but "
          "found: Discriminant({})",
          static_cast<unsigned>(expr->tag()));
    }
  }
  return true;
}

// A part's refusal with every "byte range A..B" it names moved by `shift`,
// from the part's own offsets into the clause's.
std::string in_clause_offsets(std::string_view message, uint64_t shift) {
  // With a shift of 5, "byte range 3..7" becomes "byte range 8..12". Text around the numbers is
  // copied unchanged.
  constexpr std::string_view kRange = "byte range ";
  std::string out;
  size_t at = 0;
  for (size_t found = message.find(kRange); found != std::string_view::npos; found = message.find(kRange, at)) {
    size_t cursor = found + kRange.size();
    const auto number = [&](uint64_t& value) {
      const size_t first = cursor;
      value = 0;
      // Eighteen digits always fit in 64 bits, so the accumulation cannot overflow.
      while (cursor < message.size() && message[cursor] >= '0' && message[cursor] <= '9' && cursor - first < 18) {
        value = value * 10 + static_cast<uint64_t>(message[cursor++] - '0');
      }
      return cursor > first;
    };
    uint64_t start = 0;
    uint64_t end = 0;
    // Evaluation runs left to right: the first number, the two dots, a step over them, then the
    // second number. Both numbers must be present before either is shifted.
    const bool range = number(start) && message.substr(cursor, 2) == ".." && (cursor += 2, number(end));
    out += message.substr(at, found + kRange.size() - at);
    if (range) {
      out += fmt::format("{}..{}", start + shift, end + shift);
      at = cursor;
    } else {
      // Without two numbers the phrase is kept as written, and the search resumes just after it,
      // so the loop still advances.
      at = found + kRange.size();
    }
  }
  out += message.substr(at);
  return out;
}

// Appends the names `expr` (a subtree of the clause's parse, whose ranges
// are offsets into `wrapped`) reads that no visible loop variable binds.
// The check runs over the subtree as parsed: it reads and refuses exactly as
// the expression reader does on the subtree's text.
BackendResult<bool> map_loop_variable_ranges(ast::Arena& arena, ast::PythonExpr& expr, std::string_view wrapped,
                                             const NameSet& bound, ForwardLineCursor& cursor,
                                             std::vector<Token>& used) {
  const uint32_t start = expr.range().start().raw;
  const uint32_t end = expr.range().end().raw;
  // This also guards the unsigned subtraction below, which needs a start at or past the prefix.
  if (start < kPrefix.size() || end > wrapped.size()) {
    return std::string("Internal error while mapping for-loop variable ranges.");
  }
  // In `x in xs` the iterable starts at wrapped offset 15, so the shift is 5. The check reports
  // offsets from the subtree's own start, and adding the shift gives clause offsets.
  const uint64_t shift = start - kPrefix.size();
  auto checked = python_safe_eval::check_safe_subexpression(arena, expr, wrapped);
  if (!checked.ok()) return in_clause_offsets(checked.error(), shift);
  // The prefix is 0 because `wrapped` still includes the wrapper, so the node's ranges index it
  // directly.
  if (std::optional<std::string> refusal = template_braces_refusal(expr, wrapped, 0)) return std::move(*refusal);
  for (python_safe_eval::NameSpan& name : checked.value()) {
    // Only the comparison uses the normalized form; the recorded token keeps the name as the check
    // returned it.
    if (bound.contains(nfkc_form(name.text))) continue;
    const uint64_t name_start = name.start + shift;
    used.push_back(Token{std::move(name.text), name_start, name.end + shift, cursor.at(name_start)});
  }
  return true;
}

// The comment tokens of the clause's parse, in clause coordinates. A comment
// runs to its line break, so it never reaches into the wrapper's suffix.
std::vector<Comment> clause_comments(const vesk::python_parser::PythonTokens& tokens, std::string_view clause) {
  std::vector<Comment> comments;
  // Without a `#` there can be no comment token, which saves the walk. A `#` inside a string
  // passes this test but produces no comment below.
  if (clause.find('#') == std::string_view::npos) return comments;
  ForwardLineCursor cursor(clause);
  for (const vesk::python_parser::PythonToken& token : tokens) {
    if (token.kind != vesk::python_parser::PythonTokenKind::Comment) continue;
    const auto [start, end] = clause_range(token.range, clause);
    // Skipping empty ranges also guarantees the one byte that the body drops from the front.
    if (start >= end) continue;
    const std::string_view text = clause.substr(start, end - start);
    Token whole{std::string(text), start, end, cursor.at(start)};
    Token body{std::string(text.substr(1)), start + 1, end, cursor.at(start + 1)};
    comments.push_back(Comment{std::move(whole), std::move(body)});
  }
  return comments;
}

}  // namespace

std::pair<uint64_t, uint64_t> offset_to_line_col(std::string_view text, uint64_t offset) {
  return ForwardLineCursor(text).at(offset);
}

BackendResult<LoopVariables> extract_python_loop_variables(std::string_view clause) {
  // The shortcut accepts only ASCII, so it can run before the UTF-8 check.
  if (std::optional<LoopVariables> simple = read_simple_python_loop_clause(clause)) return std::move(*simple);
  if (!detail::is_well_formed_utf8(clause)) return std::string(kMalformedExpressionText);
  auto parsed = python_safe_eval::parse_expression_mapped(vesk::python_parser::SourcePieces{kPrefix, clause, kSuffix});
  if (!parsed.ok()) return parsed.error();
  vesk::python_parser::ParsedPython& parse = parsed.value();
  const ast::ModExpression* module = parse.expression();
  support::check_invariant(module != nullptr && module->body != nullptr, "a loop clause parse gave no expression");
  ast::ExprGenerator* generator = module->body->as<ast::ExprGenerator>();
  // A clause can close the wrapper's parenthesis itself: `x in xs) + (y` parses, but as an
  // addition, and is refused here.
  if (generator == nullptr) {
    return std::string(
        "Tag '<c-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or 'x in "
        "range(3) for y in range(2) if x > y').");
  }
  if (generator->generators.empty()) {
    return std::string("Tag '<c-for>' 'each' attribute must contain at least one 'for ... in ...' clause.");
  }

  // Refused as in every other comprehension: the host's sandbox evaluates
  // no asynchronous one.
  for (const ast::Comprehension& comprehension : generator->generators) {
    // The prefix supplies a plain `for`, so only a later clause can be async, as in `x in xs async
    // for y in ys`. This pass finishes before any target is walked, so its message takes
    // precedence over theirs.
    if (comprehension.is_async) {
      return std::string("Validation Error: Async comprehensions are not allowed for security reasons");
    }
  }

  LoopVariables out;
  // For `a, b in p for c in q` this holds 0 and 2: the first clause owns variables 0 and 1, the
  // second owns variable 2.
  std::vector<size_t> first_of_clause;  // index of each clause's first variable
  ForwardLineCursor variable_cursor(clause);
  for (const ast::Comprehension& comprehension : generator->generators) {
    first_of_clause.push_back(out.variables.size());
    BackendResult<bool> walked = walk_loop_targets(comprehension.target, clause, variable_cursor, out.variables);
    if (std::string* message = std::get_if<std::string>(&walked)) return std::move(*message);
    // Reached by a target such as `()`, which is walked without error but binds nothing.
    if (out.variables.size() == first_of_clause.back()) {
      return std::string(
          "Tag '<c-for>' 'each' attribute: each 'for ... in ...' clause must have at least one loop variable.");
    }
  }
  if (out.variables.empty()) return std::string("Tag '<c-for>' 'each' attribute must have at least one loop variable.");

  NameSet bound;
  ForwardLineCursor used_cursor(clause);
  // The order inside this loop carries the scoping: read the iterable, bind the clause's targets,
  // then read its conditions. For `x in xs for y in x if y`, only `xs` is recorded, since x is
  // bound before the second iterable and y before the condition. Binding earlier would hide the
  // outer `x` in `x in x`.
  for (size_t j = 0; j < generator->generators.size(); ++j) {
    ast::Comprehension& comprehension = generator->generators[j];
    BackendResult<bool> mapped =
        map_loop_variable_ranges(*parse.arena, comprehension.iter, parse.source, bound, used_cursor, out.used);
    if (std::string* message = std::get_if<std::string>(&mapped)) return std::move(*message);
    // A clause's variables end where the next clause's begin, or at the end of the list for the
    // last clause.
    const size_t last = j + 1 < first_of_clause.size() ? first_of_clause[j + 1] : out.variables.size();
    for (size_t v = first_of_clause[j]; v < last; ++v) bound.insert(nfkc_form(out.variables[v].content));
    for (ast::PythonExpr& condition : comprehension.ifs) {
      mapped = map_loop_variable_ranges(*parse.arena, condition, parse.source, bound, used_cursor, out.used);
      if (std::string* message = std::get_if<std::string>(&mapped)) return std::move(*message);
    }
  }
  // What CPython refuses of the comprehension as a whole, which no part
  // shows alone (`x in xs if (x := 1)`).
  if (std::optional<std::string> refusal = python_safe_eval::loop_clause_refusal(
          *parse.arena, *module->body, static_cast<uint32_t>(kPrefix.size()), static_cast<uint32_t>(clause.size()))) {
    return std::move(*refusal);
  }
  // Comments are gathered only once nothing has been refused.
  out.comments = clause_comments(parse.tokens, clause);
  return out;
}

}  // namespace zarvo::template_parser
