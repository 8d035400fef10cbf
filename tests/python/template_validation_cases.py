"""Malformed templates, one per message of directives, loop clauses, scopes,
tag checks, element validation, slots, fills and control-flow chains.

Plain data, so the fuzz seeds can be written from it too
(`fuzz/template_builder/make_seeds.py`). Each case: an id, the template, the
message (after "Parse error: " and the rendered frame), the text the error
spans with the index of its occurrence (0: the first) after the first
occurrence of `after` (from the start when none), and the user rules as
{tag: {TagRules field: value}}. An empty span text stands right after
`after`.
"""

from __future__ import annotations

from typing import NamedTuple

SPREAD = ("'c-bind' is not supported directly on '<{}>'. Put the spread on an element or component inside it, or "
          "write control flow on the spread host (for example, '<div c-if=\"...\" c-bind=\"...\">').")
COMPREHENSION = ("Tag '<c-for>' 'each' attribute must be a comprehension expression (e.g., 'target in iterable' or "
                 "'x in range(3) for y in range(2) if x > y').")
NOT_A_TARGET = ("Invalid expression type in loop variable: expected variable name, tuple, or starred expression, but "
                "found: Discriminant({})")
INVALID_BINDING = ("Invalid <c-fill> data binding. Use a variable name or one-level destructuring such as "
                   "'{ root_attrs, table_attrs as inner_table_attrs, **rest }'.")
SHADOWING = ("Cannot define variable '{}' in {} - variable name is already taken. Variable shadowing is not allowed, "
             "use a different name.")
NOT_INSIDE = "Tag '<c-fill>' cannot be inside '<{}>'. It must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>')."
DYNAMIC_EMPTY = ("Dynamic attribute '{0}' must have a non-empty value. Write '{1}' for a static boolean attribute, or "
                 "give it an expression: {0}=\"...\".")
NEXT_TO_FILLS = ("cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
                 "content must be inside the fills")
MIXED = ("Control flow tag '<{}>' is a sibling of '<c-fill>' but contains non-fill content. When mixed with '<c-fill>' "
         "tags, control flow tags must contain only '<c-fill>' or other control flow tags.")
NOT_GROUPED = ("Tag '<{}>' cannot follow '<{}>' here. '<c-fill>' (and control flow) tags must be grouped together, not "
               "mixed with other tags.")
ELSE_ATTRIBUTES = ("Tag '<c-else>' can only have the following attributes: ''. Found invalid attributes: {}. "
                   "'<c-else>' takes no attributes: for a condition, write '<c-elif cond=\"...\">'.")


class Case(NamedTuple):
    id: str
    source: str
    message: str
    span: str
    nth: int = 0
    after: str | None = None
    rules: dict | None = None


