"""parse_template bindings: loop clauses of `<c-for each>` and `c-for`,
conditions, `<c-fill>` data and fallback bindings, and the used variables and
scopes they give a tree."""

from __future__ import annotations

import keyword

import pytest

from zarvo_core._native import template_parser as tp

from template_tokens import content, node_of, tok

Kind = tp.HtmlAttrKind


def parse(source, **kwargs):
    return tp.parse_template(source, **kwargs)


def first_node(source, **kwargs):
    return node_of(parse(source, **kwargs).elements[0])


def in_card(fill: str):
    """The `<c-fill>` node of `<c-card>` + fill + `</c-card>`."""
    return node_of(first_node("<c-card>" + fill + "</c-card>").body.elements[0])


def message_of(source, **kwargs) -> str:
    with pytest.raises(SyntaxError) as info:
        parse(source, **kwargs)
    return info.value.args[0].split("\n")[-1].split(" = ", 1)[1]


# ---- loop clauses ----------------------------------------------------------------------------

def test_for_tag_binds_its_clause_variables():
    source = '<c-for each="item in items">{{ item }}</c-for>'
    loop = first_node(source)
    assert loop.introduced_variables == [tok(source, "item", after="each")]
    (each,) = loop.start_tag.attrs
    assert each.kind == Kind.Expression
    assert each.used_variables == [tok(source, "items")]


@pytest.mark.parametrize("clause, variables, used", [
    ("k, v in d.items()", ["k", "v"], ["d"]),
    ("(a, (b, c)) in rows", ["a", "b", "c"], ["rows"]),
    ("*rest, last in rows", ["rest", "last"], ["rows"]),
    # Comprehension scoping: the first iterable sees no loop variable, a
    # later one sees the earlier clauses', a condition its own clause's too.
    ("x in range(3) for y in range(x) if x > y", ["x", "y"], ["range", "range"]),
    ("a in b if a and c for d in a if d", ["a", "d"], ["b", "c"]),
    ("x in items  # all items", ["x"], ["items"]),
    # Compatibility forms are one name: the ligature reads the loop's `file`.
    ("file in files for line in \ufb01le", ["file", "line"], ["files"]),
])
def test_loop_clause_names(clause, variables, used):
    loop = first_node(f'<c-for each="{clause}"></c-for>')
    assert content(loop.introduced_variables) == variables
    assert content(loop.start_tag.attrs[0].used_variables) == used


@pytest.mark.parametrize("clause", [
    "x in items if x > 1",
    "k, v in d.items() if k",
    "x in range(3) for y in range(x) if x > y",
    "a in b if a and c for d in a if d",
    "row in rows if row.ok for cell in row.cells if cell",
    "x in items  # all items",
])
def test_for_attribute_reads_the_clause_as_the_tag_does(clause):
    # One clause syntax: the attribute's value is a loop clause, never first
    # an expression (`x in items if x > 1` is no expression).
    def clause_names(source, node):
        at = source.index(clause)
        attr = node.start_tag.attrs[0]
        return [[(t.content, t.start_index - at) for t in tokens]
                for tokens in (node.introduced_variables, attr.used_variables, [c.token for c in attr.comments])]

    tag_source = f'<c-for each="{clause}"></c-for>'
    attribute_source = f'<li c-for="{clause}"></li>'
    tag, element = first_node(tag_source), first_node(attribute_source)
    variables, used, comments = clause_names(attribute_source, element)
    assert [variables, used] == clause_names(tag_source, tag)[:2]
    assert element.start_tag.attrs[0].kind == Kind.Expression
    assert comments == ([("# all items", 12)] if "#" in clause else [])


@pytest.mark.parametrize("clause", ["x in items if", "x", "x.y in z if z"])
def test_for_attribute_fails_as_the_tag_does(clause):
    tag = message_of(f'<c-for each="{clause}"></c-for>')
    assert tag.startswith("Failed to parse 'each' attribute: ")
    assert message_of(f'<li c-for="{clause}"></li>') == tag


