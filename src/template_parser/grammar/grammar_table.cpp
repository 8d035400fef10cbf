// The definitions of the 99 rules, written with a small builder whose calls
// read like the grammar's notation: `seq`, `alt`, `star`, `plus`, `opt`,
// `not_`, `and_`, `lit`, `fold`, `rule`. The four text containers share one
// generator that differs only in the rule ids and the tag-name literal.
#include <initializer_list>
#include <span>
#include <vector>

#include "support/internal_failure.hpp"
#include "template_parser/grammar/grammar_table.hpp"

namespace zarvo::template_parser {
namespace {

using R = TemplateRule;

// Collects nodes, child lists and literals into one GrammarTable while build_grammar calls it.
// Leaf and operator calls append nodes and hand back their ids, define binds a finished tree to a
// rule, and finish checks coverage and gives the table away. Because arguments are evaluated
// before the call that uses them, children get their ids before their parent does.
class Builder {
 public:
  ExprId lit(std::string_view bytes) { return leaf(ExprOp::Literal, bytes); }
  ExprId fold(std::string_view bytes) { return leaf(ExprOp::LiteralFold, bytes); }
  ExprId any() { return add({ExprOp::Any}); }
  ExprId soi() { return add({ExprOp::StartOfInput}); }
  ExprId eoi_body() { return add({ExprOp::EndOfInput}); }
  ExprId alpha() { return add({ExprOp::AsciiAlpha}); }
  ExprId xid_start() { return add({ExprOp::XidStart}); }
  ExprId xid_continue() { return add({ExprOp::XidContinue}); }
  // Stores the rule id, not its body, so a rule can be used before it is defined and rules can be
  // recursive, as python_expr and python_nested_curly are.
  ExprId rule(R r) { return add({ExprOp::Rule, r}); }
  ExprId seq(std::initializer_list<ExprId> items) { return composite(ExprOp::Sequence, items); }
  ExprId seq(std::span<const ExprId> items) { return composite(ExprOp::Sequence, items); }
  ExprId alt(std::initializer_list<ExprId> items) { return composite(ExprOp::Choice, items); }
  ExprId star(ExprId item) { return composite(ExprOp::ZeroOrMore, {item}); }
  ExprId plus(ExprId item) { return composite(ExprOp::OneOrMore, {item}); }
  ExprId opt(ExprId item) { return composite(ExprOp::Optional, {item}); }
  ExprId not_(ExprId item) { return composite(ExprOp::Not, {item}); }
  ExprId and_(ExprId item) { return composite(ExprOp::And, {item}); }

  void define(R r, ExprId body) {
    // A separate flag is needed because definitions start out as 0, which is also the id of a real
    // node.
    support::check_invariant(!defined_[rule_index(r)], "template rule defined twice");
    defined_[rule_index(r)] = true;
    table_.definitions[rule_index(r)] = body;
    table_.markers[rule_index(r)] = template_rule_marker(r);
  }

  GrammarTable finish() {
    for (bool defined : defined_) support::check_invariant(defined, "template rule left undefined");
    // Moves the table out, so the builder must not be used after this call.
    return std::move(table_);
  }

 private:
  ExprId add(ExprNode node) {
    // Keeps ids within ExprId: the last node accepted gets id 65534. Literal indexes are covered
    // too, since a literal comes with its own node, and so are child slots as long as no node has
    // two parents, which is why helpers such as ws build fresh nodes on every call.
    support::check_invariant(table_.nodes.size() < UINT16_MAX, "grammar table too large");
    table_.nodes.push_back(node);
    return static_cast<ExprId>(table_.nodes.size() - 1);
  }
  ExprId leaf(ExprOp op, std::string_view bytes) {
    table_.literals.emplace_back(bytes);
    // The EOI here is just a filler for the rule field, which is read for ExprOp::Rule alone; the
    // literal's index goes in first.
    return add({op, R::EOI, static_cast<uint16_t>(table_.literals.size() - 1), 0});
  }
  ExprId composite(ExprOp op, std::initializer_list<ExprId> items) {
    return composite(op, std::span<const ExprId>(items.begin(), items.size()));
  }
  ExprId composite(ExprOp op, std::span<const ExprId> items) {
    // The start of the run is taken before the insert. Nested composites have already appended
    // their own children by now, so this node's ids lie side by side, as child_ids requires.
    const auto first = static_cast<uint16_t>(table_.children.size());
    table_.children.insert(table_.children.end(), items.begin(), items.end());
    return add({op, R::EOI, first, static_cast<uint16_t>(items.size())});
  }