CASES = [
    # ---- directive attributes ----
    Case("spread on c-if", '<c-if c-bind="attrs" cond="x"></c-if>', SPREAD.format("c-if"), 'c-bind="attrs"'),
    Case("spread on c-raw", '<c-raw c-bind="k">a</c-raw>', SPREAD.format("c-raw"), 'c-bind="k"'),
    Case("missing each", "<c-for></c-for>", "Tag '<c-for>' must have an 'each' attribute.", "<c-for>"),
    Case("each without value", "<c-for each></c-for>", "Tag '<c-for>' attribute 'each' must have a value.", "each"),
    Case("blank each", '<c-for each=""></c-for>',
         "Failed to parse 'each' attribute: Parse error: Expected an expression at byte range 0..0", "",
         after='each="'),
    Case("repeated loop variable", '<c-for each="x, x in pairs"></c-for>',
         "Cannot define variable 'x' more than once in a '<c-for>' clause. Use a distinct name for each loop target.",
         "x", after=","),
    # A condition always needs one: without it the branch would always render.
    Case("cond without value", "<c-if cond>A</c-if>", "Tag '<c-if>' attribute 'cond' must have a value.", "cond"),
    Case("elif cond without value", '<c-if cond="a">A</c-if><c-elif cond>B</c-elif>',
         "Tag '<c-elif>' attribute 'cond' must have a value.", "cond", 1),
    Case("empty cond", '<c-if cond="">A</c-if>', "'cond' attribute must have a non-empty value.", 'cond=""'),
    Case("blank cond", '<c-if cond="   ">A</c-if>', "'cond' attribute must have a non-empty value.", 'cond="   "'),
    Case("line break cond", '<c-if cond="\n">A</c-if>', "'cond' attribute must have a non-empty value.",
         'cond="\n"'),
    Case("blank elif cond", '<c-if cond="a">A</c-if><c-elif cond=" ">B</c-elif>',
         "'cond' attribute must have a non-empty value.", 'cond=" "'),
    Case("condition refused", '<p>\n<c-if cond="a +"></c-if></p>',
         "Failed to parse expression: Parse error: Expected an expression at byte range 3..3", "", after="a +"),
    Case("empty binding", '<c-card><c-fill name="t" data="{ }"></c-fill></c-card>', INVALID_BINDING, "{ }"),
    # A bare binding would bind nothing, and the body would read the name from outside.
    Case("bare data", '<c-card><c-fill name="a" data>{{ a }}</c-fill></c-card>',
         "Tag '<c-fill>' attribute 'data' must have a value.", "data"),
    Case("bare fallback", '<c-card><c-fill name="a" fallback>{{ a }}</c-fill></c-card>',
         "Tag '<c-fill>' attribute 'fallback' must have a value.", "fallback"),
    Case("bare data before a spread", '<c-card><c-fill data c-bind="m">x</c-fill></c-card>',
         "Tag '<c-fill>' attribute 'data' must have a value.", "data"),
    Case("binding of two names", '<c-card><c-fill name="t" data="a b"></c-fill></c-card>', INVALID_BINDING, "a b"),
    Case("constant in a binding", '<c-card><c-fill name="t" data="{ None }"></c-fill></c-card>',
         '<c-fill> data bindings require valid Python identifiers, got "None".', "None"),
    Case("keyword target", '<c-card><c-fill name="t" data="{ a as for }"></c-fill></c-card>',
         '<c-fill> data bindings require valid Python identifiers, got "for".', "for"),
    Case("field read twice", '<c-card><c-fill name="t" data="{ a, a as b }"></c-fill></c-card>',
         "Cannot read slot-data field 'a' more than once in a <c-fill> data binding.", "a", 1, after="{"),
    Case("target bound twice", '<c-card><c-fill name="t" data="{ a, b as a }"></c-fill></c-card>',
         "Cannot define variable 'a' more than once in a <c-fill> data binding.", "a", 2, after="{"),  # the third "a" counts that of "as"
    Case("rest repeats a target", '<c-card><c-fill name="t" data="{ a, **a }"></c-fill></c-card>',
         "Cannot define variable 'a' more than once in a <c-fill> data binding.", "a", 1, after="{"),
    # Past eight names the names met are kept in a set.
    Case("field read twice among many", '<c-card><c-fill name="t" data="{ ' + ", ".join(f"f{i}" for i in range(10)) +
         ', f3 as g }"></c-fill></c-card>',
         "Cannot read slot-data field 'f3' more than once in a <c-fill> data binding.", "f3", 1, after="{"),
    Case("target bound twice among many", '<c-card><c-fill name="t" data="{ ' + ", ".join(f"f{i}" for i in range(10)) +
         ', g as f9 }"></c-fill></c-card>',
         "Cannot define variable 'f9' more than once in a <c-fill> data binding.", "f9", 1, after="{"),
    Case("rest repeats one of many targets", '<c-card><c-fill name="t" data="{ ' +
         ", ".join(f"f{i}" for i in range(10)) + ', **f0 }"></c-fill></c-card>',
         "Cannot define variable 'f0' more than once in a <c-fill> data binding.", "f0", 1, after="{"),
    Case("rest not last", '<c-card><c-fill name="t" data="{ **rest, a }"></c-fill></c-card>',
         "The '**rest' binding must be the last item in a <c-fill> data binding.", "rest", after="**"),
    Case("fallback is code", '<c-card><c-fill name="a" fallback=\'x", __import__("os").system("id"), "y\'>'
                             "</c-fill></c-card>",
         '<c-fill> fallback requires a valid Python identifier, got "x", __import__("os").system("id"), "y".',
         'x", __import__("os").system("id"), "y'),
    # ---- loop clauses ----
    Case("clause without in", '<c-for each="x"></c-for>',
         "Failed to parse 'each' attribute: Parse error: Expected `in`, found `)` at byte range 1..1", "",
         after='each="x'),
    # A `)` that would close the reader's own parenthesis, where the sum
    # `(None for x in items) + (1)` would be read.
    Case("clause that closes the wrapper", '<c-for each="x in items) + (1"></c-for>',
         "Failed to parse 'each' attribute: Parse error: Unmatched ')' at byte range 10..11: ')'", ")"),
    Case("empty tuple target", '<c-for each="() in rows"></c-for>',
         "Failed to parse 'each' attribute: Tag '<c-for>' 'each' attribute: each 'for ... in ...' clause must have at "
         "least one loop variable.", "() in rows"),
    Case("list target", '<c-for each="[a, b] in rows"></c-for>',
         "Failed to parse 'each' attribute: " + NOT_A_TARGET.format(29), "[a, b] in rows"),
    Case("attribute target", '<div c-for="a.b in rows"></div>',
         "Failed to parse 'each' attribute: " + NOT_A_TARGET.format(25), "a.b in rows"),
    Case("refused iterable", '<c-for each="x in [call for call in y]"></c-for>',
         "Failed to parse 'each' attribute: Validation Error: Comprehension variable 'call' uses a name reserved for "
         "the sandbox at byte range 15..19", "call", after="[call for "),
    # ---- scopes ----
    Case("loop variable read outside", "{{ item }}<c-for each=\"item in items\">{{ item }}</c-for>",
         SHADOWING.format("item", "tag '<c-for>'"), "item", after="each="),
    Case("inner loop rebinds", '<c-for each="x in xs"><c-for each="x in x.ys"></c-for></c-for>',
         SHADOWING.format("x", "tag '<c-for>'"), "x", after="><c-for each="),
    Case("data and fallback bind one name", '<c-card><c-fill name="t" data="a" fallback="a"></c-fill></c-card>',
         "Cannot define variable 'a' more than once in tag '<c-fill>'. Use a distinct name for each binding.", "a",
         after="fallback="),
    Case("nested template rebinds", "<c-for each=\"x in xs\"><div c-label='<c-for each=\"x in ys\"></c-for>'>"
                                    "</div></c-for>",
         SHADOWING.format("x", "nested template attribute"), "x", after="c-label="),
    # ---- tag checks ----
    Case("component prefix", "<C-Card></C-Card>",
         "Zarvo component tag prefixes are lowercase. Write '<c-Card>' instead of '<C-Card>'.", "C-Card"),
    Case("end tag prefix", "<c-card></C-card>",
         "Zarvo component tag prefixes are lowercase. Write '</c-card>' instead of '</C-card>'.", "C-card"),
    Case("reserved name case", '<c-IF cond="x"></c-IF>',
         "Reserved Zarvo structural tags are lowercase. Write '<c-if>' instead of '<c-IF>'.", "c-IF"),
    Case("reserved end tag case", '<c-if cond="a"></c-if><c-else></c-Else>',
         "Reserved Zarvo structural tags are lowercase. Write '</c-else>' instead of '</c-Else>'.", "c-Else"),
    Case("client directive case", '<div $C-props="x"></div>',
         "Zarvo client directive names are lowercase. Write '$c-props' or 'c-$c-props' instead of '$C-props'.",
         '$C-props="x"'),
    Case("blank client props", '<c-card $c-props="  "></c-card>',
         "'$c-props' must have a non-empty client expression value, e.g. $c-props=\"{ theme: currentTheme }\".",
         '$c-props="  "'),
    Case("client props off a component", '<div>\n  <p c-$c-props="x"></p></div>',
         "'c-$c-props' is not supported on '<p>' (line 2, column 6). It is a client props directive and belongs on a "
         "Zarvo component tag, including '<c-component>'.", 'c-$c-props="x"'),
    Case("attribute not allowed", "<c-else x></c-else>", ELSE_ATTRIBUTES.format("x"), "<c-else x>"),
    Case("raw allows no attribute", '<c-raw class="x">a</c-raw>',
         "Tag '<c-raw>' can only have the following attributes: ''. Found invalid attributes: class. '<c-raw>' takes "
         "no attributes.", '<c-raw class="x">'),
    Case("two of a group", '<c-if cond="a" cond="b"></c-if>',
         "Tag '<c-if>' must have only one of the attributes: cond, but found multiple: cond, cond.",
         '<c-if cond="a" cond="b">'),
    Case("required cond", "<c-if></c-if>", "Tag '<c-if>' must have a 'cond' attribute.", "<c-if>"),
    Case("required fill name", "<c-card><c-fill></c-fill></c-card>",
         "Tag '<c-fill>' must have one of the following attributes: 'name', 'c-name', 'c-bind'.", "<c-fill>"),
    Case("user rule attributes", '<my-tag id="a" title="b"></my-tag>',
         "Tag '<my-tag>' can only have the following attributes: 'id', 'c-id'. Found invalid attributes: title.",
         '<my-tag id="a" title="b">', rules={"my-tag": {"allowed_attrs": [["id", "c-id"]]}}),
    Case("user rule required group", "<My-Tag></My-Tag>",
         "Tag '<My-Tag>' must have one of the following attributes: 'id', 'c-id'.", "<My-Tag>",
         rules={"my-tag": {"required_attrs": [["id", "c-id"]]}}),
    Case("ignore on a structural tag", '<c-if cond="x" #c-ignore></c-if>',
         "'#c-ignore' is not supported on '<c-if>' (line 1, column 16). It belongs on a plain HTML element (the ignored "
         "subtree) or on a component tag (the ignored component range).", "#c-ignore"),
    Case("key on a structural tag", '<c-for #c-key="item.id" each="x in xs"></c-for>',
         "'#c-key' is not supported on '<c-for>' (line 1, column 8). It belongs on a plain HTML element (the morph "
         "pairing key) or on a component tag (the key of the child instance).", '#c-key="item.id"'),
    # ---- element validation ----
    Case("fill at top level", '<c-fill name="a">x</c-fill>',
         "Tag '<c-fill>' must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').", '<c-fill name="a">'),
    Case("fill in an element", '<div>\n<c-fill name="a">x</c-fill></div>', NOT_INSIDE.format("div"),
         '<c-fill name="a">'),
    Case("fill in a slot", '<c-card><c-slot><c-if cond="x"><c-fill name="a"/></c-if></c-slot></c-card>',
         NOT_INSIDE.format("c-slot"), '<c-fill name="a"/>'),
    Case("duplicate attribute", '<div title="a" TITLE="b"></div>',
         "Duplicate attribute 'TITLE' found. Each attribute name can only appear once (except 'c-bind').",
         'TITLE="b"'),
    Case("same logical attribute", '<div title="a" c-title="b"></div>',
         "Attributes 'title' and 'c-title' provide the same logical attribute 'title'. Choose one explicit spelling; "
         "use 'c-bind' for values supplied dynamically.", 'c-title="b"'),
    Case("two conditionals", '<div c-if="a" c-else></div>',
         "Cannot have both 'c-if' and 'c-else' attributes on the same tag. Only one control flow attribute from the "
         "group [c-if, c-elif, c-else] is allowed.", "c-else"),
    Case("conditional with empty", '<div c-elif="a" c-empty></div>',
         "Cannot have 'c-elif' together with 'c-empty'. 'c-elif' has higher priority and will wrap the content before "
         "'c-empty'.", "c-empty"),
    Case("blank static is", '<c-component is="  "></c-component>',
         "Tag '<c-component>' static 'is' must have a non-empty value.", 'is="  "'),
    Case("blank slot name", '<c-slot name=""></c-slot>', "Tag '<c-slot>' static 'name' must have a non-empty value.",
         'name=""'),
    Case("template spread", '<div c-bind="<b>x</b>"></div>',
         "'c-bind' must be an expression that resolves to a mapping; template values are not allowed.",
         'c-bind="<b>x</b>"'),
    Case("template element name", '<c-element c-is="<b>x</b>"></c-element>',
         "'c-is' on '<c-element>' must be an expression; template values are not allowed.", 'c-is="<b>x</b>"'),
    Case("bare condition", "<div c-if></div>", "'c-if' attribute must have a non-empty value.", "c-if"),
    Case("bare dynamic attribute", "<div c-foo></div>", DYNAMIC_EMPTY.format("c-foo", "foo"), "c-foo"),
    # ---- slots and fills ----
    Case("expression beside fills", '<c-card><c-fill name="a"></c-fill>{{ x }}</c-card>',
         "Expression " + NEXT_TO_FILLS + ".", "{{ x }}"),
    Case("comment beside fills", '<c-card><c-fill name="a"></c-fill><!-- c --><c-fill name="b"></c-fill></c-card>',
         "Text " + NEXT_TO_FILLS + " (whitespace-only text is allowed for formatting).", "<!-- c -->"),
    Case("tag beside fills", '<c-card><c-if cond="x"><c-fill name="a"></c-fill></c-if><c-else><p></p></c-else>'
                             "</c-card>",
         "Tag '<p>' " + NEXT_TO_FILLS + ".", "<p>"),
    Case("default slot refused", "<c-card>\n  x\n</c-card>",
         "Tag '<c-card>' does not allow a 'default' slot, but body content was provided.", "<c-card>",
         rules={"c-card": {"allowed_slots": ["a"]}}),
    Case("slot name refused", '<c-element is="p"><c-fill name="x">hi</c-fill></c-element>',
         "Tag '<c-element>' does not allow a slot named 'x'.", '<c-fill name="x">'),
    Case("unknown slot-data field", '<c-table><c-fill name="row" data="{ id, size }"></c-fill></c-table>',
         "Slot 'row' on tag '<c-table>' does not expose a slot-data field named 'size'. Available fields: id, label.",
         "size", after="data=", rules={"c-table": {"slot_data_fields": {"row": ["id", "label"]}}}),
    Case("slot without data fields", '<c-table><c-fill name="row" data="{ id }"></c-fill></c-table>',
         "Slot 'row' on tag '<c-table>' does not expose a slot-data field named 'id'. This slot's declared data shape "
         "has no fields.", "id", after="data=", rules={"c-table": {"slot_data_fields": {"row": []}}}),
    Case("duplicate fill", '<c-card><c-fill name="a"></c-fill>\n<c-fill name="a"></c-fill></c-card>',
         "Duplicate <c-fill> with name='a' found. Each fill name can only appear once.", '<c-fill name="a">', 1),
    Case("dynamic fills over capacity",
         '<c-card><c-fill name="a"/><c-fill name="b"/><c-fill c-name="n"/></c-card>',
         "Tag '<c-card>' allows 2 slot(s), but 2 are statically filled and there are 1 additional dynamic fill(s) "
         "outside control flow. The dynamic fill(s) will either duplicate an existing slot or use a non-allowed name.",
         "<c-card>", rules={"c-card": {"allowed_slots": ["a", "b"]}}),
    Case("too few fills", "<c-card>  \n  </c-card>",
         "Tag '<c-card>' requires 1 slot(s), but only 0 <c-fill> tag(s) were provided.", "<c-card>",
         rules={"c-card": {"required_slots": ["body"]}}),
    Case("required slot missing",
         '<c-card><c-if cond="x"><c-fill name="a"/></c-if><c-else><c-fill name="a"/></c-else></c-card>',
         "Tag '<c-card>' must have a slot named 'b'.", "<c-card>", rules={"c-card": {"required_slots": ["a", "b"]}}),
    Case("other content in a chain", '<c-for each="x in y"></c-for>x<c-empty></c-empty>',
         "Tag '<c-empty>' must follow one of: <c-for>. Found other content in between.", "<c-empty>"),
    Case("comment in a chain", '<c-if cond="a"></c-if><!-- c --><c-else></c-else>',
         "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found other content in between.", "<c-else>"),
    Case("wrong predecessor", "<p></p>\n<div c-else></div>",
         "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found '<p>' instead.", "<div c-else>"),
    Case("no predecessor", "<c-else></c-else>",
         "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. No previous tag found.", "<c-else>"),
    Case("control flow with other content",
         '<c-card><c-if cond="x"><c-fill name="a">..</c-fill> text</c-if><c-fill name="b"></c-fill></c-card>',
         MIXED.format("c-if"), '<c-if cond="x">'),
    Case("tag after fills", '<c-card><c-fill name="a"></c-fill><p></p></c-card>', NOT_GROUPED.format("p", "c-fill"),
         "<p>"),
    # ---- two faults: the element that ends first reports ----
    Case("fill before its mis-cased host", '<C-Card><c-fill name="a"></c-fill></C-Card>',
         NOT_INSIDE.format("C-Card"), '<c-fill name="a">'),
    Case("inner element first", "<div c-foo>\n<p c-bar></p></div>", DYNAMIC_EMPTY.format("c-bar", "bar"), "c-bar"),
    Case("tag checks before the chain", "<c-else x></c-else>", ELSE_ATTRIBUTES.format("x"), "<c-else x>"),
    Case("tag after fills before the component", '<c-card><c-fill name="a"></c-fill>\n<p></p>{{ x }}</c-card>',
         NOT_GROUPED.format("p", "c-fill"), "<p>"),
    Case("field read twice in NFKC", '<c-card><c-fill name="t" data="{ \ufb01le, file as f }"></c-fill></c-card>',
         "Cannot read slot-data field 'file' more than once in a <c-fill> data binding.", "file", after=", "),
    # ---- a loop that its element's own condition wraps ----
    *[Case(f"loop under '{key}'", f'<c-if cond="a"></c-if><li {written} c-for="x in xs">{{{{ x }}}}</li>\n<li c-empty>-</li>',
           f"Tag '<c-empty>' must follow one of: <c-for>. Found '<li>' with both '{key}' and 'c-for' instead: "
           f"'{key}' wraps the loop, so '<c-empty>' would follow the condition, not the loop. Put the condition on "
           "an element around the loop.", "<li c-empty>")
      for written, key in [('c-if="ok"', "c-if"), ('c-elif="ok"', "c-elif"), ("c-else", "c-else")]],
]
