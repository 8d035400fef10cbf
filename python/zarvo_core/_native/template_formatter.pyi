from .template_parser import ParseDiagnostic

__all__ = ["format_template", "TemplateFormatError"]

def format_template(source: str) -> str: ...

class TemplateFormatError(ValueError):
    # Set on every raised instance; `range` and `diagnostic` are None when the
    # refusal has no source position.
    code: str
    message: str
    range: tuple[int, int] | None
    diagnostic: ParseDiagnostic | None
