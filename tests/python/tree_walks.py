"""A walk of a parsed template as docs/templates.md shows one: from a
template down the first element of each level, through the node's body,
keeping each body; and a tree built bottom-up through the constructors. The
growth test and the growth sweep count their work."""

from __future__ import annotations

from zarvo_core import template_parser


def walk_down(tree: template_parser.Template) -> list[template_parser.Template]:
    """The bodies down the first element of each level, each kept."""
    bodies = []
    elements = tree.elements
    while elements and isinstance(elements[0], template_parser.TemplateElement.Node):
        node = elements[0]._0
        if not isinstance(node, template_parser.Node.WithBody):
            break
        bodies.append(node.body)
        elements = bodies[-1].elements
    return bodies


def built_bottom_up(depth: int) -> template_parser.Node:
    """`depth` nested `<div>`s around an `<i/>`, each level a template of one
    element made from the node below, then the node around it."""
    tp = template_parser
    start = tp.HtmlStartTag(tp.Token("<div>", 0, 5, (1, 1)), tp.Token("div", 1, 4, (1, 2)), [], False, [])
    end = tp.HtmlEndTag(tp.Token("</div>", 5, 11, (1, 6)), tp.Token("div", 7, 10, (1, 8)), [])
    leaf = tp.HtmlStartTag(tp.Token("<i/>", 0, 4, (1, 1)), tp.Token("i", 1, 2, (1, 2)), [], True, [])
    node: tp.Node = tp.Node.SelfClosing(leaf, [], [], [], False)
    for _ in range(depth):
        body = tp.Template([tp.TemplateElement.Node(node)], [], [], [])
        node = tp.Node.WithBody(start, end, body, [], [], [], False)
    return node
