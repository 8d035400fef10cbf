"""Compares two builds' `format_template` (and the indentation that
`prepare_embedded_format` asks for) over many templates, counting the
outputs that changed by kind and, above all, the widest line of each:

    NEW/python width_outcomes.py collect inputs.jsonl [GENERATED]
    OLD/python width_outcomes.py run inputs.jsonl old.jsonl
    NEW/python width_outcomes.py run inputs.jsonl new.jsonl
    python3 width_outcomes.py compare inputs.jsonl old.jsonl new.jsonl

`collect` writes the inputs once (so both builds read the same ones): those
of `format_outcomes.py` (the corpus and its goldens, the formatter's fuzz
seeds, `corpus.py`'s templates, lines of start tags), the seeds of the
`template_verify` fuzz target, every template the docs' examples format or
parse, every template the formatter's Python tests format (recorded while
they run), and GENERATED (default 30000) generated templates: untidy
variants of the corpus (`template_mutations.mutant`) and pieces of
`template_placements.py` (values at many columns, nested templates in
host documents, pieces of short tokens after text). It runs under the
build whose tests and generators it reads (hypothesis and pytest needed).

`compare` prints: the outputs changed, by kind (a kind per change the
widths ask for, an example of each: its shortest input), the inputs newly
refused, and those whose widest line passes 100 columns in the new build
while the old kept it within 100.
"""

from __future__ import annotations

import json
import pathlib
import random
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
TESTS = ROOT / "tests" / "python"
WIDTH = 100


def widest(text):
    return max((len(line) for line in re.split(r"\r\n|\r|\n", text)), default=0)


# ---- collect ----------------------------------------------------------------------

RECORDER = '''
import json, os, pytest
from zarvo_core import template_formatter
_format = template_formatter.format_template
_out = open(os.environ["WIDTH_OUTCOMES_RECORD"], "a", encoding="utf-8")
def _recording(source, *args, **kwargs):
    if isinstance(source, str):
        _out.write(json.dumps(source) + "\\n")
    return _format(source, *args, **kwargs)
_recording.__doc__ = _format.__doc__
template_formatter.format_template = _recording
'''


def test_templates(scratch):
    """Every template the formatter's Python tests hand to `format_template`."""
    record = scratch / "recorded.jsonl"
    record.write_text("")
    plugin = scratch / "width_outcomes_recorder.py"
    plugin.write_text(RECORDER)
    tests = sorted(str(path) for path in TESTS.glob("test_template_formatter*.py"))
    tests += [str(TESTS / "test_embedded_format.py")]
    env = {**__import__("os").environ, "WIDTH_OUTCOMES_RECORD": str(record),
           "PYTHONPATH": f"{scratch}:{TESTS}"}
    subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p",
                    "width_outcomes_recorder", *tests], env=env, cwd=ROOT, check=False, capture_output=True)
    seen = dict.fromkeys(json.loads(line) for line in record.read_text(encoding="utf-8").splitlines())
    for index, text in enumerate(seen):
        yield f"tests/{index}", text


def docs_templates():
    """Every template a docs example formats or parses."""
    sys.path.insert(0, str(TESTS))
    from test_docs_examples import PAGES, run_page
    from zarvo_core import template_formatter, template_parser

    seen = []
    parse, fmt = template_parser.parse_template, template_formatter.format_template

    def parsing(source, *args, **kwargs):
        seen.append(source)
        return parse(source, *args, **kwargs)

    def formatting(source, *args, **kwargs):
        seen.append(source)
        return fmt(source, *args, **kwargs)

    template_parser.parse_template, template_formatter.format_template = parsing, formatting
    try:
        for page in PAGES:
            run_page(page, page.read_text(encoding="utf-8"))
    finally:
        template_parser.parse_template, template_formatter.format_template = parse, fmt
    for index, text in enumerate(dict.fromkeys(s for s in seen if isinstance(s, str))):
        yield f"docs/{index}", text


