// Prints rule definitions back in the grammar's notation: sequences joined
// by spaces, choices by " | ", groups as "( ... )", lookaheads as prefixes
// "!" and "&", repetitions as suffixes, literals in double quotes with the
// escapes \t \n \r \" \\, and "^" before a case-insensitive literal. The
// recursion follows the fixed shape of the grammar, not the input.
#include <string>

#include "template_parser/grammar/grammar_table.hpp"

namespace zarvo::template_parser {
namespace {

// Copies bytes through one at a time, so multi-byte characters come out unchanged; only the listed
// control characters, quotes and backslashes are escaped. The bytes a, quote, tab print as
// "a\"\t".
void append_literal(std::string& out, std::string_view bytes) {
  out += '"';
  for (char c : bytes) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\f':
        out += "\\f";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

// True for the ops printed as several parts with separators between them, where a bare prefix or
// suffix would seem to belong to one part only.
bool is_group(ExprOp op) { return op == ExprOp::Sequence || op == ExprOp::Choice; }

// Declared ahead because append_grouped and append_expr call each other.
void append_expr(const GrammarTable& g, ExprId id, std::string& out);

// The caller decides on the parentheses, since the need depends on the parent's op as well as the
// child's.
void append_grouped(const GrammarTable& g, ExprId id, bool group, std::string& out) {
  if (!group) return append_expr(g, id, out);
  out += "( ";
  append_expr(g, id, out);
  out += " )";
}

void append_expr(const GrammarTable& g, ExprId id, std::string& out) {
  const ExprNode& n = g.node(id);
  switch (n.op) {
    case ExprOp::Literal:
      return append_literal(out, g.literal(n));
    case ExprOp::LiteralFold:
      out += '^';
      return append_literal(out, g.literal(n));
    case ExprOp::Any:
      out += "ANY";
      return;
    case ExprOp::StartOfInput:
      out += "SOI";
      return;
    case ExprOp::EndOfInput:
      out += "<end of the text>";
      return;
    case ExprOp::AsciiAlpha:
      out += "ASCII_ALPHA";
      return;
    case ExprOp::XidStart:
      out += "XID_START";
      return;
    case ExprOp::XidContinue:
      out += "XID_CONTINUE";
      return;
    // A reference prints just the name and does not descend into the definition, so rules that
    // refer to each other in a cycle cannot make the recursion endless.
    case ExprOp::Rule:
      out += template_rule_name(n.rule);
      return;
    case ExprOp::Sequence:
    case ExprOp::Choice: {
      const bool choice = n.op == ExprOp::Choice;
      for (size_t i = 0; i < n.count; ++i) {
        if (i > 0) out += choice ? " | " : " ";
        const ExprId child = g.child(n, i);
        const ExprOp op = g.node(child).op;
        // A sequence binds tighter than a choice: Choice(Sequence(a, b), c) prints as a b | c,
        // while Sequence(Choice(a, b), c) needs ( a | b ) c. A child with its parent's own op is
        // grouped too, which keeps the nesting visible.
        append_grouped(g, child, op == ExprOp::Choice || (!choice && op == ExprOp::Sequence), out);
      }
      return;
    }
    case ExprOp::ZeroOrMore:
    case ExprOp::OneOrMore:
    case ExprOp::Optional: {
      const ExprId child = g.child(n, 0);
      const ExprOp op = g.node(child).op;
      // Lookaheads are grouped here because a suffix binds tighter than a prefix:
      // ZeroOrMore(Not(x)) prints as ( ! x )*, whereas ! x* is Not(ZeroOrMore(x)).
      append_grouped(g, child, is_group(op) || op == ExprOp::Not || op == ExprOp::And, out);
      out += n.op == ExprOp::ZeroOrMore ? "*" : n.op == ExprOp::OneOrMore ? "+" : "?";
      return;
    }
    case ExprOp::Not:
    case ExprOp::And: {
      out += n.op == ExprOp::Not ? "! " : "& ";
      const ExprId child = g.child(n, 0);
      // For the same reason a repetition under a lookahead stays bare.
      append_grouped(g, child, is_group(g.node(child).op), out);
      return;
    }
  }
}

}  // namespace

std::string rule_definition_text(TemplateRule rule) {
  const GrammarTable& g = grammar_table();
  std::string out;
  append_expr(g, g.definition(rule), out);
  return out;
}

std::string grammar_text() {
  std::string out;
  // The cast relies on the rules being numbered from 0 without gaps. Line breaks inside literals
  // are escaped, so they cannot split a rule's line.
  for (size_t i = 0; i < kTemplateRuleCount; ++i) {
    const auto rule = static_cast<TemplateRule>(i);
    out += template_rule_name(rule);
    out += " (";
    out += rule_marker_name(template_rule_marker(rule));
    out += "): ";
    out += rule_definition_text(rule);
    out += '\n';
  }
  return out;
}

}  // namespace zarvo::template_parser
