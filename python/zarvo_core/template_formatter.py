# `zarvo_core.template_formatter` is the extension module's submodule of that name: the
# package's `__init__` enters it in `sys.modules` under this name before an
# import could reach this file, which runs only when loaded by its path.
# Type checkers read the stub beside it; tools that look for a module's
# source beside its stub find this one.
from zarvo_core._native.template_formatter import *  # noqa: F403
from zarvo_core._native.template_formatter import __all__ as __all__
