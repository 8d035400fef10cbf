"""Soundness of the embedded body scanner against acorn's tokenizer: for
generated and token-mutated JavaScript, whenever a script body is handed out
(no multi-line token found) and acorn tokenizes it, acorn finds no string,
template or block comment that holds a line break. False alarms (a hazard
reported where acorn finds none) are counted, not refused: they are the
price of the safe side."""

import json
import random
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from zarvo_core import template_formatter

JS_ORACLE = Path(__file__).resolve().parents[1] / "js_oracle"
sys.path.insert(0, str(JS_ORACLE))
from corpus import mutate  # noqa: E402  (the differential tests' token mutation)

ORACLE = JS_ORACLE / "embedded_tokens.js"
ACORN = Path("/usr/share/nodejs/acorn")
MULTILINE = "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely"

PIECES = [
    "a", "b1", "$x", "_y", "obj.return", "this.#x", ".#p", "x.in", "in", "new", "case", "else", "void", "throw",
    "delete", "return", "typeof", "instanceof", "yield", "let", "if", "(", ")", "[", "]", "{", "}", ";", ",",
    "=", "+", "-", "++", "--", "!", "?", ":", "*", "%", "<", ">", "&&", "||", ".", "1", "0.5", "1e3", "0x1F",
    "/", "/ 2", "a / b", "/re/g", "/[/']/", "/\\//", "'s'", '"d"', "'q\\'s'", "'\\\\'", "'a\\nb'", "'a\\\nb'",
    "`t`", "`a${b}c`", "`${ {a: 1}.a }`", "`${ `n` }`", "`${ a / 'q' }`", "`a\nb`", "`${\n}`", "`\\\n`",
    "// c", "// c '\n", "/* c */", "/* a\nb */", "/**/", "\n", "\u2028", " ", "\t", "'\u2028'",
]


def snippet(rng: random.Random) -> str:
    return " ".join(rng.choice(PIECES) for _ in range(rng.randint(1, 12)))


def handed_out(text: str) -> bool | None:
    """True when the body becomes a request, False for the multi-line notice,
    None when it is refused for another reason."""
    try:
        plan = template_formatter.prepare_embedded_format(f"<script>\n{text}\n</script>")
    except template_formatter.TemplateFormatError:
        return None
    if plan.requests:
        return True
    if any(notice[1] == MULTILINE for notice in plan.notices):
        return False
    return None


@pytest.mark.skipif(shutil.which("node") is None or not ACORN.exists(), reason="node-acorn is not installed")
def test_scanner_is_sound_against_acorn():
    rng = random.Random(31)
    texts = []
    while len(texts) < 600:
        text = snippet(rng)
        texts.append(text if rng.random() < 0.5 else mutate(text, rng))
    texts = [t for t in texts if "</script" not in t.lower() and "{{" not in t and "{#" not in t]
    spans = json.loads(subprocess.run(["node", str(ORACLE)], input=json.dumps(texts), capture_output=True,
                                      text=True, check=True).stdout)
    missed, false_alarms, compared = [], 0, 0
    for text, acorn_spans in zip(texts, spans):
        if acorn_spans is None:
            continue
        ours = handed_out(text)
        if ours is None:
            continue
        compared += 1
        if ours and acorn_spans:
            missed.append(text)
        if not ours and not acorn_spans:
            false_alarms += 1
    print(f"compared {compared} snippets acorn tokenizes; false alarms: {false_alarms}")
    assert compared > 100
    assert missed == []
