"""Compares two dumps of `dump.py` line by line and prints the counts."""

import sys

FACETS = ["tree", "lists", "compile", "format"]


def read(path):
    with open(path, encoding="utf-8") as lines:
        return [line.rstrip("\n").split("\t") for line in lines]


def main(old_path, new_path):
    old, new = read(old_path), read(new_path)
    assert len(old) == len(new), (len(old), len(new))
    differ = {facet: [] for facet in FACETS}
    parse_errors = format_errors = 0
    for left, right in zip(old, new):
        assert left[:2] == right[:2], (left[0], right[0])
        for k, facet in enumerate(FACETS):
            if left[2 + k] != right[2 + k]:
                differ[facet].append(left[0])
        parse_errors += right[6] == "E"
        format_errors += right[7] == "E"
    print(f"templates: {len(new)} (parse errors: {parse_errors}, format errors: {format_errors})")
    for facet in FACETS:
        print(f"{facet}: {len(new) - len(differ[facet])} identical, {len(differ[facet])} differ "
              f"{differ[facet][:10]}")
    return 1 if any(differ.values()) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
