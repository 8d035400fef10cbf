__all__ = ["I18nCompileError"]

class I18nCompileError(ValueError):
    # Set on every raised instance.
    code: str
    diagnostic_json: str
