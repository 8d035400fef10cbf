"""Template grammar throughput on a realistic 1 MB template page, beside
Python's `html.parser` (`HTMLParser.feed`) and Jinja2's lexer
(`Environment.lex`) on the same text in the same run; then the input families
that a scan-per-attempt matcher takes quadratic time on, and those whose pair
list must not grow with them (one long expression, white space before a
tag's close), at about 100 KB, 1 MB and 10 MB, with their time per MB (linear
work shows as a flat figure) and the pairs of each tree.

The page mixes what templates hold: a head with `<title>`, `<style>` and
`<script>` blocks, navigation, cards and tables with quoted and unquoted
attributes, `{{ ... }}` expressions with strings, subscripts and calls,
`{# ... #}` and `<!-- ... -->` comments, and control-flow tags (`<c-if>`,
`<c-for>`, `<c-else>`). It uses no `{% ... %}` blocks, so Jinja2's lexer
takes it as text and variables, as we do.
"""

from __future__ import annotations

import json
import os
import random
import subprocess
import tempfile
from html.parser import HTMLParser
from pathlib import Path

from run import best_time, ensure

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench"))
TOOL = BUILD / "bench" / "native" / "template_grammar" / "template_grammar_bench"

HEAD = """<!DOCTYPE html>
<html lang="{{ lang }}">
<head>
  <meta charset="utf-8">
  <title>{{ page.title }} | {{ site.name }}</title>
  <link rel="stylesheet" href="{{ static('main.css') }}">
  <style>
    body { margin: 0; font-family: system-ui, sans-serif }
    .card > h2 { color: #333 } /* {# not a comment here #} */
    @media (max-width: 600px) { .grid { display: block } }
  </style>
  <script type="module">
    const config = {{ config | tojson }};
    function ready(fn) { if (document.readyState !== "loading") { fn(); } else { addEventListener("DOMContentLoaded", fn); } }
    ready(() => { for (let i = 0; i < 3; i++) console.log("<p>" + i + "</p>"); });
  </script>
</head>
<body class="{{ body_class }}" data-user='{{ user.id }}'>
"""

CARD = """  <!-- card {n}: {title} -->
  <section class="card card-{n}" id="c{n}" #c-key="{{{{ item_{n}.id }}}}">
    <h2>{{{{ item_{n}.title | title }}}}</h2>
    {{# editors: keep the summary short; {n} #}}
    <c-if condition="item_{n}.summary">
      <p class=lead>{text} {{{{ item_{n}.summary[:120] }}}}&hellip;</p>
    </c-if>
    <c-else><p>No summary for {{{{ item_{n}["name"] }}}}.</p></c-else>
    <ul>
      <c-for each="tag in item_{n}.tags"><li><a href="/tags/{{{{ tag.slug }}}}" title='{{{{ tag.name }}}}'>#{{{{ tag.name }}}}</a></li></c-for>
    </ul>
    <table>
      <tr><th>Price</th><td>{{{{ "%.2f" % item_{n}.price }}}} &euro;</td></tr>
      <tr><th>Stock</th><td>{{{{ item_{n}.stock if item_{n}.stock > 0 else "sold out" }}}}</td></tr>
    </table>
    <form method=post action="/cart/{{{{ item_{n}.id }}}}">
      <input type="hidden" name="csrf" value="{{{{ csrf_token() }}}}">
      <input type=number name=qty min=1 value=1 disabled>
      <button type="submit" {{# primary #}} class="btn btn-primary">Add to cart</button>
    </form>
    <img src="{{{{ item_{n}.image }}}}" alt="{title}" loading=lazy />
    <br/>
  </section>
"""

FOOT = """  <footer><p>&copy; {{ year }} {{ site.name }} &mdash; <a href="/about">About</a></p></footer>
</body>
</html>
"""

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation ullamco laboris").split()


def page(size: int = 1 << 20) -> str:
    rng = random.Random(2024)
    parts = [HEAD]
    total = len(parts[0])
    n = 0
    while total < size - len(FOOT):
        title = " ".join(rng.choice(WORDS) for _ in range(3)).capitalize()
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(8, 30)))
        card = CARD.format(n=n, title=title, text=text)
        parts.append(card)
        total += len(card)
        n += 1
    parts.append(FOOT)
    return "".join(parts)


class _Counter(HTMLParser):
    def __init__(self) -> None:
        super().__init__(convert_charrefs=False)
        self.events = 0

    def handle_starttag(self, tag, attrs):
        self.events += 1

    def handle_endtag(self, tag):
        self.events += 1

    def handle_data(self, data):
        self.events += 1


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    ensure("jinja2")
    import jinja2

    text = page()
    data = text.encode("utf-8")
    with tempfile.NamedTemporaryFile(suffix=".html", delete=False) as f:
        f.write(data)
        path = f.name
    try:
        ours = json.loads(subprocess.run([str(TOOL), "page", path, "10"], capture_output=True, text=True,
                                         check=True).stdout)
    finally:
        os.unlink(path)
    if not ours["ok"]:
        raise RuntimeError("the benchmark page does not parse")

    def html_parser():
        parser = _Counter()
        parser.feed(text)
        parser.close()

    environment = jinja2.Environment()

    def jinja_lex():
        for _ in environment.lex(text):
            pass

    html_seconds = best_time(html_parser, repeat=3)
    jinja_seconds = best_time(jinja_lex, repeat=3)
    size = len(data)
    report(f"parse a {size / 1e6:.1f} MB template page", ours["seconds"], "html.parser feed", html_seconds, size)
    report(f"parse a {size / 1e6:.1f} MB template page", ours["seconds"], "jinja2 Environment.lex", jinja_seconds,
           size)
    print(f"  {ours['pairs']} pairs; line and column of every pair start: {ours['line_column_seconds'] * 1e3:.1f} ms")

    lines = subprocess.run([str(TOOL), "families"], capture_output=True, text=True, check=True).stdout.splitlines()
    print("  input families of many unclosed constructs (time per MB stays flat when work is linear):")
    for line in lines:
        row = json.loads(line)
        mb = row["bytes"] / (1 << 20)
        print(f"    {row['family']:<42} {mb:7.2f} MB {row['seconds'] * 1e3:9.2f} ms "
              f"{row['seconds'] * 1e3 / mb:8.2f} ms/MB {row['pairs']:>9} pairs")
