"""The binding layer, through the test-only `_binding_probe` module.

Argument matching and conversion texts, deferred errors and their attribute
order, ParseDiagnostic objects, class registration, and the call runner's
handling of broken invariants.
"""

import inspect
import subprocess
import sys
import weakref

import pytest


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda p: p.parse_template(),
         "parse_template() missing 1 required positional argument: 'input'"),
        (lambda p: p.parse_template("a", None, None, 4),
         "parse_template() takes from 1 to 3 positional arguments but 4 were given"),
        (lambda p: p.safe_eval("a", "b"),
         "safe_eval() takes 1 positional arguments but 2 were given"),
        (lambda p: p.safe_eval(),
         "safe_eval() missing 1 required positional argument: 'source'"),
        (lambda p: p.parse_template("a", langg="py"),
         "parse_template() got an unexpected keyword argument 'langg'"),
        (lambda p: p.parse_template("a", input="b"),
         "parse_template() got multiple values for argument 'input'"),
        (lambda p: p.Record(),
         "Record.__new__() missing 2 required positional arguments: 'names' and 'count'"),
        (lambda p: p.Record(["a"], 1, True, None, 5),
         "Record.__new__() takes from 2 to 4 positional arguments but 5 were given"),
        (lambda p: p.Record(["a"], count=1, names=["b"]),
         "Record.__new__() got multiple values for argument 'names'"),
        (lambda p: p.parse_template(5),
         "argument 'input': 'int' object cannot be cast as 'str'"),
        (lambda p: p.parse_template("x", lang=b"py"),
         "argument 'lang': 'bytes' object cannot be cast as 'str'"),
        (lambda p: p.Record("abc", 1),
         "argument 'names': Can't extract `str` to `Vec`"),
        (lambda p: p.Record(5, 1),
         "argument 'names': 'int' object cannot be cast as 'Sequence'"),
        (lambda p: p.Record((x for x in ["a"]), 1),
         "argument 'names': 'generator' object cannot be cast as 'Sequence'"),
        (lambda p: p.Record(["a", 3], 1),
         "argument 'names': 'int' object cannot be cast as 'str'"),
        (lambda p: p.Record(["a"], "1"),
         "argument 'count': 'str' object cannot be interpreted as an integer"),
        (lambda p: p.Record(["a"], 1, 1),
         "argument 'enabled': 'int' object cannot be cast as 'bool'"),
        (lambda p: p.Record(["a"], 1, False, [1, 2]),
         "argument 'line_col': 'list' object cannot be cast as 'tuple'"),
        (lambda p: p.integers(u8="x"),
         "argument 'u8': 'str' object cannot be interpreted as an integer"),
    ],
)
def test_argument_type_errors(probe, call, message):
    with pytest.raises(TypeError) as raised:
        call(probe)
    assert type(raised.value) is TypeError
    assert str(raised.value) == message


def test_prefixed_error_keeps_the_original_as_cause(probe):
    with pytest.raises(TypeError) as raised:
        probe.safe_eval(source=5)
    assert str(raised.value) == "argument 'source': 'int' object cannot be cast as 'str'"
    cause = raised.value.__cause__
    assert type(cause) is TypeError
    assert str(cause) == "'int' object cannot be cast as 'str'"


def test_conversions_accept_what_they_should(probe):
    class Index:
        def __index__(self):
            return 7

    record = probe.Record(("a", "b"), Index(), True, (1, 2))
    assert repr(record) == "Record(names=[a, b], count=7, enabled=true, line_col=(1, 2))"
    assert repr(probe.Record(["x"], count=0)) == "Record(names=[x], count=0, enabled=false)"
    assert probe.parse_template(input="t", user_rules=3) == ("t", None, 3)
    assert probe.parse_template("t", "py") == ("t", "py", None)
    assert probe.integers(255, -2**31, 2**32 - 1, -2**63, 2**64 - 1) == (255, -2**31, 2**32 - 1, 2**64 - 1, -2**63)


