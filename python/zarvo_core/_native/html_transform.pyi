from typing_extensions import TypeAlias

__all__ = ["transform_html", "mark_html"]

# A list of names: a list or tuple of str (a str alone is a sequence of str
# too, and is refused at run time).
_Names: TypeAlias = list[str] | tuple[str, ...]

# A refused markup raises ValueError whose message ends with the line,
# column and byte offset of the markup, which `template_parser.diagnostic_of`
# reads from it as a ParseDiagnostic.
def transform_html(
    html: str,
    root_attributes: _Names,
    all_attributes: _Names,
    *,
    check_end_names: bool = False,
    track_added_attributes_for_tags_with_this_attribute: str | None = None,
) -> tuple[str, dict[str, list[str]]]: ...
def mark_html(
    html: str, root_attributes: _Names, placeholder_attr: str
) -> tuple[list[str], list[tuple[str, str, list[str]]]]: ...
