"""Instructions of calls counted by callgrind, for growth tests whose work
no engine tally sees (hash chains walked, errors located).

`instructions(target, inputs)` runs the function `target` names
("module:name", importable from this directory) on each input in a new
interpreter under callgrind (a refusal, ValueError or SyntaxError, counts
as an answer), each call alone inside one call of the C library's
`bsearch` over one element, made through ctypes, whose comparison callback
makes the call: collected from the entry to the exit of libffi's
`ffi_call` (which ctypes makes each foreign call through), input building
and start-up aside, after one warm-up call on the first input. It returns
the count of each call, in order. The count is the same on every run.

`ffi_call` is in libffi's dynamic symbol table, which every build of it has,
so counting needs no symbols of the interpreter (Debian's own python3 has
none) nor of the extension (a wheel may be stripped).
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

HERE = Path(__file__).resolve().parent
HANG_GUARD = 900

needs_callgrind = pytest.mark.skipif(shutil.which("valgrind") is None, reason="counting instructions needs valgrind")

_RUNNER = """
import ctypes, importlib, json, sys
module, name = sys.argv[1].rsplit(":", 1)
function = getattr(importlib.import_module(module), name)
inputs = json.load(open(sys.argv[2], encoding="utf-8"))

def call(text):
    try:
        function(text)
    except (ValueError, SyntaxError):
        pass

COMPARE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
bsearch = ctypes.CDLL(None).bsearch
bsearch.restype = ctypes.c_void_p
bsearch.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, COMPARE]
pending, raised = [], []

def compare(_key, _member):
    try:
        call(pending.pop())
    except BaseException as error:  # a callback's exception would be printed and lost
        raised.append(error)
    return 0

compare = COMPARE(compare)
element = ctypes.c_int(0)
call(inputs[0])
for text in inputs:
    pending.append(text)
    bsearch(ctypes.byref(element), ctypes.byref(element), 1, ctypes.sizeof(element), compare)
    if raised:
        raise raised[0]
    assert not pending, "bsearch made no comparison"
"""


def instructions(target: str, inputs: list[object]) -> list[int]:
    import json

    search = os.pathsep.join(filter(None, [str(HERE), os.environ.get("PYTHONPATH")]))
    with tempfile.TemporaryDirectory() as scratch:
        listed = Path(scratch, "inputs.json")
        listed.write_text(json.dumps(inputs), encoding="utf-8")
        out = Path(scratch, "callgrind.out")
        done = subprocess.run(
            ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--toggle-collect=ffi_call",
             "--dump-after=ffi_call", f"--callgrind-out-file={out}", sys.executable, "-c", _RUNNER,
             target, str(listed)],
            capture_output=True, text=True, timeout=HANG_GUARD, check=False,
            env=dict(os.environ, PYTHONPATH=search, PYTHONMALLOC="malloc"),
        )
        assert done.returncode == 0, done.stderr[-3000:]
        dumps = sorted(Path(scratch).glob("callgrind.out.*"), key=lambda path: int(path.suffix[1:]))
        counts = [int(re.search(r"^totals: (\d+)", dump.read_text(errors="replace"), re.M).group(1)) for dump in dumps]
    assert len(counts) == len(inputs) and min(counts) > 0, \
        f"callgrind counted {len(counts)} foreign calls for {len(inputs)} inputs: {counts[:4]}"
    return counts
