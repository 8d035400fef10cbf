"""format_template reads every Python text as the template parser does,
inside parentheses: templates of the corpora and of the formatter's own
generator, with blanks, tabs, line breaks and comments put between the
tokens of their expressions (text, conditions, expression attributes,
`#c-key`, loop clauses, nested templates), format without an internal
refusal; the output formats to itself, reads the same names and means the
same."""

from __future__ import annotations

from pathlib import Path

from hypothesis import HealthCheck, assume, given, settings
from hypothesis import strategies as st

from zarvo_core import template_formatter, template_parser

from expression_trivia import TRIVIA, insert_trivia, insertion_points, used_names
from test_template_formatter_properties import DELIBERATE, TEMPLATES, outline

ROOT = Path(__file__).resolve().parents[2]


def _corpus():
    out = []
    files = sorted((ROOT / "tests" / "template_corpus").glob("*")) + sorted(
        (ROOT / "fuzz" / "template_formatter" / "seeds").glob("*"))
    for path in files:
        text = path.read_bytes().decode("utf-8")
        try:
            points = insertion_points(text)
        except (ValueError, SyntaxError):
            continue
        if points:
            out.append((text, points))
    return out


CORPUS = _corpus()


@st.composite
def trivia_inserted(draw, source, points):
    chosen = draw(st.lists(st.sampled_from(points), min_size=1, max_size=5, unique=True))
    return insert_trivia(source, [(offset, draw(st.sampled_from(TRIVIA))) for offset in chosen])


def check_formats(source):
    try:
        template_parser.parse_template(source)
    except (ValueError, SyntaxError):
        assume(False)
    try:
        formatted = template_formatter.format_template(source)
    except template_formatter.TemplateFormatError as error:
        assert error.code in DELIBERATE, (source, error.code, error.message)
        return
    assert template_formatter.format_template(formatted) == formatted, source
    assert used_names(formatted) == used_names(source), source
    assert outline(formatted) == outline(source), source


def test_the_corpus_has_places_for_trivia():
    assert len(CORPUS) >= 20


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.sampled_from(CORPUS).flatmap(lambda entry: trivia_inserted(*entry)))
def test_corpus_templates_with_trivia_in_expressions_format(source):
    check_formats(source)


@st.composite
def generated_with_trivia(draw):
    source = draw(TEMPLATES)
    try:
        points = insertion_points(source)
    except (ValueError, SyntaxError):
        points = []
    assume(points)
    return draw(trivia_inserted(source, points))


@settings(max_examples=100, deadline=None, suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
@given(generated_with_trivia())
def test_generated_templates_with_trivia_in_expressions_format(source):
    check_formats(source)
