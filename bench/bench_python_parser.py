"""Parse throughput of the Python parser over the installed standard library,
beside CPython's `ast.parse` on the same files in the same run."""

from __future__ import annotations

import ast
import json
import subprocess
import sysconfig
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "build" / "bench" / "bench" / "native" / "python_parse_bench"


def stdlib_files() -> list[Path]:
    stdlib = Path(sysconfig.get_paths()["stdlib"])
    return sorted(p for p in stdlib.rglob("*.py") if "site-packages" not in p.parts)


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    files = []
    for path in stdlib_files():
        data = path.read_bytes()
        try:
            ast.parse(data)
        except (SyntaxError, ValueError):
            continue
        files.append((path, data))
    listing = "\n".join(str(path) for path, _ in files)
    result = json.loads(subprocess.run([str(TOOL), "3"], input=listing, capture_output=True, text=True,
                                       check=True).stdout)
    best = float("inf")
    for _ in range(2):
        start = time.perf_counter()
        for _, data in files:
            ast.parse(data)
        best = min(best, time.perf_counter() - start)
    size = result["bytes"]
    report(f"parse {result['files']} stdlib files ({size / 1e6:.1f} MB)", result["seconds"], "ast.parse", best, size)
    print(f"  ours {result['lines'] / result['seconds'] / 1e6:.2f} M lines/s; "
          f"{result['failures']} files recorded a syntax error")
