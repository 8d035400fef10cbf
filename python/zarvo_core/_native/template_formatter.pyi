from .template_parser import ParseDiagnostic

__all__ = ["TemplateFormatError"]

class TemplateFormatError(ValueError):
    # Set on every raised instance; `range` and `diagnostic` are None when the
    # refusal has no source position.
    code: str
    message: str
    range: tuple[int, int] | None
    diagnostic: ParseDiagnostic | None
