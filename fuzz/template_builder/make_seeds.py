"""Writes the checked-in seed corpus of template_builder_fuzz into seeds/.

Each seed is the option byte (the expression language modulo 5: 0 Python,
1 PHP, 2 JavaScript, 3 Go, 4 Rust; 5 to 9 add the harness's user rules)
followed by the template. The seeds are
the shapes of the builder's tests: every element kind, attribute quoting and
kind, template-valued attributes and fragments, comments in every place,
CRLF and lone CR, multi-line expressions with strings and comments, slots
and fills, loop clauses and bindings, the error cases, a few hundred levels
of nesting, every template of the validation diagnostics table
(tests/python/template_validation_cases.py, as "diagnostic_<n>"), and the
long expressions of tests/python/hostile_expressions.py (as "hostile_<n>",
with a comprehension of 8,000 clauses).
Run: python3 make_seeds.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEEP = 300

sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))
from template_validation_cases import CASES  # noqa: E402
from hostile_expressions import TEMPLATE_SHAPES  # noqa: E402

SEEDS = {
    "elements": "<!DOCTYPE html><div class=\"a b\" hidden>text<br><x-a/><p>{{ x }}</P></div>",
    "comments": "{# a #}<div {# s #} c-x=\"<><!-- a --></>\"><!-- b --></div {# e #}>{# c #}",
    "raw": "<c-raw {# x #}>{{ x }}<b>{# y #}</c-raw><c-raw></c-raw>",
    "containers": "<script>if (a < b) { x() } {{ y }}</script><style>{# n #}a{}</style>"
                  "<TEXTAREA><b></TEXTAREA><title>{{ t }}</title>",
    "attributes": "<div title='\u00e9\n x' c-text=user.name c-if=\"x > 1\" #c-key=\"item.id\" #c-ignore "
                  "c-else C-IF=\"<b>x</b>\" c-label=\"<b>{{ title }}</b>\" c-x=\" <br> \" c-y=\"<></>\"></div>",
    "fragments": "<p>\n<div\n  c-x=\"\n  <>{{ a }}\n{{ b }}</>\" c-z=\"\u3000<>{{ a }}</>\u00a0\"></div></p>",
    "nested_values": "<div c-x=\"<b c-y='<i>{{ z }}</i>'>{{ w }}</b>\"></div>",
    "expressions": "{{ a\r+ b # c\r\n+ d }}{{ '}}' + \"#\" + f(x, *y, k=z) }}{{ (y := x) }}"
                   "{{ [i for i in s if i] }}{{ lambda q: q + r }}{{ \"\"\"x}}\"\"\" }}",
    "crlf": "a\r\n<div\r\n class=\"x\"\r>\r{{ y\r\n }}</div>\r\n",
    "slots": "<c-card c-a='<c-slot name=\"a\"/>'><c-slot name=\"b\" required/><c-slot/>"
             "<c-slot name=\"x\" c-required=\"f\"></c-slot><c-slot c-name=\"n\"/></c-card>",
    "fills": "<c-card><c-if cond=\"1\"><c-for each=\"x in y\"><c-fill name=\"a\"/></c-for></c-if>"
             "<c-fill name=\"b\" data=\"{ p, q as r, **s }\"></c-fill></c-card>",
    "mismatch": "<div><span></div>",
    "unclosed": "<div><p>",
    "stray_end": "</p><br></br>",
    "reserved": "<c-raw/><c-raw>text</c-raw>",
    "end_attrs": "</div class=\"x\">",
    "bad_expression": "{{ x + }}<div c-x=\"<b>{{ 1 + }}</b>\"></div>",
    "nameless": "<c-></c-><div><C- a=\"1\"/></div><p {{ a }}>x</p><p title={{ t }}></p>",
    "kind_errors": "<div c-else=\"x\" #c-key=\" \" #c-keys=\"a\" c-if=\"<b>x</b>\" c-for=\"<br>\">",
    "unterminated": "ab {{ x }} {{ y",
    "line_break": "ab </\r\nx",
    "deep_divs": "<div>" * DEEP + "x" + "</div>" * DEEP,
    "deep_control_flow": "<c-card>" + "<c-if cond=\"1\">" * DEEP + "<c-fill name=\"a\"/>" + "</c-if>" * DEEP
                         + "</c-card>",
    "deep_open": "<p>" * DEEP,
    "deep_expression": "{{ " + "(" * 150 + "x" + ")" * 150 + " }}",
    "bindings": "{{ user }}<c-for each=\"(a, *b) in rows if a for c in b\">{{ c }}</c-for><c-empty/>"
                "<li c-if=\"f\" c-for=\"x, y in \ufb01\" c-text=\"x + y\"></li>"
                "<c-card><c-fill name=\"t\" data=\"{ p, q as r,\n **s }\" fallback=\"f_\">{{ r }}</c-fill></c-card>",
    "validated": "<c-widget $c-props=\"{ a: 1 }\" @click=\"go\"><c-if cond=\"x\"><c-fill name=\"a\"/></c-if>"
                 "<c-elif cond=\"y\"><c-fill c-name=\"n\"/></c-elif><c-else/><c-fill name=\"b\" data=\"d\"/>"
                 "</c-widget><div c-if=\"a\" c-for=\"i in s\" class=\"k\" c-CLASS=\"j\" #c-key=\"i\"></div>"
                 "<c-element IS=\"p\">t</c-element><c-component c-bind=\"p\"/><c-slot name=\"h\" required/>",
    # Errors come in the order elements end; texts that close the
    # expression's own parenthesis, `{{ }}` read as Python or in names.
    "element_order": "<div c-x=\"a) + (b\" c-y=\"<p c-else>x</p>\"><i c-z=\"{{ t }}\">{{ u + }}</i></div>"
                     "<c-component is=\"{{ c }}\"/><p data-{{ k }}=\"1\" title={{t}}/><c-for each=\"x in xs "
                     "async for y in x # c\n\">{{ y }}</c-for><textarea c-x=\"1 +\">{{ 2 + }}</textarea>",
    "deep_chains": "<c-card>" + "<c-for each=\"x in y\"><c-fill c-name=\"x\"/></c-for><c-empty/>" * DEEP
                   + "</c-card>" + "<c-if cond=\"a\"/>" + "{# c #} <c-elif cond=\"b\"/>" * DEEP,
    # Unquoted values end at a comment and hold "`" and "/"; a "{{" cut
    # short by ">", a tag left open by a value's "/", and values stopped by
    # a quote, "=", "<" or a "{#" where they start are refused.
    "unquoted_values": "<p title=a{#c#} data-t=a`b/c>x</p><input value={{n>0}}><div><c-icon name=star/></div>"
                       "<a href=/s?q=1&n=2 title=a'b\"c=d<e c-if=n==1 x={#c#} y==z>x</a>",
    "spaces_in_chains": "<c-if cond=\"a\">A</c-if>\f<c-elif cond=\"b\">B</c-elif>\u00a0<c-else>C</c-else>"
                        "<c-card>\u3000</c-card>",
}

LANGUAGE_SEEDS = {
    "validated_with_rules": (5, SEEDS["validated"]),
    # The wide host rules of the harness, met in full: every name is
    # looked up in tables built once per parse.
    "wide_rules": (5, "<c-wide " + " ".join(f"a{i}" for i in range(300)) + ">"
                   + '<c-fill name="s0" data="{ ' + ", ".join(f"f{i}" for i in range(300)) + ' }"/>'
                   + "".join(f'<c-fill name="s{i}"/>' for i in range(1, 300)) + "</c-wide>"),
    "php": (1, "<p c-hidden>a <b c-text=\"user.name\">{{ y }}</b></p>"),
    "javascript": (2, "<div class=\"a\">{# c #}<br></div>{{ x }}"),
    "go": (3, "<div c-x=\"<b>{{ a }}</b>\"></div>"),
    "rust": (4, "<c-raw>{{ x }}</c-raw><p>text</p>"),
}


def main():
    directory = os.path.join(HERE, "seeds")
    os.makedirs(directory, exist_ok=True)
    entries = {name: (0, text) for name, text in SEEDS.items()} | LANGUAGE_SEEDS
    entries |= {f"diagnostic_{number:02d}": (5 if case.rules else 0, case.source) for number, case in enumerate(CASES)}
    entries |= {f"hostile_{number}": (0, shape(3_000)) for number, shape in enumerate(TEMPLATE_SHAPES.values())}
    entries["hostile_clauses"] = (0, "<p>{{ [x" + " for x in y" * 8_000 + "] }}</p>")
    for name, (language, text) in entries.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(bytes([language]) + text.encode())


if __name__ == "__main__":
    main()
