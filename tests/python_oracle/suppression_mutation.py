"""Suppression comments added to a module, and what its output must keep.

`mutate(source, seed)` puts own-line `# fmt: off` / `# fmt: on` pairs around
runs of statements of one suite and `# fmt: skip` after one-line simple
statements, and returns the new source with the blocks of lines that must
stand consecutively in the formatted output (leading blanks removed, CR LF
read as LF). `missing(output, blocks)` names the first block not found.
"""

import ast
import random

SIMPLE = (ast.Assign, ast.AugAssign, ast.AnnAssign, ast.Expr, ast.Return, ast.Raise, ast.Assert, ast.Delete,
          ast.Pass, ast.Break, ast.Continue, ast.Import, ast.ImportFrom, ast.Global, ast.Nonlocal)


def _start_line(statement):
    decorators = getattr(statement, "decorator_list", [])
    return min([statement.lineno] + [d.lineno for d in decorators])


def _starts_its_line(lines, statement):
    line = lines[_start_line(statement) - 1]
    first = statement.decorator_list[0] if getattr(statement, "decorator_list", []) else statement
    return line[:first.col_offset].strip() == "" and not line.rstrip().endswith("\\")


def _ends_its_line(lines, statement):
    rest = lines[statement.end_lineno - 1][statement.end_col_offset:]
    return rest.strip() == ""


def _suites(tree):
    for node in ast.walk(tree):
        for field in ("body", "orelse", "finalbody"):
            suite = getattr(node, field, None)
            if isinstance(suite, list) and suite and isinstance(suite[0], ast.stmt):
                yield suite
        for handler in getattr(node, "handlers", []):
            yield handler.body
        for case in getattr(node, "cases", []):
            yield case.body


def _block(lines, first, last):
    return [line.lstrip(" \t\f") for line in lines[first - 1:last]]


def mutate(source, seed, regions=3, skips=5):
    """(mutated source, blocks) or None when nothing could be added."""
    source = source.replace("\r\n", "\n")
    try:
        tree = ast.parse(source)
    except (SyntaxError, ValueError, RecursionError, MemoryError):
        return None
    lines = source.split("\n")
    chooser = random.Random(seed)
    before, after, skip_lines, blocks, taken = {}, {}, set(), [], set()
    suites = [s for s in _suites(tree) if all(_starts_its_line(lines, st) for st in s)
              and not lines[s[0].lineno - 1][s[0].col_offset:].startswith("elif")]
    chooser.shuffle(suites)
    for suite in suites[:regions]:
        i = chooser.randrange(len(suite))
        j = chooser.randrange(i, len(suite))
        first, last = _start_line(suite[i]), suite[j].end_lineno
        if not _ends_its_line(lines, suite[j]) or any(n in taken for n in range(first - 1, last + 2)):
            continue
        taken.update(range(first - 1, last + 2))
        indent = lines[first - 1][:len(lines[first - 1]) - len(lines[first - 1].lstrip(" \t"))]
        before[first] = indent + "# fmt: off"
        after[last] = indent + "# fmt: on"
        blocks.append(_block(lines, first, last))
    simple = [st for s in suites for st in s if isinstance(st, SIMPLE) and st.lineno == st.end_lineno]
    chooser.shuffle(simple)
    for statement in simple[:skips]:
        n = statement.lineno
        if n in taken or not _ends_its_line(lines, statement) or not _starts_its_line(lines, statement):
            continue
        taken.add(n)
        skip_lines.add(n)
        blocks.append([lines[n - 1].lstrip(" \t\f").rstrip() + "  # fmt: skip"])
    if not blocks:
        return None
    out = []
    for n, line in enumerate(lines, 1):
        if n in before:
            out.append(before[n])
        out.append(line.rstrip() + "  # fmt: skip" if n in skip_lines else line)
        if n in after:
            out.append(after[n])
    return "\n".join(out), blocks


def missing(output, blocks):
    """The first block whose lines do not stand consecutively in `output`."""
    text = "\n" + "\n".join(line.lstrip(" \t\f") for line in output.split("\n")) + "\n"
    for block in blocks:
        if "\n" + "\n".join(block) + "\n" not in text:
            return block
    return None
