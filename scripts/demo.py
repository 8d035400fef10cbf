"""A short tour of zarvo core: what the native module holds and what each
submodule does: a template parsed, checked, compiled and rendered by a tiny
runtime; templates formatted; rendered HTML transformed; expressions
rewritten and evaluated, in the process and in an `IsolatedSandbox` worker;
catalogs compiled and messages formatted.

Run with `make demo`, which installs only what the build and this script
need.
"""

import html
import pathlib
import sys

import zarvo_core
from zarvo_core import _native

# Small helpers the demo shares with the tests: a tiny re-indenter.
TEST_HELPERS = pathlib.Path(__file__).resolve().parent.parent / "tests" / "python"


def show_module() -> None:
    print("zarvo_core", zarvo_core.__version__)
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


def show_template_parser() -> None:
    from zarvo_core import sandbox

    parser = _native.template_parser
    source = '<p class="greeting">Hello {{ user["name"] }}, you have {{ len(messages) }} new messages.</p>'
    template = parser.parse_template(source)
    print("\nparse_template reads a template and checks it:")
    print("  template:", source)
    print("  elements:", [type(element._0).__name__ for element in template.elements])
    print("  used variables:", [token.content for token in template.used_variables])
    code = parser.compile_template(template)
    print("compile_template turns it into the source of a function that the host runs:")
    for line in code.splitlines():
        print("   ", line)

    # A tiny runtime: a string is HTML already; an expression node is
    # evaluated by the sandbox the package ships, and its value escaped.
    class ExprNode:
        def __init__(self, source: str, span: tuple[int, int], expression: str, used: tuple[str, ...]) -> None:
            self.expression = expression

    namespace = {"ExprNode": ExprNode, "source": source}
    exec(code, namespace)
    variables = {"user": {"name": "Ada <admin>"}, "messages": ["a", "b", "c"], "len": len}
    rendered = "".join(item if isinstance(item, str) else html.escape(str(sandbox.evaluate(item.expression, variables)))
                       for item in namespace["generate_template"]())
    print("and a tiny runtime renders it:", rendered)
    for bad in ("<p>{{ user. }}</p>", "<div>\n  <span>\n</div>"):
        try:
            parser.parse_template(bad)
        except SyntaxError as error:
            diagnostic = parser.diagnostic_of(error)
            assert diagnostic is not None
            print(f"  {bad!r} is refused: {diagnostic.code} at {diagnostic.start_line}:{diagnostic.start_column}: "
                  f"{str(error).splitlines()[-1].strip().removeprefix('= ')}")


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


def show_safe_eval() -> None:
    rewriter = _native.safe_eval
    if not hasattr(rewriter, "safe_eval"):
        return
    expression = "[item.title() for item in items if item != skip][:limit]"
    code = rewriter.safe_eval(expression)
    print("\nsafe_eval rewrites a template expression into sandbox calls:")
    print("  expression:", expression)
    print("  rewritten: ", code)

    # The host the package ships (zarvo_core.sandbox): names from the context
    # only, no private attributes, no frames or generators to walk, format
    # strings through the same checks, bounded widths.
    from zarvo_core import sandbox

    context = {"items": ["tea", "cake", "jam"], "skip": "cake", "limit": 5}
    print("  evaluated: ", sandbox.evaluate(expression, context))
    print("  and an f-string:", sandbox.evaluate("f'{len(items)} items, {skip!r:>8}'",
                                                 {"items": [1, 2], "skip": "x", "len": len}))
    print("  and a format string:", sandbox.evaluate("'{0[0]} and {0[2]}: {n}'.format(items, n=len(items))",
                                                     dict(context, len=len)))
    escape = "(x for x in [0]).gi_frame.f_builtins['__import__']('os').system('id')"
    try:
        sandbox.evaluate(escape, {})
    except sandbox.SandboxRefusal as refusal:
        print(f"  {escape!r} is refused by the host:\n    {refusal}")
    binding = "[0() for call in ['{0.__dict__}'.format]]"
    try:
        rewriter.safe_eval(binding)
    except SyntaxError as error:
        print(f"  {binding!r} is refused: {error}")

    # Untrusted text goes through an IsolatedSandbox: the same evaluation in
    # worker processes, bounded in time and memory from outside.
    print("\nIsolatedSandbox evaluates in worker processes with a time and a memory limit:")
    with sandbox.IsolatedSandbox(workers=1) as isolated:
        print("  evaluated:", isolated.evaluate(expression, context))
        for runaway in ("'ab' * 10**10", "user.__class__"):
            try:
                isolated.evaluate(runaway, {"user": "ada"})
            except sandbox.WorkerFailure as failure:
                print(f"  {runaway!r} ends its worker ({failure.cause}): {failure}")
            except sandbox.SandboxRefusal as refusal:
                print(f"  {runaway!r} is refused: {refusal}")
        print("  and the pool goes on, in a fresh worker after the failure:", isolated.evaluate("items[-1].upper()", context))


