"""`format_template` (verification included) and the embedded-format
protocol, beside djLint and black.

Load: the machine is shared; every ratio below is taken beside its peer in
the same run, and the load average is printed with them.

Linear work: one call on six shapes grown to 256 KB, 512 KB and 1 MB; each
doubling should cost at most 2.2x in process CPU time (the least of three
calls per size: on a shared machine two left ratios swinging by 0.5). Beside the times, the
steps that the run over the source counts (bench/native/template_formatter,
independent of the load) and the largest and mean changing-pass counts.

Against djLint (pinned, its documented command line, `--profile=django
--indent 2 --max-line-length 100`): the page of 40 cards (ours on
`template_cards.zarvo.html`, djLint on its Jinja2 twin, which is valid
Django) and the template corpus (djLint on Django twins made here: control
tags become `{% if %}`, `{% for %}`, `{% empty %}`, slots become blocks).
djLint's cost is the CPU time of its child processes (`getrusage`) less a
run on an empty file; ours is the process CPU time of the calls. The page is
timed twice on djLint's side: twenty copies in one run (its pool of worker
processes shares its start-up work among them; goal at least 35x, under
1 ms a page) and one copy per run (what reformatting a single template
costs it, about 0.14 s here; goal at least 100x). Goal for the corpus: at
least 50x. Above the page's rows, the instructions one verified call on the
page executes (callgrind over the native driver, collection toggled on
`format_and_verify`, three calls divided by three; independent of the
load; goal at most 11 M). Below them, where one call on it spends its time:
the parses, plans and projections of a verified call, each timed alone by
the native driver.

The Python road: microseconds per template expression laid out and proven
(`format_python_expression`, native driver) over the expressions of the
corpus and the card page (and, for comparison, with every one taken through
the formatter, as a canonical line that fits is answered as written), beside `black.format_str` and
`black.format_file_contents(..., fast=False)` on the same texts as modules,
and how many Python layouts one `format_template` makes per value.

Embedded format: prepare + finish with identity replies as a multiple of
`format_template` on the same page (goal at most 2.5x), djLint with
`--format-js --format-css` beside it for orientation (its beautifiers are
included, our providers are not), the body scanner's MB/s on a 1 MB script,
and doubling ratios for a minified division line (1 MB -> 2 MB) and for
10,000 -> 20,000 script bodies (goal at most 2.2x each).

A shape that the formatter refuses (its output would outgrow the limit of
a pass) is reported with the refusal instead of its times.
"""

from __future__ import annotations

import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import bounds
from run import ensure

from zarvo_core import template_formatter as tf

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
CORPUS = ROOT / "tests" / "template_corpus"
BUILD = Path(os.environ.get("ZARVO_BENCH_DIR", ROOT / "build" / "bench"))
DRIVER = BUILD / "bench" / "native" / "template_formatter" / "template_formatter_bench"
SCANNER = BUILD / "bench" / "native" / "embedded_scan" / "embedded_scan_bench"
DJLINT = "djlint==1.54.0"
SIZES = (256 * 1024, 512 * 1024, 1024 * 1024)


