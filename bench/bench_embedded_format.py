"""The embedded-format protocol: prepare + finish with identity replies as a
multiple of format_template on the same template (djLint formatting its
scripts and styles beside it, for orientation: its own beautifiers are
included, our providers are not), the body scanner's throughput on a 1 MB
script, and doubling ratios for a minified division line and for many
bodies."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from run import best_time, ensure

from zarvo_core._native import template_formatter as tf

ROOT = Path(__file__).resolve().parents[1]
BUILD = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench"))
TOOL = BUILD / "bench" / "native" / "embedded_scan" / "embedded_scan_bench"

SCRIPT = """
    document.querySelectorAll('[data-card]').forEach((card, index) => {
      const price = Number(card.dataset.price) / 100;
      card.querySelector('.price').textContent = `${price.toFixed(2)} EUR`;
      if (index % 2 === 0) { card.classList.add('even'); }
    });
"""
STYLE = """
    .card { display: grid; gap: 0.5rem; padding: 1rem }
    .card.even { background: #f5f5f5 }
    .card .price::after { content: ' *' }
"""


def page(cards: int) -> str:
    parts = ["<main>"]
    for k in range(cards):
        parts.append(f'<section class="card" data-card data-price="{k * 100}"><h2>{{{{ titles[{k}] }}}}</h2>'
                     f"<script>{SCRIPT}</script><style>{STYLE}</style></section>")
    parts.append("</main>")
    return "\n".join(parts)


def django_twin(source: str) -> str:
    return source.replace("{{ titles[", "{{ titles.").replace("] }}", " }}")


def identity_round(source: str) -> str:
    plan = tf.prepare_embedded_format(source)
    replies = [("formatted", plan.id, r[0], r[4], "id", None) for r in plan.requests]
    return tf.finish_embedded_format(plan, replies)[0]


def scan(mode: str, size: int) -> dict:
    return json.loads(subprocess.run([str(TOOL), mode, str(size)], capture_output=True, text=True,
                                     check=True).stdout)


def run(report) -> None:
    source = page(40)
    ours = best_time(lambda: identity_round(source), repeat=3)
    plain = best_time(lambda: tf.format_template(source), repeat=3)
    print(f"prepare + finish over format_template: {ours / plain:.2f}x (goal: at most 2.5x)")
    ensure("djlint")
    djlint = shutil.which("djlint")
    peer = None
    if djlint:
        with tempfile.TemporaryDirectory() as directory:
            path = Path(directory) / "page.html"
            path.write_text(django_twin(source))

            def run_djlint() -> None:
                path.write_text(django_twin(source))
                subprocess.run([djlint, "--reformat", "--format-js", "--format-css", "--quiet", str(path)],
                               capture_output=True)

            peer = best_time(run_djlint, repeat=3)
    report("embedded prepare + finish (identity)", ours, "djlint --format-js --format-css", peer,
           bytes_processed=len(source.encode()))

    if TOOL.exists():
        script = scan("script", 1 << 20)
        report("embedded scanner, 1 MB script", script["seconds"], bytes_processed=script["bytes"])
        small, large = scan("division", 1 << 20), scan("division", 2 << 20)
        print(f"minified division line, 1 MB -> 2 MB: {large['seconds'] / small['seconds']:.2f}x (goal: at most 2.2x)")

    def bodies(count: int) -> str:
        return "<div>" + "".join(f"<script>a{k}()</script>" for k in range(count)) + "</div>"

    small_source, large_source = bodies(10_000), bodies(20_000)
    small_plan, large_plan = tf.prepare_embedded_format(small_source), tf.prepare_embedded_format(large_source)

    def finish(plan) -> None:
        tf.finish_embedded_format(plan, [("formatted", plan.id, r[0], r[4], None, None) for r in plan.requests])

    small_time = best_time(lambda: finish(small_plan), repeat=3)
    large_time = best_time(lambda: finish(large_plan), repeat=3)
    print(f"finish, 10,000 -> 20,000 script bodies: {large_time / small_time:.2f}x (goal: at most 2.2x)")
    report("embedded finish, 10,000 script bodies", small_time)
