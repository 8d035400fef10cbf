"""One real call per submodule of an installed zarvo_core, through the
dotted imports users write. CI runs it in a fresh venv holding the package
built from the sdist, from a directory outside the source tree; it fails
(non-zero exit) if the package was imported from anywhere but the venv.
"""

import json
import pickle
import sys
import sysconfig
from importlib.metadata import version
from pathlib import Path

import zarvo_core
import zarvo_core._native
import zarvo_core.sandbox
import zarvo_core.template_parser
from zarvo_core._native.safe_eval import safe_eval
from zarvo_core.html_transform import transform_html
from zarvo_core.i18n import CatalogCompiler, canonicalize_locale
from zarvo_core.template_formatter import format_template
from zarvo_core.template_parser import analyze_browser_source, compile_template, parse_template

installed_in = Path(sysconfig.get_paths()["platlib"]).resolve()
package_dir = Path(zarvo_core.__file__).resolve().parent
assert package_dir.parent == installed_in, f"zarvo_core imported from {package_dir}, not from {installed_in}"
assert zarvo_core.template_parser is zarvo_core._native.template_parser
assert sys.modules["zarvo_core._native.safe_eval"] is zarvo_core.safe_eval
licences = sorted(path.name for path in (package_dir / "licenses").iterdir())
assert licences == ["tree-sitter-javascript.LICENSE", "tree-sitter.LICENSE"], licences

html, _ = transform_html("<div><p>Hi</p></div>", ["data-root"], ["data-v"])
assert html == '<div data-root="" data-v=""><p data-v="">Hi</p></div>', html

assert canonicalize_locale("en-us") == "en-US"
assert '"token":"hi"' in CatalogCompiler().analyze_source("app/en.ftl", "hi = Hi\n")
# Formatting reads ICU's locale data: German digits, months and list words.
catalog = CatalogCompiler().compile(json.dumps({
    "schema_version": 1,
    "active_locales": ["de"],
    "packages": [{"name": "app", "source_locale": "de"}],
    "catalogs": [{"path": "app/de.ftl", "package": "app", "layer": "base", "precedence": 0, "locale": "de",
                  "source": "hi = Hallo\n"}],
    "formats": {"number": {"plain": {}}, "date": {"day": {"length": "long"}}, "list": {"and": {"kind": "and", "length": "wide"}}},
}))
assert catalog.format("de", "hi") == "Hallo"
assert catalog.format_number("de", "plain", "-1234567.50") == "-1.234.567,50"
assert catalog.format_date("de", "day", 2024, 3, 5) == "5. März 2024", catalog.format_date("de", "day", 2024, 3, 5)
assert catalog.format_list("de", "and", ["Tee", "Kuchen"]) == "Tee und Kuchen"

rewritten = safe_eval("user.name")
assert rewritten.startswith("attribute(context, source, (0, 9), variable("), rewritten
assert zarvo_core.sandbox.evaluate("user['name'].title()", {"user": {"name": "ada"}}) == "Ada"
# The isolated evaluator's worker server is a fresh interpreter: it must find
# the same installed package.
with zarvo_core.sandbox.IsolatedSandbox(workers=1) as isolated:
    assert isolated.evaluate("user['name'].title()", {"user": {"name": "ada"}}) == "Ada"

formatted = format_template('<div>  <p class = "a">x</p>  </div>')
assert formatted.startswith("<div>"), formatted
try:
    format_template("<div>")
except zarvo_core.template_formatter.TemplateFormatError as error:
    again = pickle.loads(pickle.dumps(error))
    assert again.diagnostic.start_index == error.diagnostic.start_index == 0, again.diagnostic
else:
    raise AssertionError("an unclosed tag formats")
assert zarvo_core.__version__ == version("zarvo-core"), zarvo_core.__version__

template = parse_template("Hello {{ name }}!")
assert [token.content for token in template.used_variables] == ["name"]
assert "def generate_template():" in compile_template(template)
assert analyze_browser_source("items.filter((item) => item.price > limit)", "expression") == (
    True,
    [("items", 0, 5), ("limit", 36, 41)],
)

print(f"zarvo_core {package_dir}: one call per submodule passed")
