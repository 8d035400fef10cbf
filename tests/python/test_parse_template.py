"""parse_template: arguments, languages, errors, diagnostics and the
rendered SyntaxError text."""

from __future__ import annotations

import pickle
import traceback

import pytest

from zarvo_core._native import safe_eval as safe_eval_module
from zarvo_core import template_formatter
from zarvo_core._native import template_parser as tp

from template_tokens import error_end_line_col, error_line_col

EXPECTED_RULES = ("python_comment, python_str_triple_double, python_str_triple_single, python_str_double, "
                  "python_str_single, or python_other_char")


def raised(source, *args, **kwargs):
    with pytest.raises((SyntaxError, ValueError)) as info:
        tp.parse_template(source, *args, **kwargs)
    return info.value


def assert_refused_over(source, written, message):
    """Refused with `message`, over the first `written` of the source."""
    error = raised(source)
    assert error.args[0].splitlines()[-1].endswith(message)
    start = source.index(written)
    assert (error.diagnostic.start_index, error.diagnostic.end_index) == (start, start + len(written))


def rewriter_message(expression: str) -> str:
    with pytest.raises(SyntaxError) as info:
        safe_eval_module.safe_eval(expression)
    return info.value.args[0]


COMPUTED_ATTRIBUTE = ("Write c-bind=\"...\" to spread a mapping of attributes, or c-<name>=\"...\" for one "
                      "computed attribute, e.g. c-title=\"...\".")
SPREAD_NAME = "Attribute '{}' is a '{{{{ }}}}' expression where attributes go. " + COMPUTED_ATTRIBUTE
SPREAD_VALUE = ("Attribute '{}' has a '{{{{ }}}}' expression as its unquoted value, cut short by white space. "
                + COMPUTED_ATTRIBUTE)
CUT_BY_TAG_END = ("Attribute '{}' has a '{{{{ }}}}' expression as its unquoted value, cut short by '>'. "
                  + COMPUTED_ATTRIBUTE)
SLASH_HINT = ". A '/' does not end an unquoted value, so its last '/' is part of it: "
LEFT_OPEN = "Tag '<{}>' is left open: its last '/' belongs to the unquoted value of '{}'" + SLASH_HINT + "write {}"
EMPTY_COMPONENT_NAME = "Tag '<{}>' has an empty name. Write the component's name after 'c-', e.g. <c-card>."
BRACED_NAME = ("Attribute name '{}' holds a '{{{{ }}}}' expression: an attribute's name is never computed in place. "
               + COMPUTED_ATTRIBUTE)
VOID_END = ". 'br' is a void element: it has no end tag"
RESERVED_RAW = "Tag name 'c-raw' is reserved and cannot be used as a regular HTML tag. Use the special syntax instead."
QUOTE_IT = " Here, quote the value: title=\"{{ t }}\"."
UNMATCHED = "Failed to parse expression: Parse error: Unmatched ')' at byte range {0}..{1}: ')'"
SET_OF_SET = ("'{}' is a set holding a set or a dict, which never evaluates: this value is Python already, not template "
              "text. Write the expression without '{{{{ }}}}': '{}'.")
STATIC_NAME = ("Tag '<{0}>' static '{1}' holds a '{{{{ }}}}' expression, which a static value never evaluates. Write the "
               "expression as c-{1}=\"...\" instead.")
ASYNC_CLAUSE = ("Failed to parse 'each' attribute: Validation Error: Async comprehensions are not allowed for security "
                "reasons")


def diagnostic_tuple(error):
    d = error.diagnostic
    return (d.start_index, d.end_index, d.start_line, d.start_column, d.end_line, d.end_column)


# ---- entry and arguments -------------------------------------------------

def test_first_in_all_and_documented():
    assert tp.__all__[0] == "parse_template"
    assert tp.parse_template.__text_signature__ == "(input, lang=None, user_rules=None)"
    assert tp.parse_template.__doc__.startswith("Parse a Zarvo template string into a Template AST.")


def test_arguments_by_position_and_keyword():
    by_position = tp.parse_template("<p>{{ x }}</p>", "python", {})
    by_keyword = tp.parse_template(input="<p>{{ x }}</p>", lang=None, user_rules=None)
    assert by_position == by_keyword
    assert isinstance(by_position, tp.Template)