  GrammarTable table_;
  std::array<bool, kTemplateRuleCount> defined_{};
};

// `open name ( spacing_with_whitespace html_attribute )* spacing* close...`:
// the body shared by every start and end tag.
ExprId tag_body(Builder& b, std::string_view open, R name, std::initializer_list<std::string_view> close) {
  // For `<a b=1 >` the attribute loop takes ` b=1`, then tries the last space, finds no attribute
  // before `>` and gives the space back. The trailing spacing loop is what consumes it; without it
  // the closing literal would fail.
  std::vector<ExprId> items{b.lit(open), b.rule(name),
                            b.star(b.seq({b.rule(R::spacing_with_whitespace), b.rule(R::html_attribute)})),
                            b.star(b.rule(R::spacing))};
  for (std::string_view literal : close) items.push_back(b.lit(literal));
  return b.seq(std::span<const ExprId>(items));
}

struct ContainerRules {
  R container, start_tag, end_tag, content, text, tag_name;
  std::string_view tag;
};

// Defines the six rules of one container. If the end tag is missing the container fails as a
// whole, and template_element can still read the start tag as an ordinary html_tag.
void define_container(Builder& b, const ContainerRules& c) {
  b.define(c.container, b.seq({b.rule(c.start_tag), b.rule(c.content), b.rule(c.end_tag)}));
  b.define(c.start_tag, tag_body(b, "<", c.tag_name, {">"}));
  b.define(c.end_tag, tag_body(b, "</", c.tag_name, {">"}));
  b.define(c.content,
           b.star(b.alt({b.rule(R::template_expression), b.rule(R::template_comment), b.rule(c.text)})));
  // The text stops before a complete end tag, so `</script` with no `>` remains text. It also
  // stops at "{{" and "{#", leaving those to the other choices of the content rule. Using plus
  // means a match takes at least one character, so the star around it cannot spin on empty
  // matches.
  b.define(c.text, b.plus(b.seq({b.not_(b.alt({b.rule(c.end_tag), b.lit("{{"), b.lit("{#")})), b.any()})));
  b.define(c.tag_name, b.fold(c.tag));
}

// ( ! "closing" ANY )*
ExprId until(Builder& b, std::string_view closing) { return b.star(b.seq({b.not_(b.lit(closing)), b.any()})); }

// The order of the define calls is free, but the order inside an alt matters, because the first
// choice that matches wins.
GrammarTable build_grammar() {
  Builder b;
  auto ws = [&] { return b.rule(R::WHITESPACE); };

  // Document, comment, directive and processing instruction.
  b.define(R::EOI, b.eoi_body());
  // The closing EOI makes the parse fail when some element cannot be read, instead of accepting
  // the part before it.
  b.define(R::template_, b.seq({b.star(b.rule(R::template_element)), b.rule(R::EOI)}));
  // Specific forms come before general ones: `<!--` also begins with the directive's `<!`, and
  // `<c-raw>` or `<script>` would also match html_tag, which would then expose their contents to
  // normal parsing.
  b.define(R::template_element,
           b.alt({b.rule(R::html_comment), b.rule(R::html_directive), b.rule(R::html_processing_instruction),
                  b.rule(R::html_raw), b.rule(R::html_text_container), b.rule(R::html_tag),
                  b.rule(R::template_expression), b.rule(R::template_comment), b.rule(R::text)}));
  b.define(R::html_comment, b.seq({b.lit("<!--"), b.rule(R::html_comment_content), b.lit("-->")}));
  b.define(R::html_comment_content, until(b, "-->"));
  b.define(R::html_directive, b.seq({b.lit("<!"), b.rule(R::directive_content), b.lit(">")}));
  b.define(R::directive_content, until(b, ">"));
  // Ends at the first `>`, so for `<?xml version="1.0"?>` the content includes the final `?`.
  b.define(R::html_processing_instruction,
           b.seq({b.lit("<?"), b.rule(R::processing_instruction_content), b.lit(">")}));
  b.define(R::processing_instruction_content, until(b, ">"));

  // Raw blocks and text containers.
  b.define(R::html_raw, b.seq({b.rule(R::html_raw_start_tag), b.rule(R::html_raw_content),
                               b.rule(R::html_raw_end_tag)}));
  b.define(R::html_raw_start_tag, tag_body(b, "<", R::html_raw_tag_name, {">"}));
  b.define(R::html_raw_end_tag, tag_body(b, "</", R::html_raw_tag_name, {">"}));
  b.define(R::html_raw_content, b.star(b.seq({b.not_(b.rule(R::html_raw_end_tag)), b.any()})));
  // Matched with exact case, unlike the container names. A longer name such as `c-raw2` fails in
  // tag_body, which expects spacing or `>` next, and is then read as an html_tag.
  b.define(R::html_raw_tag_name, b.lit("c-raw"));
  b.define(R::html_text_container, b.alt({b.rule(R::html_script), b.rule(R::html_style),
                                          b.rule(R::html_textarea), b.rule(R::html_title), b.rule(R::html_xmp),
                                          b.rule(R::html_iframe), b.rule(R::html_noembed),
                                          b.rule(R::html_noframes)}));
  define_container(b, {R::html_script, R::html_script_start_tag, R::html_script_end_tag, R::html_script_content,
                       R::html_script_text, R::html_script_tag_name, "script"});
  define_container(b, {R::html_style, R::html_style_start_tag, R::html_style_end_tag, R::html_style_content,
                       R::html_style_text, R::html_style_tag_name, "style"});
  define_container(b, {R::html_textarea, R::html_textarea_start_tag, R::html_textarea_end_tag,
                       R::html_textarea_content, R::html_textarea_text, R::html_textarea_tag_name, "textarea"});
  define_container(b, {R::html_title, R::html_title_start_tag, R::html_title_end_tag, R::html_title_content,
                       R::html_title_text, R::html_title_tag_name, "title"});
  define_container(b, {R::html_xmp, R::html_xmp_start_tag, R::html_xmp_end_tag, R::html_xmp_content,
                       R::html_xmp_text, R::html_xmp_tag_name, "xmp"});
  define_container(b, {R::html_iframe, R::html_iframe_start_tag, R::html_iframe_end_tag, R::html_iframe_content,
                       R::html_iframe_text, R::html_iframe_tag_name, "iframe"});
  define_container(b, {R::html_noembed, R::html_noembed_start_tag, R::html_noembed_end_tag, R::html_noembed_content,
                       R::html_noembed_text, R::html_noembed_tag_name, "noembed"});
  define_container(b, {R::html_noframes, R::html_noframes_start_tag, R::html_noframes_end_tag, R::html_noframes_content,
                       R::html_noframes_text, R::html_noframes_tag_name, "noframes"});

  // Tags and attributes.
  b.define(R::html_tag, b.alt({b.rule(R::html_start_tag), b.rule(R::html_end_tag), b.rule(R::html_self_closing_tag)}));
  b.define(R::html_start_tag, tag_body(b, "<", R::html_tag_name, {">"}));
  b.define(R::html_end_tag, tag_body(b, "</", R::html_tag_name, {">"}));
  // Reached for `<br/>`: the name stops at `/`, the start tag finds no `>` there, the end tag
  // needs `</`, and this form then matches. The `/` and `>` are separate literals but must be
  // adjacent.
  b.define(R::html_self_closing_tag, tag_body(b, "<", R::html_tag_name, {"/", ">"}));
  b.define(R::html_tag_name,
           b.seq({b.alpha(), b.star(b.seq({b.not_(b.alt({ws(), b.lit("/"), b.lit(">"), b.lit("{#")})), b.any()}))}));
  // The meta name goes first because `#c-if` would also match html_attribute_name.
  b.define(R::html_attribute, b.seq({b.alt({b.rule(R::html_meta_attribute_name), b.rule(R::html_attribute_name)}),
                                     b.opt(b.rule(R::html_attribute_value))}));
  b.define(R::html_meta_attribute_name,
           b.seq({b.lit("#c-"), b.star(b.seq({b.not_(b.alt({ws(), b.lit("="), b.lit("/"), b.lit(">"), b.lit("<"),
                                                             b.lit("{#")})),
                                              b.any()}))}));
  b.define(R::html_attribute_name,
           b.plus(b.seq({b.not_(b.alt({ws(), b.lit("="), b.lit("/"), b.lit(">"), b.lit("<"), b.lit("{#")})),
                         b.any()})));
  // In `a b` the leading white space is tried here, but no `=` follows, so the optional value
  // matches nothing and the space is still there to separate the two attributes.
  b.define(R::html_attribute_value,
           b.seq({b.star(ws()), b.lit("="), b.star(ws()),
                  b.alt({b.rule(R::double_quoted_value), b.rule(R::single_quoted_value), b.rule(R::unquoted_value)})}));
  // There are no escapes: the value ends at the next double quote, even inside "{{".
  b.define(R::double_quoted_value, b.seq({b.lit("\""), until(b, "\""), b.lit("\"")}));
  b.define(R::single_quoted_value, b.seq({b.lit("'"), until(b, "'"), b.lit("'")}));
  // After its first "{{" an unquoted value runs on to white space, "<" or
  // ">": quotes and "=" inside an expression are part of it, so a value that
  // white space cuts short inside a string is read as far as a browser reads
  // it, and refused as cut short by the builder.
  auto after_braces = [&] {
    return b.seq({b.lit("{{"), b.star(b.seq({b.not_(b.alt({ws(), b.lit("<"), b.lit(">"), b.lit("{#")})), b.any()}))});
  };
  // `a{{b}}c` takes `a` and then the rest through after_braces, while a value starting with "{{"
  // fails the first choice and uses the second. A `/` is allowed, so in `<a href=x/>` the value is
  // `x/` and the tag is a start tag.
  b.define(R::unquoted_value,
           b.alt({b.seq({b.plus(b.seq({b.not_(b.lit("{{")),
                                       b.not_(b.alt({ws(), b.lit("\""), b.lit("'"), b.lit("="), b.lit("<"), b.lit(">"),
                                                     b.lit("{#")})),
                                       b.any()})),
                         b.opt(after_braces())}),
                  after_braces()}));
  b.define(R::spacing, b.alt({ws(), b.rule(R::template_comment)}));
  // Requires at least one white space character, so a comment alone, as in `a{# c #}b`, does not
  // separate two attributes.
  b.define(R::spacing_with_whitespace,
           b.plus(b.seq({b.star(b.rule(R::template_comment)), ws(), b.star(b.rule(R::template_comment))})));

  // Template expressions, template comments and text.
  b.define(R::template_expression,
           b.seq({b.lit("{{"), b.star(ws()), b.rule(R::python_expr), b.star(ws()), b.lit("}}")}));
  b.define(R::template_comment, b.seq({b.lit("{#"), b.rule(R::template_comment_content), b.lit("#}")}));
  b.define(R::template_comment_content, until(b, "#}"));
  // A `<` is text unless a letter, `/`, `!` or `?` follows, so `a < b` is text but `a <b` stops
  // before the `<`.
  b.define(R::text, b.plus(b.seq({b.not_(b.seq({b.lit("<"), b.alt({b.alpha(), b.lit("/"), b.lit("!"), b.lit("?")})})),
                                  b.not_(b.lit("{{")), b.not_(b.lit("{#")), b.any()})));
  // Comments come first so that a quote in one opens no string, and triple quotes precede single
  // ones because `"""` would otherwise start with the empty string `""`. A quote with no closing
  // partner falls through to python_other_char.
  b.define(R::python_expr,
           b.star(b.alt({b.rule(R::python_comment), b.rule(R::python_str_triple_double),
                         b.rule(R::python_str_triple_single), b.rule(R::python_str_double),
                         b.rule(R::python_str_single), b.rule(R::python_nested_curly),
                         b.rule(R::python_other_char)})));
  // Stops before "}}" as well as at a line end, so `{{ a # b }}` still closes on its own line.
  b.define(R::python_comment,
           b.seq({b.lit("#"), b.star(b.seq({b.not_(b.alt({b.lit("\r"), b.lit("\n"), b.lit("}}")})), b.any()}))}));
  b.define(R::python_str_triple_double, b.seq({b.lit("\"\"\""), until(b, "\"\"\""), b.lit("\"\"\"")}));
  b.define(R::python_str_triple_single, b.seq({b.lit("'''"), until(b, "'''"), b.lit("'''")}));
  // python_esc is tried first, so the quote in `\"` does not end the string.
  b.define(R::python_str_double,
           b.seq({b.lit("\""), b.star(b.alt({b.rule(R::python_esc), b.seq({b.not_(b.lit("\"")), b.any()})})),
                  b.lit("\"")}));
  b.define(R::python_str_single,
           b.seq({b.lit("'"), b.star(b.alt({b.rule(R::python_esc), b.seq({b.not_(b.lit("'")), b.any()})})),
                  b.lit("'")}));
  b.define(R::python_esc, b.seq({b.lit("\\"), b.any()}));
  // Pairs braces so that in `{{ {"a": 1}}}` the first `}` closes the dict and the last two close
  // the expression.
  b.define(R::python_nested_curly, b.seq({b.lit("{"), b.rule(R::python_expr), b.lit("}")}));
  // Refusing both braces forces them through python_nested_curly; accepting `}` here would let
  // python_expr run past its own end.
  b.define(R::python_other_char, b.seq({b.not_(b.lit("}")), b.not_(b.lit("{")), b.any()}));

  // Fill-data patterns.
  auto fws = [&] { return b.rule(R::fill_data_ws); };
  b.define(R::fill_data_pattern,
           b.seq({b.soi(), fws(), b.alt({b.rule(R::fill_data_destructure), b.rule(R::fill_data_identifier)}), fws(),
                  b.rule(R::EOI)}));
  // In `{a, b,}` the loop takes `, b`, then tries the last comma, finds no item and undoes that
  // round, leaving the comma to the optional literal. At least one item is required, so `{}` does
  // not match.
  b.define(R::fill_data_destructure,
           b.seq({b.lit("{"), fws(), b.rule(R::fill_data_item),
                  b.star(b.seq({fws(), b.lit(","), fws(), b.rule(R::fill_data_item)})), fws(), b.opt(b.lit(",")),
                  fws(), b.lit("}")}));
  b.define(R::fill_data_item, b.alt({b.rule(R::fill_data_rest), b.rule(R::fill_data_field)}));
  b.define(R::fill_data_rest, b.seq({b.lit("**"), fws(), b.rule(R::fill_data_identifier)}));
  // In `{a }` the space is tried as the start of an `as` part, then released for the enclosing
  // rule's fill_data_ws.
  b.define(R::fill_data_field,
           b.seq({b.rule(R::fill_data_identifier),
                  b.opt(b.seq({b.rule(R::fill_data_ws_required), b.lit("as"), b.rule(R::fill_data_ws_required),
                               b.rule(R::fill_data_identifier)}))}));
  // The underscore is listed apart because XID_Start does not include it.
  b.define(R::fill_data_identifier,
           b.seq({b.alt({b.lit("_"), b.xid_start()}), b.star(b.alt({b.lit("_"), b.xid_continue()}))}));
  // May match nothing and so cannot fail, unlike fill_data_ws_required, which keeps `as` apart
  // from the names around it.
  b.define(R::fill_data_ws, b.star(ws()));
  b.define(R::fill_data_ws_required, b.plus(ws()));

  // Shared by tags, expressions and fill-data patterns, so a character added here changes where
  // names and unquoted values end.
  b.define(R::WHITESPACE, b.alt({b.lit(" "), b.lit("\t"), b.lit("\n"), b.lit("\f"), b.lit("\r")}));
  return b.finish();
}

}  // namespace

const GrammarTable& grammar_table() {
  // A function-local static is initialized once even when several threads make the first call
  // together; later calls return the same table.
  static const GrammarTable table = build_grammar();
  return table;
}

}  // namespace zarvo::template_parser
