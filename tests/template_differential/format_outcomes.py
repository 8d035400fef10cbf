"""Dumps, for every input below, what `format_template` and
`prepare_embedded_format` give under this interpreter's `zarvo_core` (a
digest of the text, or of the error's type, code, range and message), so
that two builds can be compared (see README.md):

    OLD/python format_outcomes.py old.dump
    NEW/python format_outcomes.py new.dump
    python3 format_outcomes.py --compare old.dump new.dump

Inputs: the template corpus and its golden outputs, the fuzz seeds of the
template formatter, of its verification and of the embedded format (the
template before the first NUL byte), the templates of `corpus.py`, and lines of start tags that
once took many passes to settle (control chains and nested inline tags of many
lengths, with padding and line endings of every kind, some near the growth
limit, and mixed lines of tags, comments and expressions; chains and
nested tags whose values are calls, loop clauses or keys, chains of call
expressions, and staircases behind and among suppression comments).
"""

import hashlib
import pathlib
import random
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent


def digest(text):
    return hashlib.sha256(text.encode("utf-8", errors="surrogatepass")).hexdigest()[:32]


def files(directory, before_nul=False):
    for path in sorted((ROOT / directory).glob("*")):
        if not path.is_file() or path.name.endswith(".md"):
            continue
        data = path.read_bytes()
        if before_nul:
            data = data.split(b"\0", 1)[0]
        try:
            yield f"{directory}/{path.name}", data.decode("utf-8")
        except UnicodeDecodeError:
            continue


def chain(n, cond="a"):
    return f'<c-if cond="{cond}">x</c-if>' + f'<c-elif cond="{cond}">x</c-elif>' * n + "<c-else>y</c-else>"


def fills(n):
    return "<span c-a='x'>" * n + "</span>" * n


def call_chain(n, ending=""):
    """A chain whose values are calls: laid out again, and broken, as their
    tags move."""
    return ('<c-if cond="a.b">x</c-if>' + "".join(f'<c-elif cond="f(user, {i})">y</c-elif>' for i in range(n))
            + "<c-else>z</c-else>" + ending)


def call_fills(n, key="c-a"):
    return "".join(f"<span {key}='f(x, {i})'>" for i in range(n)) + "</span>" * n


def loop_fills(n):
    return "".join(f'<div c-for="item in rows(table, {i})">' for i in range(n)) + "</div>" * n


UNITS = [
    '<b class="aaaa bbbb">t</b>', "<img src=a.png />", "{{ a }}", "{{ f(aa, bb) }}",
    "<div><p>a</p><p>b</p></div>", "{# c #}", '<i {# c #} a="1">i</i>',
    '<em title="café — déjà">e</em>', '<input value="' + "v" * 55 + '" b>', "<br>",
    '<a href="#" c-if="ok">l</a>', "<span title='<>x</>'>n</span>", "text ",
    '<c-for each="x in xs"><li>{{ x }}</li></c-for>', "{{ user.name }}",
]


def mixed_line(rng):
    ending = rng.choice(["\n", "\r\n", "\r"])
    text = ""
    if rng.random() < 0.3:
        text += "{# " + "p" * rng.randrange(200) + " #}" + ending
    if rng.random() < 0.2:
        text += "<div>" + ending + "  <p>{{ a + b }}</p>" + ending + "</div>" + ending
    units = rng.randrange(1, 60)
    family = rng.randrange(3)
    cond = rng.choice(["a", "user.admin", "a.b.c"])
    line = f'<c-if cond="{cond}">x</c-if>' if family == 0 else ""
    opened = 0
    for _ in range(units):
        if family == 0 and rng.random() < 0.85:
            line += f'<c-elif cond="{cond}">x</c-elif>'
        elif family == 1 and rng.random() < 0.8:
            line += "<span c-a='x'>"
            opened += 1
        else:
            line += rng.choice(UNITS)
    if family == 0 and rng.random() < 0.8:
        line += "<c-else>y</c-else>"
    text += line + "</span>" * opened
    if rng.random() < 0.3:
        text += ending + "<section><p>c</p></section>"
    return text


