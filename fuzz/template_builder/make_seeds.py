"""Writes the checked-in seed corpus of template_builder_fuzz into seeds/.

Each seed is the option byte (the expression language modulo 5: 0 Python,
1 PHP, 2 JavaScript, 3 Go, 4 Rust) followed by the template. The seeds are
the shapes of the builder's tests: every element kind, attribute quoting and
kind, template-valued attributes and fragments, comments in every place,
CRLF and lone CR, multi-line expressions with strings and comments, slots
and fills, the error cases, and a few hundred levels of nesting.
Run: python3 make_seeds.py
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
DEEP = 300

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
    "kind_errors": "<div c-else=\"x\" #c-key=\" \" #c-keys=\"a\" c-if=\"<b>x</b>\" c-for=\"<br>\">",
    "unterminated": "ab {{ x }} {{ y",
    "line_break": "ab </\r\nx",
    "deep_divs": "<div>" * DEEP + "x" + "</div>" * DEEP,
    "deep_control_flow": "<c-card>" + "<c-if cond=\"1\">" * DEEP + "<c-fill name=\"a\"/>" + "</c-if>" * DEEP
                         + "</c-card>",
    "deep_open": "<p>" * DEEP,
    "deep_expression": "{{ " + "(" * 150 + "x" + ")" * 150 + " }}",
}

LANGUAGE_SEEDS = {
    "php": (1, "<p c-hidden>a <b c-text=\"user.name\">{{ y }}</b></p>"),
    "javascript": (2, "<div class=\"a\">{# c #}<br></div>{{ x }}"),
    "go": (3, "<div c-x=\"<b>{{ a }}</b>\"></div>"),
    "rust": (4, "<c-raw>{{ x }}</c-raw><p>text</p>"),
}


def main():
    directory = os.path.join(HERE, "seeds")
    os.makedirs(directory, exist_ok=True)
    entries = {name: (0, text) for name, text in SEEDS.items()} | LANGUAGE_SEEDS
    for name, (language, text) in entries.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(bytes([language]) + text.encode())


if __name__ == "__main__":
    main()
