"""What one `parse_template` holds, counted in bytes, for templates that nest
deep, carry many comments or run wide.

Each template is parsed in a fresh interpreter, which reports the bytes the
result holds (the allocator's count of bytes in use, before and after) and
how far the parse raised the peak resident memory (the kernel's high-water
mark, reset just before).
Doubling the template may at most double what the result holds (plus a
little for the allocator's rounding), and a 160 KB template of each shape
stays within 64 MB by both counts. Gathered lists copied into every ancestor would make the nested
shapes grow with the square of their depth: gigabytes at these sizes.
"""

import subprocess
import sys
import textwrap

import pytest

KIB = 1024
MIB = 1024 * KIB

# Each shape makes a template of about `size` bytes.
SHAPES = {
    "nested c-if": lambda size: nested('<div c-if="a">', "</div>", size),
    "nested expressions": lambda size: nested("<div>{{ a }}", "</div>", size),
    "nested loops binding their own names": lambda size: nested_loops(size),
    "nested comments": lambda size: nested("<div>{# c #}<!-- h -->", "</div>", size),
    "nested slots": lambda size: nested('<c-slot name="s">', "</c-slot>", size),
    "wide expressions and comments": lambda size: wide("<p>{{ a.b }}{# c #}</p>\n", size),
}


def nested(opening, closing, size):
    depth = size // (len(opening) + len(closing))
    return opening * depth + closing * depth


def nested_loops(size):
    pieces, total, index = [], 0, 0
    while total < size // 2:
        piece = f'<p c-for="v{index} in a">{{{{ v{index} }}}}'
        pieces.append(piece)
        total += len(piece) + len("</p>")
        index += 1
    return "".join(pieces) + "</p>" * len(pieces)


def wide(piece, size):
    return piece * (size // len(piece))


# The peak resident memory of this process from now on: the kernel's
# high-water mark, reset here (`getrusage` would carry the parent's over
# the exec), and the resident memory it starts from.
PEAK = """
def resident(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

def start_peak():
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    return resident("VmRSS")

def peak():
    return resident("VmHWM")
"""

MEASURE = PEAK + textwrap.dedent(
    """
    import ctypes, sys
    from zarvo_core import template_parser

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in (
            "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
            "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2

    def allocated():
        info = libc.mallinfo2()
        return info.uordblks + info.hblkhd

    text = sys.stdin.read()
    held_before = allocated()
    resident_before = start_peak()
    tree = template_parser.parse_template(text)
    held = allocated() - held_before
    print(held, peak() - resident_before)
    """
)


def parse_memory(text):
    """Bytes that one parse of `text` holds in its result (counted by the
    allocator), and by which it raises the peak resident memory."""
    done = subprocess.run(
        [sys.executable, "-c", MEASURE], input=text, capture_output=True, text=True, check=True, timeout=120
    )
    held, peak = done.stdout.split()
    return int(held), int(peak)


# Rounding of the allocator's counts: growth below this says nothing about
# the shape.
SLACK = 64 * KIB


@pytest.mark.parametrize("shape", sorted(SHAPES))
def test_parse_memory_grows_at_most_linearly(shape):
    make = SHAPES[shape]
    small, large = make(80 * KIB), make(160 * KIB)
    assert len(large) <= 160 * KIB
    (small_held, small_peak), (large_held, large_peak) = parse_memory(small), parse_memory(large)
    assert large_held <= 2 * small_held + SLACK, (shape, small_held, large_held)
    assert large_peak <= 2 * small_peak + 2 * MIB, (shape, small_peak, large_peak)
    assert max(large_held, large_peak) <= 64 * MIB, (shape, large_held, large_peak)


def test_a_hundred_thousand_levels_parse():
    text = "<div>" * 100_000 + "{{ a }}" + "</div>" * 100_000
    held, peak = parse_memory(text)
    assert max(held, peak) <= 512 * MIB


COMPILE = PEAK + textwrap.dedent(
    """
    import sys
    from zarvo_core import template_parser

    tree = template_parser.parse_template(sys.stdin.read())
    before = start_peak()
    try:
        template_parser.compile_template(tree)
    except ValueError:  # nested deeper than the generated source may be
        pass
    print(peak() - before)
    """
)


def test_compile_memory_of_nested_control_flow_attributes_grows_linearly():
    # Each lowered element's wrapper once held every name beneath it.
    def peak(size):
        done = subprocess.run(
            [sys.executable, "-c", COMPILE],
            input=SHAPES["nested c-if"](size),
            capture_output=True,
            text=True,
            check=True,
            timeout=120,
        )
        return int(done.stdout)

    small, large = peak(80 * KIB), peak(160 * KIB)
    assert large <= 2 * small + 4 * MIB, (small, large)
    assert large <= 64 * MIB, large