def grown(unit: str, size: int, head: str = "", tail: str = "") -> str:
    return head + unit * max(1, (size - len(head) - len(tail)) // len(unit.encode())) + tail


def many_attributes(size: int) -> str:
    """One start tag of distinct attributes, each followed by a comment."""
    parts = ["<div"]
    length = len(parts[0]) + len("></div>\n")
    while length < size:
        part = f' a{len(parts)}="x" {{# c #}}'
        parts.append(part)
        length += len(part)
    return "".join(parts) + "></div>\n"


def corpus_texts() -> list[str]:
    return [path.read_text(encoding="utf-8") for path in sorted(CORPUS.glob("*.html"))]


def shapes() -> dict[str, callable]:
    corpus = "\n".join(corpus_texts()) + "\n"
    return {
        "concatenated corpus": lambda size: grown(corpus, size),
        "one-line page": lambda size: grown('<b class="x">word</b> <i>{{ value }}</i> ', size, "<p>", "</p>"),
        "many comments": lambda size: grown("{# note #}\n<!-- h -->\n", size, "<div>\n", "</div>\n"),
        "many skip targets": lambda size: grown("{# fmt: skip #}<p   a='1'>x</p>\n", size, "<div>\n", "</div>\n"),
        "many expressions on one line": lambda size: grown("{{ a+b }} ", size, "<p>", "</p>"),
        "one tag of many attributes and comments": many_attributes,
    }


def cpu_seconds(function, repeat: int = 3) -> float:
    """The least process CPU time of `repeat` calls."""
    def once() -> float:
        start = time.process_time()
        function()
        return time.process_time() - start
    return min(once() for _ in range(repeat))


def load() -> str:
    return "load average " + " ".join(f"{value:.1f}" for value in os.getloadavg())


def native(*arguments: str, stdin: str | None = None) -> list[dict]:
    """The JSON lines of one driver run, or none without the driver."""
    if not DRIVER.exists():
        return []
    output = subprocess.run([str(DRIVER), *arguments], input=stdin, capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in output.splitlines() if line.strip()]


# -- Django twins of the corpus ------------------------------------------------------------------------------------

TAG = re.compile(r"<(/?)([A-Za-z][\w-]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>")
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


def django_twin(source: str) -> str:
    """The template in Django syntax: the same markup and values, with the
    control tags and attributes written as Django tags."""
    out: list[str] = []
    stack: list[tuple[str, str]] = []  # (tag name, text to write after its end tag)
    position = 0
    for match in TAG.finditer(source):
        out.append(source[position:match.start()])
        position = match.end()
        closing, name, rest = match.group(1), match.group(2), match.group(3)
        lower = name.lower()
        if closing:
            after = ""
            while stack:
                open_name, open_after = stack.pop()
                if open_name == lower:
                    after = open_after
                    break
            following = source[position:].lstrip()
            if lower in ("c-if", "c-elif") and following.startswith(("<c-elif", "<c-else")):
                continue
            if lower == "c-for" and following.startswith("<c-empty"):
                continue
            out.append({"c-if": "{% endif %}", "c-elif": "{% endif %}", "c-else": "{% endif %}",
                        "c-for": "{% endfor %}", "c-empty": "{% endfor %}", "c-raw": "{% endverbatim %}",
                        "c-fill": "{% endblock %}"}.get(lower, match.group(0)) + after)
            continue
        attributes = dict(re.findall(r"([\w:#-]+)=\"([^\"]*)\"", rest))
        self_closing = rest.rstrip().endswith("/") or lower in VOID
        if lower in ("c-if", "c-elif"):
            out.append(("{% if " if lower == "c-if" else "{% elif ") + attributes.get("cond", "True") + " %}")
        elif lower == "c-else":
            out.append("{% else %}")
        elif lower == "c-for":
            out.append("{% for " + attributes.get("each", "x in xs") + " %}")
        elif lower == "c-empty":
            out.append("{% empty %}")
        elif lower == "c-raw":
            out.append("{% verbatim %}")
        elif lower in ("c-slot", "c-fill"):
            block = attributes.get("name", "default")
            out.append("{% block " + block + " %}" + ("{% endblock %}" if self_closing else ""))
        else:
            before, after = "", ""
            for key, opening, closing_tag in (("c-for", "{% for ", "{% endfor %}"), ("c-if", "{% if ", "{% endif %}")):
                if key in attributes:
                    before += opening + attributes[key] + " %}"
                    after = closing_tag + after
                    rest = re.sub(r"\s" + key + r"=\"[^\"]*\"", "", rest)
            out.append(before + "<" + name + rest + ">" + (after if self_closing else ""))
            if not self_closing:
                stack.append((lower, after))
            continue
        if not self_closing:
            stack.append((lower, ""))
    out.append(source[position:])
    return "".join(out)


# -- djLint ------------------------------------------------------------------------------------------------------------

def djlint_cpu(files: list[Path], *extra: str) -> float:
    """CPU seconds of djLint's child processes for one run over `files`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([sys.executable, "-m", "djlint", *map(str, files), "--reformat", "--quiet", "--profile=django",
                    "--indent", "2", "--max-line-length", "100", *extra], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def djlint_seconds(texts: list[str], *extra: str, one_per_run: bool = False) -> float:
    """djLint's CPU seconds for `texts`, less its cost on an empty file: all
    files in one run, or (`one_per_run`) one run per file, each less the
    empty run, which is how a single template is reformatted."""
    with tempfile.TemporaryDirectory() as directory:
        root = Path(directory)
        empty = root / "empty.html"
        empty.write_text("")
        baseline = min(djlint_cpu([empty], *extra) for _ in range(2))
        files = [root / f"t{i}.html" for i in range(len(texts))]
        runs = [[path] for path in files] if one_per_run else [files]
        best = float("inf")
        for _ in range(2):
            for path, text in zip(files, texts):
                path.write_text(text, encoding="utf-8")  # reformatting rewrites them
            best = min(best, sum(djlint_cpu(run, *extra) - baseline for run in runs))
    return best


def beside_djlint(name: str, ours_texts: list[str], peer_texts: list[str], goal: float,
                  one_per_run: bool = False) -> None:
    def ours_seconds() -> float:
        return cpu_seconds(lambda: [tf.format_template(text) for text in ours_texts])

    ours = ours_seconds()
    peer = djlint_seconds(peer_texts, one_per_run=one_per_run)
    speedup = bounds.check(peer / ours, lambda: peer / ours_seconds(), at_least=goal)
    ours = peer / speedup.value
    count = len(ours_texts)
    size = sum(len(text.encode()) for text in ours_texts)
    peer_size = sum(len(text.encode()) for text in peer_texts)
    bounds.line(f"{name:<40} ours {count / ours:9.1f} templates/s {size / ours / 1e6:7.2f} MB/s"
                f" ({ours / count * 1e3:.2f} ms each)"
                f" | djLint {count / peer:7.1f} templates/s {peer_size / peer / 1e6:6.3f} MB/s"
                f" | ratio {speedup.value:6.1f}x (goal {goal:g}x) | {load()}", speedup)


# -- sections ----------------------------------------------------------------------------------------------------------

def linear_work() -> None:
    print(f"-- linear work (CPU ms per call; ratio per doubling, at most 2.2) | {load()}")
    passes: list[int] = []
    with tempfile.TemporaryDirectory() as directory:
        for name, make in shapes().items():
            times = []
            paths = []
            try:
                for size in SIZES:
                    text = make(size)
                    path = Path(directory) / f"{len(paths)}-{size}.html"
                    path.write_text(text, encoding="utf-8")
                    paths.append(str(path))
                    times.append(cpu_seconds(lambda text=text: tf.format_template(text), repeat=3))
            except tf.TemplateFormatError as error:
                print(f"{name:<40} refused at {size // 1024} KB: {error.code}: {error.message}", flush=True)
                continue

            def doubling(at: int, make=make) -> float:
                earlier, later = (make(size) for size in SIZES[at:at + 2])
                return (cpu_seconds(lambda: tf.format_template(later), repeat=3) /
                        cpu_seconds(lambda: tf.format_template(earlier), repeat=3))

            figures = [bounds.check(later / earlier, lambda at=at: doubling(at), at_most=2.2)
                       for at, (earlier, later) in enumerate(zip(times, times[1:]))]
            ratios = " ".join(f"{figure.value:4.2f}x" for figure in figures)
            line = f"{name:<40} " + " ".join(f"{t * 1e3:8.1f}" for t in times) + f" | per doubling {ratios}"
            counted = native("1", *paths)
            if counted:
                work = [record["work"] for record in counted]
                passes += [record["changing_passes"] for record in counted]
                line += " | counted work " + " ".join(f"{b / a:4.2f}x" for a, b in zip(work, work[1:]))
            bounds.line(line, *figures)
    files = [str(HERE / "template_cards.zarvo.html"), *map(str, sorted(CORPUS.glob("*.html")))]
    passes += [record["changing_passes"] for record in native("1", *files)]
    if passes:
        print(f"changing passes over the corpus, the card page and the shapes: largest {max(passes)},"
              f" mean {sum(passes) / len(passes):.2f} ({len(passes)} runs)")


def instructions_per_call(path: Path, calls: int = 3) -> float | None:
    """Instructions inside `format_and_verify` per call on `path` (callgrind
    over the native driver), or None without valgrind or the driver."""
    if not DRIVER.exists() or not shutil.which("valgrind"):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                                 "--toggle-collect=zarvo::template_formatter::format_and_verify*",
                                 f"--callgrind-out-file={scratch}/callgrind.out", str(DRIVER), str(calls), str(path)],
                                capture_output=True, text=True, check=True)
    for line in result.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1]) / calls
    return None


def instructions_line() -> None:
    counted = instructions_per_call(HERE / "template_cards.zarvo.html")
    if counted is None:
        print("40-card page: instructions per verified call not counted (needs valgrind and the native driver)")
        return
    figure = bounds.check(counted / 1e6, lambda: counted / 1e6, at_most=11)
    bounds.line(f"40-card page, one verified call: {figure.value:.2f} M instructions (callgrind; goal at most 11 M)",
                figure)


def djlint_section() -> None:
    ensure(DJLINT)
    print(f"-- beside djLint (CPU time, verification included on our side) | {load()}")
    instructions_line()
    cards = (HERE / "template_cards.zarvo.html").read_text(encoding="utf-8")
    cards_twin = (HERE / "template_cards.jinja.html").read_text(encoding="utf-8")
    beside_djlint("40-card page x20", [cards] * 20, [cards_twin] * 20, goal=35)
    beside_djlint("40-card page x5, one per djLint run", [cards] * 5, [cards_twin] * 5, goal=100, one_per_run=True)
    page_split()
    corpus = corpus_texts()
    beside_djlint("template corpus (Django twins for djLint)", corpus, [django_twin(text) for text in corpus], goal=50)


def page_split() -> None:
    """Where one verified call on the card page spends its time: a parse
    and a plan per text of the run (the last is the output's), and the two
    projections, timed alone by the native driver."""
    records = native("--stages", "20", str(HERE / "template_cards.zarvo.html"))
    if not records or not records[0]["stages"]:
        return
    record, stages = records[0], records[0]["stages"]
    texts = record["changing_passes"] + 1  # the run's texts: the source and each pass's output
    parts = {"parses": texts * stages["parse"], "plans": texts * stages["plan"],
             "projections": 2 * stages["projection"]}
    rest = max(0.0, record["seconds"] - sum(parts.values()))
    print(f"  one call on the page, native: {record['seconds'] * 1e3:.2f} ms = {texts} parses"
          f" x {stages['parse'] * 1e3:.3f} ms + {texts} plans x {stages['plan'] * 1e3:.3f} ms"
          f" (each laying out its values; markup alone"
          f" {stages['markup_plan'] * 1e3:.3f} ms) + 2 projections x {stages['projection'] * 1e3:.3f} ms"
          f" + the rest {rest * 1e3:.3f} ms (edits, comparisons, freeing)")


VALUE = re.compile(r"\{\{(.*?)\}\}|\b(?:cond|c-if|c-elif)=\"([^\"]*)\"", re.S)


def python_road() -> None:
    print(f"-- the Python road (template expressions laid out and proven) | {load()}")
    texts = [(HERE / "template_cards.zarvo.html").read_text(encoding="utf-8"), *corpus_texts()]
    expressions = []
    for text in texts:
        for match in VALUE.finditer(text.replace("<c-raw>", "<!--").replace("</c-raw>", "-->")):
            value = (match.group(1) or match.group(2) or "").strip()
            if value:
                expressions.append(value)
    framed = "".join(f"{len(e.encode())}\n{e}" for e in expressions)
    timed = native("--expressions", "5", stdin=framed)
    if not timed:
        print("(native driver not built)")
        return

    def ours_seconds() -> float:
        return native("--expressions", "5", stdin=framed)[0]["seconds"] / len(expressions)

    ours = timed[0]["seconds"] / len(expressions)
    ensure("black")
    import black

    mode = black.Mode(line_length=88, target_versions={black.TargetVersion.PY310}, string_normalization=False)
    modules = [e + "\n" for e in expressions]

    def black_all(checked: bool) -> None:
        for module in modules:
            try:
                if checked:
                    black.format_file_contents(module, fast=False, mode=mode)
                else:
                    black.format_str(module, mode=mode)
            except Exception:  # noqa: BLE001 - NothingChanged and refusals are part of its cost
                pass

    plain = cpu_seconds(lambda: black_all(False)) / len(modules)
    checked = cpu_seconds(lambda: black_all(True)) / len(modules)
    speedup = bounds.check(checked / ours, lambda: checked / ours_seconds(), at_least=40)
    ours = checked / speedup.value
    bounds.line(f"{len(expressions)} expressions ({timed[0]['failures']} refused): ours {ours * 1e6:.2f} us each,"
                f" checked | black format_str {plain * 1e6:.1f} us ({plain / ours:.0f}x)"
                f" | black fast=False {checked * 1e6:.1f} us ({speedup.value:.0f}x, goal 40x)", speedup)
    if "formatter_road_seconds" in timed[0]:
        road = timed[0]["formatter_road_seconds"] / len(expressions)
        print(f"  {timed[0]['canonical']} of them are canonical lines, answered as written; every one through the"
              f" formatter instead: {road * 1e6:.2f} us each ({plain / road:.0f}x format_str,"
              f" {checked / road:.0f}x fast=False)")
    files = [str(HERE / "template_cards.zarvo.html"), *map(str, sorted(CORPUS.glob("*.html")))]
    records = native("1", *files)
    layouts = sum(record["python_layouts"] for record in records)
    values = sum(record["first_pass_layouts"] for record in records)
    if values:
        print(f"Python layouts per value per format_template: {layouts / values:.2f}"
              f" ({layouts} over {values} values of {len(records)} templates; the passes of a call share"
              f" their layouts, so a value is laid out once per width it is asked at)")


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


def embedded_page(cards: int) -> str:
    parts = ["<main>"]
    for k in range(cards):
        parts.append(f'<section class="card" data-card data-price="{k * 100}"><h2>{{{{ titles[{k}] }}}}</h2>'
                     f"<script>{SCRIPT}</script><style>{STYLE}</style></section>")
    parts.append("</main>")
    return "\n".join(parts)


def identity_round(source: str) -> str:
    plan = tf.prepare_embedded_format(source)
    replies = [("formatted", plan.id, r[0], r[4], "id", None) for r in plan.requests]
    return tf.finish_embedded_format(plan, replies)[0]


def scan(mode: str, size: int) -> dict:
    return json.loads(subprocess.run([str(SCANNER), mode, str(size)], capture_output=True, text=True,
                                     check=True).stdout)


def embedded(report) -> None:
    print(f"-- embedded format | {load()}")
    source = embedded_page(40)
    ours = cpu_seconds(lambda: identity_round(source))
    plain = cpu_seconds(lambda: tf.format_template(source))
    overhead = bounds.check(ours / plain, lambda: cpu_seconds(lambda: identity_round(source)) /
                            cpu_seconds(lambda: tf.format_template(source)), at_most=2.5)
    bounds.line(f"prepare + finish over format_template: {overhead.value:.2f}x (goal: at most 2.5x)", overhead)
    twin = source.replace("{{ titles[", "{{ titles.").replace("] }}", " }}")
    peer = djlint_seconds([twin], "--format-js", "--format-css")
    report("embedded prepare + finish (identity)", ours, "djlint --format-js --format-css", peer,
           bytes_processed=len(source.encode()))
    if SCANNER.exists():
        script = scan("script", 1 << 20)
        report("embedded scanner, 1 MB script", script["seconds"], bytes_processed=script["bytes"])
        small, large = scan("division", 1 << 20), scan("division", 2 << 20)
        growth = bounds.check(large["seconds"] / small["seconds"],
                              lambda: scan("division", 2 << 20)["seconds"] / scan("division", 1 << 20)["seconds"],
                              at_most=2.2)
        bounds.line(f"minified division line, 1 MB -> 2 MB: {growth.value:.2f}x (goal: at most 2.2x)", growth)

    def bodies(count: int) -> str:
        return "<div>" + "".join(f"<script>a{k}()</script>" for k in range(count)) + "</div>"

    small_plan, large_plan = tf.prepare_embedded_format(bodies(10_000)), tf.prepare_embedded_format(bodies(20_000))

    def finish(plan) -> None:
        tf.finish_embedded_format(plan, [("formatted", plan.id, r[0], r[4], None, None) for r in plan.requests])

    small_time = cpu_seconds(lambda: finish(small_plan))
    large_time = cpu_seconds(lambda: finish(large_plan))
    growth = bounds.check(large_time / small_time,
                          lambda: cpu_seconds(lambda: finish(large_plan)) / cpu_seconds(lambda: finish(small_plan)),
                          at_most=2.2)
    bounds.line(f"finish, 10,000 -> 20,000 script bodies: {growth.value:.2f}x (goal: at most 2.2x)", growth)
    report("embedded finish, 10,000 script bodies", small_time)


def run(report) -> None:
    linear_work()
    djlint_section()
    python_road()
    embedded(report)


if __name__ == "__main__":
    sys.path.insert(0, str(HERE))
    from run import report as print_report

    run(print_report)
