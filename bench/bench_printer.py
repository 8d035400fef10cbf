"""Print throughput of the document printer, beside the Wadler-Lindig printer
of the `wadler-lindig` package printing the same document.

The native driver (bench/native/formatter/printer_bench.cpp) generates a
document shaped like the Python formatter's output, prints it and writes
the same document of texts, breaks, nests and groups for the peer. Building
either side's document is not timed; only printing is, at width 88.

Time per output byte is compared between the 1 MB and the 10 MB document:
printing is linear, so the two should stay within 1.5x of each other."""

from __future__ import annotations

import json
import subprocess
import tempfile
from pathlib import Path

import bounds
from run import best_time, ensure

ROOT = Path(__file__).resolve().parents[1]
TOOL = ROOT / "build" / "bench" / "bench" / "native" / "formatter" / "printer_bench"
WIDTH = 88


def load_peer_document(path: Path):
    """Builds the peer's document from the driver's item list (untimed)."""
    import wadler_lindig as wl

    hard = wl.GroupDoc(wl.BreakDoc(""), force_vertical=True)
    stack: list[list] = [[]]
    nests: list[int] = [0]
    with path.open(encoding="utf-8") as items:
        for line in items:
            tag, rest = line[0], line[1:-1]
            if tag == "T":
                stack[-1].append(wl.TextDoc(rest))
            elif tag == "B":
                stack[-1].append(wl.BreakDoc(rest))
            elif tag == "H":
                stack[-1].append(hard)
            elif tag in "GN":
                stack.append([])
                nests.append(int(rest) if tag == "N" else 0)
            elif tag == "E":
                child = wl.ConcatDoc(*stack.pop())
                nest = nests.pop()
                stack[-1].append(wl.NestDoc(child, nest) if nest else wl.GroupDoc(child))
    return wl.ConcatDoc(*stack[0])


def run(report) -> None:
    if not TOOL.exists():
        print(f"  (skipped: {TOOL} is not built; run `make bench`)")
        return
    ensure("wadler-lindig")
    import wadler_lindig as wl

    def print_document(megabytes: int, repeat: int, peer_path: Path) -> dict:
        return json.loads(subprocess.run(
            [str(TOOL), str(megabytes * 1_000_000), str(repeat), str(WIDTH), str(peer_path)],
            capture_output=True, text=True, check=True).stdout)

    def seconds_per_byte(megabytes: int, repeat: int) -> float:
        with tempfile.TemporaryDirectory() as scratch:
            result = print_document(megabytes, repeat, Path(scratch) / "peer.txt")
        return result["seconds"] / result["bytes"]

    per_byte = {}
    with tempfile.TemporaryDirectory() as scratch:
        for megabytes, repeat, peer_repeat in ((1, 9, 3), (10, 5, 1)):
            peer_path = Path(scratch) / f"peer_{megabytes}.txt"
            result = print_document(megabytes, repeat, peer_path)
            document = load_peer_document(peer_path)
            printed = []
            peer = best_time(lambda: printed.append(wl.pformat(document, width=WIDTH)), repeat=peer_repeat)
            size = result["bytes"]
            per_byte[megabytes] = result["seconds"] / size
            report(f"print a {size / 1e6:.1f} MB document ({result['elements']} elements)", result["seconds"],
                   "wadler_lindig.pformat", peer, size)
            print(f"  ours {result['seconds'] / size * 1e9:.1f} ns per output byte; the peer's output of the same "
                  f"document is {len(printed[0].encode()) / 1e6:.1f} MB")
    ratio = bounds.check(per_byte[10] / per_byte[1], lambda: seconds_per_byte(10, 5) / seconds_per_byte(1, 9),
                         at_most=1.5)
    bounds.line(f"  time per byte, 10 MB over 1 MB: {ratio.value:.2f}x (goal: within 1.5x)", ratio)
