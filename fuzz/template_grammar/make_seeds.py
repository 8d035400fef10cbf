"""Writes the checked-in seed corpus of template_grammar_fuzz into seeds/.

Each seed is the option byte (0: start rule template, 1: fill_data_pattern)
followed by the text: the worked examples of every rule family, deep brace
nesting on both sides of the bound, the repeated unclosed constructs that the
scan caches answer, and a realistic page. Run: python3 make_seeds.py
"""

import os

TEMPLATE, FILL_DATA = 0, 1
HERE = os.path.dirname(os.path.abspath(__file__))

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
  <title>{{ page.title }} - Shop</title>
  <meta charset="utf-8">
  <style media="screen">
    body { margin: 0 } /* {{ theme }} */
  </style>
  <script type="module">
    const items = {{ items | tojson }};
    if (a < b && c > d) { console.log("</div>"); }
  </script>
</head>
<body class="{{ body_class }}" #c-key="page">
  <!-- navigation -->
  <c-if condition="user">
    <p>Hello, {{ user.name }}!</p>
  </c-if>
  {# comment with <tags> and {{ braces }} #}
  <ul>
    <c-for each="item in items"><li data-id='{{ item.id }}'>{{ item["name"] }}</li></c-for>
  </ul>
  <c-raw>{{ not an expression }}</c-raw>
  <textarea name=notes>{{ notes }}</textarea>
  <br/>
  <img src=x.png alt="">
  <?php echo 1 ?>
</body>
</html>
"""

SEEDS = {
    "empty": (TEMPLATE, ""),
    "page": (TEMPLATE, PAGE),
    "expressions": (TEMPLATE, "a {{ b }} c {# d #} e {{ {\"a\": {\"b\": 1}} }} {{ '''}}''' }} {{ x # n }}"),
    "strings": (TEMPLATE, "{{ f\"{x}}\" + 'a\\'b' + \"\\\"\" + '''x''' }}"),
    "unclosed_expression": (TEMPLATE, "a {{ x"),
    "unclosed_comment": (TEMPLATE, "a {# b"),
    "tags": (TEMPLATE, "<div a = \"x\" b {#c#} #c-if=y c='d\"e'></div ><br / ><a href=foo/>"),
    "broken_tags": (TEMPLATE, "<div a=\"x\"b=\"y\"><div a==b></ div><div a{#c#}=\"x\">"),
    "containers": (TEMPLATE, "<script>a</style>{{ b }}</SCRIPT><style>x</style<title>{# c #}</title >"),
    "container_unclosed": (TEMPLATE, "<script>a{# b"),
    "unexpected_from_lookahead": (TEMPLATE, "<script><p</script {{} "),
    "raw": (TEMPLATE, "<c-raw a=1 {#c#}><c-raw>{{ x }}</c-rawx></c-raw></c-raw>"),
    "markup": (TEMPLATE, "<!----><!--><!DOCTYPE html><?xml ?><!-- a <b> c"),
    "deep_closed": (TEMPLATE, "{{" + "{" * 256 + "}" * 256 + "}}"),
    "deep_over": (TEMPLATE, "{{" + "{" * 300),
    "many_raw": (TEMPLATE, "<c-raw>a </c-raw x" * 100),
    "many_script": (TEMPLATE, "<script>a <style>{# c #}</script " * 60),
    "many_comments": (TEMPLATE, "<!-- a >" * 100),
    "many_escapes": (TEMPLATE, "{{ \"" + "\\\"" * 200 + " }}"),
    "fill_identifier": (FILL_DATA, " x "),
    "fill_destructure": (FILL_DATA, "{ a as b, **rest, na\u00efve, }"),
    "fill_broken": (FILL_DATA, "{ a as }"),
}


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    for name, (option, text) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([option]) + text.encode("utf-8"))


if __name__ == "__main__":
    main()
