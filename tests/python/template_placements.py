"""Python values and nested templates placed at many columns, for holding
the layout to where a piece stands in the output.

- Starting column: an expression placed in a `c-` attribute, a loop clause
  (`c-for="v in …"` on a tag, `<c-for each="v in …">`) or `{{ }}`, inside an
  inline chain, a tag kept as written, or a laid-out tag, after text of many
  lengths. `value_lines` reads the value back from the output; two
  placements whose values start with the same line on lines of the same
  indentation must have the same further lines, columns included.
- Nested templates: `dedented_value` reads a nested template back from its
  attribute value, less the indentation of the line that attribute starts
  on; the same template must come back the same wherever its host stands.

`expressions()`, `nested_template()` and `host_documents()` are hypothesis
strategies of token lists and fragments; `python_source` and `render` write
them, tidy or with blanks and line breaks inserted.
"""

from __future__ import annotations

import ast
import re

from hypothesis import strategies as st

from zarvo_core import template_parser

from template_tokens import is_expr, node_of

# ---- expressions ------------------------------------------------------------------

NAMES = st.sampled_from([
    "a", "xs", "items", "user.name", "request.user.profile", "argument_number_1", "some_long_function_name",
    "ffffffffffffff", "bbbbbbbbbbbbbbbbbbb", "ccccccccccccccccccccccc",
])
CALLEES = st.sampled_from(["f", "len", "sorted", "translate", "ffffffffffffff", "page.items.filter", "format_currency"])
STRINGS = st.sampled_from(["'k'", "'text'", "'a longer string value'"])
BINARY = st.sampled_from(["+", "-", "*", "and", "or", "==", "<", "in", "not in", "%", "**"])

# Each expression comes with whether it may stand as an operand, iterable
# or call target as it is (an atom), or needs parentheses there (operators,
# conditional expressions, lambdas). Tokens are joined by single spaces
# where Python puts them (see `python_source`).


def _wrap(tokens, atom):
    return tokens if atom else ["(", *tokens, ")"]


@st.composite
def _expression(draw, depth, quotes=True):
    kind = draw(st.integers(0, 9 if depth < 3 else 2))
    sub = lambda: draw(_expression(depth + 1, quotes))  # noqa: E731
    if kind == 0:
        return [draw(NAMES)], True
    if kind == 1:
        return [str(draw(st.integers(0, 999)))], True
    if kind == 2:
        return ([draw(STRINGS)] if quotes else [draw(NAMES)]), True
    if kind == 3:  # a list
        items = [sub()[0] for _ in range(draw(st.integers(0, 4)))]
        return ["[", *_joined(items), "]"], True
    if kind == 4:  # a call, maybe with keyword arguments
        arguments = [sub()[0] for _ in range(draw(st.integers(0, 4)))]
        if draw(st.booleans()):
            arguments.append(["key", "=", *sub()[0]])
        return [draw(CALLEES), "(", *_joined(arguments), ")"], True
    if kind == 5:  # a dict
        pairs = []
        for _ in range(draw(st.integers(0, 3))):
            key = [draw(STRINGS)] if quotes else [draw(NAMES)]
            pairs.append([*key, ":", *_wrap(*sub())])
        return ["{", *_joined(pairs), "}"], True
    if kind == 6:  # a comprehension, list or dict
        element, _ = sub()
        iterable = _wrap(*sub())
        condition = ["if", *_wrap(*sub())] if draw(st.booleans()) else []
        if draw(st.booleans()):
            return ["[", *element, "for", "x", "in", *iterable, *condition, "]"], True
        return ["{", "x", ":", *_wrap(element, False), "for", "x", "in", *iterable, *condition, "}"], True
    if kind == 7:  # a lambda
        return ["lambda", "p", ":", *sub()[0]], False
    if kind == 8:  # an operator
        left, right = _wrap(*sub()), _wrap(*sub())
        if draw(st.integers(0, 5)) == 0:
            return ["not", *left], False
        return [*left, *draw(BINARY).split(" "), *right], False
    # a conditional expression
    return [*_wrap(*sub()), "if", *_wrap(*sub()), "else", *_wrap(*sub())], False


def _joined(items):
    out = []
    for i, item in enumerate(items):
        out += ([","] if i else []) + item
    return out


