"""`format_template` held to the formatter's step-by-step reference (three
full runs, a fresh parse and plan of the output; `_binding_probe`): the same
text, or the same code and message, on untidy variants of the template
corpus. The shipped call answers several of those steps from its own run.

ZARVO_FORMAT_MUTANTS sets the number of generated variants (a sweep over
fixed seeds runs from `template_mutations.py`)."""

from __future__ import annotations

import os

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from zarvo_core import template_formatter, template_parser

from template_mutations import mutant, outcome

TemplateFormatError = template_formatter.TemplateFormatError
format_template = template_formatter.format_template


def fast(source):
    return outcome(format_template, TemplateFormatError, source)


# An expression in a verbatim body (pre, style, textarea, script) is written
# as it stands, whatever moves around it.
@pytest.mark.parametrize(
    ("source", "body"),
    [
        ('<pre>{{{"":{"":[]}}[""][""]}}</pre><span c-t="\'\'+x\n"></span>', '{{{"":{"":[]}}[""][""]}}'),
        (
            '<html><head><title></title><style>{{b\n}}</style><script></script></head><body><p f="\n"></p>'
            "<textarea></textarea></body></html>",
            "{{b\n}}",
        ),
        ('<c-if cond="a">x</c-if>' + " " * 60 + '<c-elif cond="b">y</c-elif><textarea>{{f(a,b)}}</textarea>',
         "{{f(a,b)}}"),
    ],
)
def test_expressions_in_verbatim_bodies_stay_as_written(source, body):
    formatted = format_template(source)
    assert f">{body}</" in formatted
    assert format_template(formatted) == formatted


@pytest.mark.parametrize(
    "source",
    ["<p>{{ a </p>", "<p></p>{# fmt: on #}", "{# fmt: skip #}", "<div>" * 3000 + "</div>" * 3000],
    ids=["syntax", "suppression", "skip without target", "growth"],
)
def test_refusals_agree(probe, source):
    assert fast(source)[0] is not None
    assert tuple(probe.format_reference(source)) == fast(source)


EXAMPLES = int(os.environ.get("ZARVO_FORMAT_MUTANTS", "500"))


@settings(max_examples=EXAMPLES, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.randoms(use_true_random=False))
def test_fast_path_matches_the_reference(probe, rng):
    source = mutant(rng)
    try:
        template_parser.parse_template(source)
    except (SyntaxError, ValueError):
        return
    assert fast(source) == tuple(probe.format_reference(source)), source