def test_loop_clause_positions_on_later_lines():
    # A clause on two lines: the variable on line 2 gets its column there;
    # "\r" is an ordinary character.
    source = '<p>\n<c-for each="(a,\r\n  b) in\n  rows"></c-for></p>'
    loop = node_of(first_node(source).body.elements[1])
    assert loop.introduced_variables == [tok(source, "a", after='"('), tok(source, "b", after="\r\n")]
    assert loop.introduced_variables[1].line_col == (3, 3)
    assert loop.start_tag.attrs[0].used_variables == [tok(source, "rows")]


def test_loop_variable_is_kept_as_written():
    source = '<c-for each="\ufb01 in xs">{{ \ufb01 }}</c-for>'
    loop = first_node(source)
    assert loop.introduced_variables == [tok(source, "\ufb01")]
    # ...and the body's read of it is filtered by its NFKC form.
    assert content(loop.used_variables) == ["xs"]


def test_for_attribute_on_an_element():
    source = '<li c-for="item in items" class="{{ x }}">{{ item }}</li>'
    li = first_node(source)
    assert li.introduced_variables == [tok(source, "item")]
    c_for = li.start_tag.attrs[0]
    assert (c_for.kind, c_for.used_variables) == (Kind.Expression, [tok(source, "items")])
    # The last `c-for` attribute wins (the element then fails validation
    # for the duplicate: the rework itself keeps the last clause).
    assert message_of('<li c-for="a in b" c-for="c in d"></li>').startswith("Duplicate attribute 'c-for'")


def test_blank_for_attribute_is_not_a_clause():
    # Not read as a loop clause; the value rule then refuses it.
    assert message_of('<li c-for=" "></li>') == "'c-for' attribute must have a non-empty value."


def test_other_languages_refuse_loop_clauses():
    assert message_of('<c-for each="x in y"></c-for>', lang="php") == (
        "Failed to parse 'each' attribute: PHP foreach loop variable extraction is not yet implemented")


# ---- conditions and spreads ----------------------------------------------------------------------

def test_condition_of_if_and_elif():
    source = '<c-if cond="user.admin # note">a</c-if><c-elif cond="b">c</c-elif>'
    template = parse(source)
    cond = node_of(template.elements[0]).start_tag.attrs[0]
    assert (cond.kind, cond.used_variables) == (Kind.Expression, [tok(source, "user")])
    assert content(c.token for c in cond.comments) == ["# note"]
    assert content(template.used_variables) == ["user", "b"]


def test_cond_elsewhere_stays_static():
    (cond,) = first_node('<div cond="x"></div>').start_tag.attrs
    assert (cond.kind, cond.used_variables) == (Kind.Static, [])


@pytest.mark.parametrize("source", [
    '<div c-bind="attrs"></div>',
    '<c-card><c-fill c-bind="attrs"></c-fill></c-card>',
    '<c-component c-bind="attrs"></c-component>',
])
def test_spread_is_accepted_off_control_flow(source):
    parse(source)


# ---- fill bindings -----------------------------------------------------------------------------

def test_whole_value_binding():
    source = '<c-card><c-fill name="row" data="row_data"></c-fill></c-card>'
    fill = node_of(first_node(source).body.elements[0])
    assert fill.introduced_variables == [tok(source, "row_data")]
    data = fill.start_tag.attrs[1]
    assert data.fill_data_pattern == tp.FillDataPattern(tok(source, "row_data"), tok(source, "row_data"), [], None)
    assert (data.kind, data.used_variables) == (Kind.Static, [])


def test_destructuring_binding_on_several_lines():
    source = ('<c-card>\n<c-fill name="t" data="{ root_attrs,\n  table_attrs as inner_table_attrs,\n'
              '  **rest }"></c-fill></c-card>')
    fill = node_of(first_node(source).body.elements[1])
    root, table, inner, rest = (tok(source, name) for name in ("root_attrs", "table_attrs", "inner_table_attrs", "rest"))
    assert fill.introduced_variables == [root, inner, rest]
    assert inner.line_col == (3, 18)
    pattern = fill.start_tag.attrs[1].fill_data_pattern
    value = fill.start_tag.attrs[1].inner_value
    assert pattern == tp.FillDataPattern(value, None, [tp.FillDataField(root, root), tp.FillDataField(table, inner)],
                                         rest)


@pytest.mark.parametrize("data", ["{ a, }", "{a}", " a ", "{ \u00e9t\u00e9 as b }"])
def test_binding_forms(data):
    fill = in_card(f'<c-fill name="t" data="{data}"></c-fill>')
    assert fill.introduced_variables