def _dotted(tokens):
    # "user.name" came as one token; keep names whole, dots included.
    out = []
    for token in tokens:
        out += re.findall(r"[^.]+|\.", token) if re.fullmatch(r"[A-Za-z_][\w.]*\w", token) else [token]
    return out


def expressions(quotes=True, longest=None):
    """Token lists of Python expressions; without string literals when the
    value must hold no quote; of at most `longest` characters on one line."""
    def fits(tokens):
        text = python_source(tokens)
        return "}}" not in text and "{{" not in text and (longest is None or len(text) <= longest)
    return _expression(0, quotes).map(lambda pair: _dotted(pair[0])).filter(fits)


def iterable(tokens):
    """The tokens as a loop's iterable: in parentheses where the clause
    would not read them whole (a lambda, a conditional expression)."""
    try:
        ast.parse("[v for v in " + python_source(tokens) + "]", mode="eval")
    except SyntaxError:
        return ["(", *tokens, ")"]
    return tokens


KEYWORDS = {"in", "and", "or", "not", "if", "else", "for", "lambda"}


def python_source(tokens, blanks=None):
    """The tokens as Python prints them on one line; `blanks` (an iterator)
    gives extra blanks to put before every token and at the end."""
    out = []
    for i, token in enumerate(tokens):
        if i:
            previous = tokens[i - 1]
            # No blank inside brackets, before a comma or colon, around a
            # keyword argument's `=`, nor between a callee and its call.
            tight = (token in (",", ")", "]", "}", ".", ":", "=") or previous in ("(", "[", "{", ".", "=")
                     or (token in ("(", "[") and previous not in KEYWORDS
                         and (previous[-1].isalnum() or previous[-1] in ")]_")))
            out.append("" if tight else " ")
        if blanks is not None:
            out.append(next(blanks))
        out.append(token)
    if blanks is not None:
        out.append(next(blanks))
    return "".join(out)


# ---- placements -------------------------------------------------------------------

# Where the value goes: its host, with the text before and after the value.
HOSTS = {
    "attribute": ('<b c-title="', '">y</b>'),
    "attribute after another": ('<b class="k" c-title="', '">y</b>'),
    "loop attribute": ('<i c-for="v in ', '">y</i>'),
    "loop tag": ('<c-for each="v in ', '">y</c-for>'),
    "expression": ("{{ ", " }}"),
}
# What the host stands in: an inline chain (its tags kept as written), a tag
# kept as written inside a chain, the inline body of a block element (the
# host laid out), and a component's body.
PARENTS = {
    "chain": ('<c-if cond="a">', "</c-if>"),
    "kept tag": ('<c-if cond="a"><span  class="k">', "</span></c-if>"),
    "paragraph": ("<p>", "</p>"),
    "component": ("<c-card>", "</c-card>"),
}
# The levels around the parent.
DEPTHS = {0: ("", ""), 1: ("<section>\n", "\n</section>"), 2: ("<main><section>\n", "\n</section></main>")}


def place(host, parent, depth, text, value):
    before, after = HOSTS[host]
    open_parent, close_parent = PARENTS[parent]
    open_levels, close_levels = DEPTHS[depth]
    return open_levels + open_parent + text + before + value + after + close_parent + close_levels


def _walk(tree):
    """Every element of the tree and its nodes' bodies, without recursion."""
    pending = [tree]
    while pending:
        body = pending.pop()
        for element in body.elements:
            yield element
            item = node_of(element)
            if isinstance(item, template_parser.Node.WithBody):
                pending.append(item.body)


def value_span(source, host):
    """The byte span of the placed value in a (formatted) placement."""
    for element in _walk(template_parser.parse_template(source)):
        item = node_of(element)
        if is_expr(element):
            if host == "expression":
                return item.value.start_index, item.value.end_index
            continue
        if not hasattr(item, "start_tag"):
            continue
        tag = item.start_tag
        for attr in tag.attrs:
            key = attr.key.content
            if (key == "c-title" and host.startswith("attribute")) or (key == "c-for" and host == "loop attribute") or (
                    key == "each" and tag.name.content == "c-for" and host == "loop tag"):
                return attr.inner_value.start_index, attr.inner_value.end_index
    raise AssertionError(f"no {host} value in {source!r}")


