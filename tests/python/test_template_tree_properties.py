"""Properties of template trees built through the constructors.

A tree rebuilt from the objects read back from it equals it and prints the
same repr; changing any one field of any one token makes the trees unequal.
Tokens carry non-ASCII, control and quote characters; bodies nest a few
levels deep.
"""

import inspect

from hypothesis import assume, given, settings
from hypothesis import strategies as st

from zarvo_core import template_parser as tp

SPECIAL_CHARACTERS = ["'", '"', "\\", "\n", "\r", "\t", "\0", "\x7f", "\u00a0", "\u0301", "\u200b", "\u2028",
                      "é", "語", "😀", " "]
texts = st.text(st.one_of(st.sampled_from(SPECIAL_CHARACTERS), st.characters(blacklist_categories=("Cs",))),
                max_size=4)
offsets = st.one_of(st.integers(0, 40), st.just(2**64 - 1))
tokens = st.builds(tp.Token, texts, offsets, offsets, st.tuples(offsets, offsets))
comments = st.builds(tp.Comment, tokens, tokens)
token_lists = st.lists(tokens, max_size=1)
comment_lists = st.lists(comments, max_size=1)
optional_tokens = st.none() | tokens

fill_patterns = st.builds(tp.FillDataPattern, tokens, optional_tokens,
                          st.lists(st.builds(tp.FillDataField, tokens, tokens), max_size=1), optional_tokens)
kinds = st.sampled_from([tp.HtmlAttrKind.Static, tp.HtmlAttrKind.Expression, tp.HtmlAttrKind.Template,
                         tp.HtmlAttrKind.Meta])
attrs = st.builds(tp.HtmlAttr, tokens, tokens, optional_tokens, optional_tokens,
                  st.none() | st.characters(blacklist_categories=("Cs",)), kinds, comment_lists, token_lists,
                  st.none() | fill_patterns)
start_tags = st.builds(tp.HtmlStartTag, tokens, tokens, st.lists(attrs, max_size=1), st.booleans(), comment_lists)
end_tags = st.builds(tp.HtmlEndTag, tokens, tokens, comment_lists)
slots = st.builds(tp.StaticNamedSlot, tokens, st.none() | st.booleans())


def templates(elements):
    return st.builds(tp.Template, st.lists(elements, max_size=3), comment_lists, token_lists,
                     st.lists(slots, max_size=1))


leaf_elements = st.one_of(
    st.builds(tp.TemplateElement.Text, st.builds(tp.Text, tokens)),
    st.builds(tp.TemplateElement.Expr, st.builds(tp.Expr, tokens, tokens, token_lists, comment_lists)),
    st.builds(tp.TemplateElement.Node,
              st.builds(tp.Node.SelfClosing, start_tags, token_lists, token_lists, comment_lists, st.booleans())),
)
elements = st.recursive(
    leaf_elements,
    lambda children: st.builds(tp.TemplateElement.Node, st.builds(
        tp.Node.WithBody, start_tags, end_tags, templates(children), token_lists, token_lists, comment_lists,
        st.booleans())),
    max_leaves=6,
)
trees = templates(elements)

CONSTRUCTIBLE = [tp.Comment, tp.Expr, tp.Text, tp.HtmlAttr, tp.FillDataField, tp.FillDataPattern, tp.HtmlStartTag,
                 tp.HtmlEndTag, tp.StaticNamedSlot, tp.Template, tp.TemplateElement.Node, tp.TemplateElement.Expr,
                 tp.TemplateElement.Text, tp.Node.SelfClosing, tp.Node.WithBody]
PARAMETERS = {cls: tuple(inspect.signature(cls).parameters) for cls in CONSTRUCTIBLE}


def rebuild(value, on_token=lambda token: token):
    """A new tree made by the constructors from what `value`'s attributes read."""
    if isinstance(value, list):
        return [rebuild(item, on_token) for item in value]
    if isinstance(value, tp.Token):
        return on_token(tp.Token(value.content, value.start_index, value.end_index, value.line_col))
    names = PARAMETERS.get(type(value))
    if names is None:  # str, int, bool, None, a quote character, an HtmlAttrKind
        return value
    return type(value)(*(rebuild(getattr(value, name), on_token) for name in names))


def changed(token, field):
    content, start, end, (line, column) = token.content, token.start_index, token.end_index, token.line_col
    bump = lambda number: number - 1 if number else number + 1  # noqa: E731
    if field == "content":
        content += "x"
    elif field == "start_index":
        start = bump(start)
    elif field == "end_index":
        end = bump(end)
    elif field == "line":
        line = bump(line)
    else:
        column = bump(column)
    return tp.Token(content, start, end, (line, column))


@settings(max_examples=40, deadline=None)
@given(trees)
def test_a_rebuilt_tree_equals_the_original_and_prints_alike(tree):
    copy = rebuild(tree)
    assert copy == tree and not (copy != tree)
    assert repr(copy) == repr(tree)
    assert [repr(element) for element in copy.elements] == [repr(element) for element in tree.elements]


@settings(max_examples=40, deadline=None)
@given(trees, st.data())
def test_changing_one_token_field_makes_the_trees_unequal(tree, data):
    count = [0]

    def counting(token):
        count[0] += 1
        return token

    rebuild(tree, counting)
    assume(count[0] > 0)
    target = data.draw(st.integers(0, count[0] - 1), label="token")
    field = data.draw(st.sampled_from(["content", "start_index", "end_index", "line", "column"]), label="field")
    seen = [0]

    def changing(token):
        seen[0] += 1
        return changed(token, field) if seen[0] - 1 == target else token

    modified = rebuild(tree, changing)
    assert modified != tree and tree != modified
    assert not (modified == tree)