@pytest.mark.parametrize("data", ["{ }", "a b", "{ a as }", "{ **a, }x", "{ a as b as c }", "{ {a} }"])
def test_invalid_bindings(data):
    assert message_of(f'<c-card><c-fill name="t" data="{data}"></c-fill></c-card>') == (
        "Invalid <c-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
        "table_attrs as inner_table_attrs, **rest }'.")


@pytest.mark.parametrize("attrs, names", [
    ('fallback="fb" data="d"', ["fb", "d"]),
    ('data="d" fallback="fb"', ["d", "fb"]),
    ('fallback="fb" data="d" c-bind="x"', []),
    ('c-bind="x" fallback="fb" data="d"', ["fb", "d"]),
    ('data="d" c-bind="x" fallback="fb"', ["fb"]),
])
def test_fill_groups_by_position(attrs, names):
    fill = in_card(f'<c-fill c-name="t" {attrs}></c-fill>')
    assert content(fill.introduced_variables) == names


def test_every_data_attribute_gets_its_pattern():
    # The rework gives both `data` attributes a pattern and binds only the
    # second; validation then refuses the duplicate attribute.
    message = message_of('<c-card><c-fill name="t" data="a" data="{ for }"></c-fill></c-card>')
    assert message == '<c-fill> data bindings require valid Python identifiers, got "for".'
    assert message_of('<c-card><c-fill name="t" data="a" data="b"></c-fill></c-card>').startswith(
        "Tag '<c-fill>' must have only one of the attributes: data")


def test_for_attribute_on_a_fill_is_not_a_loop():
    # Not read as a clause (an attribute target would be refused there):
    # the tag rules refuse it.
    assert message_of('<c-card><c-fill name="t" c-for="x.y in z"></c-fill></c-card>').endswith(
        "Found invalid attributes: c-for.")


def test_fill_bindings_under_another_language():
    # The names are read by the Python reader whatever the language.
    fill = in_card('<c-fill name="t" data="{ a as b }" fallback="c"></c-fill>')
    other = node_of(first_node('<c-card><c-fill name="t" data="{ a as b }" fallback="c"></c-fill></c-card>',
                               lang="go").body.elements[0])
    assert other.introduced_variables == fill.introduced_variables
    assert message_of('<c-card><c-fill name="t" fallback="a.b"></c-fill></c-card>', lang="rust") == (
        '<c-fill> fallback requires a valid Python identifier, got "a.b".')


@pytest.mark.parametrize("fallback", ["a b", " fb", "None", "lambda", "a#", "x(1)", "", "'s'"])
def test_fallback_must_be_one_name(fallback):
    assert message_of(f'<c-card><c-fill name="t" fallback="{fallback}"></c-fill></c-card>') == (
        f'<c-fill> fallback requires a valid Python identifier, got "{fallback}".')


@pytest.mark.parametrize("name", [*keyword.kwlist, *keyword.softkwlist, "__debug__", "a1", "_", "\u00e9t\u00e9",
                                  "\ufb01", "x\u00b2"])
def test_fallback_names_follow_python(name):
    source = f'<c-card><c-fill name="t" fallback="{name}"></c-fill></c-card>'
    if name.isidentifier() and not keyword.iskeyword(name):
        assert content(in_card(f'<c-fill name="t" fallback="{name}"></c-fill>').introduced_variables) == [name]
    else:
        assert message_of(source).startswith("<c-fill> fallback requires a valid Python identifier")


# ---- used variables and scopes -------------------------------------------------------------------

def test_used_variables_of_a_loop():
    source = '<c-for each="item in items">{{ item.name }}{{ other }}</c-for>'
    template = parse(source)
    loop = node_of(template.elements[0])
    assert content(loop.body.used_variables) == ["item", "other"]
    assert loop.used_variables == [tok(source, "other"), tok(source, "items")]
    assert template.used_variables == loop.used_variables


def test_loop_element_filters_its_other_attributes():
    source = '<li c-for="x in xs" c-class="x + y" c-title="x.t">{{ x }}</li>'
    li = first_node(source)
    assert content(li.used_variables) == ["xs", "y"]


