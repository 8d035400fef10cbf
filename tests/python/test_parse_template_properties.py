"""parse_template properties: every token of a parsed tree lies where it says
it does, every error diagnostic is well placed (also over the template
corpus and its one-token mutants), and deep nesting is fine."""

from __future__ import annotations

import gc
import re

import pytest

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core._native import template_parser as tp

from template_mutations import corpus
from template_tokens import all_tokens, error_end_line_col, error_line_col, is_boundary, token_line_col

# ---- generated templates ----------------------------------------------------------

BREAKS = st.sampled_from(["\n", "\r\n", "\r", "\n\t", " "])
TEXT_PIECES = st.sampled_from(["plain", "\u00e9t\u00e9", "\u6f22\u5b57", "\U0001f600", "\t", " ", "a > b", "x=1;",
                               "\n", "\r\n", "\r"])
NAMES = st.sampled_from(["a", "user", "n\u00e0me", "\u00e9", "_x", "\u03c0"])


@st.composite
def text(draw, min_size=1):
    return "".join(draw(st.lists(TEXT_PIECES, min_size=min_size, max_size=4)))


@st.composite
def expression(draw, quote):
    """A Python expression that may hold `quote` only inside its strings."""
    other = "'" if quote == '"' else '"'
    terms = draw(st.lists(st.one_of(
        NAMES,
        NAMES.map(lambda n: n + ".name"),
        NAMES.map(lambda n: f"f({n}, 1)"),
        st.sampled_from([f"{other}}}}}{other}", f"{other}#{other}", "1", f"{other}\u00e9{other}"]),
    ), min_size=1, max_size=3))
    joints = draw(st.lists(st.sampled_from([" + ", "\n+ ", "\r\n+ ", "\r+ ", "\t+\n  "]),
                           min_size=len(terms) - 1, max_size=len(terms) - 1))
    out = terms[0] + "".join(j + t for j, t in zip(joints, terms[1:]))
    if draw(st.booleans()):
        out += draw(st.sampled_from([" # note\n", "  # \u00e9t\u00e9\r\n", " #\n"]))
    return out


@st.composite
def nested_markup(draw, quote):
    """A template value for an attribute quoted with `quote`: markup whose last
    element is a tag, or a fragment, possibly starting on a later line."""
    inner_quote = "'" if quote == '"' else '"'
    expr = draw(expression(quote))
    body = draw(st.sampled_from([
        f"<b>{{{{ {expr} }}}}</b>",
        f"<i title={inner_quote}x{inner_quote}>t\u00e9xt {{# c #}}</i>",
        f"<hr>{{{{ {expr} }}}}<br>",
        f"<span>\n{{{{ {expr} }}}}<!-- h --></span>",
    ]))
    if draw(st.booleans()):
        lead = draw(st.sampled_from(["", "\n  ", "\r\n\t", " "]))
        return f"{lead}<>{body}</>{draw(st.sampled_from(['', ' ', chr(10)]))}"
    return body


ATTRIBUTE_NAMES = ["title", "data-x", "hidden", "c-text", "c-label", "c-slot-x", "#c-key", "#c-ignore", "aria-y"]


@st.composite
def attribute(draw, name):
    quote = draw(st.sampled_from(['"', "'"]))
    plain = draw(st.sampled_from(["x", "a b", "\u00e9\n y", "1\r\n2"]))
    if name == "hidden" or name == "#c-ignore":
        return name
    if name in ("title", "aria-y"):
        if draw(st.booleans()):
            return f"{name}=plain"
        return f"{name}{draw(st.sampled_from(['=', ' = ', chr(10) + '=']))}{quote}{plain}{quote}"
    if name == "data-x":
        return f"{name}={quote}{plain}{quote}"
    if name in ("c-text", "#c-key"):
        if name == "c-text" and draw(st.booleans()):
            return "c-text=user.name"
        return f"{name}={quote}{draw(expression(quote))}{quote}"
    return f"{name}={quote}{draw(nested_markup(quote))}{quote}"


@st.composite
def start_tag_body(draw):
    names = draw(st.lists(st.sampled_from(ATTRIBUTE_NAMES), unique=True, min_size=1, max_size=3))
    out = ""
    for name in names:
        out += draw(st.sampled_from([" ", "\n", "\r\n\t", " {# c\u00e9 #} "])) + draw(attribute(name))
    return out


