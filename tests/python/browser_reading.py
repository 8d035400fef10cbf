"""What a browser's parser (html5lib) reads of a fragment of markup."""

from __future__ import annotations

import html5lib


def reading(markup: str, *, texts: bool = True) -> list:
    """html5lib's tree of a fragment as nested lists: (tag, attributes,
    children) per element, text as it is (or left out, with `texts` false:
    the elements and their attributes alone)."""
    root = html5lib.parseFragment(markup, treebuilder="etree", namespaceHTMLElements=False)
    out: list = []
    work = [(root, out)]
    while work:
        element, into = work.pop()
        if element.text and texts:
            into.append(element.text)
        for child in element:
            if isinstance(child.tag, str):
                children: list = []
                into.append((child.tag, sorted(child.attrib.items()), children))
                work.append((child, children))
            if child.tail and texts:
                into.append(child.tail)
    return out
