"""What a formatted module must keep: its `ast` and its comments.

Shared by the formatter's property test and the standard-library run.
- `tree(source)`: the `ast` dump with `del (a, b)` read as `del a, b`,
  docstrings read as `help()` shows them (`cleaned_docstring`: cleaned as
  `inspect.cleandoc` of 3.10 to 3.12 and of 3.13 cleans them, trailing
  blanks and blank end lines dropped), and, with `ignore_kind`, the `u`
  marker of string constants dropped; 3.12 syntax is read by pyenv's
  newest 3.12 when the running CPython is older.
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


WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000" + "".join(
    chr(c) for c in range(0x2000, 0x200B))


def cleaned_docstring(value):
    """The docstring as `help()` shows it, under every Python at hand: what
    `inspect.cleandoc` gives with the blanks of 3.10 to 3.12 (`str.isspace`)
    and of 3.13 (the space alone), each line's trailing blanks and the blank
    lines at either end dropped."""
    forms = []
    for blanks in (None, " "):
        lines = value.expandtabs().split("\n")
        margin = min((len(line) - len(line.lstrip(blanks)) for line in lines[1:] if line.lstrip(blanks)),
                     default=None)
        lines[0] = lines[0].lstrip(blanks)
        if margin is not None:
            lines[1:] = [line[margin:] for line in lines[1:]]
        lines = [line.rstrip() for line in lines]
        while lines and not lines[-1]:
            lines.pop()
        while lines and not lines[0]:
            lines.pop(0)
        forms.append("\n".join(lines))
    return forms


def _without_examples(value):
    """The docstring's text without its doctest examples, and the `ast` dumps
    of the examples that parse."""
    import doctest
    texts, trees = [], []
    for piece in doctest.DocTestParser().parse(value):
        if isinstance(piece, str):
            texts.append(piece)
            continue
        try:
            trees.append(ast.dump(ast.parse(piece.source)))
        except (SyntaxError, ValueError, RecursionError, MemoryError):
            trees.append(None)
    return "".join(texts), trees


class RefusedExamples:
    """The doctest examples that CPython refuses, by docstring in the order
    they are met, recorded on a source so that its output compares only the
    examples that parsed before: formatting may turn an example CPython
    refuses (newer syntax such as `[*a for a in b]`, which our parser reads)
    into one it reads."""

    def __init__(self):
        self.by_docstring = []
        self.recording = True
        self.next = 0

    def apply(self, trees):
        if self.recording:
            self.by_docstring.append({i for i, dump in enumerate(trees) if dump is None})
            return trees
        refused = self.by_docstring[self.next] if self.next < len(self.by_docstring) else set()
        self.next += 1
        return [None if i in refused else dump for i, dump in enumerate(trees)]


def docstring_value(value, segment, examples=False, refused=None):
    """What a docstring must keep of its value (and of its source text). With
    `examples`, doctest examples are compared by their `ast` (without those
    `refused` names) and the text around them without blanks, quotes,
    commas, brackets and backslashes."""
    if examples:
        # Markdown and reStructuredText examples stay in the text: it is
        # compared without what their formatting may change (blanks, quotes,
        # commas, brackets and backslashes).
        text, trees = _without_examples(value)
        if refused is not None:
            trees = refused.apply(trees)
        return repr(("".join(ch for ch in text if ch not in WHITE_SPACE + "'\"(),[]\\"), trees))
    return repr(cleaned_docstring(value))


class _Normalise(ast.NodeTransformer):
    """`del (a, b)` and `del a, b` are one statement: brackets may come and go.
    Docstrings compare by `docstring_value`. With `ignore_kind`, `u"x"` and
    `"x"` are one constant."""

    def __init__(self, ignore_kind=False, source=None, examples=False, refused=None):
        self.ignore_kind = ignore_kind
        self.source = source
        self.examples = examples
        self.refused = refused

    def _docstring(self, node):
        body = getattr(node, "body", None)
        if self.source is None or not body or not isinstance(body[0], ast.Expr):
            return
        constant = body[0].value
        if isinstance(constant, ast.Constant) and isinstance(constant.value, str):
            constant.value = docstring_value(constant.value, ast.get_source_segment(self.source, constant),
                                             self.examples, self.refused)

    def visit_Module(self, node):
        self._docstring(node)
        self.generic_visit(node)
        return node

    visit_ClassDef = visit_FunctionDef = visit_AsyncFunctionDef = visit_Module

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


def tree(source, ignore_kind=False, newer=True, examples=False, refused=None):
    """The normalised `ast` dump of a module (see above); without `newer`
    only the running CPython reads it. With `examples`, `refused` (a
    `RefusedExamples`) records or applies the examples CPython refuses."""
    try:
        return ast.dump(_Normalise(ignore_kind, source, examples, refused).visit(ast.parse(source)))
    except SyntaxError:
        if not newer or PYTHON_3_12 is None or PYTHON_3_12 == sys.executable:
            raise
    return _tree_in_3_12(source, ignore_kind)


def is_white_space(char):
    return char in WHITE_SPACE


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


def own_line_comments(source):
    """The multiset of own-line comments (nothing but blanks before them on
    their line), normalised as the formatter writes them. Formatting may
    put an end-of-line comment on a line of its own, never the reverse."""
    tokens = tokenize.generate_tokens(io.StringIO(source).readline)
    return sorted(strip_white_space(normalise_comment(t.string)) for t in tokens
                  if t.type == tokenize.COMMENT and not t.line[:t.start[1]].strip(" \t\f"))


def keeps_own_line_comments(source, output):
    """Whether every own-line comment of `source` is one in `output` too."""
    written = own_line_comments(output)
    for text in own_line_comments(source):
        if text not in written:
            return False
        written.remove(text)
    return True