def element(children):
    @st.composite
    def build(draw):
        kind = draw(st.sampled_from(["text", "expr", "comment", "html_comment", "tag", "tag", "tag", "void",
                                     "self_closing", "self_closing", "script", "raw"]))
        if kind == "text":
            return draw(text())
        if kind == "expr":
            return f"{{{{{draw(st.sampled_from([' ', '', chr(10)]))}{draw(expression(chr(34)))} }}}}"
        if kind == "comment":
            return f"{{# {draw(text(0))} #}}"
        if kind == "html_comment":
            return f"<!-- {draw(text(0))} -->"
        if kind == "void":
            return f"<br{draw(start_tag_body())}>"
        if kind == "self_closing":
            return f"<x-a{draw(start_tag_body())} />"
        if kind == "script":
            return f"<script>{draw(text(0))}{{{{ {draw(expression(chr(34)))} }}}}{{# s #}}</script>"
        if kind == "raw":
            return f"<c-raw>{{{{ x }}}}<b>{draw(text(0))}</c-raw>"
        name = draw(st.sampled_from(["div", "p", "section"]))
        inner = "".join(draw(st.lists(children, max_size=3)))
        end_name = name.upper() if draw(st.booleans()) else name
        return f"<{name}{draw(start_tag_body())}>{inner}</{end_name}{draw(st.sampled_from(['', ' ', ' {# e #}']))}>"
    return build()


TEMPLATES = st.recursive(st.just(""), lambda children: element(children), max_leaves=12).flatmap(
    lambda first: st.lists(st.recursive(st.just(""), element, max_leaves=8), max_size=3).map(
        lambda rest: first + "".join(rest)))

PROPERTY_SETTINGS = settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])


@PROPERTY_SETTINGS
@given(TEMPLATES)
def test_every_token_is_where_it_says(source):
    template = tp.parse_template(source)
    encoded = source.encode()
    for path, token in all_tokens(template):
        assert encoded[token.start_index:token.end_index].decode() == token.content, path
        assert token.line_col == token_line_col(encoded, token.start_index), path


# ---- errors ----------------------------------------------------------------------------

BREAKERS = st.sampled_from(["<", "</p>", "{{", "}}", "{#", "\"", "'", "<div>", "{{ + }}", "<c-raw>", "</div>",
                            "\u00e9", "\r", "\n", "c-if=\"<b></b>\"", " #c-x ", "<>", "=", "</>"])


def assert_well_placed(source, error):
    d = error.diagnostic
    assert d.message == error.args[0]
    if isinstance(error, SyntaxError):
        encoded = source.encode()
        assert d.code == "zarvo.parse.syntax"
        assert d.start_index <= d.end_index
        assert is_boundary(encoded, d.start_index) and is_boundary(encoded, d.end_index)
        assert (d.start_line, d.start_column) == error_line_col(encoded, d.start_index)
        assert (d.end_line, d.end_column) >= (d.start_line, d.start_column)
        assert (d.end_line, d.end_column) == error_end_line_col(encoded, d.end_index, d.start_index)
        # The end is where its offset is, but just after a line break, or
        # between "\r" and "\n", where it stays on the line before.
        own = error_line_col(encoded, d.end_index)
        before = encoded[:d.end_index]
        if d.start_index < d.end_index and own[1] == 1:
            assert before.endswith((b"\n", b"\r")) and d.end_line == own[0] - 1
        else:
            assert (d.end_line, d.end_column) == own
        assert_frame_shows_its_lines(encoded, d)
    else:
        assert d.code == "zarvo.parse.value"
        assert (d.start_index, d.end_index, d.start_line, d.start_column, d.end_line, d.end_column) == (None,) * 6


FRAME_LINE = re.compile(r"^ *(\d+) \| (.*)$")
MARK = "\u2026"  # where a long line's window is cut


