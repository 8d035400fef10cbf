"""A walk of a parsed template as docs/templates.md shows one: from a
template down the first element of each level, through the node's body,
keeping each body. The growth test and the growth sweep count its work."""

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
