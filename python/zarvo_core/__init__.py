"""zarvo core: the native engine of the zarvo template system.

The work is done by the extension module ``zarvo_core._native``; its five
submodules are re-exported here. Each is also importable by its dotted name,
``zarvo_core.template_parser`` as well as ``zarvo_core._native.template_parser``:
both names are entered in ``sys.modules`` here, once, for the same module
object. ``__version__`` is the version the package was built as.
"""

import sys

from zarvo_core import _native
from zarvo_core._version import __version__ as __version__
from zarvo_core._native import (  # noqa: F401
    html_transform,
    i18n,
    safe_eval,
    template_formatter,
    template_parser,
)

__all__ = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]

for _name in _native.__all__:
    _submodule = getattr(_native, _name)
    sys.modules[f"{_native.__name__}.{_name}"] = _submodule
    sys.modules[f"{__name__}.{_name}"] = _submodule
del _name, _submodule
