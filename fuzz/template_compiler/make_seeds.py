"""Writes the checked-in seed corpus of template_compiler_fuzz into seeds/.

Each seed is the option byte (the expression language modulo 5: 0 Python,
1 PHP, 2 JavaScript, 3 Go, 4 Rust) followed by a template that parses. The
seeds are the shapes of the compiler's tests: plain elements with static and
dynamic attributes, meta attributes, components and `is` resolution, slots,
fills and their bindings, chains as tags and as attributes, raw text, the
texts of the injection table, and nests at Python's bracket limit and far
beyond it.
Run: python3 make_seeds.py
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
PAYLOAD = 'x", __import__("os").system("id"), "'

SEEDS = {
    "worked_examples": "Hello {{name}}!<p class='x'>Hi {{n}}</p><li c-for='x in xs'>{{x}}</li>",
    "elements": "<p class=\"a\" id='b' hidden alt=\"\">x</p><br><BR/><div/><!-- n -->a{# c #}b",
    "dynamic": "<button :c-disabled=\"x\" type=\"button\">Go</button><a DATA-CEV-click=\"go\">x</a>"
               "<div c-foo=\"x\" c-label=\"<>Hi {{ n }}</>\" c-y=\"<></>\" c-z=\"<b>x</b>\" $c-k=\"v\"></div>",
    "meta": "<li #c-key=\"item.id\" #c-ignore>x</li><c-Card #c-ignore #c-key=\"k\"/>",
    "components": "<c-card title=\"x\"/><c-component is=\"Card\"></c-component>"
                  "<c-component is=\"Card\" c-bind=\"props\"></c-component><c-component c-is=\"d\"/>",
    "elements_is": "<c-element is=\"section\">x</c-element><c-element is=\"br\"> </c-element>"
                   "<c-ELEMENT is=\"x1\"/><c-element c-is=\"tag\">x</c-element>"
                   "<c-element is=\"div\" #c-key=\"k\"><c-fill name=\"default\">a</c-fill></c-element>",
    "is_errors": "<c-element is=\"br\">x</c-element><c-element is=\"1x\"></c-element>",
    "slots_fills": "<c-slot name=\"s\" c-x=\"a\">fallback {{ b }}</c-slot><c-card>"
                   "<c-fill name=\"a\" data=\"{ title, body as text, **rest }\">{{ title }}</c-fill>"
                   "<c-fill name=\"b\" data=\"item\"/><c-fill name=\"c\" data=\"{ \ufb01eld }\" fallback=\"f\">x</c-fill>"
                   "</c-card>",
    "chains": "<c-if cond=\"a\">A</c-if>\n <c-elif cond=\"b\">B</c-elif> <c-else>C</c-else>\n"
              "<c-for each=\"x in xs\">{{ x }}</c-for> <c-empty/> <c-if cond=\"a\"/><c-else/>",
    "chain_attributes": "<p c-for=\"x in xs\" c-if=\"ok\">{{x}}</p><p c-if='a'>A</p> <p c-else>B</p>"
                        "<c-card c-if=\"a\"><c-fill name=\"x\">1</c-fill></c-card>",
    "raw": "<c-raw>{{ x }}<b></c-raw><c-raw></c-raw>",
    "literals": "say \"\"\"hi\"\"\" \\N{BULLET}\\ \r\n\r\t\0\u2028\ufeff\U0001F600 ends with \"",
    "injection_text": f"<p>{PAYLOAD}</p>",
    "injection_tags": "<a\"b\\>x</a\"b\\><p x\"y\\='1'>t</p><c-x\"y\\>a</c-x\"y\\><c-card x\"y='\\'/>",
    "injection_values": f"<p title='{PAYLOAD}' c-x='1'>t</p><c-slot name='{PAYLOAD}'/>"
                        f"<c-card><c-fill name='{PAYLOAD}'>a</c-fill></c-card>",
    "injection_fullwidth": "<p>\0\ufe68\uff02</p><c-card><c-fill name=\"a\" data=\"{ x as \uff58 }\"/></c-card>",
    "limit_if": "<c-if cond=\"a\">" * 49 + "<li #c-key=\"k\"></li>" + "</c-if>" * 49,
    "limit_components": "<c-card>" * 99 + "</c-card>" * 99,
    "beyond_limit": "<c-card>" * 300 + "<p c-if=\"a\">x</p>" + "</c-card>" * 300,
    "deep_divs": "<div>" * 3000 + "x" + "</div>" * 3000,
}

LANGUAGE_SEEDS = {"go_compiles": (3, "<p>x</p>"), "js_fails_first": (2, "<c-element is=\"1x\"></c-element>")}


def main() -> None:
    directory = os.path.join(HERE, "seeds")
    os.makedirs(directory, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(b"\0" + text.encode())
    for name, (language, text) in LANGUAGE_SEEDS.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(bytes([language]) + text.encode())


if __name__ == "__main__":
    main()
