"""Dumps, for every template of `corpus.py`, the SHA-256 of each facet of
what this interpreter's `zarvo_core` gives (see README.md)."""

import hashlib
import sys

from corpus import templates
from zarvo_core import template_formatter
from zarvo_core import template_parser as tp


def digest(text):
    return hashlib.sha256(text.encode("utf-8", errors="surrogatepass")).hexdigest()[:32]


def error_text(error):
    parts = [type(error).__module__ + "." + type(error).__qualname__, str(error)]
    for name in sorted(dir(error)):
        if name.startswith("_") or name in ("args", "with_traceback", "add_note"):
            continue
        value = getattr(error, name)
        if callable(value):
            continue
        parts.append(f"{name}={value!r}")
    return "\n".join(parts)


def lists_text(tree):
    """Every node's and body's gathered lists, in document order."""
    out = [f"root comments={tree.comments!r} used={tree.used_variables!r} slots={tree.slots!r}"]
    stack = [iter(tree.elements)]
    while stack:
        element = next(stack[-1], None)
        if element is None:
            stack.pop()
            continue
        if not isinstance(element, tp.TemplateElement.Node):
            continue
        node = element[0]
        out.append(f"node used={node.used_variables!r} introduced={node.introduced_variables!r} "
                   f"comments={node.comments!r}")
        if isinstance(node, tp.Node.WithBody):
            body = node.body
            out.append(f"body comments={body.comments!r} used={body.used_variables!r} slots={body.slots!r}")
            stack.append(iter(body.elements))
    return "\n".join(out)


def facets(text):
    try:
        tree = tp.parse_template(text)
    except Exception as error:  # every error's type, message and attributes
        parsed, lists, compiled = "error\n" + error_text(error), "", ""
    else:
        parsed, lists = repr(tree), lists_text(tree)
        try:
            compiled = tp.compile_template(tree)
        except Exception as error:
            compiled = "error\n" + error_text(error)
    try:
        formatted = template_formatter.format_template(text)
    except Exception as error:
        formatted = "error\n" + error_text(error)
    return [digest(parsed), digest(lists), digest(compiled), digest(formatted),
            "E" if parsed.startswith("error") else "T", "E" if formatted.startswith("error") else "F"]


def main(path):
    sys.setrecursionlimit(10_000)
    with open(path, "w", encoding="utf-8") as out:
        for name, text in templates():
            out.write("\t".join([name, digest(text)] + facets(text)) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
