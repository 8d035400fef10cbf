"""The sample host the user documentation offers for `safe_eval`, run as the
page shows it (documented_host.py reads its code from the page): format
strings reach attributes and items only through its checks, and plain fields
keep working."""

import pytest

from documented_host import load_documented_host

# A global of this module: what a format string walking
# `user.__init__.__globals__` would hand out.
SECRET_KEY = "hunter2"


class User:
    def __init__(self, name):
        self.name = name


@pytest.fixture(scope="module")
def evaluate():
    return load_documented_host()["evaluate"]


def context():
    return {"user": User("Ada"), "a": 1, "b": "two", "str": str, "map": map, "list": list, "items": [10, 20]}


def test_unchecked_format_strings_do_leak():
    # What the host stands between: plain str.format walks attributes itself.
    assert "{0.__init__.__globals__[SECRET_KEY]}".format(User("Ada")) == SECRET_KEY


@pytest.mark.parametrize("expression", [
    "'{0.__init__.__globals__[SECRET_KEY]}'.format(user)",
    "'{u.__class__.__mro__}'.format_map({'u': user})",
    "('{0.' + '__class__}').format(user)",
    "'{.__class__}'.format(user)",
    "'{}{.__class__}'.format(a, user)",
    "'{0:{1.__class__}}'.format(a, user)",
    "'{0[0].__class__}'.format([user])",
    "str.format('{0.__class__}', user)",
    "str.format_map('{u.__class__}', {'u': user})",
    "list(map('{0.__class__}'.format, [user]))",
    "[f(user) for f in ['{0.__dict__}'.format]]",
])
def test_format_strings_go_through_the_checks(evaluate, expression):
    with pytest.raises(PermissionError, match="attribute '__"):
        evaluate(expression, context())


@pytest.mark.parametrize("expression, value", [
    ("'{0}-{1}'.format(a, b)", "1-two"),
    ("'{0.name}'.format(user)", "Ada"),
    ("'{.name} {}'.format(user, a)", "Ada 1"),
    ("'{} {}'.format(a, b)", "1 two"),
    ("'{u.name}/{n[1]}'.format_map({'u': user, 'n': items})", "Ada/20"),
    ("'{0[1]:>4}|{1!r}'.format(items, b)", "  20|'two'"),
    ("'{0:{1}}'.format(a, '>3')", "  1"),
    ("str.format('{0.name}', user)", "Ada"),
    ("list(map('<{}>'.format, items))", ["<10>", "<20>"]),
    ("f'{user.name!r:>6}'", " 'Ada'"),
])
def test_plain_fields_keep_working(evaluate, expression, value):
    assert evaluate(expression, context()) == value


def test_a_format_method_is_reusable(evaluate):
    # Auto-numbering starts again on every call of the same bound method.
    assert evaluate("[f(x) for f in ['{}!'.format] for x in items]", context()) == ["10!", "20!"]


def test_format_misuse_fails_like_str_format(evaluate):
    with pytest.raises(TypeError):
        evaluate("str.format(a)", context())
    with pytest.raises(IndexError):
        evaluate("'{1}'.format(a)", context())
