"""Writes the reference token list of every standard-library source file.

Usage: stdlib_oracle.py OUT_DIR

For each .py file of the running interpreter's standard library (without
site-packages) it records whether `ast.parse` accepts it and, for those it
accepts, the tokens that Python's own `tokenize` module produces, as byte
offsets into the file's UTF-8 text. Files in another encoding are decoded by
their encoding declaration and written to OUT_DIR as UTF-8. The manifest
OUT_DIR/manifest.txt holds one record per file:

    F <accepted 0|1> <offset base> <has lone CR 0|1> <path of the UTF-8 text>
    T <class> <start> <end>      (one per token; classes below)
    E

Token classes: N name, D number, O operator, C comment, S string, I indent,
X dedent. The C++ corpus test compares its own lexer with these records.
"""

import ast
import hashlib
import io
import multiprocessing
import os
import sys
import sysconfig
import tokenize
import warnings

CLASSES = {
    tokenize.NAME: "N",
    tokenize.NUMBER: "D",
    tokenize.OP: "O",
    tokenize.COMMENT: "C",
    tokenize.STRING: "S",
    tokenize.INDENT: "I",
    tokenize.DEDENT: "X",
}

STRING_STARTS = {getattr(tokenize, name) for name in ("FSTRING_START", "TSTRING_START") if hasattr(tokenize, name)}
STRING_ENDS = {getattr(tokenize, name) for name in ("FSTRING_END", "TSTRING_END") if hasattr(tokenize, name)}


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in ("site-packages", "__pycache__"))
        for name in sorted(files):
            if name.endswith(".py"):
                yield os.path.join(directory, name)


def record(args):
    path, out_dir = args
    with open(path, "rb") as handle:
        raw = handle.read()
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(raw).readline)
        text = raw.decode(encoding)
    except (SyntaxError, UnicodeDecodeError, LookupError):
        try:
            raw.decode("utf-8")
            return f"F 0 0 0 {path}\nE\n"
        except UnicodeDecodeError:
            return ""  # neither declared nor UTF-8: nothing to lex
    base = 0
    utf8_path = path
    if encoding == "utf-8-sig":
        base = 3
    elif text.encode("utf-8") != raw:
        utf8_path = os.path.join(out_dir, hashlib.sha1(path.encode()).hexdigest() + ".py")
        with open(utf8_path, "wb") as handle:
            handle.write(text.encode("utf-8"))
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            ast.parse(text, path)
        accepted = True
    except (SyntaxError, ValueError):
        accepted = False
    lone_cr = "\r" in text.replace("\r\n", "")
    lines = [f"F {int(accepted)} {base} {int(lone_cr)} {utf8_path}"]
    if accepted and not lone_cr:
        line_starts = [0]
        line_texts = text.split("\n")
        for line in line_texts:
            line_starts.append(line_starts[-1] + len(line.encode("utf-8")) + 1)

        def offset(row, col):
            return base + line_starts[row - 1] + len(line_texts[row - 1][:col].encode("utf-8"))

        # `tokenize` matches names with `\w`, which misses a few
        # identifier characters (variation selectors, for one) that the
        # compiler accepts; such a name comes out split into a NAME and
        # error tokens, which are joined back here.
        last_name = None  # [line index, text, start, end]
        # From 3.12 on `tokenize` splits an f-string (from 3.14 a t-string
        # too) into its parts; the reference keeps each one whole, as older
        # interpreters give it, so that every interpreter gives the same
        # records.
        depth = 0
        string_start = 0
        try:
            for token in tokenize.generate_tokens(io.StringIO(text).readline):
                start, end = offset(*token.start), offset(*token.end)
                if token.type in STRING_STARTS:
                    if depth == 0:
                        string_start = start
                    depth += 1
                    continue
                if token.type in STRING_ENDS:
                    depth -= 1
                    if depth == 0:
                        lines.append(f"T S {string_start} {end}")
                        last_name = None
                    continue
                if depth:
                    continue
                if (
                    token.type in (tokenize.NAME, tokenize.ERRORTOKEN)
                    and last_name is not None
                    and last_name[3] == start
                    and (last_name[1] + token.string).isidentifier()
                ):
                    last_name[1] += token.string
                    last_name[3] = end
                    lines[last_name[0]] = f"T N {last_name[2]} {end}"
                    continue
                cls = CLASSES.get(token.type)
                if cls is None:
                    last_name = None
                    continue
                if cls in "IX":
                    lines.append(f"T {cls} 0 0")
                else:
                    lines.append(f"T {cls} {start} {end}")
                last_name = [len(lines) - 1, token.string, start, end] if cls == "N" else None
        except (tokenize.TokenError, SyntaxError):
            lines = [f"F 0 {base} {int(lone_cr)} {utf8_path}"]
    lines.append("E")
    return "\n".join(lines) + "\n"


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    jobs = [(path, out_dir) for path in stdlib_files()]
    with multiprocessing.Pool(4) as pool:
        records = pool.map(record, jobs, chunksize=16)
    with open(os.path.join(out_dir, "manifest.txt"), "w", encoding="utf-8") as handle:
        handle.writelines(records)


if __name__ == "__main__":
    main()
