"""The input families of the growth sweep (growth_sweep.py), one public entry
point of `zarvo_core` each, every one grown by a single size parameter n.

A family is a group (the subsystem it exercises), a name, the entry it
calls, and `make(n)`, which builds the input of size n and returns the call
on it, so that a measure times the call alone. `n` is the smallest size of a
CPU-time sweep (n, 2n, 4n and 8n are measured), chosen so that a linear
family's largest call takes well under a second; `counted_n` is that of an
instruction-count sweep, smaller since callgrind runs some fifty times
slower. A family whose n does not scale (nesting depth that costs what it
costs at any size) gives both the same.

The shapes come from four places: pages of tags and chains that the
template formatter once laid out in superlinear time, long locale ids and
wide catalogs, the hostile shapes of `bench_hostile_*.py` (through the
shared modules of tests/python), and input that once grew quadratically
(errors waiting on nested elements, runs of elements whose bodies go on
lines of their own, names that collided for the unseeded hashes of tables
keyed by input text: `embedded_runs.py`, `hash_collisions.py`; walks down
deep trees whose every read copied the subtree below it, nests too deep to
compile whose levels each read names of their own, errors whose texts
quoted huge inputs whole, and deep trees printed, compared, read level by
level through names nested loops hide, or built bottom-up, each level of
which once wrote, compared or copied everything under it).
"""

from __future__ import annotations

import enum
import io
import itertools
import json
import pickle
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

HERE = Path(__file__).resolve().parent
TESTS = HERE.parent / "tests" / "python"
for path in (str(HERE), str(TESTS)):
    if path not in sys.path:
        sys.path.insert(0, path)

from zarvo_core import _wire, html_transform, i18n, safe_eval, sandbox  # noqa: E402
from zarvo_core import template_formatter as tf  # noqa: E402
from zarvo_core import template_parser as tp  # noqa: E402

import bench_hostile_formatter as hostile_formatter  # noqa: E402
import embedded_runs  # noqa: E402
import hash_collisions  # noqa: E402
from hostile_browser_shapes import BROWSER_SHAPES, TAG_RULE_INPUTS, browser_call, tag_rule_call  # noqa: E402
from hostile_expressions import REFUSED_ATTRIBUTE_SHAPES, SAFE_EVAL_SHAPES, TEMPLATE_SHAPES  # noqa: E402
from i18n_hostile_catalogs import SHAPES as CATALOG_SHAPES, one_catalog  # noqa: E402
from tree_walks import built_bottom_up, walk_down  # noqa: E402

Call = Callable[[], object]


@dataclass(frozen=True)
class Family:
    group: str
    name: str
    entry: str
    make: Callable[[int], Call]
    n: int
    counted_n: int

    @property
    def key(self) -> str:
        return f"{self.group}: {self.name} / {self.entry}"


FAMILIES: list[Family] = []


