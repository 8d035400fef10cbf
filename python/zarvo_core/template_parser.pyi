# The same module as `zarvo_core._native.template_parser`, entered in
# `sys.modules` under this name too by the package's `__init__`.
from zarvo_core._native.template_parser import *
from zarvo_core._native.template_parser import __all__ as __all__
