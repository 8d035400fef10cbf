"""Formats Python files with our formatter (the pyfmt tool), in their own encoding.

Usage: pyfmt.py --driver PATH/TO/pyfmt [OPTIONS] [-o DIR] FILE...

Each file is decoded by its encoding declaration (as CPython reads source),
formatted by the C++ driver (one process for all files, over its batch
protocol) and written back in the same encoding: to standard output one
after another, or with -o DIR to DIR/<the input's file name>. A .pyi file is
formatted as a stub unless --source-type says otherwise. OPTIONS are the
driver's (see `pyfmt --help` there): --line-width N, --indent-width N,
--quote-style, --magic-trailing-comma, --target-version, --preview,
--source-type, --line-ending, --indent-style, --docstring-code,
--docstring-code-line-width, --nested-string-quote-style,
--source-map-generation, --placement, --check (each output must parse
again, mean the same as its input and format to itself: status 5 when not)
and --stage-times (the time of each stage, on standard error).

`--expressions [--config template|default|all] [--widths ...] [--sample N]`
runs the expression proof of format_expressions.py with this driver instead.

Exit status: 0 success, 1 a parse error (or a file that does not decode),
2 a formatting error, 3 an internal failure, 5 a failed check, 4 a usage
error or a file or output directory that cannot be read or written; the
highest over all files.
"""

import io
import os
import subprocess
import sys
import tokenize

# Options that take a value, by the driver's names.
VALUE_OPTIONS = {
    "--line-width", "--indent-width", "--quote-style", "--magic-trailing-comma", "--target-version",
    "--source-type", "--line-ending", "--indent-style", "--docstring-code-line-width",
    "--nested-string-quote-style",
}
FLAG_OPTIONS = {"--preview", "--docstring-code", "--source-map-generation", "--placement", "--check",
                "--stage-times"}


def format_sources(driver, sources, options=(), stderr=None):
    """Formats (name, text, source_type or None) triples in one driver run.

    Returns one (status, output, messages) triple per source, texts as str;
    the driver's own standard error is appended to the list `stderr` when
    one is given (`--stage-times` prints there).
    """
    request = bytearray()
    for name, text, source_type in sources:
        name_bytes = name.encode("utf-8", "surrogateescape")
        text_bytes = text.encode("utf-8", "surrogatepass")
        request += b"%d %d %s\n" % (len(name_bytes), len(text_bytes), (source_type or "-").encode())
        request += name_bytes + text_bytes
    process = subprocess.run([driver, *options, "--batch"], input=bytes(request), capture_output=True)
    if process.returncode == 4:
        # The driver's own message ("pyfmt: bad option ..."), without the
        # driver's usage text: the caller prints this tool's.
        lines = process.stderr.decode("utf-8", "replace").splitlines()
        raise ValueError("; ".join(line.removeprefix("pyfmt: ") for line in lines if line.startswith("pyfmt: ")))
    if stderr is not None:
        stderr.append(process.stderr.decode("utf-8", "replace"))
    stream = io.BytesIO(process.stdout)
    results = []
    for _ in sources:
        header = stream.readline().split()
        status, output_length, message_length = (int(part) for part in header)
        output = stream.read(output_length).decode("utf-8", "surrogatepass")
        messages = stream.read(message_length).decode("utf-8", "replace")
        results.append((status, output, messages))
    return results


def read_source(path):
    data = open(path, "rb").read()
    encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    return data.decode(encoding), encoding


HELP = """\
usage: build/pyfmt [OPTIONS] [-o DIR] FILE...

Formats Python files with the module's Python formatter, each in its own
encoding: to standard output one after another, or with -o DIR to
DIR/<the input's file name>.

options:
  --line-width N                    line width (default 88)
  --indent-width N                  spaces per indent (default 4)
  --quote-style single|double|preserve
  --magic-trailing-comma respect|ignore
  --target-version 3.N              the Python the output must run on
  --preview                         the preview style
  --source-type python|stub|notebook  (a .pyi file is a stub by default)
  --line-ending lf|crlf|cr
  --indent-style space|tab
  --docstring-code                  format code examples in docstrings
  --docstring-code-line-width N|dynamic
  --nested-string-quote-style alternating|preferred
  --source-map-generation
  --placement                       print where each comment was attached
  --check                           each output must parse again, mean the same
                                    as its input and format to itself
  --stage-times                     the time of each stage, on standard error
  --expressions [--config template|default|all] [--widths ...] [--sample N]
                                    the expression proof over this Python's
                                    standard library
  -h, --help                        this text

exit status: 0 success, 1 a parse error, 2 a formatting error, 3 an internal
failure, 4 a usage error or a file or directory that cannot be read or
written, 5 a failed check; with several files, the highest.
"""


def usage_error(message):
    print(f"pyfmt: {message}", file=sys.stderr)
    print(HELP.split("\n")[0], file=sys.stderr)
    print("(build/pyfmt --help lists the options)", file=sys.stderr)
    return 4


def main(argv):
    if "-h" in argv or "--help" in argv:
        print(HELP, end="")
        return 0
    if "--expressions" in argv:
        # The expression proof over the running Python's standard library
        # (format_expressions.py); the other arguments are its options.
        import format_expressions

        rest = [arg for arg in argv if arg != "--expressions"]
        return format_expressions.main(rest)
    driver = None
    output_dir = None
    options = []
    files = []
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg in ("--driver", "-o") or arg in VALUE_OPTIONS:
            if i + 1 >= len(argv):
                return usage_error(f"{arg} needs a value")
            value = argv[i + 1]
            if arg == "--driver":
                driver = value
            elif arg == "-o":
                output_dir = value
            else:
                options += [arg, value]
            i += 2
            continue
        if arg in FLAG_OPTIONS:
            options.append(arg)
        elif arg.startswith("-") and arg != "-":
            return usage_error(f"unknown option {arg}")
        else:
            files.append(arg)
        i += 1
    if driver is None or not files:
        return usage_error("no driver or no file")
    if output_dir is not None and not os.path.isdir(output_dir):
        print(f"pyfmt: the output directory {output_dir} does not exist", file=sys.stderr)
        return 4

    status = 0
    sources = []
    encodings = []
    for path in files:
        try:
            text, encoding = read_source(path)
        except OSError as problem:
            print(f"pyfmt: cannot read {path}: {problem}", file=sys.stderr)
            status = max(status, 4)
            continue
        except (SyntaxError, UnicodeDecodeError, LookupError) as problem:
            print(f"{path}: cannot decode: {problem}", file=sys.stderr)
            status = max(status, 1)
            continue
        sources.append((path, text, None))
        encodings.append(encoding)
    try:
        driver_stderr = []
        results = format_sources(driver, sources, options, driver_stderr) if sources else []
    except ValueError as problem:
        return usage_error(str(problem).strip())
    for (path, _, _), encoding, (file_status, output, messages) in zip(sources, encodings, results):
        sys.stderr.write(messages)
        status = max(status, file_status)
        if file_status != 0:
            continue
        data = output.encode(encoding)
        if output_dir is None:
            sys.stdout.buffer.write(data)
        else:
            target = os.path.join(output_dir, os.path.basename(path))
            try:
                with open(target, "wb") as out:
                    out.write(data)
            except OSError as problem:
                print(f"pyfmt: cannot write {target}: {problem.strerror}", file=sys.stderr)
                status = max(status, 4)
    sys.stdout.flush()
    sys.stderr.write("".join(driver_stderr))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
