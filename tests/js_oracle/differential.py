"""Differential test of the browser analysis against acorn + eslint-scope.

Runs js-scope-dump (ours) and oracle.js (acorn parses as module code with
the same wrapper-shape rule, eslint-scope resolves) over the snippet corpus
(corpus.py) and over every `.js` file that the Debian packages node-acorn
and node-eslint-scope install, and compares, per text, the ok flag and, when
both accept, the unresolved references (UTF-8 offsets).

Accepted differences (the only ones):
- regular-expression patterns: acorn checks them against the pattern
  grammar, we check only the flags, as the analysis is defined to (patterns
  are out of its scope); a text that acorn refuses with "Invalid regular
  expression" may pass here;
- `arguments`: eslint-scope binds an implicit `arguments` in every function,
  we bind none; oracle.js reports references to that implicit variable as
  unresolved, so the two sides are compared on equal terms;
- a class expression's heritage: eslint-scope resolves it outside the class
  scope, so in `(class B extends B {})` it leaves `B` free; ECMAScript
  evaluates the heritage inside the class scope, where `B` is bound, and so
  do we. A reference that differs only so is accepted;
- an arrow function as the condition of `?:` (`(a) => {} ? 1 : 2`): acorn
  accepts it; ECMAScript (and V8) refuse it, and so do we;
- a rest element that is not last in an arrow's parameter pattern when a
  later property has a default (`({...a, b = 1}) => 0`): acorn 8.8 misses
  it; ECMAScript (and V8) refuse it, and so do we;
- `arguments` in a class field initializer: acorn 8.8 misses it in some
  statement sequences (V8 refuses what we refuse);
- `await` in a class field initializer inside an async function: acorn 8.8
  accepts it; V8 refuses it, as we do;
- a class named `eval` or `arguments`: acorn 8.8 lets a class expression
  have that name; class code is strict and V8 refuses it, as we do;
- `/` after a keyword-named property reached by `?.` (`a?.default / b`):
  acorn 8.8 starts a regular expression there; it is a division.

Texts that the tree-sitter grammar cannot read as they stand (`undefined`
as a binding or compound-assignment target, `let` and a line break before
its binding, a malformed escape in a tagged template, NUL inside a literal
or comment) are no difference: the adapter rewrites them for the grammar,
and they must agree with acorn like any other text.

Exit status 77 (skipped) when node or the two packages are missing.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from corpus import snippets  # noqa: E402

NODE_PACKAGES = ["node-acorn", "node-eslint-scope"]


def records(items: list[tuple[str, str]]) -> bytes:
    out = bytearray()
    for mode, text in items:
        data = text.encode("utf-8", "surrogatepass")
        out += f"{mode} {len(data)}\n".encode() + data
    return bytes(out)


def run_ours(dump: str, items) -> list[dict]:
    done = subprocess.run([dump, "--batch"], input=records(items), capture_output=True, check=True)
    return [json.loads(line) for line in done.stdout.decode().split("\n") if line]


def run_oracle(items) -> list[dict]:
    env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
    done = subprocess.run(["node", str(HERE / "oracle.js")], input=records(items), capture_output=True,
                          check=True, env=env)
    return [json.loads(line) for line in done.stdout.decode().split("\n") if line]


def package_js_files() -> list[Path]:
    files: list[Path] = []
    for package in NODE_PACKAGES:
        listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
        files += [Path(line) for line in listed.splitlines() if line.endswith(".js") and Path(line).is_file()]
    return sorted(set(files))


OPTIONAL_KEYWORD_DIVISION = re.compile(r"\?\.\s*(?:default|if|class|in|of|new|this|typeof|void|delete|return)\s*/")
ARROW_CONDITION = re.compile(r"=>\s*\{[^{}]*\}\s*\?")


def class_heritage_names(text: str) -> set[str]:
    """Names written right after `extends` in the text: candidates for the
    class-heritage difference."""
    return set(re.findall(r"extends\s+((?:[^\W\d]|\$)[\w$]*)", text))


def compare(items, ours, theirs) -> tuple[list[str], dict[str, int]]:
    problems: list[str] = []
    counts = {"accepted": 0, "refused": 0, "regex_pattern": 0, "class_heritage": 0, "arrow_condition": 0,
              "acorn_rest": 0, "acorn_arguments": 0,
              "acorn_class_name": 0, "acorn_regex_context": 0, "acorn_field_await": 0}
    for (mode, text), mine, other in zip(items, ours, theirs, strict=True):
        label = f"[{mode}] {text[:160]!r}"
        if mine["ok"] != other["ok"]:
            if mine["ok"] and "Invalid regular expression" in other.get("why", ""):
                counts["regex_pattern"] += 1
                continue
            if mine.get("why") == "AssignmentLevelOperand" and ARROW_CONDITION.search(text):
                counts["arrow_condition"] += 1
                continue
            if mine.get("why") == "RestNotLast" and other["ok"] and "=>" in text:
                counts["acorn_rest"] += 1
                continue
            if mine.get("why") == "ArgumentsInClassInitializer" and other["ok"]:
                counts["acorn_arguments"] += 1
                continue
            if mine.get("why") == "EvalOrArgumentsBinding" and other["ok"] and \
                    re.search(r"\bclass\s+(?:eval|arguments)\b", text):
                counts["acorn_class_name"] += 1
                continue
            if mine["ok"] and other.get("why", "").startswith("Unterminated regular expression") and \
                    OPTIONAL_KEYWORD_DIVISION.search(text):
                counts["acorn_regex_context"] += 1
                continue
            if mine.get("why") == "AwaitOutsideAsync" and other["ok"] and "class" in text:
                counts["acorn_field_await"] += 1
                continue
            problems.append(f"{label}: ours ok={mine['ok']} ({mine.get('why', '')}), "
                            f"acorn ok={other['ok']} ({other.get('why', '')})")
            continue
        if not mine["ok"]:
            counts["refused"] += 1
            continue
        counts["accepted"] += 1
        mine_refs = [tuple(r) for r in mine["references"]]
        other_refs = [tuple(r) for r in other["references"]]
        if mine_refs != other_refs:
            extra = set(other_refs) - set(mine_refs)
            if not set(mine_refs) - set(other_refs) and {r[0] for r in extra} <= class_heritage_names(text):
                counts["class_heritage"] += 1
                continue
            problems.append(f"{label}: ours {mine_refs} != eslint-scope {other_refs}")
    return problems, counts


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    args = parser.parse_args()
    if shutil.which("node") is None or not Path("/usr/share/nodejs/acorn").is_dir() or \
            not Path("/usr/share/nodejs/eslint-scope").is_dir():
        print("skipped: node, node-acorn or node-eslint-scope is missing")
        return 77
    items = snippets()
    problems, counts = compare(items, run_ours(args.dump, items), run_oracle(items))
    print(f"snippets: {len(items)}: {counts}")
    files = package_js_files()
    file_items = [("module", path.read_text(encoding="utf-8")) for path in files]
    file_problems, file_counts = compare(file_items, run_ours(args.dump, file_items), run_oracle(file_items))
    print(f"files: {len(files)}: {file_counts}")
    problems += file_problems
    for problem in problems[:60]:
        print(problem)
    print(f"{len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
