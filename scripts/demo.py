"""A short tour of zarvo core: what the native module holds and what it does.

Run with `make demo`.
"""

from zarvo_core import _native


def show_module() -> None:
    print("zarvo_core._native submodules:", ", ".join(_native.__all__))
    for name in _native.__all__:
        members = getattr(getattr(_native, name), "__all__", [])
        print(f"  {name}: {', '.join(members) if members else '(nothing yet)'}")
    parser = _native.template_parser
    print("HTML void elements:", ", ".join(sorted(parser.HTML_VOID_ELEMENTS)))
    print("reserved tags:", ", ".join(sorted(parser.RESERVED_TAG_NAMES)))
    print("directives:", ", ".join(sorted(parser.ZARVO_DIRECTIVE_NAMES)))
    for tag, attributes in parser.STRUCTURAL_TAG_ATTRIBUTE_NAMES.items():
        print(f"  <{tag}> takes: {', '.join(sorted(attributes)) or '-'}")


def show_html_transform() -> None:
    transform = _native.html_transform
    if not hasattr(transform, "mark_html"):
        return
    page = ('<div class="card"><h1>Hello</h1>'
            '<template c-render-id="c2"></template><br></div><p>after</p>')
    segments, placeholders = transform.mark_html(page, ["data-cid-c1"], "c-render-id")
    print("\nmark_html splices the root tags and splits around child placeholders:")
    for index, segment in enumerate(segments):
        print(f"  segment {index}: {segment!r}")
    for placeholder in placeholders:
        print(f"  placeholder: {placeholder!r}")
    html, tracked = transform.transform_html(
        "<div data-id='7'><p>Hi</p><img src=a.png></div>", ["data-root"], ["data-v-1"],
        track_added_attributes_for_tags_with_this_attribute="data-id")
    print("\ntransform_html adds attributes to root tags and to every tag:")
    print(" ", html)
    print("  tracked:", tracked)


if __name__ == "__main__":
    show_module()
    show_html_transform()
