# The same module as `zarvo_core._native.template_formatter`, entered in
# `sys.modules` under this name too by the package's `__init__`.
from zarvo_core._native.template_formatter import *
from zarvo_core._native.template_formatter import __all__ as __all__