@pytest.mark.parametrize(
    "kwargs", [{"u8": 256}, {"u8": -1}, {"i32": 2**31}, {"u32": -1}, {"u32": 2**32}],
)
def test_narrow_integers_overflow_without_prefix(probe, kwargs):
    with pytest.raises(OverflowError) as raised:
        probe.integers(**kwargs)
    assert str(raised.value) == "out of range integral type conversion attempted"
    assert raised.value.__notes__ == [f"argument '{next(iter(kwargs))}'"]


@pytest.mark.parametrize("kwargs", [{"u64": -1}, {"u64": 2**64}, {"i64": 2**63}])
def test_wide_integers_raise_the_interpreters_overflow(probe, kwargs):
    with pytest.raises(OverflowError) as raised:
        probe.integers(**kwargs)
    assert not str(raised.value).startswith("argument")
    assert raised.value.__notes__ == [f"argument '{next(iter(kwargs))}'"]


def test_tuple_length_error_is_a_value_error_without_prefix(probe):
    with pytest.raises(ValueError) as raised:
        probe.Record(["a"], 1, False, (1, 2, 3))
    assert str(raised.value) == "expected tuple of length 2, but got tuple of length 3"


def test_negative_count_overflows(probe):
    with pytest.raises(OverflowError):
        probe.Record(["a"], -1)


def test_lone_surrogate_raises_the_encoding_error(probe):
    with pytest.raises(UnicodeEncodeError):
        probe.safe_eval("\ud800")
    with pytest.raises(UnicodeEncodeError):
        probe.Record(["\ud800"], 1)


def test_numpy_bool_is_accepted(probe):
    numpy = pytest.importorskip("numpy")
    assert "enabled=true" in repr(probe.Record(["a"], 1, numpy.bool_(True)))


def test_any_sequence_of_str_is_accepted(probe):
    class Names:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            if index >= 2:
                raise IndexError(index)
            return f"n{index}"

    import collections.abc
    collections.abc.Sequence.register(Names)
    assert repr(probe.Record(Names(), 1)).startswith("Record(names=[n0, n1]")


@pytest.mark.parametrize(
    "kind, error_type",
    [("value", ValueError), ("syntax", SyntaxError), ("type", TypeError)],
)
def test_deferred_builtin_errors(probe, kind, error_type):
    with pytest.raises(error_type) as raised:
        probe.raise_lazy(kind, "the message")
    assert type(raised.value) is error_type
    assert raised.value.args == ("the message",)


def test_deferred_own_errors_use_the_module_types(probe):
    from zarvo_core import _native  # noqa: F401  (the probe has its own copies of the types)

    with pytest.raises(ValueError) as raised:
        probe.raise_lazy("format", "bad format")
    assert type(raised.value).__name__ == "TemplateFormatError"
    assert type(raised.value).__module__ == "zarvo_core.template_formatter"
    assert raised.value.args == ("bad format",)
    with pytest.raises(ValueError) as raised:
        probe.raise_lazy("i18n", "bad catalog")
    assert type(raised.value).__name__ == "I18nCompileError"


def test_format_error_attributes(probe):
    with pytest.raises(ValueError) as raised:
        probe.raise_format_error(True)
    error = raised.value
    assert list(vars(error)) == ["code", "message", "range", "diagnostic"]
    assert error.code == "zarvo.format.syntax"
    assert error.message == str(error) == "format failed"
    assert error.range == (3, 5)
    assert error.diagnostic.start_index == 3

    with pytest.raises(ValueError) as raised:
        probe.raise_format_error(False)
    assert raised.value.range is None and raised.value.diagnostic is None


def test_i18n_error_attributes(probe):
    with pytest.raises(ValueError) as raised:
        probe.raise_i18n_error()
    assert list(vars(raised.value)) == ["code", "diagnostic_json"]
    assert raised.value.code == "I18N_PROBE"
    assert raised.value.diagnostic_json == '{"code":"I18N_PROBE"}'
    assert str(raised.value) == "catalog broken" and raised.value.args == ("catalog broken",)


def test_fetch_without_pending_error(probe):
    with pytest.raises(SystemError) as raised:
        probe.fetch_without_error()
    assert str(raised.value) == "attempted to fetch exception but none was set"


