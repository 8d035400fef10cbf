"""The pyfmt wrapper: encodings, -o, stubs by file name, --placement, --check, exit statuses."""

import os
import subprocess
import sys

WRAPPER = os.path.join(os.path.dirname(__file__), "..", "..", "python_oracle", "pyfmt.py")
DRIVER = os.environ.get("PYFMT_DRIVER", "")


def run(*args):
    return subprocess.run([sys.executable, WRAPPER, "--driver", DRIVER, *map(str, args)], capture_output=True)


def test_files_keep_their_encoding_and_names(tmp_path):
    latin = tmp_path / "latin.py"
    latin.write_bytes(b"# -*- coding: latin-1 -*-\nimport os\n#caf\xe9\nx = 1\n")
    stub = tmp_path / "types.pyi"
    stub.write_bytes(b"class A: ...\n@d\nclass B: ...\n")
    out = tmp_path / "out"
    out.mkdir()
    assert run("-o", out, latin, stub).returncode == 0
    assert (out / "latin.py").read_bytes() == b"# -*- coding: latin-1 -*-\nimport os\n\n# caf\xe9\nx = 1\n"
    assert (out / "types.pyi").read_bytes() == b"class A: ...\n\n@d\nclass B: ...\n"
    both = run(latin, stub)
    assert both.stdout == (out / "latin.py").read_bytes() + (out / "types.pyi").read_bytes()


def test_placement_lists_each_comment(tmp_path):
    source = tmp_path / "m.py"
    source.write_text("if x:  # c\n    pass\n")
    result = run("--placement", source)
    assert result.returncode == 0
    assert result.stdout.decode() == (
        "1:8 EndOfLine # c | enclosing=StmtIf@0..19 preceding=ExprName@3..4 following=StmtPass@15..19"
        " parent=ModModule@0..20 -> dangling StmtIf@0..19\n")


def test_exit_statuses(tmp_path):
    good = tmp_path / "good.py"
    good.write_text("x = 1\n")
    bad = tmp_path / "bad.py"
    bad.write_text("x = (\n")
    result = run(good, bad)
    assert result.returncode == 1
    assert result.stdout == b"x = 1\n"
    assert b"bad.py: parse error: " in result.stderr
    checked = run("--check", "--stage-times", good)
    assert checked.returncode == 0 and checked.stdout == b"x = 1\n"
    assert checked.stderr.startswith(b"stage times (s): parse ")
    assert run("--line-width", "wide", good).returncode == 4
    assert run("--no-such-flag", good).returncode == 4


def test_usage_and_output_errors_are_one_message(tmp_path):
    good = tmp_path / "good.py"
    good.write_text("x = 1\n")
    missing = run("-o", tmp_path / "nowhere", good)
    assert missing.returncode == 4 and missing.stdout == b""
    assert missing.stderr.decode() == f"pyfmt: the output directory {tmp_path / 'nowhere'} does not exist\n"
    bad_value = run("--line-width", "abc", good).stderr.decode()
    assert bad_value.startswith("pyfmt: bad option --line-width abc\n")
    assert bad_value.count("usage:") == 1 and "Traceback" not in bad_value
