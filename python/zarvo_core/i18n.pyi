# The same module as `zarvo_core._native.i18n`, entered in
# `sys.modules` under this name too by the package's `__init__`.
from zarvo_core._native.i18n import *
from zarvo_core._native.i18n import __all__ as __all__
