"""Parse throughput of the Python parser over the installed standard library,
beside CPython's `ast.parse` on the same files in the same run, and the
lexer's share of it (the same files lexed alone by `lex_source`).

A profile of the parse alone (`perf record python_parse_bench 8 parse`)
splits the rest further: about a third in the parser's rules and tree
building, a tenth in moving `PythonExpr` variants between rules, and a
tenth each in the token source (recording tokens, advancing), in
memmove/malloc/free and in the kernel's page faults of fresh arenas and
token vectors; string decoding takes a few percent."""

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
    print(f"  ours {result['lines'] / result['seconds'] / 1e6:.2f} M lines/s, ast.parse "
          f"{result['lines'] / best / 1e6:.2f} M lines/s; {result['failures']} files recorded a syntax error")
    lex = result["lex_seconds"]
    print(f"  where the time goes: lexing alone {lex * 1e3:.1f} ms ({size / lex / 1e6:.1f} MB/s, "
          f"{result['tokens'] / lex / 1e6:.1f} M tokens/s) = {lex / result['seconds']:.0%} of a parse; "
          f"the parser proper {1 - lex / result['seconds']:.0%}")
