"""Instructions of shapes that once grew quadratically, counted under
callgrind at n and 4n units: a linear shape costs about 4 times as much at
4n, a quadratic one about 16. Their work is out of the engines' own tallies
(an error located in the source, a hash chain walked), so it is counted
whole; one interpreter counts every shape.

- errors that wait on open elements, nested ones each refusing its c-for,
  and unclosed <c-raw> tags, each refused as reserved: only the error
  reported is located in the source;
- names that collided for the unseeded hashes of the tables keyed by input
  text (hash_collisions.py): one tag's attribute names, the `{{ names }}`
  a loop hides, the element names `transform_html` reads again to name a
  stray end tag;
- pages whose script bodies `finish_embedded_format` puts on lines of their
  own, every body sent back as it was: elements after each other on a line
  (links, a control-flow chain, inline text), whose bodies now indent from
  their line rather than from where their element stands;
- locale ids whose `-u-` values no formatter reads ("de-u-nu-j00001"
  formats as "de"), each new one costing about what a seen id costs
  rather than a formatter of its own;
- a walk down a deep tree as docs/templates.md walks one (`elements[0]._0`,
  then `.body.elements`), each body kept: each read once copied the subtree
  below it;
- nests too deep to compile, each level using a name of its own: the
  refusal came after each level's names were gathered;
- deep trees read whole: the repr and `==` of nested elements each with a
  comment or a name of its own (each level lists everything under it), and
  nested loops each binding what the next reads, every level's names read
  (each level hid the names of all the levels under it); a tree built
  bottom-up through the constructors (each copied the subtree it was given).
"""

from __future__ import annotations

import pytest

import embedded_runs
import hash_collisions
from counted_instructions import instructions, needs_callgrind
from tree_walks import built_bottom_up, walk_down
import functools
import json

from zarvo_core import html_transform, i18n, template_formatter, template_parser

UNITS = 256
BOUND = 6.0
# Fewer units where one costs more (a body handed out and put back).
UNITS_OF = {"embedded": 32}


def nest(opening: str, closing: str):
    """n levels, the i-th opened by `opening` with i in place of {0}."""
    return lambda n: "".join(opening.format(i) for i in range(n)) + closing * n


# Five ways to nest, each level reading a name of its own.
NESTS = {
    "<c-if>": ('<c-if cond="a">{{{{ v{0} }}}}', "</c-if>"),
    "<c-for>": ('<c-for each="x{0} in xs">{{{{ v{0} }}}}', "</c-for>"),
    "<li c-for>": ('<li c-for="x{0} in xs">{{{{ v{0} }}}}', "</li>"),
    "components": ("<c-card>{{{{ v{0} }}}}", "</c-card>"),
    "fills": ('<c-card><c-fill name="f">{{{{ v{0} }}}}', "</c-fill></c-card>"),
}

def loops(n: int) -> str:
    """n nested loops, each reading the name the one around it binds."""
    return "".join(f'<c-for each="x{i + 1} in x{i}">' for i in range(n)) + "</c-for>" * n


# name: (entry, units -> input)
SHAPES = {
    "nested elements whose c-for fails": ("parse", lambda n: '<div c-for="x in (">' * n + "x" + "</div>" * n),
    "unclosed <c-raw> repeated": ("parse", lambda n: "<c-raw>a < b {{ x }}\n" * n),
    "attribute names colliding for the unseeded slot hash": ("parse", hash_collisions.one_tag),
    "{{ names }} colliding for the unseeded name hash, then c-for": ("parse", hash_collisions.names_then_loop),
    "element names colliding for the unseeded hash, then a stray end tag": ("html", hash_collisions.stray_end_tag),
    **{f"{name}, bodies echoed": ("embedded", make) for name, make in embedded_runs.RUNS.items()},
    "a walk down nested spans": ("walk", lambda n: "<span>" * n + "x" + "</span>" * n),
    **{f"nested {name}, each with its own name, compiled": ("compile", nest(*parts)) for name, parts in NESTS.items()},
    "repr of nested <div>s, a comment each": ("repr", nest("<div><!-- c -->", "</div>")),
    "repr of nested <div>s, a name each": ("repr", nest("<div>{{{{ v{0} }}}}", "</div>")),
    "== of nested <div>s, a comment and a name each": ("equal", nest("<div><!-- c -->{{{{ v{0} }}}}", "</div>")),
    "nested loops, each reading what the one around binds, names read": ("names", loops),
    "repr of nested loops, each reading what the one around binds": ("repr", loops),
    "nested <div>s built bottom-up through the constructors": ("build", str),
}


def walk(text: str) -> list[object]:
    """The bodies down the first element of each level, as the docs walk."""
    return walk_down(template_parser.parse_template(text))