def value_lines(formatted, host):
    """(indentation of the line the value starts on, its first line, its
    further lines as whole lines of the output)."""
    data = formatted.encode()
    start, end = value_span(formatted, host)
    line_start = data.rfind(b"\n", 0, start) + 1
    line = data[line_start:start].decode()
    indentation = len(line) - len(line.lstrip(" "))
    value = data[start:end].decode().rstrip("\n")
    first, *rest = value.split("\n")
    return indentation, first, tuple(rest)


# ---- nested templates -------------------------------------------------------------

# A template is written as fragments: text; ("py", tokens) for Python whose
# tokens may be spread apart by blanks; ("gap",) for the blanks between the
# items of a laid-out start tag; ("lead",) for the blanks before a block
# element in a body of block elements. `render` writes them tidy or untidy.

GAP = ("gap",)
LEAD = ("lead",)
WORDS = st.sampled_from(["Hello", "a few words", "x", "Read more"])


def py(tokens):
    return ("py", tokens)


@st.composite
def nested_content(draw, level, laid_out, items=3):
    """The fragments of a template nested `level` deep in attribute values:
    its attributes are quoted with ' at level 1 and have no values at level
    2 (both quotes are taken there); its Python holds no string."""
    quote = "'" if level == 1 else None
    gap = [GAP] if laid_out else [" "]
    python = expressions(quotes=False, longest=30)
    out = []
    for _ in range(draw(st.integers(1, items))):
        kind = draw(st.integers(0, 6 if level == 1 else 3))
        if kind == 0:
            out.append(draw(WORDS))
        elif kind == 1:
            out += ["{{ ", py(draw(python)), " }}"]
        elif kind == 2:
            # Block elements, which a laid-out template puts on lines of
            # their own, levels counted from its attribute's line.
            name, inner = draw(st.sampled_from([("div", "p"), ("ul", "li"), ("section", "h2")]))
            children = [draw(nested_content(level, laid_out, 2)) for _ in range(draw(st.integers(1, 2)))]
            out += ["<" + name + ">"]
            for child in children:
                if quote:
                    out += ["<" + inner, *gap, "class='k'", *gap, "c-title='", py(draw(python)), "'>", *child,
                            "</" + inner + ">"]
                else:
                    out += ["<" + inner + ">", *child, "</" + inner + ">"]
            out += ["</" + name + ">"]
        elif kind == 3:
            out += ["<b>", draw(WORDS), "</b>"]
        elif kind == 4:
            out += ["<span", *gap, "c-title='", py(draw(python)), "'>", draw(WORDS), "</span>"]
        elif kind == 5:
            # A template nested in this one.
            inner = draw(nested_template(2, laid_out))
            out += ["<c-card", *gap, "c-label='", *inner, "'></c-card>"]
        else:
            # An inline chain: what it holds is kept as written.
            out += ["<c-if cond='", py(draw(python)), "'>", *draw(nested_content(level, False, 2)), "</c-if>"]
    return out


def nested_template(level, laid_out):
    """A template that reads as one in an attribute value: markup from its
    start to its last end tag."""
    def ends(fragments):
        head = [] if fragments[0].startswith("<") and not fragments[0].startswith("{") else ["<b>x</b>"]
        return head + fragments + ([] if fragments[-1].endswith(">") else ["<b>y</b>"])
    return nested_content(level, laid_out).map(ends)


def render(fragments, blanks, breaks, leads):
    """The template, with `next(blanks)` before every Python token and at
    the end of every Python value, `next(breaks)` in every gap and
    `next(leads)` before every block element marked so."""
    out = []
    for fragment in fragments:
        if isinstance(fragment, str):
            out.append(fragment)
        elif fragment == GAP:
            out.append(next(breaks))
        elif fragment == LEAD:
            out.append(next(leads))
        else:
            out.append(python_source(fragment[1], blanks))
    return "".join(out)


def dedented_value(formatted, key="c-label"):
    """The first `key` value of the document, its further lines less the
    indentation of the line the value starts on (a line shallower than that
    is marked)."""
    data = formatted.encode()
    for element in _walk(template_parser.parse_template(formatted)):
        item = node_of(element)
        if not hasattr(item, "start_tag"):
            continue
        for attr in item.start_tag.attrs:
            if attr.key.content != key:
                continue
            start, end = attr.inner_value.start_index, attr.inner_value.end_index
            line_start = data.rfind(b"\n", 0, start) + 1
            line = data[line_start:start].decode()
            indentation = " " * (len(line) - len(line.lstrip(" ")))
            first, *rest = data[start:end].decode().split("\n")
            return "\n".join([first] + [r[len(indentation):] if r.startswith(indentation) or not r.strip()
                                        else "<shallower>" + r for r in rest])
    raise AssertionError(f"no {key} value in {formatted!r}")


