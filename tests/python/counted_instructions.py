"""Instructions of calls counted by callgrind, for growth tests whose work
no engine tally sees (hash chains walked, errors located).

`instructions(target, inputs)` runs the function `target` names
("module:name", importable from this directory) on each input in a new
interpreter under callgrind (a refusal, ValueError or SyntaxError, counts
as an answer), each call alone inside the bracket of counted_bracket.py
(collected from its entry to its exit, input building and start-up aside,
with no symbol of the interpreter or the extension needed), after one
warm-up call on the first input; it returns the count of each call, in
order. The count is the same on every run.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from counted_bracket import CALLGRIND_OPTIONS

HERE = Path(__file__).resolve().parent
HANG_GUARD = 900

needs_callgrind = pytest.mark.skipif(shutil.which("valgrind") is None, reason="counting instructions needs valgrind")

_RUNNER = """
import importlib, json, sys
from counted_bracket import counted_call
module, name = sys.argv[1].rsplit(":", 1)
function = getattr(importlib.import_module(module), name)
inputs = json.load(open(sys.argv[2], encoding="utf-8"))

def call(text):
    try:
        function(text)
    except (ValueError, SyntaxError):
        pass

call(inputs[0])
for text in inputs:
    counted_call(lambda: call(text))
"""


def instructions(target: str, inputs: list[object]) -> list[int]:
    import json

    search = os.pathsep.join(filter(None, [str(HERE), os.environ.get("PYTHONPATH")]))
    with tempfile.TemporaryDirectory() as scratch:
        listed = Path(scratch, "inputs.json")
        listed.write_text(json.dumps(inputs), encoding="utf-8")
        out = Path(scratch, "callgrind.out")
        done = subprocess.run(
            ["valgrind", "--tool=callgrind", *CALLGRIND_OPTIONS, f"--callgrind-out-file={out}", sys.executable,
             "-c", _RUNNER, target, str(listed)],
            capture_output=True, text=True, timeout=HANG_GUARD, check=False,
            env=dict(os.environ, PYTHONPATH=search, PYTHONMALLOC="malloc"),
        )
        assert done.returncode == 0, done.stderr[-3000:]
        dumps = sorted(Path(scratch).glob("callgrind.out.*"), key=lambda path: int(path.suffix[1:]))
        counts = [int(re.search(r"^totals: (\d+)", dump.read_text(errors="replace"), re.M).group(1)) for dump in dumps]
    assert len(counts) == len(inputs) and min(counts) > 0, \
        f"callgrind counted {len(counts)} bracketed calls for {len(inputs)} inputs: {counts[:4]}"
    return counts
