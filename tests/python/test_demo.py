"""`scripts/demo.py` (what `make demo` runs) shows every submodule at work
against the installed package."""

import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def test_the_demo_shows_every_submodule_at_work():
    ran = subprocess.run([sys.executable, str(ROOT / "scripts" / "demo.py")], capture_output=True, text=True,
                         timeout=600)
    assert ran.returncode == 0, ran.stdout + ran.stderr
    shown = ran.stdout
    for sight in [
        "used variables: ['user', 'len', 'messages']",  # template_parser: a template parsed
        "def generate_template():",  # compiled
        'renders it: <p class="greeting">Hello Ada &lt;admin&gt;, you have 3 new messages.</p>',
        "is refused: zarvo.parse.syntax at 3:1",  # and its diagnostic read
        "format_template lays out a component",  # template_formatter
        "mark_html splices",  # html_transform
        "safe_eval rewrites",  # safe_eval
        "IsolatedSandbox evaluates in worker processes",
        "ends its worker (memory)",
        "inbox n=0: 'No new mail'",  # i18n
    ]:
        assert sight in shown, f"{sight!r} not in the demo's output:\n{shown}"
