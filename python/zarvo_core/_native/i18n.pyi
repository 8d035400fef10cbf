from typing import final

from typing_extensions import disjoint_base

__all__ = ["CatalogCompiler", "CompiledCatalog", "I18nCompileError"]

@disjoint_base
class CatalogCompiler:
    def __init__(self) -> None: ...
    def analyze_source(self, path: str, source: str) -> str: ...

@final
class CompiledCatalog:
    @property
    def schema_version(self) -> int: ...
    @property
    def revision(self) -> str: ...
    @property
    def formats_revision(self) -> str: ...
    def artifact_json(self) -> str: ...
    def format_number(self, locale: str, profile: str, value: str) -> str: ...
    def browser_artifact_json(self, locale: str, request_json: str) -> str: ...

class I18nCompileError(ValueError):
    # Set on every raised instance.
    code: str
    diagnostic_json: str
