"""`--shard I/N`: the I-th of N interleaved parts of a corpus run, so that a
long run can be registered as N shorter tests (each within ctest's time
limit on a busy machine) that together cover what the whole run covers."""

from __future__ import annotations

import argparse


def shard_argument(text: str) -> tuple[int, int]:
    """(index, count) of "I/N", 1 <= I <= N."""
    try:
        index, count = (int(part) for part in text.split("/"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"expected I/N, got {text!r}") from None
    if not 1 <= index <= count:
        raise argparse.ArgumentTypeError(f"expected 1 <= I <= N, got {text!r}")
    return index, count


def in_shard(position: int, shard: tuple[int, int]) -> bool:
    """Whether the item at `position` of the corpus belongs to `shard`."""
    index, count = shard
    return position % count == index - 1


def add_shard_option(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--shard", type=shard_argument, default=(1, 1), metavar="I/N",
                        help="run the I-th of N interleaved parts of the corpus (default 1/1: all of it)")
