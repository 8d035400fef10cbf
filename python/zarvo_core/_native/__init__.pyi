# Typing stubs for the extension module `zarvo_core._native`.
#
# The module is one compiled file, but its five submodules are given one stub
# file each in this directory, so that a type checker reads them as modules.
# At run time the package's `__init__` enters each of them in `sys.modules`
# as `zarvo_core._native.NAME` and `zarvo_core.NAME`, so both dotted names
# import. The extension file beside this directory takes precedence when
# Python imports `zarvo_core._native`.
import _socket
from collections.abc import Callable, Collection
from typing import Any

from . import html_transform as html_transform
from . import i18n as i18n
from . import safe_eval as safe_eval
from . import template_formatter as template_formatter
from . import template_parser as template_parser
from .template_parser import ParseDiagnostic

__all__ = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]

# Raised when a broken internal invariant is caught; the next call works.
# Reachable from Python, but listed in no `__all__`.
class InternalError(RuntimeError): ...

# The isolated evaluator's scan of a worker's reply pickle (`zarvo_core._wire`):
# raises pickle.UnpicklingError when it would build more than an honest
# reply; (bits, plan, stream): bits 1 when it names a class, 2 when its
# keys' hashes must be checked as it is built, 4 when it sets an object's
# state other than by a dict of attributes; when the reply fills what a
# declared call makes, the plan of its declared calls (a byte each) and the
# stream to read, every declared call in it a REDUCE. Listed in no `__all__`.
def _scan_reply(data: bytes | bytearray | memoryview, allowed: dict[tuple[str, str], type],
                atoms: Collection[type], never_named: Collection[tuple[str, str]], limit: int,
                depth: int) -> tuple[int, bytes | None, bytes | None]: ...
# The plan of a reply's declared calls, with its cursor; and the callable
# that a reply's reader gives out for a declared class: each call makes the
# plan's next call, and raises pickle.UnpicklingError when the reply fills
# what it gave and the call did not make it. Listed in no `__all__`.
def _reply_calls(plan: bytes) -> object: ...
def _reply_maker(kind: type, calls: object) -> Callable[..., Any]: ...
# The exact dict of the keys among `items` (every `stride`th, each followed
# by its value when `stride` is 2), each hashed once and counted in `tally`
# ({hash value: count}); raises pickle.UnpicklingError past 16 keys of one
# hash value. Listed in no `__all__`.
def _counted_keys(items: list[Any], stride: int, tally: dict[int, int]) -> dict[Any, Any]: ...
# One message of at most `size` bytes from the socket `fd`, and the socket
# that came with it, an object before any Python code runs; waits at most
# `timeout` seconds (None: no bound), then TimeoutError. Listed in no
# `__all__`.
def _receive_socket(fd: int, size: int, timeout: float | None) -> tuple[bytes, _socket.socket | None]: ...
# A ParseDiagnostic made again from its eight values: what its `__reduce__`
# names, so that a pickled error carrying one is read back with it. Listed in
# no `__all__`.
def _parse_diagnostic(code: str, message: str, start_index: int | None, end_index: int | None,
                      start_line: int | None, start_column: int | None, end_line: int | None,
                      end_column: int | None) -> ParseDiagnostic: ...
