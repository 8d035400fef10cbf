"""The templates that README.md and docs/ show are in the formatter's own
layout: every template an example parses (through `parse_template`, and so
through `used`, `load` and the like) is its own `format_template` output.
Texts handed to `format_template` itself are exempt (they show what the
formatter changes), and so are templates the parser refuses."""

from __future__ import annotations

import pytest

from test_docs_examples import PAGES, ROOT, run_page
from zarvo_core import template_formatter, template_parser


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(ROOT)))
def test_shown_templates_are_formatted(page, monkeypatch):
    parsed: list[str] = []
    parse = template_parser.parse_template

    def recording(input, *args, **kwargs):
        parsed.append(input)
        return parse(input, *args, **kwargs)

    monkeypatch.setattr(template_parser, "parse_template", recording)
    run_page(page, page.read_text(encoding="utf-8"))
    unformatted = []
    for template in dict.fromkeys(parsed):
        try:
            formatted = template_formatter.format_template(template)
        except (SyntaxError, ValueError):
            continue
        if formatted != template:
            unformatted.append(f"{template!r}\n  formats as\n{formatted!r}")
    assert not unformatted, "\n\n".join(unformatted)
