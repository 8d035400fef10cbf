"""Writes the checked-in seed corpus of html_transform_fuzz into seeds/.

Each seed is the option byte (bit 0 check end names, 1 track the attribute,
2 add it as a root attribute, 3 add it as an all-attribute), the attribute
name ended by NUL, then the HTML: a page with every kind of markup, the
placeholders that mark_html cuts around, raw-text elements, each markup error
the reader reports, and a refused attribute name. Run: python3 make_seeds.py
"""

import os

CHECK_END, TRACK, ROOT, ALL = 1, 2, 4, 8
HERE = os.path.dirname(os.path.abspath(__file__))

PAGE = """\ufeff<!DOCTYPE html>
<html lang="en">
<head>
  <title>a < b </p> c</title>
  <meta charset="utf-8">
  <style>p > a { color: red }</style>
  <script>if (a < b && c > d) { s = "</div>"; }</script>
</head>
<body data-id='1' class=main>
  <!-- comment <b> -->
  <?xml-stylesheet href="x"?>
  <![CDATA[ <not> markup ]]>
  <p title="x > y" data-id="2">Hello<br>world<br/></br></p>
  <img src=x.png alt=""><input disabled>
  <textarea><b>not bold</b></textarea>
  <template c-render-id='c2'></template>
</body>
</html>
"""

SEEDS = {
    "empty": (ROOT | ALL, "data-v", ""),
    "page_track": (TRACK | ROOT | ALL, "data-id", PAGE),
    "page_check_end": (CHECK_END | ROOT, "data-root", PAGE),
    "page_plain": (0, "data-v", PAGE),
    "placeholders": (ROOT, "data-cid-c1",
                     "<div><template c-render-id='c2'>\n </template><template c-render-id=\"c3\"></template></div>"
                     "<template c-render-id='c4'>x</template><p></p>"),
    "root_level_tags": (ROOT | ALL, "data-r", "<a>1</a>  <b/>text<c\n  x=1\n>2</c><br>"),
    "script_self_closed": (ROOT | ALL, "data-v", "<script/>a<b></script><style>x</style ><title>t</title>"),
    "text_not_markup": (ALL, "data-v", "a < b > c <1 </ 2 <-- x <? y"),
    "stray_end_tags": (ALL, "data-v", "</p></div><div></span></div>"),
    "end_name_mismatch": (CHECK_END | ALL, "data-v", "<div></span>"),
    "void_end_tags": (CHECK_END | ALL, "data-v", "<p>a<br>b</br></p><hr></hr>"),
    "unknown_markup": (ALL, "data-v", "<!x>"),
    "unclosed_pi": (ALL, "data-v", '<?xml version="1.0">'),
    "unclosed_comment": (ALL, "data-v", "<!-- x"),
    "unclosed_doctype": (ALL, "data-v", "<!DOCTYPE html"),
    "unclosed_cdata": (ALL, "data-v", "<![CDATA[x"),
    "unclosed_tag": (ALL, "data-v", "<div"),
    "unclosed_end_tag": (ALL, "data-v", "</div"),
    "empty_doctype": (ALL, "data-v", "<!DOCTYPE>"),
    "bad_attribute_name": (ROOT | ALL, "a b", "<div></div>"),
    "quoted_gt": (TRACK | ALL, "data-id", "<div data-id=\"a>b\" x='>' y=>z</div>"),
    "deep": (ROOT | ALL, "data-v", "<div>" * 300 + "</div>" * 300),
}


def main():
    out = os.path.join(HERE, "seeds")
    os.makedirs(out, exist_ok=True)
    for name, (options, attribute, html) in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([options]) + attribute.encode("utf-8") + b"\0" + html.encode("utf-8"))


if __name__ == "__main__":
    main()
