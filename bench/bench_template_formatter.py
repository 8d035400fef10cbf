"""`format_template` (verification included) beside djLint.

Linear work: the time of one call on five shapes grown to 256 KB, 512 KB
and 1 MB; each doubling should cost at most 2.2x.

Against djLint (pinned, its documented command line, `--profile=django
--indent 2 --max-line-length 100`): the page of 40 cards (ours on
`template_cards.zarvo.html`, djLint on its Jinja2 twin, which is valid
Django) and the template corpus (the same files for both: to djLint they are
HTML with `{{ }}` values). djLint's cost is the CPU time of its child
processes (`getrusage`) less a run on an empty file; ours is the process CPU
time of the calls. Goal: at least 50x.

A shape that the formatter refuses (its output would outgrow the limit of
a pass) is reported with the refusal instead of its times.
"""

from __future__ import annotations

import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from run import ensure

from zarvo_core import template_formatter

HERE = Path(__file__).resolve().parent
CORPUS = HERE.parent / "tests" / "template_corpus"
DJLINT = "djlint==1.54.0"
SIZES = (256 * 1024, 512 * 1024, 1024 * 1024)


def grown(unit: str, size: int, head: str = "", tail: str = "") -> str:
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit.encode())) + tail


def shapes() -> dict[str, callable]:
    corpus = "\n".join(path.read_text(encoding="utf-8") for path in sorted(CORPUS.glob("*.html"))) + "\n"
    return {
        "concatenated corpus": lambda size: grown(corpus, size),
        "one-line page": lambda size: grown('<b class="x">word</b> <i>{{ value }}</i> ', size, "<p>", "</p>"),
        "many comments": lambda size: grown("{# note #}\n<!-- h -->\n", size, "<div>\n", "</div>\n"),
        "many skip targets": lambda size: grown("{# fmt: skip #}<p   a='1'>x</p>\n", size, "<div>\n", "</div>\n"),
        "many expressions on one line": lambda size: grown("{{ a+b }} ", size, "<p>", "</p>"),
    }


def cpu_seconds(function, repeat: int = 3) -> float:
    """The least process CPU time of `repeat` calls."""
    def once() -> float:
        start = time.process_time()
        function()
        return time.process_time() - start
    return min(once() for _ in range(repeat))


def djlint_cpu(files: list[Path]) -> float:
    """CPU seconds of djLint's child processes for one run over `files`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([sys.executable, "-m", "djlint", *map(str, files), "--reformat", "--quiet", "--profile=django",
                    "--indent", "2", "--max-line-length", "100"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def beside_djlint(name: str, ours_texts: list[str], peer_texts: list[str]) -> None:
    ours = cpu_seconds(lambda: [template_formatter.format_template(text) for text in ours_texts])
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        empty = root / "empty.html"
        empty.write_text("")
        baseline = min(djlint_cpu([empty]) for _ in range(2))
        files = []
        for i, text in enumerate(peer_texts):
            files.append(root / f"t{i}.html")
        peer = float("inf")
        for _ in range(2):
            for path, text in zip(files, peer_texts):
                path.write_text(text, encoding="utf-8")  # reformatting rewrites them
            peer = min(peer, djlint_cpu(files) - baseline)
    count = len(ours_texts)
    size = sum(len(text.encode()) for text in ours_texts)
    print(f"{name:<40} ours {count / ours:9.1f} templates/s {size / ours / 1e6:7.2f} MB/s"
          f" | djLint {count / peer:7.1f} templates/s {sum(len(t.encode()) for t in peer_texts) / peer / 1e6:6.3f} MB/s"
          f" | ratio {peer / ours:6.1f}x", flush=True)


def run(report) -> None:
    print("-- linear work (seconds per call; ratio per doubling, at most 2.2)")
    for name, make in shapes().items():
        times = []
        try:
            for size in SIZES:
                text = make(size)
                times.append(cpu_seconds(lambda text=text: template_formatter.format_template(text), repeat=2))
        except template_formatter.TemplateFormatError as error:
            print(f"{name:<40} refused at {size // 1024} KB: {error.code}: {error.message}", flush=True)
            continue
        ratios = " ".join(f"{later / earlier:4.2f}x" for earlier, later in zip(times, times[1:]))
        print(f"{name:<40} " + " ".join(f"{t * 1e3:8.1f} ms" for t in times) + f" | per doubling {ratios}",
              flush=True)

    ensure(DJLINT)
    print("-- beside djLint (CPU time, verification included on our side)")
    cards = (HERE / "template_cards.zarvo.html").read_text(encoding="utf-8")
    cards_twin = (HERE / "template_cards.jinja.html").read_text(encoding="utf-8")
    beside_djlint("40-card page x20", [cards] * 20, [cards_twin] * 20)
    corpus = [path.read_text(encoding="utf-8") for path in sorted(CORPUS.glob("*.html"))]
    beside_djlint("template corpus", corpus, corpus)


if __name__ == "__main__":
    run(None)