def family(group: str, name: str, entry: str, make: Callable[[int], Call], n: int,
           counted_n: int | None = None) -> None:
    FAMILIES.append(Family(group, name, entry, make, n, counted_n if counted_n is not None else max(1, n // 4)))


# -- template pages ----------------------------------------------------------

PAGES: dict[str, Callable[[int], str]] = {
    "<div><p class=a> repeated": lambda n: '<div><p class="a">x</p></div>' * n,
    "<p class=a> siblings in a div": lambda n: "<div>" + '<p class="a">x</p>' * n + "</div>",
    "links with 2 attributes, one a line": lambda n: "<p>" + '<a href="/x" class="y">a</a>\n' * n + "</p>",
    "links with 2 attributes, one line": lambda n: "<p>" + '<a href="/x" class="y">a</a> ' * n + "</p>",
    "nested <span class=c>": lambda n: "<div>" + '<span class="c">' * n + "x" + "</span>" * n + "</div>",
    "c-if/c-elif chain with <p> bodies": lambda n: ('<c-if cond="a"><p>x</p></c-if>'
                                                     + '<c-elif cond="a"><p>x</p></c-elif>' * n
                                                     + "<c-else><p>y</p></c-else>"),
    "fmt: skip before each <p a=1>": lambda n: "<div>" + '{# fmt: skip #}<p   a = "1">x</p>' * n + "</div>",
    "tags with 5 attributes, many a line": lambda n: "<div>" + ('<i a="1" b="2" c="3" d="4" e="5">x</i>' * 4
                                                                 + "\n") * n + "</div>",
    "chain with inline bodies on a line": lambda n: "<p>" + ('<b c-if="a">x</b><b c-elif="b">y</b>'
                                                             '<b c-else>z</b> ') * n + "</p>",
    "comments and tab-led tags": lambda n: "<div>\n" + "\t<!-- c -->\n\t<p>{{ x }}</p>\n" * n + "</div>",
    "<p>x</p> without attributes": lambda n: "<div>" + "<p>x</p>" * n + "</div>",
    "<p>{{ x }}</p> without attributes": lambda n: "<div>" + "<p>{{ x }}</p>" * n + "</div>",
}


# The smallest size of a page shape, where it is not 1,000 (a unit of many
# tags, or nesting, whose indentation makes the output grow faster).
PAGE_SIZES = {"nested <span class=c>": 500, "tags with 5 attributes, many a line": 250,
              "chain with inline bodies on a line": 500}


def nested_fstrings(depth: int, line_break: bool) -> str:
    parts = ["'' f'{"] * depth
    if line_break:
        parts[depth // 2] += "\n    "
    return "<p>{{ " + "".join(parts) + "a" + "}'" * depth + " }}</p>"


def used_then_for(n: int, same_names: bool) -> str:
    """`{{ r0 }}` ... `{{ rN }}`, then a `c-for` with N targets (the same
    names, which the shadowing rule refuses, or new ones)."""
    targets = ", ".join(f"{'r' if same_names else 't'}{i}" for i in range(n))
    return "".join(f"{{{{ r{i} }}}}" for i in range(n)) + f'<p c-for="{targets} in rows">x</p>'


def formatter_families() -> None:
    for name, page in PAGES.items():
        family("formatter", name, "format_template", lambda n, page=page: (lambda s=page(n): tf.format_template(s)),
               PAGE_SIZES.get(name, 1000))
    for label, line_break in (("with a line break", True), ("on one line", False)):
        family("formatter", f"nested f-strings in {{{{ }}}}, {label} (n levels)", "format_template",
               lambda n, b=line_break: (lambda s=nested_fstrings(n, b): tf.format_template(s)), 4, 3)
    shapes = {
        "c-if/c-elif chain": (hostile_formatter.chain, 200),
        "nested <span c-a>": (hostile_formatter.fills, 200),
        "formatting elements nested in a <p>": (hostile_formatter.formatting_runs, 200),
        "chain of call conditions": (hostile_formatter.call_chain, 100),
        "nested tags with a call each": (hostile_formatter.call_fills, 100),
        "chain with a call expression each": (hostile_formatter.expression_chain, 80),
        "chain behind fmt: skip comments": (hostile_formatter.skipped_chain, 200),
    }
    for name, (make, n) in shapes.items():
        family("formatter", name, "format_template", lambda n, make=make: (lambda s=make(n): tf.format_template(s)), n)
    for shape in hostile_formatter.MINIFIED:
        family("formatter", f"minified {shape} (KB)", "format_template",
               lambda n, shape=shape: (lambda s=hostile_formatter.minified(shape, n * 1024): tf.format_template(s)),
               32)


def embedded_families() -> None:
    page = PAGES["<div><p class=a> repeated"]
    family("embedded", "<div><p class=a> repeated", "prepare_embedded_format",
           lambda n: (lambda s=page(n): tf.prepare_embedded_format(s)), 500)
    bodies = lambda n: "<div>" + "<style>b{}</style><p>{{ c }}</p><script>a()</script>" * n + "</div>"  # noqa: E731
    family("embedded", "style and script bodies", "prepare_embedded_format",
           lambda n: (lambda s=bodies(n): tf.prepare_embedded_format(s)), 200)

    def finish(n: int) -> Call:
        plan = tf.prepare_embedded_format(bodies(n))
        replies = embedded_runs.echoed(plan)
        return lambda: tf.finish_embedded_format(plan, replies)
    family("embedded", "style and script bodies, replies echoed", "finish_embedded_format", finish, 200)

    # Elements with bodies after each other on a line: each body goes on
    # lines of its own, the rest of the line after its end tag.
    def finish_run(make: Callable[[int], str], n: int) -> Call:
        plan = tf.prepare_embedded_format(make(n))
        replies = embedded_runs.echoed(plan)
        return lambda: tf.finish_embedded_format(plan, replies)
    for name, make in embedded_runs.RUNS.items():
        family("embedded", f"{name}, replies echoed", "finish_embedded_format",
               lambda n, make=make: finish_run(make, n), 200)
    # A run on the line a body's end tag begins, nested: every start tag of
    # the run indents from that end tag, read in the text being composed.
    chained = lambda n: ("<div><div><p><i>x</i><script>\nf(1)\n</script>"  # noqa: E731
                         + "<script>a();b();</script>" * n + "</p></div></div>")
    family("embedded", "run after a body's end tag, nested, replies echoed", "finish_embedded_format",
           lambda n: finish_run(chained, n), 200)
    family("embedded", "run after a body's end tag, nested", "prepare_embedded_format",
           lambda n: (lambda s=chained(n): tf.prepare_embedded_format(s)), 200)


def parser_families() -> None:
    for label, same in (("new names", False), ("the same names, refused", True)):
        family("parser", f"{{{{ rN }}}} then c-for with N targets, {label}", "parse_template",
               lambda n, same=same: (lambda s=used_then_for(n, same): tp.parse_template(s)), 10_000)
    for name in ("<div><p class=a> repeated", "c-if/c-elif chain with <p> bodies", "nested <span class=c>"):
        family("parser", name, "parse_template", lambda n, name=name: (lambda s=PAGES[name](n): tp.parse_template(s)),
               2000)
    family("parser", "one tag with n attributes", "parse_template",
           lambda n: (lambda s="<p " + " ".join(f"a{i}=x" for i in range(n)) + ">x</p>": tp.parse_template(s)), 20_000)
    family("parser", "c-for clause with n conditions, each a :=", "parse_template",
           lambda n: (lambda s='<c-for each="x in xs' + "".join(f" if (a{i} := x)" for i in range(n)) + '"></c-for>':
                      tp.parse_template(s)), 20_000)
    family("parser", "one tag with n unquoted values holding {{ }}", "parse_template",
           lambda n: (lambda s="<p " + " ".join(f"a{i}=x{{{{'y'}}}}" for i in range(n)) + ">x</p>":
                      tp.parse_template(s)), 20_000)
    for name, shape in REFUSED_ATTRIBUTE_SHAPES.items():
        family("parser", name, "parse_template", lambda n, shape=shape: (lambda s=shape(n): tp.parse_template(s)),
               20_000)
    # Unquoted values: one stopped by "=" after n elements and after n
    # attributes (the advice reads the text up to the stop once more), a
    # "{{" value of n bytes cut short by the tag's ">", and a tag left open
    # by the "/" of its value, under n open tags.
    shapes = {
        "n elements, then an unquoted value stopped by =, refused with advice": lambda n: (
            "<p>x</p>" * n + "<a href=/s?q=1>x</a>"),
        "one tag with n unquoted values, the last stopped by =, refused with advice": lambda n: (
            "<p " + " ".join(f"a{i}=x" for i in range(n)) + " c-if=n==1>x</p>"),
        "an unquoted {{ value of n bytes cut short by >, refused": lambda n: "<p title={{'" + "a" * n + ">x</p>",
        "a tag left open by a value's / under n open tags, refused": lambda n: (
            "<div>" * n + "<c-icon name=star/>" + "</div>" * n),
        "c-for with n targets read by its own c-if, refused": lambda n: (
            '<li c-for="' + ", ".join(f"x{i}" for i in range(n)) + ' in xs" c-if="'
            + " and ".join(f"x{i}" for i in reversed(range(n))) + '">x</li>'),
        "c-if, n no-break spaces, c-else, refused": lambda n: (
            '<c-if cond="a">A</c-if>' + " \xa0" * n + "<c-else>B</c-else>"),
        # The advice of a refusal reads the text once more.
        "n elements, then attributes without white space between, refused with advice": lambda n: (
            "<p>x</p>" * n + '<p title="a"class="b">x</p>'),
        "n expressions, then a {{ left open, refused with advice": lambda n: "<p>{{ a }}</p>" * n + "<p>{{ b </p>",
        "a {{ left open in each of n scripts, refused with advice": lambda n: "<script>{{ a </script>" * n,
        "n unclosed <xmp>, refused": lambda n: "<xmp>a" * n + "</p>",
        "<!-- left open, n elements, a stray end tag, refused with advice": lambda n: (
            "<!-- a <p>" + "<b>x</b>" * n + "</p></p>"),
    }
    for name, shape in shapes.items():
        family("parser", name, "parse_template", lambda n, shape=shape: (lambda s=shape(n): tp.parse_template(s)),
               5_000)
    # Errors that wait on their open elements, and tags refused on the way.
    nested_failures = lambda n: '<div c-for="x in (">' * n + "x" + "</div>" * n  # noqa: E731
    family("parser", "nested elements whose c-for fails, refused", "parse_template",
           lambda n: (lambda s=nested_failures(n): tp.parse_template(s)), 2_000)
    unclosed_raw = lambda n: "<c-raw>a < b {{ x }}\n" * n  # noqa: E731
    family("parser", "unclosed <c-raw> repeated, refused", "parse_template",
           lambda n: (lambda s=unclosed_raw(n): tp.parse_template(s)), 2_000)
    # Names that collided for the unseeded hashes (hash_collisions.py).
    family("parser", "one tag with n attribute names colliding for the unseeded slot hash", "parse_template",
           lambda n: (lambda s=hash_collisions.one_tag(n): tp.parse_template(s)), 1_000)
    family("parser", "n {{ names }} colliding for the unseeded name hash, then c-for", "parse_template",
           lambda n: (lambda s=hash_collisions.names_then_loop(n): tp.parse_template(s)), 1_000)
    for name, shape in TEMPLATE_SHAPES.items():
        family("parser", name, "parse_template", lambda n, shape=shape: (lambda s=shape(n): tp.parse_template(s)),
               25_000)
    for name in TAG_RULE_INPUTS:
        family("parser", f"tag rules: {name}", "parse_template", lambda n, name=name: tag_rule_call(name, n), 5_000)

    def compiled(source: str) -> Call:
        template = tp.parse_template(source)
        return lambda: tp.compile_template(template)
    for name in ("<div><p class=a> repeated", "c-if/c-elif chain with <p> bodies", "nested <span class=c>"):
        family("compiler", name, "compile_template", lambda n, name=name: compiled(PAGES[name](n)), 10_000)
    family("compiler", "{{ rN }} then c-for with N targets, new names", "compile_template",
           lambda n: compiled(used_then_for(n, False)), 10_000)
    family("compiler", "<c-component> with a static is of n bytes", "compile_template",
           lambda n: compiled('<c-component is="' + "card-" * n + '"></c-component>'), 20_000)

    for name in BROWSER_SHAPES:
        family("browser", name, "analyze_browser_source", lambda n, name=name: browser_call(name, n)[1], 50_000,
               2_000)
    declarations = lambda n: "".join(f"let a{i} = b{i} + c;\n" for i in range(n))  # noqa: E731
    family("browser", "n declarations", "analyze_component_source",
           lambda n: (lambda s=declarations(n): tp.analyze_component_source(s)), 5_000, 500)
    writes = lambda n: "".join(f"a{i} = {i}; b.c{i} = d;\n" for i in range(n))  # noqa: E731
    family("browser", "n scope writes", "analyze_component_scope_writes",
           lambda n: (lambda s=writes(n): tp.analyze_component_scope_writes(s)), 5_000, 500)


def safe_eval_families() -> None:
    for name, shape in SAFE_EVAL_SHAPES.items():
        family("safe_eval", name, "safe_eval", lambda n, shape=shape: (lambda s=shape(n): safe_eval.safe_eval(s)),
               25_000)


def html_families() -> None:
    ids = lambda n: "".join(f"<i data-id='k{i}'><b>x</b></i>" for i in range(n))  # noqa: E731
    family("html", "distinct data-id values, tracked", "transform_html",
           lambda n: (lambda s=ids(n): html_transform.transform_html(
               s, ["r"], ["v"], track_added_attributes_for_tags_with_this_attribute="data-id")), 20_000)
    page = lambda n: "<div>" + '<p class="a">x <b>y</b></p>' * n + "</div>"  # noqa: E731
    family("html", "a page of tags, end names checked", "transform_html",
           lambda n: (lambda s=page(n): html_transform.transform_html(s, ["r"], ["v"], check_end_names=True)), 20_000)
    nested = lambda n: "<div>" * n + "x" + "</div>" * n  # noqa: E731
    family("html", "nested divs", "transform_html",
           lambda n: (lambda s=nested(n): html_transform.transform_html(s, ["r"], ["v"])), 20_000)
    family("html", "n element names colliding for the unseeded hash, then a stray end tag, refused",
           "transform_html",
           lambda n: (lambda s=hash_collisions.stray_end_tag(n): html_transform.transform_html(s, ["r"], ["v"])), 1_000)
    family("html", "n lines, then a stray end tag, refused", "transform_html",
           lambda n: (lambda s="<br>\n" * n + "</div>": html_transform.transform_html(s, [], [])), 20_000)
    roots = lambda n: '<p class="a">x</p>' * n  # noqa: E731
    family("html", "n root tags", "mark_html", lambda n: (lambda s=roots(n): html_transform.mark_html(s, ["r"], "ph")),
           20_000)
    # The tokenizer states: comments that end early or run long, bogus
    # comments, script's escapes, nested foreign content.
    markup = {
        "n short and bogus comments": lambda n: "<div>" + "<!--><!---><?x></ x></><![CDATA[a>" * n + "</div>",
        "one comment of n dash runs": lambda n: "<!--" + "-- a --!" * n + "-->",
        "a script of n double-escaped blocks": lambda n: "<script>" + "<!--<script>a</script>b-->" * n + "</script>",
        "a script escaped to its end, n near-end tags": lambda n: "<script><!--" + "</scripts><script" * n + "</script>",
        "n nested svg titles": lambda n: "<svg><title>" * n + "x" + "</title></svg>" * n,
        # Paragraphs a block closed, stray `</p>`s, void end tags kept
        # between text that would join, and end tags in SVG that close
        # nothing or several elements.
        "n paragraphs closed by blocks, then their </p>": lambda n: "<p><div>" * n + "</div></p>" * n,
        "n stray </p> and void end tags between joining text": lambda n: "<b>" + "</p>&a</wbr>b<</img>p" * n + "</b>",
        "an svg of n groups, n stray end tags of foreign names": lambda n: "<svg>" + "<g>" * n + "</path>" * n,
        "an svg inside n groups, n stray end tags of outer names":
            lambda n: "<svg><g><foreignObject><svg>" + "<rect>" * n + "</g>" * n,
    }
    for name, make in markup.items():
        family("html", name, "transform_html",
               lambda n, make=make: (lambda s=make(n): html_transform.transform_html(s, ["r"], ["v"])), 5_000)
        family("html", name, "mark_html",
               lambda n, make=make: (lambda s=make(n): html_transform.mark_html(s, ["r"], "ph")), 5_000)
    # Names given once each against tags that carry them all: every name is
    # looked up, none is added.
    names = lambda n: [f"data-a{i}" for i in range(n)]  # noqa: E731
    carrying = lambda n: "<p " + " ".join(f"DATA-A{i}" for i in range(n)) + ">x</p>"  # noqa: E731
    family("html", "one tag carrying all n names to add", "transform_html",
           lambda n: (lambda s=carrying(n), a=names(n): html_transform.transform_html(s, a, a + a)), 5_000)
    family("html", "one tag carrying all n names to add", "mark_html",
           lambda n: (lambda s=carrying(n), a=names(n): html_transform.mark_html(s, a + a, "ph")), 5_000)
    # Tracked values and placeholder ids decoded as a browser decodes them.
    references = lambda n: "<i data-id='" + "&amp;&lt&#65;&notin;&ampx" * n + "'>x</i>"  # noqa: E731
    family("html", "a tracked value of n references", "transform_html",
           lambda n: (lambda s=references(n): html_transform.transform_html(
               s, [], ["v"], track_added_attributes_for_tags_with_this_attribute="DATA-ID")), 5_000)
    encoded = lambda n: "".join(f"<i data-id='k&amp;{i}'><template ph='c&lt;{i}'></template></i>" for i in range(n))  # noqa: E731
    family("html", "n tags with encoded values, tracked", "transform_html",
           lambda n: (lambda s=encoded(n): html_transform.transform_html(
               s, ["r"], ["v"], track_added_attributes_for_tags_with_this_attribute="data-id")), 5_000)
    family("html", "n placeholders with encoded ids", "mark_html",
           lambda n: (lambda s=encoded(n): html_transform.mark_html(s, ["r"], "ph")), 5_000)


def html_tree_families() -> None:
    """What a browser has open, as the paragraph model follows it: end tags
    that search the open elements, forms removed from under others, tables
    and templates that hold their own paragraphs, DOCTYPEs read whole."""
    shapes = {
        "n nested <b>, then n stray </i>": lambda n: "<div>" + "<b>" * n + "</i>" * n + "</p>",
        "n spans, then n list items opened and closed": lambda n: "<ul>" + "<span>" * n + "<li>x</li>" * n + "</p>",
        "n forms taken from under a div": lambda n: "<main>" + "<form><div><p>x</form></p>" * n + "</main>",
        "n nested tables with open cells, closed by </table>":
            lambda n: "<p>" + "<table><tr><td>" * n + "</table>" * n + "</p>",
        "n nested templates with a stray </p> each": lambda n: "<template>" * n + "</p></template>" * n,
        "n paragraphs closed by </div>, then their </p>": lambda n: "<div><p>x" * n + "</div></p>" * n,
        "an svg inside n spans, n stray end tags of other names":
            lambda n: "<span>" * n + "<svg>" + "</em>" * n + "</svg>",
        "a DOCTYPE with a public identifier of 40n letters":
            lambda n: '<!DOCTYPE html PUBLIC "' + "x" * (40 * n) + '"><p>x</p>',
    }
    for name, make in shapes.items():
        family("html", name, "transform_html",
               lambda n, make=make: (lambda s=make(n): html_transform.transform_html(s, ["r"], ["v"])), 5_000)
        family("html", name, "mark_html",
               lambda n, make=make: (lambda s=make(n): html_transform.mark_html(s, ["r"], "ph")), 5_000)


class Bits(enum.IntFlag):
    """A declared Flag, for replies that name values of it."""

    LOW = 1
    HIGH = 2


class Guarded:
    """A declared class with a property, whose objects' state the reader
    sets itself."""

    @property
    def kept(self) -> int:
        return 0


def declared_reply(kind: type, rest: bytes) -> bytes:
    """A reply that names the class `kind`, then `rest`."""
    module, name = kind.__module__.encode(), kind.__qualname__.encode()
    return b"\x80\x05\x8c" + bytes((len(module),)) + module + b"\x8c" + bytes((len(name),)) + name + b"\x93" + rest


def unmemoized(value: object) -> bytes:
    """The pickle ops that push `value`, plain data, without the memo that
    a reply may not use."""
    out = io.BytesIO()
    pickler = pickle._Pickler(out, 2)  # type: ignore[attr-defined]
    pickler.fast = True
    pickler.dump(value)
    return out.getvalue()[2:-1]


def sandbox_families() -> None:
    allowed = _wire.reply_types(sandbox.DEFAULT_TYPES)
    with_declared = _wire.reply_types(sandbox.DEFAULT_TYPES | {Bits, Guarded})
    # A Flag's value wider than its members' bits (refused), and an object's
    # state of many attributes, each looked up in its class first.
    family("sandbox", "a Flag value of 64n bits", "_wire.read_reply",
           lambda n: (lambda data=declared_reply(Bits, pickle.dumps(-(2 ** (64 * n)), 2)[2:-1] + b"\x85R."):
                      _wire.read_reply(data, with_declared)), 5_000)
    family("sandbox", "state of n attributes, the class with a property", "_wire.read_reply",
           lambda n: (lambda data=declared_reply(Guarded, b")\x81" + unmemoized({f"a{i}": i for i in range(n)}) + b"b."):
                      _wire.read_reply(data, with_declared, 2**26)), 5_000)
    replies = {  # name: (value of size n, smallest n)
        "list of ints": (lambda n: list(range(n)), 50_000),
        "list of small dicts": (lambda n: [{"a": i, "b": "x", "c": [i, 2.5]} for i in range(n)], 5_000),
        "dict of str keys": (lambda n: {f"k{i}": i for i in range(n)}, 10_000),
        "one long str": (lambda n: "x" * (64 * n), 50_000),
    }
    for name, (value, n) in replies.items():
        family("sandbox", name, "_wire.read_reply",
               lambda n, value=value: (lambda data=pickle.dumps(value(n), _wire.PROTOCOL): _wire.read_reply(
                   data, allowed)), n)
    # Without a code cache, every call rewrites and compiles its expression,
    # as the first evaluation of any expression does (and every one of a
    # long expression, which the cache never keeps).
    uncached = sandbox.Sandbox(cache_size=0)
    family("sandbox", "[a, a, ...]", "Sandbox(cache_size=0).evaluate",
           lambda n: (lambda s="[" + ", ".join(["a"] * n) + "]": uncached.evaluate(s, {"a": 1})), 2_000, 250)
    family("sandbox", "f'{a}{a}...'", "Sandbox(cache_size=0).evaluate",
           lambda n: (lambda s="f'" + "{a}" * n + "'": uncached.evaluate(s, {"a": 1})), 2_000, 250)


# The format profiles a catalog's locale calls need.
FORMATS = {"number": {"plain": {}}, "date": {"day": {"length": "medium"},
                                             "typed": {"length": "medium", "input": {"mode": "strict_text"}}},
           "list": {"and": {"kind": "and", "length": "wide"}},
           "datetime": {"zoned": {"length": "short", "time_zone_name": "short"}},
           "percent": {"omit": {"input": {"affix": "omit"}}, "need": {"input": {"affix": "required"}}}}


def catalog(source: str) -> i18n.CompiledCatalog:
    request = json.loads(one_catalog(source))
    request["formats"] = FORMATS
    return i18n.CatalogCompiler().compile(json.dumps(request))


def long_locale(n: int) -> str:
    return "de-" + "-".join(f"a{i:04d}" for i in range(n))


def i18n_families() -> None:
    compiled = catalog("m = x { $a }\n")
    locale_calls: dict[str, Callable[[str], object]] = {
        "canonicalize_locale": i18n.canonicalize_locale,
        "locale_direction": i18n.locale_direction,
        "CompiledCatalog.format": lambda locale: compiled.format(locale, "m", '{"a": ["str", "1"]}'),
        "CompiledCatalog.format_number": lambda locale: compiled.format_number(locale, "plain", "1"),
        "CompiledCatalog.format_date": lambda locale: compiled.format_date(locale, "day", 2024, 7, 10),
        "CompiledCatalog.format_list": lambda locale: compiled.format_list(locale, "and", ["a", "b"]),
        "TextCatalog": lambda locale: i18n.TextCatalog(locale, "a = b\n", "x"),
    }
    for entry, call in locale_calls.items():
        family("i18n locale", "locale id of n variant subtags", entry,
               lambda n, call=call: (lambda locale=long_locale(n): call(locale)), 500)

    def compile_call(text: str) -> Call:
        return lambda: i18n.CatalogCompiler().compile(text)
    family("i18n compile", "one message with n attributes", "CatalogCompiler.compile",
           lambda n: compile_call(one_catalog("m = v\n" + "".join(f"    .a{i} = t{i}\n" for i in range(n)))), 1_000)
    family("i18n compile", "n messages", "CatalogCompiler.compile",
           lambda n: compile_call(one_catalog("".join(f"m{i} = v{i}\n" for i in range(n)))), 2_000)
    for name, (make, size) in CATALOG_SHAPES.items():
        family("i18n compile", name, "CatalogCompiler.compile", lambda n, make=make: compile_call(make(n)), size // 2)
    family("i18n compile", "n messages", "CatalogCompiler.analyze_source",
           lambda n: (lambda s="".join(f"m{i} = v {{ $a }}\n" for i in range(n)): i18n.CatalogCompiler().analyze_source(
               "app/en.ftl", s)), 2_000)

    def placeables(n: int) -> Call:
        wide = catalog("m = " + "".join(f"{{ $a{i} }} " for i in range(n)) + "\n")
        args = json.dumps({f"a{i}": ["str", "v"] for i in range(n)})
        return lambda: wide.format("en", "m", args)
    family("i18n format", "one message of n placeables", "CompiledCatalog.format", placeables, 1_000)
    family("i18n format", "n values", "CompiledCatalog.format_list",
           lambda n: (lambda values=[f"v{i}" for i in range(n)]: compiled.format_list("en", "and", values)), 50_000)
    family("i18n format", "a number of n digits", "CompiledCatalog.format_number",
           lambda n: (lambda value="7" * n: compiled.format_number("en", "plain", value)), 2_000)
    family("i18n format", "a str argument of n direction marks", "CompiledCatalog.format",
           lambda n: (lambda args=json.dumps({"a": ["str", "\u200f\u061c" * n]}): compiled.format("en", "m", args)),
           20_000)
    family("i18n format", "a zone id of n letters, then a NUL", "CompiledCatalog.format_datetime",
           lambda n: (lambda zone="Europe/" + "B" * n + "\x00": compiled.format_datetime(
               "en", "zoned", 2024, 7, 10, 9, 30, 0, 0, zone, 0, 0)), 20_000)
    family("i18n format", "an omit percent of n digits with a misplaced %", "CompiledCatalog.parse_percent_json",
           lambda n: (lambda typed="%" + "7" * n: compiled.parse_percent_json("en", "omit", typed)), 20_000)
    # Judged as typed so far: a fraction past the digits a format call shows,
    # a number before the beginning of a suffix, a name begun.
    family("i18n format", "a number of n fraction digits", "CompiledCatalog.parse_number_json",
           lambda n: (lambda typed="0." + "1" * n: compiled.parse_number_json("en", "plain", typed)), 2_000)
    family("i18n format", "a percent of n digits and the space before its sign", "CompiledCatalog.parse_percent_json",
           lambda n: (lambda typed="7" * n + "\u00a0": compiled.parse_percent_json("de", "need", typed)), 2_000)
    family("i18n format", "a month name begun, then n letters", "CompiledCatalog.parse_date_json",
           lambda n: (lambda typed="Ju" + "l" * n: compiled.parse_date_json("en", "typed", typed)), 20_000)
    family("i18n format", "message args, then a NUL and n bytes", "CompiledCatalog.format",
           lambda n: (lambda args='{"a": ["str", "1"]}\x00' + "x" * n: compiled.format("en", "m", args)), 20_000)

    def uncompiled_locale(n: int) -> Call:
        request = json.loads(one_catalog("m = x\n"))
        request["active_locales"] = ["en"] + [f"en-x-a{i:05d}" for i in range(n)]
        wide = i18n.CatalogCompiler().compile(json.dumps(request))
        return lambda: wide.format("en-US", "m")
    family("i18n format", "a locale not compiled, among n active ones", "CompiledCatalog.format", uncompiled_locale,
           200)
    text = lambda n: "".join(f"m{i} = v{i}\n    .a = w\n" for i in range(n))  # noqa: E731
    family("i18n format", "n messages", "TextCatalog", lambda n: (lambda s=text(n): i18n.TextCatalog("en", s, "x")),
           2_000)


# -- tree walks, refused deep nests, errors on huge inputs ------------------

def shape_families() -> None:
    family("tree walk", "n nested <span>, walked down", "Template.elements, ._0, Node.body",
           lambda n: (lambda tree=tp.parse_template("<span>" * n + "x" + "</span>" * n): walk_down(tree)), 20_000,
           250)
    family("tree walk", "n sibling <p> with bodies, each read", "Template.elements, ._0, Node.body",
           lambda n: (lambda tree=tp.parse_template("<p>x</p>" * n): [e._0.body for e in tree.elements]), 20_000,
           2_000)
    nests = {
        "<c-if>": ('<c-if cond="a">{{{{ v{0} }}}}', "</c-if>"),
        "<c-for>": ('<c-for each="x{0} in xs">{{{{ v{0} }}}}', "</c-for>"),
        "<li c-for>": ('<li c-for="x{0} in xs">{{{{ v{0} }}}}', "</li>"),
        "components": ("<c-card>{{{{ v{0} }}}}", "</c-card>"),
        "fills": ('<c-card><c-fill name="f">{{{{ v{0} }}}}', "</c-fill></c-card>"),
    }
    for name, (opening, closing) in nests.items():
        def deep(n: int, opening: str = opening, closing: str = closing) -> Call:
            tree = tp.parse_template("".join(opening.format(i) for i in range(n)) + closing * n)
            return lambda: refused(lambda: tp.compile_template(tree))
        family("refused deep nest", f"n nested {name}, each with a name of its own", "compile_template", deep, 2_000,
               250)
    huge: dict[str, tuple[str, Callable[[str], object]]] = {
        "a locale id of n letters": ("canonicalize_locale", lambda a: i18n.canonicalize_locale("en-" + a)),
        "a bad {{ }} of n letters": ("parse_template", lambda a: tp.parse_template("{{ " + a + " +}}")),
        "a tag name of n letters, unclosed": ("parse_template", lambda a: tp.parse_template("<" + a + ">")),
        "a language of n letters": ("parse_template", lambda a: tp.parse_template("x", lang=a)),
        "a mode of n letters": ("analyze_browser_source", lambda a: tp.analyze_browser_source("x", a)),
        "a stray end tag of n letters": ("transform_html", lambda a: html_transform.transform_html(
            "</" + a + ">", ["r"], ["v"])),
        "a message origin of n letters": ("TextCatalog", lambda a: i18n.TextCatalog("en", "m = {", a)),
    }
    for name, (entry, call) in huge.items():
        family("error on a huge input", name, entry,
               lambda n, call=call: (lambda a="a" * n: refused(lambda: call(a))), 1_000_000, 100_000)


# -- deep trees read whole: repr, ==, hidden names; built bottom-up ----------

def nested_loops(n: int) -> str:
    """n nested loops, each reading the name the one around it binds."""
    return "".join(f'<c-for each="x{i + 1} in x{i}">' for i in range(n)) + "</c-for>" * n


def names_at_each_level(tree: tp.Template) -> int:
    """The names and comments of every body down the tree, each read."""
    return sum(len(body.used_variables) + len(body.comments) for body in walk_down(tree))


def deep_tree_families() -> None:
    commented = lambda n: "<div><!-- c -->" * n + "</div>" * n  # noqa: E731
    named = lambda n: "".join(f"<div>{{{{ v{i} }}}}" for i in range(n)) + "</div>" * n  # noqa: E731
    for name, make in [("a comment", commented), ("a name of its own", named)]:
        family("deep tree", f"n nested <div>s, {name} each, repr", "repr(Template)",
               lambda n, make=make: (lambda tree=tp.parse_template(make(n)): repr(tree)), 2_000, 250)
        family("deep tree", f"n nested <div>s, {name} each, two parses compared", "Template.__eq__",
               lambda n, make=make: (lambda a=tp.parse_template(make(n)), b=tp.parse_template(make(n)): a == b),
               2_000, 250)
    family("deep tree", "n nested loops, each reading what the one around binds, names read at each level",
           "Template.used_variables", lambda n: (lambda tree=tp.parse_template(nested_loops(n)):
                                                 names_at_each_level(tree)), 2_000, 1_000)
    # From 2,000 levels on, the text is cut: its cost stays flat.
    family("deep tree", "n nested loops, each reading what the one around binds, repr", "repr(Template)",
           lambda n: (lambda tree=tp.parse_template(nested_loops(n)): repr(tree)), 2_000, 2_000)
    family("deep tree", "n nested <div>s built bottom-up", "Node.WithBody, Template, TemplateElement.Node",
           lambda n: (lambda: built_bottom_up(n)), 2_000, 250)


# -- i18n: typed fields judged as they close, bounded JSON refusals --------

def i18n_typing_and_refusal_families() -> None:
    compiled = catalog("m = x { $a }\n")
    # Each field of a typed date is judged as it closes (the calendar is
    # asked a bounded number of times), then the text is refused.
    family("i18n format", "a typed date closed, then n digits", "CompiledCatalog.parse_date_json",
           lambda n: (lambda typed="2024. gada 29. febr." + "7" * n: compiled.parse_date_json("lv", "typed", typed)),
           20_000)
    # A header's entries are read one by one, then matched at once.
    family("i18n locale", "an Accept-Language header of n entries", "request_locale",
           lambda n: (lambda header=",".join(f"de-a{i:05d};q=0.{i % 9 + 1}" for i in range(n)): i18n.request_locale(
               header, ["en", "fr"], "en")), 2_000)
    # Ids unseen but well formed, differing in a variant ICU has no data
    # for, format as the id they fall back to: n fresh ones a call.
    fresh = itertools.count()

    def variant_ids(n: int) -> Call:
        def call() -> object:
            first = next(fresh) * 65_536
            return [compiled.format_date(f"de-v{(first + i) % 16**7:07x}", "day", 2024, 7, 10) for i in range(n)]
        return call
    family("i18n locale", "n distinct ids differing in a variant", "CompiledCatalog.format_date", variant_ids, 5_000,
           5_000)
    # A refused JSON key or value is quoted by its excerpt.
    huge: dict[str, tuple[str, Callable[[str], object]]] = {
        "a compile-request key of n letters": (
            "CatalogCompiler.compile", lambda a: i18n.CatalogCompiler().compile('{"' + a + '":1}')),
        "a message-argument key of n letters": (
            "CompiledCatalog.format", lambda a: compiled.format("en", "m", '{"a":{"type":"str","' + a + '":"1"}}')),
        "a browser-request key of n letters": (
            "CompiledCatalog.browser_artifact_json", lambda a: compiled.browser_artifact_json("en", '{"' + a + '":[]}')),
    }
    for name, (entry, call) in huge.items():
        family("error on a huge input", name, entry,
               lambda n, call=call: (lambda a="a" * n: refused(lambda: call(a))), 1_000_000, 100_000)


def refused(call: Call) -> object:
    """A call's refusal, its message read (its text is what is measured)."""
    try:
        return call()
    except (ValueError, SyntaxError) as error:
        return len(str(error))


formatter_families()
embedded_families()
shape_families()
deep_tree_families()
parser_families()
safe_eval_families()
html_families()
html_tree_families()
sandbox_families()
i18n_families()
i18n_typing_and_refusal_families()

GROUPS = list(dict.fromkeys(f.group for f in FAMILIES))