@functools.cache
def catalog() -> i18n.CompiledCatalog:
    request = {
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
        "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
                      "source": "m = x\n"}],
        "formats": {"number": {"plain": {}}, "date": {"day": {"length": "long"}}},
    }
    return i18n.CatalogCompiler().compile(json.dumps(request))


def call(case: list[str]) -> None:
    """One shape's call, in the counting interpreter."""
    entry, text = case
    if entry == "parse":
        template_parser.parse_template(text)
    elif entry == "html":
        html_transform.transform_html(text, ["r"], ["v"])
    elif entry == "embedded":
        embedded_runs.finished(text)
    elif entry == "walk":
        walk(text)
    elif entry == "repr":
        repr(template_parser.parse_template(text))
    elif entry == "equal":
        assert template_parser.parse_template(text) == template_parser.parse_template(text)
    elif entry == "names":
        for body in walk(text):
            body.used_variables, body.comments
    elif entry == "build":
        built_bottom_up(int(text))
    elif entry == "compile":
        template_parser.compile_template(template_parser.parse_template(text))
    elif entry == "number":
        catalog().format_number(text, "plain", "1234.5")
    else:
        catalog().format_date(text, "day", 2024, 7, 10)


# What the shapes' first error says (the others are accepted).
REFUSALS = {
    "nested elements whose c-for fails": "Failed to parse 'each' attribute",
    "unclosed <c-raw> repeated": "Tag name 'c-raw' is reserved",
    "element names colliding for the unseeded hash, then a stray end tag": "close tag `</zz>` does not match",
}


@needs_callgrind
def test_work_grows_linearly():
    for name, (entry, make) in SHAPES.items():
        if name not in REFUSALS:
            call([entry, make(8)])
            continue
        with pytest.raises((SyntaxError, ValueError)) as refused:
            call([entry, make(8)])
        assert REFUSALS[name] in str(refused.value), name
    assert len(walk(SHAPES["a walk down nested spans"][1](8))) == 8
    for name, parts in NESTS.items():
        with pytest.raises(ValueError, match="Template nesting too deep"):
            call(["compile", nest(*parts)(100)])
    # The innermost element ends first: its error, on the third line.
    with pytest.raises(SyntaxError) as refused:
        template_parser.parse_template('<div c-for="x in (">\n' * 3 + "x" + "</div>" * 3)
    assert refused.value.diagnostic.start_line == 3

    cases = [[entry, make(units)] for entry, make in SHAPES.values()
             for units in (UNITS_OF.get(entry, UNITS), 4 * UNITS_OF.get(entry, UNITS))]
    counts = instructions(f"{__name__}:call", cases)
    ratios = {name: counts[2 * k + 1] / counts[2 * k] for k, name in enumerate(SHAPES)}
    assert all(ratio <= BOUND for ratio in ratios.values()), ratios


def test_embedded_bodies_keep_pages_compact():
    """The output grows with the page, and no line stands further right
    than `format_template` puts one of the page."""
    widest = lambda text: max(len(line) for line in text.splitlines())  # noqa: E731
    for name, (entry, make) in SHAPES.items():
        if entry != "embedded":
            continue
        units = UNITS_OF[entry]
        small, large = embedded_runs.finished(make(units)), embedded_runs.finished(make(4 * units))
        assert len(large) <= 4.5 * len(small), name
        assert widest(large) <= widest(template_formatter.format_template(make(4 * units))), name
        assert template_formatter.format_template(large) == large, name
        # The requests say so: each body two columns deeper than its line.
        plan = template_formatter.prepare_embedded_format(make(units))
        assert {request[6] for request in plan.requests} == {2}, name


# Values that ICU takes for none, of each key a formatter reads.
JUNK_VALUES = ["nu-j{:05d}", "ca-x{:05d}", "hc-h{:05d}", "fw-d{:05d}", "ms-m{:05d}", "cf-c{:05d}"]


@needs_callgrind
@pytest.mark.parametrize("entry", ["number", "date"])
def test_ids_with_unread_values_cost_what_a_seen_id_costs(entry):
    ids = [f"de-u-{value.format(k)}" for k in range(4) for value in JUNK_VALUES]
    for locale in ids:
        call([entry, locale])  # formats as "de"
    # Warmed up on an id with every such key (ICU reads its tables of
    # keywords once per process); counted: "de" once seen, then each id
    # for the first time.
    warm = "de-u-" + "-".join(value.format(99999) for value in JUNK_VALUES)
    counts = instructions(f"{__name__}:call",
                          [[entry, warm], [entry, "de"], [entry, "de"]] + [[entry, locale] for locale in ids])
    seen = counts[2]
    costs = {locale: count / seen for locale, count in zip(ids, counts[3:])}
    assert max(costs.values()) <= 4, costs