def generated(count):
    """Untidy corpus variants and placements of pieces, from fixed seeds."""
    sys.path.insert(0, str(TESTS))
    import itertools

    from hypothesis import HealthCheck, Phase, given, settings
    from hypothesis import strategies as st

    import template_placements as tp
    from template_mutations import mutant

    rng = random.Random(89)
    for index in range(count // 2):
        yield f"mutant/{index}", mutant(rng)
    drawn = []

    def draw_all(strategy, n):
        @settings(max_examples=n, database=None, deadline=None, phases=[Phase.generate],
                  suppress_health_check=list(HealthCheck), derandomize=True)
        @given(strategy)
        def draw(value):
            drawn.append(value)
        draw()

    per = count // 6
    placements = st.tuples(st.sampled_from(sorted(tp.HOSTS)), st.sampled_from(sorted(tp.PARENTS)),
                            st.sampled_from(sorted(tp.DEPTHS)), st.integers(0, 120), tp.expressions())
    draw_all(placements.map(lambda p: tp.place(p[0], p[1], p[2], "x" * p[3], tp.python_source(
        tp.iterable(p[4]) if p[0].startswith("loop") else p[4]))), per)
    draw_all(tp.host_documents().map(lambda fragments: tp.render(
        fragments, itertools.repeat(""), itertools.repeat(" "), itertools.repeat(""))), per)
    draw_all(tp.width_documents(), per)
    for index, text in enumerate(dict.fromkeys(drawn)):
        yield f"generated/{index}", text


def collect(path, count):
    import tempfile

    sys.path.insert(0, str(HERE))
    from format_outcomes import files, inputs

    with open(path, "w", encoding="utf-8") as out, tempfile.TemporaryDirectory() as scratch:
        def write(source):
            for name, text in source:
                out.write(json.dumps([name, text]) + "\n")
        write(inputs())
        write(files("fuzz/template_verify/seeds"))
        write(files("fuzz/template_verify/seeds_columns"))
        write(docs_templates())
        write(test_templates(pathlib.Path(scratch)))
        write(generated(count))


# ---- run --------------------------------------------------------------------------

def run(inputs_path, out_path):
    from zarvo_core import template_formatter as tf

    with open(inputs_path, encoding="utf-8") as lines, open(out_path, "w", encoding="utf-8") as out:
        for line in lines:
            name, text = json.loads(line)
            record = {"name": name}
            try:
                record["text"] = tf.format_template(text)
            except Exception as error:
                record["error"] = [type(error).__name__, str(getattr(error, "code", "")), str(error)]
            if "text" in record and ("<script" in text or "<style" in text):
                try:
                    record["indents"] = [request[6] for request in tf.prepare_embedded_format(text).requests]
                except Exception as error:
                    record["indents"] = repr(error)
            out.write(json.dumps(record) + "\n")


# ---- compare ----------------------------------------------------------------------

def features(text):
    lines = re.split(r"\r\n|\r|\n", text)
    return {
        "expression block form": sum(line.endswith("{{") for line in lines),
        "value inside parentheses": sum(line.endswith('="(') or line.endswith("='(") or line.endswith(" in (")
                                        for line in lines),
        "start tag broken": sum(bool(re.match(r"\s*/?>", line)) for line in lines),
    }


def kind_of(old, new):
    """The kinds of one change: each feature that grew, else what moved."""
    before, after = features(old), features(new)
    kinds = [name for name in before if after[name] > before[name]]
    if kinds:
        return " + ".join(kinds)
    if widest(new) < widest(old):
        return "narrower, other pieces broken"
    return "other"


def compare(inputs_path, old_path, new_path):
    def read(path):
        with open(path, encoding="utf-8") as lines:
            return [json.loads(line) for line in lines]

    olds, news = read(old_path), read(new_path)
    inputs = {}
    with open(inputs_path, encoding="utf-8") as lines:
        for line in lines:
            name, text = json.loads(line)
            inputs[name] = text
    assert [o["name"] for o in olds] == [n["name"] for n in news], "the runs read different inputs"
    kinds, refused, wider, indents = {}, [], [], []
    changed = mended = 0
    for old, new in zip(olds, news):
        if "error" in new and "error" not in old:
            refused.append((new["name"], new["error"]))
            continue
        if "text" not in new or "text" not in old:
            continue
        if old.get("indents") != new.get("indents"):
            indents.append((old["name"], old.get("indents"), new.get("indents")))
        if old["text"] == new["text"]:
            continue
        changed += 1
        before, after = widest(old["text"]), widest(new["text"])
        if after > WIDTH >= before:
            wider.append((new["name"], before, after))
        if before > WIDTH >= after:
            mended += 1
        kind = kind_of(old["text"], new["text"])
        source = inputs.get(old["name"], "")
        entry = kinds.setdefault(kind, [0, None])
        entry[0] += 1
        if entry[1] is None or len(source) < len(entry[1][0]):
            entry[1] = (source, old["text"], new["text"], old["name"])
    print(f"inputs: {len(olds)}; outputs changed: {changed}; widest line past {WIDTH} mended in {mended}")
    for kind, (count, (source, old, new, name)) in sorted(kinds.items(), key=lambda item: -item[1][0]):
        print(f"\n== {kind}: {count} (e.g. {name})\n-- input:\n{source}\n-- old ({widest(old)}):\n{old}\n"
              f"-- new ({widest(new)}):\n{new}")
    print(f"\nscript/style request indents changed: {len(indents)}")
    for name, before, after in indents[:5]:
        print(f"  {name}: {before} -> {after}")
    print(f"newly refused: {len(refused)}")
    for name, error in refused[:10]:
        print(f"  {name}: {error}")
    print(f"widest line past {WIDTH} where the old build kept it within: {len(wider)}")
    for name, before, after in wider[:10]:
        print(f"  {name}: {before} -> {after}")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "collect":
        collect(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 30000)
    elif command == "run":
        run(sys.argv[2], sys.argv[3])
    else:
        compare(sys.argv[2], sys.argv[3], sys.argv[4])