def hostile():
    for n in list(range(0, 40)) + list(range(40, 260, 7)):
        yield f"chain-{n}", chain(n)
        yield f"dotted-chain-{n}", chain(n, "user.is_admin")
        yield f"fills-{n}", fills(n)
    for n in (60, 150):
        for ending in ("\n", "\r\n", "\r"):
            yield f"chain-{n}-padded-{ending!r}", "{# " + "p" * 5000 + " #}" + ending + chain(n)
            yield f"dotted-chain-{n}-padded-{ending!r}", "{# " + "p" * 5000 + " #}" + ending + chain(n, "a.b")
            yield f"chain-{n}-page-{ending!r}", ("<p>{{ user.name }}</p>" + ending) * 200 + chain(n) + ending
            yield f"fills-{n}-tail-{ending!r}", fills(n) + ending + "<section><p>c</p></section>"
    # Values that are calls, loop clauses and keys, whose layouts follow
    # their tags' columns.
    for n in list(range(0, 30)) + list(range(30, 150, 9)):
        yield f"call-chain-{n}", call_chain(n)
        yield f"call-fills-{n}", call_fills(n)
        yield f"key-fills-{n}", call_fills(n, "#c-key")
        yield f"loop-fills-{n}", loop_fills(n)
    for n in (40, 90):
        for ending in ("\n", "\r\n", "\r"):
            padding = "{# " + "p" * 5000 + " #}" + ending
            yield f"call-chain-{n}-padded-{ending!r}", padding + call_chain(n, ending)
            yield f"call-fills-{n}-padded-{ending!r}", padding + call_fills(n) + ending + "<p>{{ g(a, b) }}</p>"
    # Suppression comments before and inside a staircase, and expressions on
    # its line.
    for n in list(range(0, 20)) + list(range(20, 120, 11)):
        yield f"skip-chain-{n}", '{# fmt: skip #}<p   a="1">x</p>' + chain(n)
        middle = n // 2
        yield f"skipped-branch-{n}", (chain(middle)[:-len("<c-else>y</c-else>")] + '{# fmt: skip #}<c-elif cond="b"   >x</c-elif>'
                                       + chain(n - middle)[len('<c-if cond="a">x</c-if>'):])
        yield f"off-region-{n}", (chain(middle)[:-len("<c-else>y</c-else>")] + '{# fmt: off #}<b   c="1">x</b>{# fmt: on #}'
                                   + '<c-elif cond="f(a, b)">x</c-elif>' * (n - middle) + "<c-else>y</c-else>")
        yield f"expression-chain-{n}", ('<c-if cond="a">x</c-if>' + "".join(f'<c-elif cond="a">{{{{ f(user, {i}) }}}}</c-elif>' for i in range(n)) + "<c-else>z</c-else>")
        yield f"nested-template-{n}", "".join(f'<span c-a="x" title="<>{{{{ f(a, {i}) }}}}</>">' for i in range(n)) + "</span>" * n
    for n in (30, 70):
        for ending in ("\n", "\r\n", "\r"):
            padding = "{# " + "p" * 5000 + " #}" + ending
            yield f"expression-chain-{n}-padded-{ending!r}", (padding + '<c-if cond="a">x</c-if>' + "".join(
                f'<c-elif cond="a">{{{{ f(user, {i}) }}}}</c-elif>' for i in range(n)) + "<c-else>z</c-else>" + ending)
            yield f"expression-fills-{n}-{ending!r}", ("".join(f"<span c-a='x'>{{{{ g(a, {i}) }}}}" for i in range(n))
                                                       + "</span>" * n + ending + "<p>{{ h(b) }}</p>")
            yield f"expression-line-{n}-{ending!r}", "<p>" + " ".join(f"<b c-a='f(x, {i})'>t</b> {{{{ g(a, {i}) }}}}"
                                                                   for i in range(n)) + "</p>" + ending
    # Near the growth limit, where the call chain's output passes it.
    for n in range(170, 260, 15):
        yield f"call-chain-{n}-near-limit", call_chain(n)
    # Around the growth limit: the first pass of a long chain passes it.
    for n in range(280, 420, 20):
        yield f"chain-{n}-near-limit", chain(n)
    rng = random.Random(61)
    for index in range(800):
        yield f"mixed-{index}", mixed_line(rng)


def inputs():
    yield from files("tests/template_corpus")
    yield from files("tests/template_corpus_golden")
    yield from files("fuzz/template_formatter/seeds")
    yield from files("fuzz/template_formatter/seeds_staircase")
    yield from files("fuzz/template_verify/seeds_untidy")
    yield from files("fuzz/embedded_format/seeds", before_nul=True)
    sys.path.insert(0, str(HERE))
    from corpus import templates

    for name, text in templates():
        yield f"corpus/{name}", text
    yield from hostile()


def outcome(call, text):
    try:
        return "ok " + digest(call(text))
    except Exception as error:  # every refusal's type, code, range and message
        parts = [type(error).__name__, str(getattr(error, "code", "")), repr(getattr(error, "range", None)), str(error)]
        return "error " + digest("\n".join(parts))


def prepared(text):
    from zarvo_core import template_formatter as tf

    plan = tf.prepare_embedded_format(text)
    return repr((plan.id, plan.formatted_source, plan.requests, plan.notices))


def finished(text):
    """The plan finished with every body sent back as it was asked for."""
    from zarvo_core import template_formatter as tf

    plan = tf.prepare_embedded_format(text)
    replies = [("formatted", plan.id, request[0], request[4], "same@1", None) for request in plan.requests]
    return repr(tf.finish_embedded_format(plan, replies))


FACETS = ("format", "prepare", "finish")


def dump(path):
    from zarvo_core import template_formatter as tf

    with open(path, "w", encoding="utf-8") as out:
        for name, text in inputs():
            facets = [outcome(tf.format_template, text), outcome(prepared, text), outcome(finished, text)]
            out.write("\t".join([name, digest(text), *facets]) + "\n")


def compare(old_path, new_path):
    def read(path):
        with open(path, encoding="utf-8") as lines:
            return [line.rstrip("\n").split("\t") for line in lines]

    old, new = read(old_path), read(new_path)
    assert len(old) == len(new), (len(old), len(new))
    differ = {facet: [] for facet in FACETS}
    errors = {facet: 0 for facet in FACETS}
    newly_refused = {facet: [] for facet in FACETS}
    newly_accepted = {facet: [] for facet in FACETS}
    for left, right in zip(old, new):
        assert left[:2] == right[:2], (left[0], right[0])
        for k, facet in enumerate(FACETS):
            before, after = left[2 + k], right[2 + k]
            if before != after:
                differ[facet].append(left[0])
                if before.startswith("ok") and after.startswith("error"):
                    newly_refused[facet].append(left[0])
                if before.startswith("error") and after.startswith("ok"):
                    newly_accepted[facet].append(left[0])
            errors[facet] += after.startswith("error")
    print(f"inputs: {len(new)}")
    for facet in differ:
        print(f"{facet}: {len(new) - len(differ[facet])} identical, {len(differ[facet])} differ "
              f"(refused: {errors[facet]}; newly refused {len(newly_refused[facet])}, newly accepted "
              f"{len(newly_accepted[facet])}) {differ[facet][:10]}")
    return 1 if any(differ.values()) else 0


if __name__ == "__main__":
    if sys.argv[1] == "--compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    dump(sys.argv[1])
