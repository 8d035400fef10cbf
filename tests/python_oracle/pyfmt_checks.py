"""What a formatted module must keep: its `ast` and its comments.

Shared by the formatter's property test and the standard-library run.
- `tree(source)`: the `ast` dump with `del (a, b)` read as `del a, b` and,
  with `ignore_kind`, the `u` marker of string constants dropped; 3.12
  syntax is read by pyenv's newest 3.12 when the running CPython is older.
- `comments(source)`: the multiset of comment texts, normalised as the
  formatter writes them, as their "#"-separated pieces (two end-of-line
  comments that end up on one line are one comment to `tokenize`).
"""

import ast
import glob
import io
import os
import subprocess
import sys
import tokenize


def _python_3_12():
    """An interpreter that reads 3.12 syntax: this one, or pyenv's newest 3.12."""
    if sys.version_info >= (3, 12):
        return sys.executable
    root = os.environ.get("PYENV_ROOT") or os.path.expanduser("~/.pyenv")
    found = sorted(glob.glob(os.path.join(root, "versions", "3.12.*", "bin", "python3.12")))
    return found[-1] if found else None


PYTHON_3_12 = _python_3_12()


class _Normalise(ast.NodeTransformer):
    """`del (a, b)` and `del a, b` are one statement: brackets may come and go.
    With `ignore_kind`, `u"x"` and `"x"` are one constant."""

    def __init__(self, ignore_kind=False):
        self.ignore_kind = ignore_kind

    def visit_Delete(self, node):
        self.generic_visit(node)
        if len(node.targets) == 1 and isinstance(node.targets[0], ast.Tuple):
            node.targets = node.targets[0].elts
        return node

    def visit_Constant(self, node):
        if self.ignore_kind:
            node.kind = None
        return node


# A 3.12 worker that reads framed requests ("<ignore_kind> <length>\n" and
# the source as UTF-8) and answers "ok <length>\n<dump>" or "error ...".
_WORKER_SCRIPT = """
import sys
sys.path.insert(0, sys.argv[1])
import pyfmt_checks
stdin, stdout = sys.stdin.buffer, sys.stdout.buffer
for header in iter(stdin.readline, b""):
    ignore_kind, length = header.split()
    source = stdin.read(int(length)).decode()
    try:
        answer = b"ok " + pyfmt_checks.tree(source, ignore_kind == b"1", newer=False).encode()
    except SyntaxError as error:
        answer = b"error " + str(error).encode()
    stdout.write(b"%d\\n" % len(answer) + answer)
    stdout.flush()
"""
_worker = None


def _tree_in_3_12(source, ignore_kind):
    global _worker
    if _worker is None:
        here = os.path.dirname(os.path.abspath(__file__))
        _worker = subprocess.Popen([PYTHON_3_12, "-c", _WORKER_SCRIPT, here], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
    data = source.encode()
    _worker.stdin.write(b"%d %d\n" % (1 if ignore_kind else 0, len(data)) + data)
    _worker.stdin.flush()
    answer = _worker.stdout.read(int(_worker.stdout.readline())).decode()
    if answer.startswith("error "):
        raise SyntaxError(answer[len("error "):])
    return answer[len("ok "):]


def tree(source, ignore_kind=False, newer=True):
    """The normalised `ast` dump of a module (see above); without `newer`
    only the running CPython reads it."""
    try:
        return ast.dump(_Normalise(ignore_kind).visit(ast.parse(source)))
    except SyntaxError:
        if not newer or PYTHON_3_12 is None or PYTHON_3_12 == sys.executable:
            raise
    return _tree_in_3_12(source, ignore_kind)


def is_white_space(char):
    return char.isspace() or char in "\u0085\u00a0\u1680\u2028\u2029\u202f\u205f\u3000" or "\u2000" <= char <= "\u200a"


def normalise_comment(text):
    """The comment text as the formatter writes it."""
    end = len(text)
    while end > 0 and is_white_space(text[end - 1]):
        end -= 1
    text = text[:end]
    content = text[1:]
    if not content:
        return "#"
    if content[0] in " !:#'|":
        return text
    if content[0] == "\u00a0":
        rest = content.lstrip("\u00a0")
        if rest.lstrip().startswith("type:"):
            return "# " + content
        if rest.startswith(" "):
            return "# " + rest
        return "# " + content[1:]
    return "# " + content


def comments(source):
    tokens = tokenize.generate_tokens(io.StringIO(source).readline)
    texts = [normalise_comment(t.string) for t in tokens if t.type == tokenize.COMMENT]
    return sorted(strip_white_space(piece) for text in texts for piece in text.split("#")[1:])


def strip_white_space(text):
    start, end = 0, len(text)
    while start < end and is_white_space(text[start]):
        start += 1
    while end > start and is_white_space(text[end - 1]):
        end -= 1
    return text[start:end]
