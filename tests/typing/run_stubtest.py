"""Run mypy's stubtest on the installed `zarvo_core` against its stubs.

The stubs give each submodule of `zarvo_core._native` a stub file of its own,
and stubtest imports a stub module's runtime counterpart by its dotted name.
At run time the submodules are only attributes of `_native`, never entries in
`sys.modules`, so this process (and only this one) enters them there under
their dotted names before stubtest runs. Arguments go to stubtest; without
any it checks `zarvo_core`.
"""

import sys

from mypy import stubtest

import zarvo_core._native as native

for name in native.__all__:
    sys.modules[f"{native.__name__}.{name}"] = getattr(native, name)

if len(sys.argv) == 1:
    sys.argv.append("zarvo_core")
sys.exit(stubtest.main())
