"""zarvo core: the native engine of the zarvo template system.

The work is done by the extension module ``zarvo_core._native``; its five
submodules are re-exported here.
"""

from zarvo_core._native import (  # noqa: F401
    html_transform,
    i18n,
    safe_eval,
    template_formatter,
    template_parser,
)

__all__ = ["html_transform", "i18n", "safe_eval", "template_formatter", "template_parser"]
