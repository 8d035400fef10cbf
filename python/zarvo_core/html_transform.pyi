# The same module as `zarvo_core._native.html_transform`, entered in
# `sys.modules` under this name too by the package's `__init__`.
from zarvo_core._native.html_transform import *
from zarvo_core._native.html_transform import __all__ as __all__