def test_parse_diagnostic_objects(probe):
    located = probe.diagnostic(True)
    assert repr(located) == (
        'ParseDiagnostic(code="zarvo.parse.syntax", start_index=Some(3), end_index=Some(3), '
        "start_line=Some(1), start_column=Some(4), end_line=Some(1), end_column=Some(4))"
    )
    assert located.message == 'Parse error: expected "x"\n at 1:4'
    assert "Parse error" not in repr(located)
    bare = probe.diagnostic(with_positions=False)
    assert repr(bare) == (
        'ParseDiagnostic(code="zarvo.parse.value", start_index=None, end_index=None, start_line=None, '
        "start_column=None, end_line=None, end_column=None)"
    )
    assert [bare.start_index, bare.end_index, bare.start_line, bare.start_column, bare.end_line,
            bare.end_column] == [None] * 6
    assert bare.code is not bare.code
    assert bare == bare and bare != probe.diagnostic(False)
    assert hash(bare) == hash(bare)
    with pytest.raises(TypeError):
        type(bare)()
    with pytest.raises(AttributeError):
        bare.code = "x"


def test_broken_invariant_becomes_internal_error_and_next_call_works(probe):
    with pytest.raises(probe.InternalError) as raised:
        probe.broken_invariant()
    assert str(raised.value) == "probe invariant broken"
    assert isinstance(raised.value, RuntimeError)
    with pytest.raises(probe.InternalError):
        probe.throws_unknown()
    assert probe.safe_eval("still works") == "still works"


def test_header_library_asserts_raise_internal_error_in_release_builds(probe):
    # The probe is compiled with the extension module's flags (a release build).
    assert probe.built_with_ndebug()
    for _ in range(2):
        with pytest.raises(probe.InternalError) as raised:
            probe.violate_library_assert()
        assert str(raised.value) == "RapidJSON assertion failed: IsString()"
    assert probe.safe_eval("still works") == "still works"


def test_lock_is_released_when_a_body_throws(probe):
    locker = probe.Locker()
    for _ in range(2):
        with pytest.raises(probe.InternalError) as raised:
            locker.fail_while_locked()
        assert str(raised.value) == "failed while holding the lock"
        assert locker.lock_is_free()


def test_failures_print_nothing_and_never_abort(probe):
    script = (
        "import sys; sys.path[:0] = sys.argv[1:]\n"
        "import _binding_probe as p\n"
        "for f in (p.broken_invariant, p.throws_unknown, p.fetch_without_error, lambda: p.safe_eval(1)):\n"
        "    try: f()\n"
        "    except Exception: pass\n"
    )
    from conftest import _probe_directories

    result = subprocess.run([sys.executable, "-c", script, *map(str, _probe_directories())],
                            capture_output=True, text=True, check=False)
    assert result.returncode == 0
    assert result.stdout == "" and result.stderr == ""


def test_class_registration(probe):
    record_type = probe.Record
    assert record_type.__module__ == "builtins" and record_type.__qualname__ == "Record"
    assert str(inspect.signature(record_type)) == "(names, count, enabled=False, line_col=None)"
    with pytest.raises(TypeError):
        type("Sub", (record_type,), {})
    record = record_type(["a"], 1)
    with pytest.raises(AttributeError):
        record.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(record)


def test_variant_classes_and_class_attributes(probe):
    shape = probe.Shape
    circle = shape.Circle
    assert circle.__name__ == "Shape_Circle" and issubclass(circle, shape)
    assert not hasattr(probe, "Shape_Circle")
    with pytest.raises(TypeError):
        shape()
    value = circle(5)
    assert isinstance(value, shape)
    assert len(value) == 1 and value[0] == 5 and list(value) == [5]
    assert circle.__match_args__ == ("_0",)
    assert isinstance(circle.UNIT, circle) and circle.UNIT[0] == 1
    match value:
        case shape.Circle(size):
            assert size == 5
    with pytest.raises(TypeError):
        type("Sub", (circle,), {})
