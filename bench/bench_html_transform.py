"""`mark_html` and `transform_html` against attribute-injection passes written
with the standard library's `html.parser` and with lxml, on a realistic page,
and pathological inputs against the realistic per-byte time."""

from __future__ import annotations

import html
import random
from html.parser import HTMLParser

from run import best_time, ensure

from zarvo_core._native import html_transform

ROOT = ["data-cid-c1"]
ALL = ["data-v-1"]


def realistic_page(target_bytes: int = 100_000) -> str:
    rng = random.Random(7)
    parts = ["<!DOCTYPE html>"]
    words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
    while sum(map(len, parts)) < target_bytes:
        cid = rng.randrange(1000)
        parts.append(
            f'<section class="card card-{cid}" id="s{cid}" data-x=\'{cid}\'>'
            f'<h2 class="title">{" ".join(rng.choices(words, k=4))}</h2>'
            f'<p>{" ".join(rng.choices(words, k=25))} &amp; more</p>'
            f'<img src="/img/{cid}.png" alt="picture {cid}"><br>'
            f'<ul>{"".join(f"<li><a href=/p/{i}>{rng.choice(words)}</a></li>" for i in range(4))}</ul>'
            f'<template c-render-id="c{cid}"></template>'
            f"<!-- card {cid} -->"
            f"<script>if (a < b && c > d) {{ render({cid}); }}</script>"
            "</section>"
        )
    return "".join(parts)


class Injector(HTMLParser):
    """Adds the attributes to every start tag, writing the rest back."""

    def __init__(self) -> None:
        super().__init__(convert_charrefs=False)
        self.out: list[str] = []
        self.depth = 0

    def handle_starttag(self, tag, attrs):
        names = (ROOT if self.depth == 0 else []) + ALL
        text = "".join(f' {k}="{html.escape(v or "")}"' for k, v in attrs) + "".join(f' {n}=""' for n in names)
        self.out.append(f"<{tag}{text}>")
        if tag not in ("br", "img", "input", "hr", "meta", "link"):
            self.depth += 1

    def handle_endtag(self, tag):
        self.depth -= 1
        self.out.append(f"</{tag}>")

    def handle_data(self, data):
        self.out.append(data)

    def handle_comment(self, data):
        self.out.append(f"<!--{data}-->")

    def handle_entityref(self, name):
        self.out.append(f"&{name};")

    def handle_decl(self, decl):
        self.out.append(f"<!{decl}>")


def html_parser_pass(page: str) -> str:
    injector = Injector()
    injector.feed(page)
    injector.close()
    return "".join(injector.out)


def lxml_pass(page: str, lxml_html) -> bytes:
    root = lxml_html.fragment_fromstring(page, create_parent="div")
    for element in root.iter():
        if isinstance(element.tag, str):
            for name in ALL:
                element.set(name, "")
    for element in root:
        for name in ROOT:
            element.set(name, "")
    return lxml_html.tostring(root)


def run(report) -> None:
    ensure("lxml")
    from lxml import html as lxml_html

    page = realistic_page()
    size = len(page.encode())
    mark = best_time(lambda: html_transform.mark_html(page, ROOT, "c-render-id"), number=20)
    transform = best_time(lambda: html_transform.transform_html(page, ROOT, ALL), number=20)
    parser = best_time(lambda: html_parser_pass(page), number=2)
    lxml_time = best_time(lambda: lxml_pass(page, lxml_html), number=5)
    report("mark_html, 100 KB page", mark, "lxml", lxml_time, size)
    report("mark_html, 100 KB page", mark, "html.parser", parser, size)
    report("transform_html, 100 KB page", transform, "lxml", lxml_time, size)
    report("transform_html, 100 KB page", transform, "html.parser", parser, size)

    per_byte_mark = mark / size
    per_byte_transform = transform / size
    pathological = {
        "100,000 attributes on one tag": "<div " + " ".join(f"a{i}" for i in range(100_000)) + ' data-id="x"></div>',
        "200,000 nested divs": "<div>" * 200_000 + "</div>" * 200_000,
        "unclosed <script> before 1 MB": "<script>" + page.replace("script>", "i>") * 10,
        "100,000 placeholders": '<template c-render-id="c"></template>' * 100_000,
    }
    for name, text in pathological.items():
        n = len(text.encode())
        ours_mark = best_time(lambda: html_transform.mark_html(text, ROOT, "c-render-id"), repeat=3)
        ours_transform = best_time(
            lambda: html_transform.transform_html(
                text, ROOT, ALL, track_added_attributes_for_tags_with_this_attribute="data-id"), repeat=3)
        print(f"  {name:<34} mark_html {ours_mark / n / per_byte_mark:5.2f}x, "
              f"transform_html {ours_transform / n / per_byte_transform:5.2f}x the realistic per-byte time")
