"""What a parsed tree hands out outlives it.

A parsed tree's token texts are views into the parse's copy of the source,
which the tree keeps alive. Every record read from it (a node, a body, a
tag, an attribute, a gathered list) must read the same after the tree and
the source string are gone and their memory is reused, and must still
compile and rebuild a `Template`.
"""

import gc

import pytest

from zarvo_core import template_parser

Node = template_parser.Node
Template = template_parser.Template

TEMPLATES = [
    # Comments only at the root's element level, a long attribute value.
    '{# a comment long enough to need its own block #}<p class="a-long-class-name-here">{{ long_name.attr }}</p>',
    # A `<c-raw>`'s comments stay its own, outside the gathered store.
    "<c-raw>{# a raw comment, long long long #}<p>{{ x }}</p></c-raw>",
    '<ul><li c-for="item_with_long_name in collection_of_items">{{ item_with_long_name.title_text }}</li></ul>',
    '<c-card><c-fill name="body_fill_name" data="{ alpha_source as beta_target, **rest }">{{ beta_target }}</c-fill>'
    "</c-card>",
    '<div title="{{ nested_template_variable }} and text {# c #}"><c-slot name="slot_name_long_enough"/></div>',
    "<p>plain text long enough to be kept in a block of its own if owned</p>",
]


def pieces_of(tree):
    pieces = [tree.comments, tree.used_variables, tree.slots, tree.elements]
    node = tree.elements[0][0]
    pieces += [node, node.start_tag, node.used_variables, node.comments, node.introduced_variables]
    pieces += list(node.start_tag.attrs)
    if isinstance(node, Node.WithBody):
        pieces += [node.body, node.end_tag, node.body.elements, node.body.used_variables, node.body.comments]
    return pieces


@pytest.mark.parametrize("text", TEMPLATES)
def test_records_read_from_a_parsed_tree_outlive_it(text):
    source = "".join(text)  # a string of its own, dropped below
    tree = template_parser.parse_template(source)
    pieces = pieces_of(tree)
    reprs = [repr(piece) for piece in pieces]
    compiled = template_parser.compile_template(tree)
    del tree, source
    gc.collect()
    reuse = [("x" * len(text)) + str(i) for i in range(2000)]
    assert [repr(piece) for piece in pieces] == reprs
    body = pieces[-5] if isinstance(pieces[4], Node.WithBody) else None
    if body is not None:
        template_parser.compile_template(body)
    rebuilt = Template(elements=pieces[3], comments=pieces[0], used_variables=pieces[1], slots=pieces[2])
    assert template_parser.compile_template(rebuilt) == compiled
    del reuse
