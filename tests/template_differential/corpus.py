"""The templates of the differential run, the same in every run."""

import pathlib
import random
import re

CORPUS = pathlib.Path(__file__).resolve().parent.parent / "template_corpus"

NAMES = ["a", "b", "item", "items", "x", "ｘ", "user", "row", "i", "fi"]
TAGS = ["div", "p", "span", "li", "section", "c-card", "c-button", "table"]


def corpus_files():
    return [(path.name, path.read_text(encoding="utf-8")) for path in sorted(CORPUS.glob("*"))]


def expression(rng):
    name = rng.choice(NAMES)
    forms = [
        f"{{{{ {name} }}}}",
        f"{{{{ {name}.title }}}}",
        f"{{{{ {name} + {rng.choice(NAMES)} }}}}",
        f"{{{{ [v for v in {name}] }}}}",
        f"{{{{ {name}  # note\n }}}}",
        f"{{{{ f({name}, k={rng.choice(NAMES)}) }}}}",
    ]
    return rng.choice(forms)


def attributes(rng):
    """Ordinary attributes, then at most one control-flow attribute."""
    name = rng.choice(NAMES)
    plain = [
        f'class="c{rng.randint(0, 9)}"',
        f':title="{name}"',
        f'title="{{{{ {name} }}}} t"',
        f'@click="{rng.choice(NAMES)}()"',
        f'c-bind="{rng.choice(NAMES)}"',
        f':data="{{ {rng.choice(NAMES)}: {name} }}"',
    ]
    out = [rng.choice(plain) for _ in range(rng.randint(0, 2))]
    roll = rng.random()
    if roll < 0.25:
        out.append(f'c-if="{name}"')
    elif roll < 0.5:
        out.append(f'c-for="{rng.choice(["v", "w", "it", "x", "ｘ", "row"])} in {name}"')
    elif roll < 0.55:
        out.append(f'c-for="i in range({name})"')
    return out


def element(rng, depth, max_depth, out):
    roll = rng.random()
    if depth >= max_depth or roll < 0.25:
        leaf = rng.random()
        if leaf < 0.4:
            out.append(expression(rng))
        elif leaf < 0.55:
            out.append("{# c" + str(rng.randint(0, 99)) + " #}")
        elif leaf < 0.65:
            out.append("<!-- h -->")
        elif leaf < 0.75:
            out.append('<img src="{{ a }}"/>' if rng.random() < 0.5 else "<br>")
        elif leaf < 0.82:
            extra = rng.choice(["", " required", ' c-bind="x"'])
            out.append(f'<c-slot name="s{rng.randint(0, 3)}"{extra}/>')
        else:
            out.append(rng.choice(["text ", "\n  ", "a & b ", "<c-raw>{{ raw }}</c-raw>"]))
        return
    if roll < 0.3:
        out.append(f"<script>var x = {{{{ {rng.choice(NAMES)} }}}};{{# s #}}</script>")
        return
    if roll < 0.38:
        loop = rng.choice(["v", "it", "x", "ｘ", "row"])
        out.append(f'<c-for each="{loop} in {rng.choice(NAMES)}">')
        children(rng, depth + 1, max_depth, out)
        out.append("</c-for>")
        return
    if roll < 0.45:
        out.append(f'<c-card>{"" if rng.random() < 0.5 else " "}')
        out.append(f'<c-fill name="f{rng.randint(0, 2)}" data="{rng.choice(["d", "{ a, b as c }", "{ x, **rest }"])}">')
        children(rng, depth + 1, max_depth, out)
        out.append("</c-fill></c-card>")
        return
    if roll < 0.47:
        out.append(f'<div c-if="{rng.choice(NAMES)}">')
        children(rng, depth + 1, max_depth, out)
        out.append(f'</div><p c-elif="{rng.choice(NAMES)}">')
        children(rng, depth + 1, max_depth, out)
        out.append("</p><c-else>")
        children(rng, depth + 1, max_depth, out)
        out.append("</c-else>")
        return
    if roll < 0.5:
        out.append(f'<c-slot name="s{rng.randint(0, 3)}"{rng.choice(["", " required"])}>')
        children(rng, depth + 1, max_depth, out)
        out.append("</c-slot>")
        return
    tag = rng.choice(TAGS)
    attrs = " ".join(attributes(rng))
    comment = " {# in tag #}" if rng.random() < 0.1 else ""
    out.append(f"<{tag}{' ' + attrs if attrs else ''}{comment}>")
    children(rng, depth + 1, max_depth, out)
    out.append(f"</{tag}{' {# end #}' if rng.random() < 0.05 else ''}>")


def children(rng, depth, max_depth, out):
    for _ in range(rng.randint(0, 3)):
        element(rng, depth, max_depth, out)


def generated(rng):
    out = []
    children(rng, 0, rng.randint(1, 7), out)
    return "".join(out)


def nesting(rng, depth):
    opening = rng.choice(['<div c-if="a">', "<div>{{ a }}", "<div>{# c #}", '<p c-for="v{} in a">{{{{ v{} }}}}',
                          '<c-slot name="s">', "<section><!-- x -->{{ b }}"])
    tag = re.match(r"<([\w-]+)", opening).group(1)
    if "{}" in opening:
        body = "".join(opening.format(i, i) for i in range(depth))
    else:
        body = opening * depth
    return body + f"</{tag}>" * depth


def mutants(rng, name, text, others, count):
    for k in range(count):
        data = bytearray(text.encode("utf-8"))
        for _ in range(rng.randint(1, 3)):
            if not data:
                break
            at = rng.randrange(len(data))
            span = rng.randint(1, 12)
            choice = rng.random()
            if choice < 0.35:
                del data[at:at + span]
            elif choice < 0.6:
                data[at:at] = data[at:at + span]
            elif choice < 0.8:
                other = rng.choice(others).encode("utf-8")
                start = rng.randrange(max(1, len(other)))
                data[at:at] = other[start:start + rng.randint(1, 60)]
            else:
                j = rng.randrange(len(data))
                data[at], data[j] = data[j], data[at]
        yield f"{name}#mutant{k}", data.decode("utf-8", errors="replace")


def lowered(rng, depth):
    """Elements with both kinds of control-flow attribute and other
    attributes reading the same names, nested: what the compiler lowers."""
    if depth == 0:
        return expression(rng)
    name = rng.choice(["x", "y", "ｘ"])
    attrs = [f'c-if="{name}"', f'class="{{{{ {name} }}}}"', f'c-for="i{depth} in {rng.choice(["x", "y"])}"',
             f':title="{name} + y"', "c-else" if rng.random() < 0.1 else ""]
    rng.shuffle(attrs)
    tag = rng.choice(["div", "c-card", "c-slot", "li"])
    inner = "".join(lowered(rng, depth - 1) for _ in range(rng.randint(1, 2)))
    return f"<{tag} {' '.join(a for a in attrs if a)}>{inner}{{{{ {name} }}}}</{tag}>"


def templates():
    rng = random.Random(20261213)
    files = corpus_files()
    texts = [text for _, text in files]
    for name, text in files:
        yield name, text
    for name, text in files:
        yield from mutants(rng, name, text, texts, 120)
    for k in range(6000):
        text = generated(rng)
        yield f"generated{k}", text
        if k % 3 == 0:
            yield from mutants(rng, f"generated{k}", text, texts, 1)
    for k in range(600):
        yield f"lowered{k}", lowered(rng, rng.randint(1, 4))
    for depth in (1, 2, 3, 5, 10, 40, 120):
        for k in range(12):
            yield f"nesting{depth}-{k}", nesting(rng, depth)