@pytest.mark.parametrize("call, message", [
    (lambda: tp.parse_template(), "parse_template() missing 1 required positional argument: 'input'"),
    (lambda: tp.parse_template("x", None, None, 1),
     "parse_template() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: tp.parse_template("x", foo=1), "parse_template() got an unexpected keyword argument 'foo'"),
    (lambda: tp.parse_template(b"x"), "argument 'input': 'bytes' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", 1), "argument 'lang': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", None, [("a", tp.TagRules())]),
     "argument 'user_rules': 'list' object cannot be cast as 'dict'"),
    (lambda: tp.parse_template("x", None, {1: tp.TagRules()}),
     "argument 'user_rules': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", None, {"a": 1}),
     "argument 'user_rules': 'int' object cannot be cast as 'TagRules'"),
    # The argument checks come before the language check.
    (lambda: tp.parse_template("x", "cobol", {"a": 1}),
     "argument 'user_rules': 'int' object cannot be cast as 'TagRules'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert info.value.args[0] == message


def test_lone_surrogate_input_raises_the_encoding_error():
    with pytest.raises(UnicodeEncodeError):
        tp.parse_template("\ud800")


def test_user_rules_dict_subclass_and_empty_dict():
    class Rules(dict):
        pass

    source = '<my-tag id="a">{{ x }}</my-tag>'
    plain = tp.parse_template(source)
    assert tp.parse_template(source, user_rules={}) == plain
    assert tp.parse_template(source, user_rules=Rules(widget=tp.TagRules(allowed_attrs=[["id"]]))) == plain


# ---- languages -------------------------------------------------------------

ACCEPTED = [None, "python", "php", "js", "javascript", "go", "rust"]
REFUSED = ["", "Python", "JS", " python", "python ", "Javascript", "typescript", "py", "c++"]


@pytest.mark.parametrize("lang", ACCEPTED)
def test_every_language_parses_a_template_without_expressions(lang):
    source = '<div class="a" #c-ignore>text {# note #}<br><c-card><c-fill name="a">x</c-fill></c-card></div>'
    assert tp.parse_template(source, lang) == tp.parse_template(source)


@pytest.mark.parametrize("lang", REFUSED)
def test_unknown_language(lang):
    error = raised("{{ x }}", lang)
    assert type(error) is ValueError
    assert error.args[0] == f"Unknown language: '{lang}'. Supported: python, js, php, go, rust"
    assert not hasattr(error, "diagnostic")


@pytest.mark.parametrize("lang, message", [
    ("php", "PHP expression parsing is not yet implemented"),
    ("js", "JavaScript/TypeScript expression parsing is not yet implemented"),
    ("javascript", "JavaScript/TypeScript expression parsing is not yet implemented"),
    ("go", "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code."),
    ("rust", "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
             "syntax, not raw Rust code."),
])
def test_first_expression_fails_under_other_languages(lang, message):
    # The text and an attribute without a value parse; the first expression
    # (here an expression-valued attribute of an element that ends before the
    # `{{ }}`) fails.
    error = raised('<p c-hidden>a <b c-text="user.name"></b>{{ y }}</p>', lang)
    assert type(error) is SyntaxError
    assert error.diagnostic.message.endswith("= Failed to parse expression: " + message)
    assert diagnostic_tuple(error) == (25, 34, 1, 26, 1, 35)


def test_python_is_the_default_language():
    assert tp.parse_template("{{ a + b }}", "python") == tp.parse_template("{{ a + b }}")


# ---- errors and diagnostics --------------------------------------------------

def test_syntax_error_carries_its_diagnostic():
    error = raised("<div><span></div>")
    assert type(error) is SyntaxError
    d = error.diagnostic
    assert isinstance(d, tp.ParseDiagnostic)
    assert d.code == "zarvo.parse.syntax"
    assert d.message == error.args[0] == error.args[0]
    assert d.message.startswith("Parse error: ")
    assert diagnostic_tuple(error) == (11, 17, 1, 12, 1, 18)


def test_grammar_failure_is_a_position():
    error = raised("{#")
    assert type(error) is SyntaxError
    assert diagnostic_tuple(error) == (0, 0, 1, 1, 1, 1)
    assert error.args[0].endswith("= Failed to parse template: expected template. The '{#' at 1:1 opens a template "
                                  "comment that no '#}' closes")


def test_expression_left_open_is_refused_at_its_braces():
    # The grammar fails at the end of the text, where the expression was
    # still looked for; the refusal stands at the "{{" that opened it.
    error = raised("<p>\n  {{ name </p>\n")
    assert diagnostic_tuple(error) == (6, 8, 2, 3, 2, 5)
    assert error.args[0].endswith("= Failed to parse template: expected " + EXPECTED_RULES + ". The '{{' at 2:3 is "
                                  "not closed by '}}'")


@pytest.mark.parametrize("source, message, span", [
    ("<div><span></div>", "Mismatched tags: expected closing tag '</span>', found '</div>'", (11, 17)),
    ("</p>", "Unexpected closing tag '</p>': no matching opening tag", (0, 4)),
    ("<div><p>", "Unclosed tag <p>: expected </p> before end of template", (5, 8)),
    ("<br></br>", "Unexpected closing tag '</br>': no matching opening tag" + VOID_END, (4, 9)),
    ("<p><br></br></p>", "Mismatched tags: expected closing tag '</p>', found '</br>'" + VOID_END, (7, 12)),
    ("<c-raw/>", RESERVED_RAW + " A raw block is written '<c-raw>...</c-raw>'.", (1, 6)),
    ("<c-raw>text", RESERVED_RAW + " This '<c-raw>' is not closed: expected '</c-raw>'.", (1, 6)),
    ("x</c-raw>", RESERVED_RAW + " This '</c-raw>' closes no '<c-raw>'.", (3, 8)),
    ('</div class="x">', "html_end_tag must not contain any attributes", (6, 15)),
    # An expression's refusal stands where the reader stopped in it.
    ("{{ x + }}", "Failed to parse expression: " + rewriter_message("x + "), (7, 7)),
    # Inside a template-valued attribute, positions are the document's.
    ('<div c-x="<b></i></b>"></div>', "Mismatched tags: expected closing tag '</b>', found '</i>'", (13, 17)),
    ('<div c-x="<b>{{ 1 + }}</b>"></div>', "Failed to parse expression: " + rewriter_message("1 + "), (20, 20)),
    # Attribute kind rules.
    ('<div c-else="x">', "'c-else' takes no value. Write it as a bare control-flow marker.", (5, 15)),
    ('<div c-empty="">', "'c-empty' takes no value. Write it as a bare control-flow marker.", (5, 15)),
    ('<div #c-key>', "'#c-key' must have an expression value whose result is the node's key, e.g. "
                     "#c-key=\"item.id\".", (5, 11)),
    ('<div #c-key=" ">', "'#c-key' must have an expression value whose result is the node's key, e.g. "
                         "#c-key=\"item.id\".", (5, 15)),
    ('<div #c-ignore="yes">', "'#c-ignore' takes no value. Write the bare marker ('#c-ignore') to opt the element "
                              "subtree or component range out of morphing.", (5, 20)),
    ('<div #c-keys="a">', "Unknown '#c-*' attribute '#c-keys'. The '#c-*' channel is reserved for framework "
                          "metadata about the node, and has exactly two members: '#c-key' and '#c-ignore'.", (5, 12)),
    ('<div c-if="<b>x</b>">', "'c-if' condition must be an expression; template values are not allowed.", (5, 20)),
    ('<div c-elif="<>x</>">', "'c-elif' condition must be an expression; template values are not allowed.", (5, 20)),
    ('<div c-for="<br>">', "'c-for' must contain a for-loop clause expression; template values are not allowed.",
     (5, 17)),
    # A `c-` attribute names the attribute it computes.
    ('<p c-="a">x</p>', "Attribute 'c-' has an empty name. Write the attribute's name after 'c-', e.g. c-title=\"...\".",
     (3, 9)),
    ('<p c->x</p>', "Attribute 'c-' has an empty name. Write the attribute's name after 'c-', e.g. c-title=\"...\".",
     (3, 5)),
    ('<c-card c-=x></c-card>', "Attribute 'c-' has an empty name. Write the attribute's name after 'c-', e.g. "
                               "c-title=\"...\".", (8, 12)),
    # A component tag names its component.
    ("<c-></c->", EMPTY_COMPONENT_NAME.format("c-"), (1, 3)),
    ("<div><c- a=\"1\"/></div>", EMPTY_COMPONENT_NAME.format("c-"), (6, 8)),
    ("<C->x</C->", EMPTY_COMPONENT_NAME.format("C-"), (1, 3)),
    ("</c->", EMPTY_COMPONENT_NAME.format("c-"), (2, 4)),
    # `{{ }}` does not compute attributes.
    ("<p {{ a }}>x</p>", SPREAD_NAME.format("{{"), (3, 5)),
    ("<p id=\"i\" {{attrs}}>x</p>", SPREAD_NAME.format("{{attrs}}"), (10, 19)),
    ("<c-card {{ a }}/>", SPREAD_NAME.format("{{"), (8, 10)),
    ("<p {{a}}=\"1\">x</p>", SPREAD_NAME.format("{{a}}"), (3, 12)),
    ("<p title={{ t }}>x</p>", SPREAD_VALUE.format("title") + QUOTE_IT, (3, 11)),
    ("<p title={{t }}>x</p>", SPREAD_VALUE.format("title") + QUOTE_IT, (3, 12)),
    ("<p title={{t\n}}>x</p>", SPREAD_VALUE.format("title") + QUOTE_IT, (3, 12)),
    ("<p c-title={{ t }}>x</p>", SPREAD_VALUE.format("c-title") + " Here, write c-title=\"t\": a computed "
     "attribute's value is the expression alone.", (3, 13)),
    # Braces inside an attribute's name.
    ('<p data-{{ key }}="1">x</p>', BRACED_NAME.format("data-{{"), (3, 10)),
    ("<p a{{b}} c}}>x</p>", BRACED_NAME.format("a{{b}}"), (3, 9)),
    # A `)` that would close the reader's own parenthesis, wherever an
    # expression is read; its byte range counts bytes of the expression, and
    # the refusal stands at the `)`.
    ("{{ a) + (b }}", UNMATCHED.format(1, 2), (4, 5)),
    ('{{ "é") + ("x" }}', UNMATCHED.format(4, 5), (7, 8)),
    ('<p c-if="a) or (1">x</p>', UNMATCHED.format(1, 2), (10, 11)),
    ('<c-if cond="a) or (1">x</c-if>', UNMATCHED.format(1, 2), (13, 14)),
    ('<p #c-key="a) or (b">x</p>', UNMATCHED.format(1, 2), (12, 13)),
    ('<p c-bind="(a) | (b)) | (c">x</p>', UNMATCHED.format(9, 10), (20, 21)),
    ('<c-card c-x="x)(y"></c-card>', UNMATCHED.format(1, 2), (14, 15)),
    # `{{ }}` where Python goes: a set holding a set never evaluates.
    ('<p c-title="{{ t }}"></p>', "Failed to parse expression: " + SET_OF_SET.format("{{ t }}", "t"), (12, 19)),
    ('<c-if cond="{{ a }}">x</c-if>', "Failed to parse expression: " + SET_OF_SET.format("{{ a }}", "a"), (12, 19)),
    ('<p c-if="{{ a.b }}">x</p>', "Failed to parse expression: " + SET_OF_SET.format("{{ a.b }}", "a.b"), (9, 18)),
    ("<p c-title={{t}}>x</p>", "Failed to parse expression: " + SET_OF_SET.format("{{t}}", "t"), (11, 16)),
    ('<c-card c-items="{{ **a }}"></c-card>', "Failed to parse expression: " + SET_OF_SET.format("{{ **a }}", "**a"),
     (17, 26)),
    ('<p c-for="x in {{ xs }}">x</p>', "Failed to parse 'each' attribute: " + SET_OF_SET.format("{{ xs }}", "xs"),
     (10, 23)),
    # Braces in a static name, which is used as written.
    ('<c-component is="{{ x }}"/>', STATIC_NAME.format("c-component", "is"), (13, 25)),
    ('<c-element is="{{ x }}"></c-element>', STATIC_NAME.format("c-element", "is"), (11, 23)),
    ('<c-slot name="{{ n }}"></c-slot>', STATIC_NAME.format("c-slot", "name"), (8, 22)),
    ('<c-card><c-fill name="{{ n }}">x</c-fill></c-card>', STATIC_NAME.format("c-fill", "name"), (16, 30)),
    # An asynchronous loop clause, as in any comprehension.
    ('<c-for each="x in xs async for y in ys">{{ x }}</c-for>', ASYNC_CLAUSE, (13, 38)),
    ('<p c-for="x in xs async for y in ys">x</p>', ASYNC_CLAUSE, (10, 35)),
    # Not markup (the last element is an expression), so a Python expression.
    ('<div c-label="<b>{{ title }}">', "Failed to parse expression: " + rewriter_message("<b>{{ title }}")
     + ". To give a template as the value, wrap it in '<>...</>': c-label=\"<><b>{{ title }}</>\"", (14, 15)),
    ('<div c-x="<div>">', "Failed to parse expression: " + rewriter_message("<div>") + ". To give a template as the "
     "value, wrap it in '<>...</>': c-x=\"<><div></>\"", (10, 11)),
    ('<div #c-key="a +">', "Failed to parse expression: " + rewriter_message("a +"), (16, 16)),
    # An empty expression (White_Space and comments only), over its range.
    ("<p>{{ }}</p>", "Failed to parse expression: " + rewriter_message(""), (6, 6)),
    ("<p>{{}}</p>", "Failed to parse expression: " + rewriter_message(""), (5, 5)),
    # (the line break it quotes written as an escape)
    ("<p>{{ # note\n }}</p>", "Failed to parse expression: " + rewriter_message("# note\n ").replace("\n", "\\n"),
     (6, 14)),
    ('<p c-text=" "></p>', "Failed to parse expression: " + rewriter_message(" "), (11, 12)),
    ('<p c-if="# c">x</p>', "Failed to parse expression: " + rewriter_message("# c"), (9, 12)),
    ('<c-if cond="# c">x</c-if>', "Failed to parse expression: " + rewriter_message("# c"), (12, 15)),
    # An empty span at a line start ends where it starts.
    ("{{\n}}", "Failed to parse expression: " + rewriter_message(""), (3, 3)),
    ("<p>{{\n\n}}</p>", "Failed to parse expression: " + rewriter_message(""), (7, 7)),
])
def test_error_messages_and_spans(source, message, span):
    error = raised(source)
    assert type(error) is SyntaxError
    assert error.args[0].endswith("\n" + " " * len(str(error.diagnostic.start_line)) + " = " + message)
    encoded = source.encode()
    d = error.diagnostic
    assert d.code == "zarvo.parse.syntax"
    assert (d.start_index, d.end_index) == span
    assert (d.start_line, d.start_column) == error_line_col(encoded, span[0])
    assert (d.end_line, d.end_column) == error_end_line_col(encoded, span[1], span[0])
    assert (d.end_line, d.end_column) >= (d.start_line, d.start_column)


NEWLY_REFUSED = ["<c-></c->", "<c-/>", "<p {{ a }}>x</p>", "<p title={{ t }}>x</p>", "<c-card {{a}}></c-card>",
                 "{{ a) + (b }}", '<p c-title="{{ t }}"></p>', '<p data-{{ key }}="1">x</p>',
                 '<c-slot name="{{ n }}"></c-slot>', '<div c-x="a +"><p c-else>x</p></div>']


@pytest.mark.parametrize("source", NEWLY_REFUSED)
def test_the_formatter_refuses_with_the_parsers_diagnostic(source):
    parsed = raised(source).diagnostic
    with pytest.raises(template_formatter.TemplateFormatError) as caught:
        template_formatter.format_template(source)
    assert caught.value.code == "zarvo.format.syntax"
    assert caught.value.range == (parsed.start_index, parsed.end_index)
    formatted = caught.value.diagnostic
    assert (formatted.code, formatted.message) == (parsed.code, parsed.message)
    assert diagnostic_tuple(caught.value) == diagnostic_tuple(raised(source))


@pytest.mark.parametrize("source", ['<p title="{{ t }}" data-x={{x}}>x</p>', "<c-card-x/>"])
def test_braces_and_prefixes_that_stay_text(source):
    # A quoted or whole unquoted value keeps its braces as text.
    tp.parse_template(source)


@pytest.mark.parametrize("source, value", [
    ("<br title={{t}}/>", "{{t}}/"),
    ("<input data-x={{x}}/>", "{{x}}/"),
    ("<p title={{t}}x>y</p>", "{{t}}x"),
    ("<p title=a{{b}}c>x</p>", "a{{b}}c"),
    # After a "{{" quotes and "=" are part of the value.
    ("<p title={{'a'}}>x</p>", "{{'a'}}"),
    ('<p title={{"}}"}}>x</p>', '{{"}}"}}'),
    ("<p title=a{{b=='c'}}>x</p>", "a{{b=='c'}}"),
])
def test_unquoted_values_that_no_white_space_cut_are_text(source, value):
    # Only white space that ends the value inside its `{{ }}` splits the
    # expression into attributes; a value that holds its `}}`, or ends at
    # anything else, is a plain static value.
    attr = tp.parse_template(source).elements[0]._0.start_tag.attrs[0]
    assert (attr.value.content, attr.kind) == (value, tp.HtmlAttrKind.Static)
    template_formatter.format_template(source)


ELSE_FIRST = "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. No previous tag found."
START_TAG = "Failed to parse expression: Parse error: Expected an expression at byte range "


@pytest.mark.parametrize("source, message, span", [
    # An element inside ends, and fails, before its parent's start tag is
    # reported.
    ('<div c-x="a +"><p c-else>x</p></div>', ELSE_FIRST, "<p c-else>"),
    ('<div c-x="a +"><p>{{ b + }}</p></div>', START_TAG, "b + "),
    ('<div c-x="a +"><span></div>', "Mismatched tags: expected closing tag '</span>', found '</div>'", "</div>"),
    ('<textarea c-x="a +">{{ b + }}</textarea>', START_TAG, "b + "),
    # So does an element of a later template value of the same tag.
    ('<div c-x="a +" c-y="<p c-else>x</p>"></div>', ELSE_FIRST, "<p c-else>"),
    # The start tag fails when its element ends: before a later sibling, and
    # before the tag left open is reported.
    ('<div c-x="a +"><p>x</p></div><p c-else>y</p>', START_TAG, "a +"),
    ('<div c-x="a +"><p>x</p>', START_TAG, "a +"),
    ('<div c-x="a +" c-y="b +">', START_TAG, "a +"),
    # A void or self-closed element ends with its tag.
    ('<div><br c-x="a +"><p c-else>x</p></div>', START_TAG, "a +"),
    ('<div><c-card c-x="a +"/><p c-else>x</p></div>', START_TAG, "a +"),
])
def test_errors_come_in_the_order_elements_end(source, message, span):
    # The refusal stands within `span`.
    error = raised(source)
    assert " = " + message in error.args[0]
    start = source.index(span)
    assert start <= error.diagnostic.start_index <= error.diagnostic.end_index <= start + len(span)


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
def test_span_ending_after_a_line_break(newline):
    # The expression's span holds the line break before "}}" (a language that
    # reads none refuses it whole): it ends just after the break that closes
    # line 3, on that line one column after it, whatever the break is.
    source = f"a{newline}b{newline}{{{{ x +{newline}}}}}"
    error = raised(source, lang="php")
    start = source.encode().index(b"x")
    assert diagnostic_tuple(error) == (start, start + 3 + len(newline), 3, 4, 3, 8)
    assert (error.lineno, error.offset, error.end_lineno, error.end_offset, error.text) == (3, 4, 3, 8, "{{ x +")


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
def test_multi_line_expression_refused_at_its_token(newline):
    # The expression runs from "f" through the line break after ")"; the
    # refusal stands at what it names, "await x" on line 2, whatever the line
    # breaks are (the message's range counts bytes of the expression).
    source = f"<p>{{{{{newline}  f(await x){newline}}}}}</p>"
    error = raised(source)
    start = source.encode().index(b"await")
    assert diagnostic_tuple(error) == (start, start + 7, 2, 5, 2, 12)
    assert (error.lineno, error.offset, error.end_lineno, error.end_offset) == (2, 5, 2, 12)
    assert error.msg.split("\n") == ["Parse error:  --> 2:5", "  |", "2 |   f(await x)", "  |     ^-----^", "  |",
                                    "  = Failed to parse expression: Validation Error: Unsupported expression: Await "
                                    "at byte range 2..9"]


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"])
@pytest.mark.parametrize("source, line, column, end_column", [
    ("<p>{{ a{nl} b }}</p>", 2, 2, 3),
    ('<p c-title="a +{nl} b c">y</p>', 2, 4, 5),
    ('x{nl}<c-if cond="(a{nl}{nl}  b c)">y</c-if>', 4, 3, 4),
    ('<p c-for="x in{nl} xs{nl} ys">y</p>', 3, 2, 4),
])
def test_error_on_a_later_line_of_an_expression(newline, source, line, column, end_column):
    # Line, column and end of the token a multi-line expression is refused
    # at, in the template, and the caret under it on its own line.
    error = raised(source.replace("{nl}", newline))
    assert (error.lineno, error.offset, error.end_lineno, error.end_offset) == (line, column, line, end_column)
    frame = error.msg.split("\n")
    assert frame[2].startswith(f"{line} | ") and frame[3] == "  | " + " " * (column - 1) + "^" + (
        "" if end_column - column < 2 else "-" * (end_column - column - 2) + "^")


@pytest.mark.parametrize("source, text", [
    ("a\n{{ } }}", "{{ } }}"),  # a position
    ("\u00e9\u00e9 <div><span></div>", "\u00e9\u00e9 <div><span></div>"),  # a span, columns in characters
    ('<div\r\nclass="x">', "<div"),  # over two lines
    ('line1\n<div c-x="<b>\n  {{ a + }}</b>"></div>', "  {{ a + }}</b>\"></div>"),  # in a nested template
    ('<c-for each="x in xs"><c-for each="x in ys"></c-for></c-for>', '<c-for each="x in xs"><c-for each="x in ys">'
     '</c-for></c-for>'),  # shadowing
    ('<c-card><c-fill name="a"></c-fill>\r<c-fill name="a"></c-fill></c-card>',
     '<c-fill name="a"></c-fill></c-card>'),  # a duplicate fill, after a lone "\r"
    ("<p>x</p>\n  <c-else>y</c-else>", "  <c-else>y</c-else>"),  # c-else after no c-if
])
def test_syntax_error_located_as_cpython_locates_its_own(source, text):
    # What debug pages and error trackers read: the diagnostic's lines and
    # columns, the text of the line it starts on, given as CPython gives its
    # own (so a copy through pickle keeps them).
    error = raised(source)
    assert type(error) is SyntaxError
    d = error.diagnostic
    assert (error.lineno, error.offset, error.end_lineno, error.end_offset) == (
        d.start_line, d.start_column, d.end_line, d.end_column)
    assert error.text == text
    assert error.args == (d.message, (None, d.start_line, d.start_column, text, d.end_line, d.end_column))
    assert error.msg == d.message
    again = pickle.loads(pickle.dumps(error))
    assert (again.lineno, again.offset, again.end_lineno, again.end_offset, again.text) == (
        error.lineno, error.offset, error.end_lineno, error.end_offset, error.text)
    shown = traceback.format_exception_only(SyntaxError, error)
    assert shown[0] == f'  File "<string>", line {d.start_line}\n'
    assert shown[-1] == f"SyntaxError: {d.message}\n"


# ---- rendered SyntaxError text -------------------------------------------------

GOLDEN = [
    # A position mid-line.
    ("a\n{{ } }}",
     " --> 2:4\n"
     "  |\n"
     "2 | {{ } }}\n"
     "  |    ^---\n"
     "  |\n"
     "  = Failed to parse template: expected " + EXPECTED_RULES),
    # A position on a line break, and on the "\r" of "\r\n".
    ("ab </\nx",
     " --> 1:6\n"
     "  |\n"
     "1 | ab </\u240a\n"
     "  |      ^---\n"
     "  |\n"
     "  = Failed to parse template: expected html_tag_name"),
    ("ab </\r\nx",
     " --> 1:6\n"
     "  |\n"
     "1 | ab </\u240d\u240a\n"
     "  |      ^---\n"
     "  |\n"
     "  = Failed to parse template: expected html_tag_name"),
    # A tab before the position stays a tab in the underline.
    ("\t{{ } }}",
     " --> 1:5\n"
     "  |\n"
     "1 | \t{{ } }}\n"
     "  | \t   ^---\n"
     "  |\n"
     "  = Failed to parse template: expected " + EXPECTED_RULES),
    # A one-line span, with a tab and a non-ASCII character before it.
    ("\t\u00e9 <div><span></div>",
     " --> 1:15\n"
     "  |\n"
     "1 | \t\u00e9 <div><span></div>\n"
     "  | \t             ^----^\n"
     "  |\n"
     "  = Mismatched tags: expected closing tag '</span>', found '</div>'"),
    # Two-line span: each line underlined within it.
    ('<div\nclass="x">',
     " --> 1:1\n"
     "  |\n"
     "1 | <div\n"
     "  | ^--^\n"
     '2 | class="x">\n'
     "  | ^--------^\n"
     "  |\n"
     "  = Unclosed tag <div>: expected </div> before end of template"),
    # Four-line span: the " | ..." line.
    ("<div\na\nb\nc>",
     " --> 1:1\n"
     "  |\n"
     "1 | <div\n"
     "  | ^--^\n"
     "  | ...\n"
     "4 | c>\n"
     "  | ^^\n"
     "  |\n"
     "  = Unclosed tag <div>: expected </div> before end of template"),
    # An expression refused where its text ends, after its line break: at
    # the start of the next line, whatever the break is.
    ("{{ x +\n}}",
     " --> 2:1\n"
     "  |\n"
     "2 | }}\n"
     "  | ^\n"
     "  |\n"
     "  = Failed to parse expression: " + rewriter_message("x +\n")),
    ("{{ x +\r\n}}",
     " --> 2:1\n"
     "  |\n"
     "2 | }}\n"
     "  | ^\n"
     "  |\n"
     "  = Failed to parse expression: " + rewriter_message("x +\r\n")),
    # A span ending just after "\n": its line keeps its break shown, and the
    # line that starts where it ends is none of its own (the end is reported
    # on line 1, one column after the break).
    ("{{ x +\n}}", " --> 1:4\n"
     "  |\n"
     "1 | {{ x +\u240a\n"
     "  |    ^--^\n"
     "  |\n"
     "  = Failed to parse expression: PHP expression parsing is not yet implemented", "php"),
    # Just after "\r\n": the same end, the same underline.
    ("{{ x +\r\n}}",
     " --> 1:4\n"
     "  |\n"
     "1 | {{ x +\u240d\u240a\n"
     "  |    ^--^\n"
     "  |\n"
     "  = Failed to parse expression: PHP expression parsing is not yet implemented", "php"),
    # A span of two lines that ends with a line break: each line keeps its
    # breaks shown, under its own number and underlined within the span, and
    # none stands unlabeled.
    ("<p>{{\n  a +\n  b +\n}}</p>",
     " --> 2:3\n"
     "  |\n"
     "2 |   a +\u240a\n"
     "  |   ^--^\n"
     "3 |   b +\u240a\n"
     "  | ^----^\n"
     "  |\n"
     "  = Failed to parse expression: PHP expression parsing is not yet implemented", "php"),
    # A multi-line expression refused at a token on a later line.
    ("<p>{{ a\n b }}</p>",
     " --> 2:2\n"
     "  |\n"
     "2 |  b }}</p>\n"
     "  |  ^\n"
     "  |\n"
     "  = Failed to parse expression: " + rewriter_message("a\n b ")),
    # Line numbers crossing from 9 to 10 widen the gutter.
    ("1\n2\n3\n4\n5\n6\n7\n8\n<div\n>",
     "  --> 9:1\n"
     "   |\n"
     " 9 | <div\n"
     "   | ^--^\n"
     "10 | >\n"
     "   | ^\n"
     "   |\n"
     "   = Unclosed tag <div>: expected </div> before end of template"),
    ("\n" * 11 + "</p>",
     "  --> 12:1\n"
     "   |\n"
     "12 | </p>\n"
     "   | ^--^\n"
     "   |\n"
     "   = Unexpected closing tag '</p>': no matching opening tag"),
    # An error inside a template-valued attribute, in document lines.
    ('line1\n<div c-x="<b>\n  {{ a + }}</b>"></div>',
     " --> 3:10\n"
     "  |\n"
     '3 |   {{ a + }}</b>"></div>\n'
     "  |          ^\n"
     "  |\n"
     "  = Failed to parse expression: " + rewriter_message("a + ")),
]


@pytest.mark.parametrize("source, rendered, lang", [(*case, "python")[:3] for case in GOLDEN])
def test_rendered_syntax_error(source, rendered, lang):
    error = raised(source, lang=lang)
    assert type(error) is SyntaxError
    assert error.args[0] == "Parse error: " + rendered
    assert error.diagnostic.message == error.args[0]


@pytest.mark.parametrize("source", [
    '<p\ftitle="a">x</p>',
    '<p title="a"\fid="b">x</p>',
    "<p title=a\fc-id=b>x</p\f>",
    "<br\f/><img src=x\f>",
    '<c-card\fc-x="y"\f/>',
    '<p title\f=\f"a">x</p>',
])
def test_form_feed_is_white_space_in_a_tag(source):
    # U+000C separates a tag's name, its attributes and its close as a blank
    # does: the same tree, names and output as with a blank in its place.
    spaced = source.replace("\f", " ")
    tree, expected = tp.parse_template(source), tp.parse_template(spaced)
    assert [t.content for t in tree.used_variables] == [t.content for t in expected.used_variables]
    assert tp.compile_template(tree) == tp.compile_template(expected)
    assert repr(tree).replace("\\u{c}", " ") == repr(expected)


REBIND = "SyntaxError: assignment expression cannot rebind comprehension iteration variable '{}'"
IN_ITERABLE = "SyntaxError: assignment expression cannot be used in a comprehension iterable expression"


@pytest.mark.parametrize("clause, message", [
    ("x in xs if (x := 1)", REBIND.format("x")),
    ("x in xs if [(x := 1) for q in y]", REBIND.format("x")),
    ("x in xs for y in ys if (y := 0)", REBIND.format("y")),
    ("x in (y := xs)", IN_ITERABLE),
    ("x in xs for y in (q := x)", IN_ITERABLE),
    ("x in (lambda: (y := 1))()", IN_ITERABLE),
    ("a, *b, *c in z", "SyntaxError: multiple starred expressions in assignment"),
    ("a, (b, *c, *d) in z", "SyntaxError: multiple starred expressions in assignment"),
    ("*a in z", "SyntaxError: starred assignment target must be in a list or tuple"),
])
def test_loop_clauses_refused_as_python_refuses_the_comprehension(clause, message):
    # Refused on <c-for> and in `c-for`, over the clause, with CPython's words.
    with pytest.raises(SyntaxError) as outer:
        compile(f"[0 for {clause}]", "<clause>", "eval")
    assert message == f"SyntaxError: {outer.value.msg}"
    for source in (f'<c-for each="{clause}"></c-for>', f'<li c-for="{clause}"></li>'):
        error = raised(source)
        assert error.args[0].splitlines()[-1].endswith(f" attribute: {message}")
        start = source.index(clause)
        assert (error.diagnostic.start_index, error.diagnostic.end_index) == (start, start + len(clause))


@pytest.mark.parametrize("clause", ["a, *b in z", "(a, *b), *c in z", "x in xs if (y := x)", "x in xs if [y for y in x]",
                                    "x in xs for y in x if (z := y)"])
def test_loop_clauses_python_accepts(clause):
    compile(f"[0 for {clause}]", "<clause>", "eval")
    tp.parse_template(f'<c-for each="{clause}"></c-for>')


@pytest.mark.parametrize("source, expression, construct", [
    ("<p>{{ await x }}</p>", "await x ", "await x"),
    ("<p>{{ f(\n(yield)) }}</p>", "f(\n(yield)) ", "yield"),
    ("<p c-title='all(n for n, *_ in xs)'>x</p>", "all(n for n, *_ in xs)", "*_"),
    # A loop clause's parts are refused in the clause's offsets.
    ('<c-for each="x in xs if await x"></c-for>', "x in xs if await x", "await x"),
    ('<li c-for="x in ys for y in [0 for [a] in x]"></li>', "x in ys for y in [0 for [a] in x]", "[a]"),
])
def test_refused_constructs_in_expressions_name_their_range(source, expression, construct):
    # The range lies in the expression's text, over the construct; the
    # formatter reports the same refusal.
    last = raised(source).args[0].splitlines()[-1]
    start, end = map(int, last.rsplit(" at byte range ", 1)[1].split(".."))
    assert expression[start:end] == construct
    with pytest.raises(template_formatter.TemplateFormatError) as formatted:
        template_formatter.format_template(source)
    assert str(formatted.value).splitlines()[-1] == last


LINE_BREAK_TEMPLATES = [
    'ab\n<p c-title="a +"></p>',
    'a\n\n<p c-title="(\n+\n)"></p>',
    "<p>\n{{ x }}\n</p>\n<c-for each=\"y in\nys if\nz\">{{ y\n+ w }}</c-for>",
    '<div>\n  <p c-x="<b>{{ a\n}}</b>\n<i c-bad></i>">q</p>\n</div>',
    "x\n{{ a +\n}}",
    "<p>\n</div>",
    '<c-card>\n<c-fill name="a">\n</c-fill>\nx</c-card>',
    "\n\n<c-else>\n</c-else>",
    '<p title="a\n">\n{# c\n#}{{ b # n\n}}</p>\n',
]


def positions(text: str):
    """Every line and column a parse reports: its names and comments, or its
    error's diagnostic and frame."""
    try:
        tree = tp.parse_template(text)
    except SyntaxError as error:
        d = error.diagnostic
        frame = error.args[0].replace("\u240d", "\u240a")
        return ("error", d.start_line, d.start_column, d.end_line, d.end_column, frame)
    return ("names", [(t.content, t.line_col) for t in tree.used_variables],
            [(c.token.content.replace("\r\n", "\n").replace("\r", "\n"), c.token.line_col) for c in tree.comments])


@pytest.mark.parametrize("text", LINE_BREAK_TEMPLATES)
def test_every_line_break_counts_alike(text):
    # A lone CR ends a line as LF does: the same lines and columns, and the
    # same frame, its caret under the same text. A CRLF starts the same
    # lines (its end is one byte later, the rule for ends says where).
    expected = positions(text)
    assert positions(text.replace("\n", "\r")) == expected
    assert positions(text.replace("\n", "\r\n"))[:3] == expected[:3]


@pytest.mark.parametrize("source, written, message", [
    ("<p title=a{{ t }}></p>", "title=a{{", SPREAD_VALUE),
    ("<p title={{t}}{{ u }}></p>", "title={{t}}{{", SPREAD_VALUE),
    ("<p title={{'a b'}}></p>", "title={{'a", SPREAD_VALUE),
    ('<p title={{"}}" }}></p>', 'title={{"}}"', SPREAD_VALUE),
    ("<p title=x{{f(a,\nb)}}></p>", "title=x{{f(a,", SPREAD_VALUE),
    ("<p c-x=a{{ t }}></p>", "c-x=a{{", SPREAD_VALUE),
    # The ">" that ends the tag cuts the expression short as white space does.
    ("<input value={{n>0}}>", "value={{n", CUT_BY_TAG_END),
    ("<p title={{t>y</p>", "title={{t", CUT_BY_TAG_END),
    ("<p title={{a}}{{b>y</p>", "title={{a}}{{b", CUT_BY_TAG_END),
    ("<p c-x={{a>b}}>y</p>", "c-x={{a", CUT_BY_TAG_END),
])
def test_expressions_cut_short_in_unquoted_values(source, written, message):
    # White space or the tag's ">" ends an unquoted value wherever a `{{`
    # stands in it, inside a string too: refused, over the value as a
    # browser reads it, not read as text.
    assert_refused_over(source, written, message.format(written.split("=")[0]))


AFTER_VALUE = "template_comment"
AT_VALUE = "double_quoted_value, single_quoted_value, or unquoted_value"


@pytest.mark.parametrize("source, written, expected, stop, key", [
    ("<a href=/s?q=1&n=2>x</a>", "<a href=/s?q", AFTER_VALUE, "'='", "href"),
    ("<meta name=viewport content=width=device-width>", "<meta name=viewport content=width", AFTER_VALUE, "'='",
     "content"),
    ("<p title=a'b>x</p>", "<p title=a", AFTER_VALUE, '"\'"', "title"),
    ('<p title=a"b>x</p>', "<p title=a", AFTER_VALUE, "'\"'", "title"),
    ("<p title=a<b>x</p>", "<p title=a", AFTER_VALUE, "'<'", "title"),
    ("<p c-if=n==1>x</p>", "<p c-if=n", AFTER_VALUE, "'='", "c-if"),
    ("<p c-title=f('a')>x</p>", "<p c-title=f(", AFTER_VALUE, '"\'"', "c-title"),
    ("<p title={{a<b}}>x</p>", "<p title={{a", AFTER_VALUE, "'<'", "title"),
    ("<p\ttitle = a=b>x</p>", "<p\ttitle = a", AFTER_VALUE, "'='", "title"),
    ("<div>\n<c-icon name=a=b/></div>", "<div>\n<c-icon name=a", AFTER_VALUE, "'='", "name"),
    ("<p title==b>x</p>", "<p title=", AT_VALUE, "'='", "title"),
    ("<p title= <b>x</p>", "<p title= ", AT_VALUE, "'<'", "title"),
])
def test_unquoted_value_stopped_by_what_it_cannot_hold_says_to_quote_it(source, written, expected, stop, key):
    # A browser reads quotes, "=" and "<" as part of an unquoted value; here
    # they end it. The grammar's refusal stays where it was, with the advice.
    error = raised(source)
    assert error.args[0].splitlines()[-1] == (f"  = Failed to parse template: expected {expected}. "
                                           f"An unquoted value cannot hold {stop}: quote the value of '{key}'")
    assert (error.diagnostic.code, error.diagnostic.start_index) == ("zarvo.parse.syntax", len(written))


@pytest.mark.parametrize("source, written, key", [
    ("<p title={#c#}>x</p>", "<p title=", "title"),
    ("<div a= {#c#} \"x\"></div>", "<div a= ", "a"),
    ("<p title={#>x</p>", "<p title=", "title"),
])
def test_comment_where_an_unquoted_value_starts_says_to_quote_it_or_write_it_apart(source, written, key):
    error = raised(source)
    assert error.args[0].splitlines()[-1] == (
        f"  = Failed to parse template: expected {AT_VALUE}. An unquoted value cannot start with '{{#': quote the "
        f"value of '{key}', or write the comment apart from it, after white space")
    assert error.diagnostic.start_index == len(written)


@pytest.mark.parametrize("source, message", [
    # A quote first opens a quoted value.
    ("<p title=\"x>y</p>", f"expected {AT_VALUE}. The quote at 1:10 is never closed"),
    ("<p title='x>y</p>", f"expected {AT_VALUE}. The quote at 1:10 is never closed"),
    ("<p title=>y</p>", f"expected {AT_VALUE}"),
    ("<p title<b>y</p>", "expected html_attribute_value or template_comment"),  # no value
    # A comment left open.
    ("<p title=a{#c>y</p>", f"expected {AFTER_VALUE}. The '{{#' at 1:11 opens a template comment that no '#}}' "
                            "closes"),
    ('<p title="a""b">y</p>', f"expected {AFTER_VALUE}"),      # after a quoted value
])
def test_refusals_of_no_unquoted_value_get_no_quoting_advice(source, message):
    assert raised(source).args[0].splitlines()[-1] == "  = Failed to parse template: " + message


@pytest.mark.parametrize("source, value, comments", [
    ("<p title=a{#c#}>x</p>", "a", ["{#c#}"]),
    ("<p title=a{#c #}{#d#}>x</p>", "a", ["{#c #}", "{#d#}"]),
    ("<p title=a {#c#}>x</p>", "a", ["{#c#}"]),
    ("<p title=a`b>x</p>", "a`b", []),
    ("<p title=a/b>x</p>", "a/b", []),
])
def test_unquoted_values_end_at_a_comment_and_hold_a_backtick(source, value, comments):
    tree = tp.parse_template(source)
    assert tree.elements[0]._0.start_tag.attrs[0].inner_value.content == value
    assert [c.token.content for c in tree.comments] == comments


@pytest.mark.parametrize("source, tag, written", [
    ("<div>\n  <c-icon name=star/>\n  <p>x</p>\n</div>", "c-icon", "name=star/"),
    ("<div class=a/>x", "div", "class=a/"),
    ("<ul><li c-for=\"x in xs\" class=a/><b>{{ x }}</b></ul>", "li", "class=a/"),
    ("<c-card><c-slot name=s/><p>x</p></c-card>", "c-slot", "name=s/"),
    ("<c-card><c-fill name=s/></c-card>", "c-fill", "name=s/"),
    ("<c-element is=p/>", "c-element", "is=p/"),
    ("<c-component is=card/><p></p>", "c-component", "is=card/"),
    ("<svg><path d=M0/></svg>", "path", "d=M0/"),
    ("<p title=/>", "p", "title=/"),
])
def test_tag_left_open_by_an_unquoted_slash_is_hinted_at_the_attribute(source, tag, written):
    key, value = written.split("=", 1)
    assert_refused_over(source, written, LEFT_OPEN.format(tag, key, f'{key}="{value[:-1]}"'))


@pytest.mark.parametrize("source", [
    "<img src=x.png/>",                     # void: complete at once
    "<div class=a/></div>",                 # closed after all
    "<div class=a/ ></div><p></p>",         # a blank before the close
    "<div class=a/><p>x</div>",             # the innermost open tag is another
])
def test_slash_ended_values_that_leave_no_tag_open_by_them(source):
    try:
        tp.parse_template(source)
    except SyntaxError as error:
        assert "is left open" not in str(error)


@pytest.mark.parametrize("source, hint", [
    ("<c-card-list c-cards=cards/>", "write c-cards=\"cards\""),
    ("<li #c-key=item.id/>x</li>", "write #c-key=\"item.id\""),
])
def test_unquoted_value_ending_in_a_slash_is_hinted(source, hint):
    last = raised(source).args[0].splitlines()[-1]
    assert last.endswith(SLASH_HINT + hint)