def show_template_formatter() -> None:
    formatter = _native.template_formatter
    messy = ('<section class="card"><h2>{{ title }}</h2>  <ul>\n<li   class = "item">a</li><li>b</li></ul>'
             '\n\n\n{# fmt: off #}<pre   >  kept  </pre></section>')
    print("\nformat_template lays out a component and proves only layout changed:")
    print("  before:", repr(messy))
    for line in formatter.format_template(messy).splitlines():
        print("   ", line)
    try:
        formatter.format_template('<div class="a" {# fmt: skip #}></div>')
    except formatter.TemplateFormatError as error:
        print(f"  a skip directive with nothing to skip is refused: {error.code} at {error.range}: {error.message}")


def show_embedded_format() -> None:
    # The host's providers: here the tests' tiny re-indenter for JavaScript and
    # CSS. A host would call its own formatters and cache on their identities.
    sys.path.insert(0, str(TEST_HELPERS))
    from embedded_providers import reindent

    formatter = _native.template_formatter
    providers = {"javascript": reindent, "css": reindent}  # no provider for a language: "unavailable"
    source = ('<div><script>\nif (ready) {\nstart();\n}\n</script><style>\np {\ncolor: red;\n}\n</style>'
              '<script type="text/x-template">{{ raw }}</script></div>')
    plan = formatter.prepare_embedded_format(source)
    cache_key = formatter.python_expression_provider()
    print(f"\nprepare_embedded_format hands out {len(plan.requests)} bodies (cache key {cache_key}):")
    replies = []
    for region_id, language, _context, _source, text, _range, _indent, _newline in plan.requests:
        provider = providers.get(language)
        if provider is None:
            replies.append(("unavailable", plan.id, region_id, None, None, f"no {language} formatter"))
        else:
            replies.append(("formatted", plan.id, region_id, provider(text), "tiny-reindent@1", None))
    composed, notices, identities = formatter.finish_embedded_format(plan, replies)
    for line in composed.splitlines():
        print("   ", line)
    for code, message, region_id, _language in notices:
        print(f"  notice for {region_id}: {code}: {message}")
    print("  provider identities:", identities)


def show_i18n() -> None:
    i18n = _native.i18n
    print("\nlocales:", {value: (i18n.canonicalize_locale(value), i18n.locale_direction(value))
                         for value in ("iw-il", "EN_us", "ar", "und")})
    catalog = i18n.TextCatalog("en", "hello = Hello\n    .title = Greeting\n", "demo.ftl")
    print("TextCatalog:", catalog.entries(), repr(catalog.format("hello")), repr(catalog.format("hello", "title")))
    if not hasattr(i18n.CatalogCompiler, "compile"):
        return
    import json

    source = ("# @param {Decimal} $n - unread count\n"
              "inbox = { $n ->\n    [0] No new mail\n    [one] { NUMBER($n, profile: \"plain\") } new message\n"
              "   *[other] { NUMBER($n, profile: \"plain\") } new messages\n}\n"
              "# @param {Slot} $link - where the terms are\n# @param {str} $name - the reader\n"
              "terms = { $name }, please read { $link } first.\n")
    request = {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
               "catalogs": [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0,
                             "locale": "en", "source": source}],
               "formats": {"number": {"plain": {}}}}
    compiled = i18n.CatalogCompiler().compile(json.dumps(request))
    for n in ("0", "1", "1234.5"):
        print(f"  inbox n={n}:", repr(compiled.format("en", "inbox", json.dumps({"n": ["decimal", n]}))))
    rich = compiled.resolve_rich_json("en", "terms", json.dumps({"name": ["str", "Ada"]}), '["link"]')
    print("  terms:", json.loads(rich)["segments"])


def show_catalog_compiler() -> None:
    import json

    i18n = _native.i18n
    app = [{"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "en",
            "source": "# @param {str} $name\nhello = Hello { $name }!\n"},
           {"path": "app/de.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "de",
            "source": "hello = Hallo { $name }!\n"}]
    request = {"schema_version": 1, "active_locales": ["en", "de"], "fallbacks": {"de": ["en"]},
               "packages": [{"name": "app", "source_locale": "en"}], "catalogs": app}
    compiler = i18n.CatalogCompiler()
    compiled = compiler.compile(json.dumps(request))
    artifact = json.loads(compiled.artifact_json())
    print("\ncatalog compiler: revision", compiled.revision)
    print("  manifest de/hello:", json.dumps(artifact["manifest"]["de"]["hello"])[:160], "...")
    print("  compiled de entry:", repr(artifact["artifacts"]["de"]))
    unit = compiler.compile_link_unit(json.dumps(request))
    linked = dict(request, packages=[], catalogs=[],
                  link_units=[{"artifact_json": unit, "layer": "base", "precedence": 0}])
    print("  link unit:", len(unit), "bytes; linked back, same revision:",
          compiler.compile(json.dumps(linked)).revision == compiled.revision)
    try:
        compiler.compile(json.dumps(dict(request, fallbacks={"de": ["en", "en"]})))
    except i18n.I18nCompileError as error:
        print("  refused:", error.diagnostic_json)
    print("  one compiler may serve many threads; only an internal failure poisons it")


if __name__ == "__main__":
    show_module()
    show_template_parser()
    show_html_transform()
    show_safe_eval()
    show_template_formatter()
    show_embedded_format()
    show_i18n()
    show_catalog_compiler()