@st.composite
def host_documents(draw):
    """Fragments of a document whose hosts hold nested templates: in a
    paragraph of a block (the blanks before the paragraph as written), after
    an expression on its line, in an inline chain, and after a laid-out tag
    in a component's body. A host has an empty body, or a Python attribute
    after its nested template and content after its start tag (text or an
    expression), which stand on its line when it fits there."""
    python = expressions(quotes=False)
    out = []
    for _ in range(draw(st.integers(1, 4))):
        kind = draw(st.integers(0, 3))
        text = "x" * draw(st.integers(0, 100))
        laid_out = kind != 2
        gap = [GAP] if laid_out else [" "]
        nested = draw(nested_template(1, laid_out))
        if draw(st.booleans()):
            host = ["<c-card", *gap, 'c-label="', *nested, '"></c-card>']
        else:
            content = draw(st.one_of(WORDS.map(lambda words: [words]),
                                     python.map(lambda tokens: ["{{ ", py(tokens), " }}"])))
            host = ["<span", *gap, 'c-label="', *nested, '"', *gap, 'c-title="', py(draw(python)), '">', *content,
                    "</span>"]
        if kind == 0:
            out += ["<div>", LEAD, "<p>", text, *host, "</p>", LEAD, "</div>"]
        elif kind == 1:
            out += ["<p>{{ ", py(draw(python)), " }} ", text, *host, "</p>"]
        elif kind == 2:
            out += ['<c-if cond="', py(draw(python)), '">', text, *host, "</c-if>"]
        else:
            out += ["<c-card><a", GAP, 'href="/x"', GAP, 'c-title="', py(draw(python)), '">', draw(WORDS), "</a>",
                    text, *host, "</c-card>"]
    return out


# ---- pieces of short tokens, for the width of every line -----------------------

# Each kind writes a piece around a Python value (tokens without strings in
# a nested template, whose attributes take the other quote): a `{{ }}`
# expression, a tag kept as written or laid out with one or several
# attributes, a loop clause on a tag or `<c-for>`, a tag followed by more
# content, and hosts of nested templates, inline or laid out.
SHORT_WORDS = st.sampled_from(["Hello", "a few words", "x", "Read more", "Total"])


@st.composite
def width_piece(draw, laid_out):
    """A piece; one of several attributes only where its tag is laid out
    (a tag kept as written keeps its attributes on its line)."""
    value = python_source(draw(expressions()))
    inner = python_source(draw(expressions(quotes=False)))
    clause = "v in " + python_source(iterable(draw(expressions())))
    word = draw(SHORT_WORDS)
    pieces = [
        "{{ " + value + " }}",
        '<b c-title="' + value + '">' + word + "</b>",
        '<i c-for="' + clause + '">' + word + "</i>",
        '<c-for each="' + clause + '">' + word + "</c-for>",
        '<a c-title="' + value + '"><b>' + word + "</b></a>",
        "<c-card c-label=\"<span c-title='" + inner + "'>" + word + " {{ " + inner + " }}</span>\"></c-card>",
        "<c-card c-label=\"<div><p c-title='" + inner + "'>" + word + "</p></div>\"></c-card>",
    ]
    if laid_out:
        pieces.append('<b class="k" c-title="' + value + '" data-k="v">' + word + "</b>")
    return draw(st.sampled_from(pieces))


@st.composite
def width_documents(draw):
    """A piece starting at a column from 0 to 60 (text before it on its
    line, kept as written), in a parent at a depth of levels, with a few
    words after it."""
    parent = draw(st.sampled_from(sorted(PARENTS)))
    open_parent, close_parent = PARENTS[parent]
    open_levels, close_levels = DEPTHS[draw(st.sampled_from(sorted(DEPTHS)))]
    before = len((open_levels + open_parent).rsplit("\n", 1)[-1])
    text = "x" * max(draw(st.integers(0, 60)) - before, 0)
    after = draw(st.sampled_from(["", " " + draw(SHORT_WORDS), ", and " + draw(SHORT_WORDS)]))
    piece = draw(width_piece(parent in ("paragraph", "component")))
    return open_levels + open_parent + text + piece + after + close_parent + close_levels