CONDITION_BEFORE_LOOP = (
    "Cannot define variable '{0}' in tag '<{1}>': its '{2}' reads '{0}', but on one element '{2}' is tested once, "
    "before the loop, not for each row. To keep only some rows, put the condition in the loop clause: "
    "c-for=\"... if ...\", as each=\"... if ...\" takes it on '<c-for>'.")


@pytest.mark.parametrize("source, name, tag, key", [
    # x read by c-if is an outside name (the condition is tested before the
    # loop), so binding it fails, with the filter to write instead.
    ('<li c-if="x" c-for="x in xs"></li>', "x", "li", "c-if"),
    ('<li c-for="x in xs" c-if="x > 1">{{ x }}</li>', "x", "li", "c-if"),
    ('<li c-for="k, v in d.items()" c-if="v and y">{{ k }}</li>', "v", "li", "c-if"),
    ('<p c-if="a">A</p><li c-elif="x.ok" c-for="x in xs"></li>', "x", "li", "c-elif"),
    ('<li c-for="\ufb01le in xs" c-if="file">x</li>', "\ufb01le", "li", "c-if"),
])
def test_loop_element_does_not_filter_its_condition(source, name, tag, key):
    assert message_of(source) == CONDITION_BEFORE_LOOP.format(name, tag, key)
    with pytest.raises(SyntaxError) as info:
        parse(source)
    error = info.value
    encoded = source.encode()
    start = encoded.index(name.encode(), encoded.index(b'c-for="'))
    assert (error.diagnostic.start_index, error.diagnostic.end_index) == (start, start + len(name.encode()))


@pytest.mark.parametrize("source", [
    # Read elsewhere, or bound by an enclosing loop: plain shadowing.
    '{{ x }}<li c-for="x in xs" c-if="ok"></li>',
    '<c-for each="x in xs"><li c-for="x in x.ys" c-if="x"></li></c-for>',
])
def test_condition_that_does_not_explain_the_shadowing(source):
    assert message_of(source).endswith("Variable shadowing is not allowed, use a different name.")


def test_for_tag_attributes_are_not_filtered():
    # `x in x`: the iterable reads the outside x, which the loop then binds.
    assert message_of('<c-for each="x in x"></c-for>').startswith("Cannot define variable 'x' in tag '<c-for>'")


@pytest.mark.parametrize("source", [
    '<c-for each="x in a"></c-for><c-for each="x in b"></c-for>',
    '<c-card><c-fill name="a" data="x"></c-fill><c-fill name="b" data="x"></c-fill></c-card>',
    '<c-for each="x in xs"><c-card><c-fill name="a" data="{ x as y }">{{ y }}</c-fill></c-card></c-for>',
])
def test_sibling_bindings_may_share_names(source):
    parse(source)


@pytest.mark.parametrize("source, name, owner", [
    ('{{ fi }}<c-for each="\ufb01 in xs"></c-for>', "\ufb01", "tag '<c-for>'"),
    ('<c-for each="x in xs"><c-card><c-fill name="a" data="x"></c-fill></c-card></c-for>', "x", "tag '<c-fill>'"),
    ('<c-card><c-fill name="a" fallback="y">{{ y }}</c-fill></c-card>{{ y }}', "y", "tag '<c-fill>'"),
    ("<div c-x='<c-for each=\"v in vs\"></c-for>'></div>{{ v }}", "v", "nested template attribute"),
])
def test_shadowing(source, name, owner):
    assert message_of(source) == (
        f"Cannot define variable '{name}' in {owner} - variable name is already taken. Variable shadowing is not "
        "allowed, use a different name.")


def test_every_used_and_introduced_token_is_its_source_text():
    source = ('<c-for each="(a, *b) in rows if a for c in b">{{ c }}</c-for>'
              '<c-card><c-fill name="t" data="{ p, q as r, **s }" fallback="f">{{ r }}</c-fill></c-card>')
    encoded = source.encode()
    pending = [parse(source)]
    while pending:
        body = pending.pop()
        for element in body.elements:
            item = node_of(element)
            if isinstance(element, tp.TemplateElement.Node):
                for token in [*item.used_variables, *item.introduced_variables]:
                    assert encoded[token.start_index:token.end_index].decode() == token.content
                if isinstance(item, tp.Node.WithBody):
                    pending.append(item.body)
