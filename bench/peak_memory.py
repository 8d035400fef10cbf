"""The peak memory of one call per byte of its input, as a caller's process
sees it: the call runs in a fresh interpreter, and the figure is the growth
of its peak resident size across the call (the peak is first reset to the
current size: the kernel's figure for a new process starts from its
parent's). Making the input is not counted."""

from __future__ import annotations

import json
import subprocess
import sys
from collections.abc import Sequence

SCRIPT = """
import json, sys
sys.path[:0] = {paths!r}
{setup}

def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")
before = peak_kib()
{call}
print(json.dumps((peak_kib() - before) * 1024 / len(text.encode())))
"""


def peak_bytes_per_input_byte(setup: str, call: str, paths: Sequence[str] = ()) -> float:
    """`setup` (Python source) makes `text`, the input; `call` (one line) is
    the call measured."""
    script = SCRIPT.format(paths=list(paths), setup=setup, call=call)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)
