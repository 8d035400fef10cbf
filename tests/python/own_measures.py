"""Memory measured for the call under test only, whatever other threads of
the process (the test runner's, or one an earlier test left running) do
meanwhile: `tracemalloc` counts the whole process's allocations.

- `held_by`: what a call allocates and still holds when it returns, from
  the traces beneath its own frame;
- `in_a_fresh_process`: a function of a test module run in a new
  interpreter, for what only a figure of the whole process shows (the
  peak of traced memory). The function is named by its module and name
  and must be importable from this directory; its arguments and its result
  are pickled.
"""

from __future__ import annotations

import os
import pickle
import subprocess
import sys
import tracemalloc
from collections.abc import Callable
from pathlib import Path
from typing import Any

HERE = Path(__file__).resolve().parent
HANG_GUARD = 300

_RUNNER = """
import importlib, pickle, sys
module, name, arguments = pickle.load(sys.stdin.buffer)
result = getattr(importlib.import_module(module), name)(*arguments)
sys.stdout.buffer.write(pickle.dumps(result))
"""


def held_by(call: Callable[[], Any]) -> tuple[Any, int]:
    """What `call()` returns, and the bytes it allocated and still holds:
    only the blocks allocated beneath this frame."""
    tracemalloc.start(64)  # deep enough to reach this frame from the call's allocations
    try:
        value = call()
        snapshot = tracemalloc.take_snapshot()
    finally:
        tracemalloc.stop()
    mine = snapshot.filter_traces([tracemalloc.Filter(True, __file__, all_frames=True)])
    return value, sum(trace.size for trace in mine.traces)


def in_a_fresh_process(function: Callable[..., Any], *arguments: Any) -> Any:
    """What `function(*arguments)` returns, run in a new interpreter."""
    search = os.pathsep.join(filter(None, [str(HERE), os.environ.get("PYTHONPATH")]))
    request = pickle.dumps((function.__module__, function.__name__, arguments))
    ran = subprocess.run([sys.executable, "-c", _RUNNER], input=request, capture_output=True,
                         env=dict(os.environ, PYTHONPATH=search), timeout=HANG_GUARD, check=False)
    assert ran.returncode == 0, ran.stderr.decode(errors="replace")
    return pickle.loads(ran.stdout)