def assert_frame_shows_its_lines(encoded: bytes, d):
    """Each source line of the rendered frame is labelled with its own number:
    the first is the line holding the start, and the text shown is that line's
    (line breaks aside)."""
    shown = []
    underlines = 0
    for line in d.message.split("\n")[2:]:  # after the arrow and the gutter
        if match := FRAME_LINE.match(line):
            shown.append((int(match[1]), match[2]))
        elif "^" in line:
            # An underline follows each shown line of a span over several
            # lines, or the one line shown; no other unlabeled line between.
            assert line.lstrip().startswith("| ") and len(shown) == underlines + 1, d.message
            underlines += 1
        elif line.strip() != "| ...":
            break
    assert underlines == len(shown), d.message
    # The span's own lines: the last one shown is the line it ends on.
    if d.start_index < d.end_index:
        assert shown[-1][0] == d.end_line, d.message
    # "\n", "\r\n" and a lone "\r" end lines; a start inside a "\r\n" is shown
    # on the line the pair ends.
    lines = re.split("\r\n|\r|\n", encoded.decode())
    before = encoded[:d.start_index]
    if before.endswith(b"\r") and encoded[d.start_index:d.start_index + 1] == b"\n":
        before = before[:-1]
    assert shown and shown[0][0] == len(re.findall(b"\r\n|\r|\n", before)) + 1, d.message
    assert [label for label, _ in shown] == sorted({label for label, _ in shown}), d.message
    for label, text in shown:
        unbroken = re.sub("[\r\n\u240d\u240a]", "", text)
        whole = lines[label - 1].replace("\r", "")
        if unbroken == whole:
            continue
        # A line past 200 characters shows as a window of at most 200 of its
        # characters, each cut side marked.
        assert len(whole) > 200, (label, d.message)
        cut_front = unbroken.startswith(MARK)
        inner = unbroken[1:] if cut_front else unbroken
        cut_back = inner.endswith(MARK) and not whole.endswith(inner)
        inner = inner[:-1] if cut_back else inner
        assert len(inner) <= 200 and inner in whole, (label, d.message)
        assert cut_front == (not whole.startswith(inner)) and cut_back == (not whole.endswith(inner)), d.message


@PROPERTY_SETTINGS
@given(TEMPLATES, st.lists(st.tuples(st.integers(min_value=0), BREAKERS), min_size=1, max_size=3))
def test_every_error_is_well_placed(source, edits):
    for at, piece in edits:
        at %= len(source) + 1
        source = source[:at] + piece + source[at:]
    try:
        tp.parse_template(source)
    except (SyntaxError, ValueError) as error:
        assert_well_placed(source, error)


def one_token_mutants(source: str):
    """The template with one of its tree's tokens deleted, doubled, or with a
    breaker put before it (the breakers taken in turn)."""
    tokens = {(token.start_index, token.end_index) for _, token in all_tokens(tp.parse_template(source))}
    encoded = source.encode()
    for k, (start, end) in enumerate(sorted(tokens)):
        breaker = BREAKER_TEXTS[k % len(BREAKER_TEXTS)].encode()
        for mutant in (encoded[:start] + encoded[end:], encoded[:end] + encoded[start:],
                       encoded[:start] + breaker + encoded[start:]):
            yield mutant.decode()


BREAKER_TEXTS = ["<", "</p>", "{{", "}}", "{#", "\"", "'", "<div>", "{{ + }}", "<c-raw>", "</div>", "\r", "\n",
                 "\r\n", "{{\n}}", "c-if=\"<b></b>\"", " #c-x ", "<>", "=", "</>", " c- ", " cond ", " data "]


@pytest.mark.parametrize("newline", ["\n", "\r\n", "\r"], ids=["lf", "crlf", "cr"])
@pytest.mark.parametrize("source", corpus(), ids=range(len(corpus())))
def test_every_refusal_of_the_corpus_and_its_mutants_is_well_placed(source, newline):
    source = source.replace("\n", newline)
    refused = 0
    for mutant in one_token_mutants(source):
        try:
            tp.parse_template(mutant)
        except (SyntaxError, ValueError) as error:
            assert_well_placed(mutant, error)
            refused += 1
    assert refused


# ---- depth ------------------------------------------------------------------------------

def test_hundred_thousand_nested_elements():
    depth = 100_000
    source = "<div>" * depth + "x" + "</div>" * depth
    template = tp.parse_template(source)
    assert template.used_variables == []
    walked = 0
    body = template
    while body.elements:
        element = body.elements[-1]
        if not isinstance(element, tp.TemplateElement.Node):
            break
        body = element[0].body
        walked += 1
        if walked == 3:
            break
    assert walked == 3
    assert template == tp.parse_template(source)
    del template, body, element
    gc.collect()


def test_deep_unclosed_and_mismatched_nesting():
    depth = 100_000
    for source, message in [
        ("<p>" * depth, "Unclosed tag <p>: expected </p> before end of template"),
        ("<p>" * depth + "</div>", "Mismatched tags: expected closing tag '</p>', found '</div>'"),
    ]:
        try:
            tp.parse_template(source)
        except SyntaxError as error:
            assert error.args[0].endswith(message)
        else:
            raise AssertionError("expected a SyntaxError")


def test_deep_control_flow_nesting():
    # Fills are found through every level of control flow, without a walk
    # per level.
    depth = 100_000
    source = "<c-card>" + '<c-if cond="1">' * depth + '<c-fill name="a"/>' + "</c-if>" * depth + "</c-card>"
    card = tp.parse_template(source).elements[0][0]
    assert card.contains_fills is True
    assert card.body.elements[0][0].contains_fills is True
