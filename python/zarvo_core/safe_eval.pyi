# The same module as `zarvo_core._native.safe_eval`, entered in
# `sys.modules` under this name too by the package's `__init__`.
from zarvo_core._native.safe_eval import *
from zarvo_core._native.safe_eval import __all__ as __all__
