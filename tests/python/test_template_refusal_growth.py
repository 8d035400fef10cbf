"""Refused templates whose every part is refused cost what their size
costs: doubling a tag of refused attributes at most multiplies the
instructions `parse_template` runs by 2.3, counted by callgrind inside the
native parse alone, in a fresh interpreter per size. The first refusal is
the one reported, at every size."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from zarvo_core import template_parser

from hostile_expressions import REFUSED_ATTRIBUTE_SHAPES

UNITS = 1_000
BOUND = 2.3

SCRIPT = """
import sys
sys.path.insert(0, sys.argv[1])
from hostile_expressions import REFUSED_ATTRIBUTE_SHAPES
from zarvo_core import template_parser
text = REFUSED_ATTRIBUTE_SHAPES[sys.argv[2]](int(sys.argv[3]))
try:
    template_parser.parse_template(text)
except SyntaxError:
    pass
"""


def _names_its_functions() -> bool:
    """Whether the installed module keeps its symbols (a portable wheel's is
    stripped, and callgrind can't find the parse in it)."""
    from zarvo_core import _native

    return b"_ZN5zarvo15template_parser14parse_template" in Path(_native.__file__).read_bytes()


def counted(name: str, units: int) -> int:
    with tempfile.TemporaryDirectory() as directory:
        out = Path(directory, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--collect-atstart=no",
             "--toggle-collect=zarvo::template_parser::parse_template(*", f"--callgrind-out-file={out}",
             sys.executable, "-c", SCRIPT, str(Path(__file__).parent), name, str(units)],
            check=True, capture_output=True, timeout=600, env={**os.environ, "PYTHONMALLOC": "malloc"},
        )
        return int(re.search(r"^(?:summary|totals): (\d+)", out.read_text(), re.M).group(1))


@pytest.mark.parametrize("name", list(REFUSED_ATTRIBUTE_SHAPES))
def test_the_first_refusal_is_reported(name):
    shape = REFUSED_ATTRIBUTE_SHAPES[name]
    messages = set()
    for units in (1, 2, 50):
        with pytest.raises(SyntaxError) as info:
            template_parser.parse_template(shape(units))
        assert (info.value.diagnostic.start_index, info.value.diagnostic.end_index) == (3, len(shape(1)) - len(">x</p>"))
        messages.add(str(info.value).splitlines()[-1])
    assert len(messages) == 1


@pytest.mark.skipif(shutil.which("valgrind") is None, reason="counting instructions needs valgrind")
@pytest.mark.skipif(not _names_its_functions(), reason="the installed module is stripped of its function names")
def test_refused_attributes_grow_linearly():
    jobs = [(name, units) for name in REFUSED_ATTRIBUTE_SHAPES for units in (UNITS, 2 * UNITS)]
    with ThreadPoolExecutor(max_workers=2) as pool:
        counts = list(pool.map(lambda job: counted(*job), jobs))
    ratios = {name: counts[2 * k + 1] / counts[2 * k] for k, name in enumerate(REFUSED_ATTRIBUTE_SHAPES)}
    assert all(ratio <= BOUND for ratio in ratios.values()), ratios
