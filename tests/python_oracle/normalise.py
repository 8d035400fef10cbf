"""Maps the pyast-dump JSON of our tree to the shape of CPython's `ast`.

Both sides become plain nested values: a node is a dict with "_type" (the
CPython class name), its CPython fields, and "_pos" (start, end) in UTF-8
bytes of the parsed text when the node has a position. Constants become
("Constant", type name, repr) so that comparison is type-strict (True is not
1, 1.0 is not 1). `from_ours` reads our dump; `from_cpython` reads an
`ast` tree. Strings: a plain or bytes value is one Constant (parts joined,
`kind` "u" when the first part has the u prefix); an f-string value is one
JoinedStr whose literal runs are merged across parts and fields (debug text
included, as CPython builds it) with empty ones dropped. Texts that hold a
surrogate arrive as code point lists, so lone surrogates survive JSON.
Statements and patterns are mapped in their own section below.

Positions that differ by design are listed in BY_DESIGN below and marked
"_pos_skip" instead of being compared.
"""

import ast
import re
import sys

# Node positions that differ from CPython on purpose, in one place.
BY_DESIGN = {
    "generator_argument": "a generator that is the sole unparenthesized argument of a call covers the "
    "element through its last clause; CPython's range includes the call's parentheses",
    "star_parameter": "the `arg` of `*args` / `**kwargs` starts at the star; CPython's covers the name only",
    "fstring_inner": "the literal parts, fields and format specs inside an f-string: CPython 3.11 gives them "
    "the position of the whole string (the expressions inside fields are compared)",
    "fstring_tuple": "an unparenthesized tuple that is a whole f-string field (`f'{3,}'`): CPython 3.11 widens "
    "it by one character on each side; 3.12 and later agree with ours",
}

_SKIP_FIELDS = {"type_comment"}

# Conversion characters as CPython's FormattedValue stores them.
_CONVERSIONS = {"None": -1, "Str": ord("s"), "Repr": ord("r"), "Ascii": ord("a")}


def _const(value):
    return ("Constant", type(value).__name__, repr(value))


def _node(type_name, pos, **fields):
    out = {"_type": type_name}
    out.update(fields)
    if pos is not None:
        out["_pos"] = tuple(pos)
    return out


def _ctx(name):
    return {"_type": name}


def _number(value):
    kind = value["_type"]
    if kind == "Int":
        if "small" in value:
            return int(value["small"])
        return int(value["big"].replace("_", ""), 0)
    if kind == "Float":
        return float.fromhex(value["hex"])
    return complex(float.fromhex(value["real"]), float.fromhex(value["imag"]))


def _arg(param, skip_pos=False):
    if param is None:
        return None
    out = _node("arg", param["range"], arg=param["name"]["id"], annotation=_expr(param["annotation"]))
    if skip_pos:
        out["_pos_skip"] = "star_parameter"
        del out["_pos"]
    return out


def _arguments(params):
    if params is None:
        return _node("arguments", None, posonlyargs=[], args=[], vararg=None, kwonlyargs=[], kw_defaults=[],
                     kwarg=None, defaults=[])
    positional = params["posonlyargs"] + params["args"]
    return _node(
        "arguments",
        None,
        posonlyargs=[_arg(p["parameter"]) for p in params["posonlyargs"]],
        args=[_arg(p["parameter"]) for p in params["args"]],
        vararg=_arg(params["vararg"], skip_pos=True),
        kwonlyargs=[_arg(p["parameter"]) for p in params["kwonlyargs"]],
        kw_defaults=[_expr(p["default"]) for p in params["kwonlyargs"]],
        kwarg=_arg(params["kwarg"], skip_pos=True),
        defaults=[_expr(p["default"]) for p in positional if p["default"] is not None],
    )


def _comprehensions(gens):
    return [
        _node("comprehension", None, target=_expr(g["target"]), iter=_expr(g["iter"]),
              ifs=[_expr(i) for i in g["ifs"]], is_async=int(g["is_async"]))
        for g in gens
    ]


def _exprs(items):
    return [_expr(i) for i in items]


def _text(item, name="value"):
    """A text of the dump: the code point list when there is one (the text
    holds a surrogate), else the JSON string."""
    code_points = item.get(name + "_code_points")
    if code_points is not None:
        return "".join(chr(c) for c in code_points)
    return item[name]


def _inner(type_name, **fields):
    out = _node(type_name, None, **fields)
    out["_pos_skip"] = "fstring_inner"
    return out


def _cpython_debug_text(text):
    """The literal CPython (3.12 and later) puts before a self-documenting
    field: the field's source with every `#` through the end of its line
    removed (the line break stays). CPython does this by characters, without
    regard to strings inside the expression; so does this model. Line breaks
    are LF, as CPython reads source text."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    if "#" not in text:
        return text
    out = []
    i = 0
    while i < len(text):
        if text[i] == "#":
            end = text.find("\n", i)
            if end < 0:
                break
            i = end
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


def _joined_values(parts):
    """The values of one JoinedStr: `parts` are ("text", str, u_prefixed)
    and ("field", element, False) items in source order; adjacent texts
    merge, empty ones go. CPython 3.12 and later mark a merged literal "u"
    when its first text comes from a u-prefixed part (3.11 marks only the
    first literal of a value, see _string)."""
    values = []
    pending = []
    pending_u = [False]

    def flush():
        text = "".join(pending)
        pending.clear()
        if text:
            values.append(_inner("Constant", value=_const(text)))
            if pending_u[0] and sys.version_info >= (3, 12):
                values[-1]["kind"] = "u"
        pending_u[0] = False

    for what, item, u_prefixed in parts:
        if what == "text":
            if not pending:
                pending_u[0] = u_prefixed
            pending.append(item)
            continue
        debug = item["debug_text"]
        if debug is not None:
            pending.append(_cpython_debug_text(_text(debug, "leading") + _text(debug, "expression")
                                               + _text(debug, "trailing")))
        flush()
        conversion = _CONVERSIONS[item["conversion"]]
        if debug is not None and conversion == -1 and item["format_spec"] is None:
            conversion = ord("r")
        spec = item["format_spec"]
        value = _expr(item["expression"])
        if item["expression"]["_type"] == "Tuple" and not item["expression"]["parenthesized"]:
            value.pop("_pos", None)
            value["_pos_skip"] = "fstring_tuple"
        values.append(_inner("FormattedValue", value=value, conversion=conversion,
                             format_spec=None if spec is None else _inner("JoinedStr", values=_elements(spec))))
    flush()
    return values


def _element_items(elements):
    # An f-string literal run that decodes to nothing (a backslash before a line
    # break) leaves no constant behind; an empty plain string part does.
    return [("text", _text(e), False) if e["_type"] == "Literal" else ("field", e, False) for e in elements
            if e["_type"] != "Literal" or _text(e)]


def _elements(spec):
    return _joined_values(_element_items(spec["elements"]))


def _string(node):
    parts = node["parts"]
    pos = node["range"]
    if node["_type"] == "BytesLiteral":
        return _node("Constant", pos, value=_const(bytes(b for p in parts for b in p["value"])))
    if node["_type"] == "StringLiteral":
        out = _node("Constant", pos, value=_const("".join(_text(p) for p in parts)))
        if parts and parts[0]["flags"] & 0x04:
            out["kind"] = "u"
        return out
    if node["_type"] == "TString":
        items = [i for p in parts for i in _element_items(p.get("elements", []))]
        return _node("TemplateStr", pos, values=_joined_values(items))
    items = []
    for part in parts:
        if part["_type"] == "StringLiteral":
            items.append(("text", _text(part), bool(part["flags"] & 0x04)))
        else:
            items.extend(_element_items(part["elements"]))
    values = _joined_values(items)
    # CPython marks the first merged literal "u" when it starts with a u part.
    if parts and parts[0]["_type"] == "StringLiteral" and parts[0]["flags"] & 0x04 and values \
            and values[0]["_type"] == "Constant":
        values[0]["kind"] = "u"
    return _node("JoinedStr", pos, values=values)


def _expr(node):
    if node is None:
        return None
    t = node["_type"]
    pos = node.get("range")
    if t == "BoolOp":
        return _node("BoolOp", pos, op=_ctx(node["op"]), values=_exprs(node["values"]))
    if t == "Named":
        return _node("NamedExpr", pos, target=_expr(node["target"]), value=_expr(node["value"]))
    if t == "BinOp":
        return _node("BinOp", pos, left=_expr(node["left"]), op=_ctx(node["op"]), right=_expr(node["right"]))
    if t == "UnaryOp":
        return _node("UnaryOp", pos, op=_ctx(node["op"]), operand=_expr(node["operand"]))
    if t == "Lambda":
        return _node("Lambda", pos, args=_arguments(node["parameters"]), body=_expr(node["body"]))
    if t == "If":
        return _node("IfExp", pos, test=_expr(node["test"]), body=_expr(node["body"]), orelse=_expr(node["orelse"]))
    if t == "Dict":
        return _node("Dict", pos, keys=[_expr(i["key"]) for i in node["items"]],
                     values=[_expr(i["value"]) for i in node["items"]])
    if t == "Set":
        return _node("Set", pos, elts=_exprs(node["elts"]))
    if t in ("ListComp", "SetComp"):
        return _node(t, pos, elt=_expr(node["elt"]), generators=_comprehensions(node["generators"]))
    if t == "Generator":
        out = _node("GeneratorExp", pos, elt=_expr(node["elt"]), generators=_comprehensions(node["generators"]))
        if not node["parenthesized"]:
            del out["_pos"]
            out["_pos_skip"] = "generator_argument"
        return out
    if t == "DictComp":
        return _node("DictComp", pos, key=_expr(node["key"]), value=_expr(node["value"]),
                     generators=_comprehensions(node["generators"]))
    if t in ("Await", "Yield", "YieldFrom"):
        return _node(t, pos, value=_expr(node["value"]))
    if t == "Compare":
        return _node("Compare", pos, left=_expr(node["left"]), ops=[_ctx(o) for o in node["ops"]],
                     comparators=_exprs(node["comparators"]))
    if t == "Call":
        arguments = node["arguments"]
        keywords = [
            _node("keyword", k["range"], arg=None if k["arg"] is None else k["arg"]["id"], value=_expr(k["value"]))
            for k in arguments["keywords"]
        ]
        return _node("Call", pos, func=_expr(node["func"]), args=_exprs(arguments["args"]), keywords=keywords)
    if t in ("StringLiteral", "BytesLiteral", "FString", "TString"):
        return _string(node)
    if t == "NumberLiteral":
        return _node("Constant", pos, value=_const(_number(node["value"])))
    if t == "BooleanLiteral":
        return _node("Constant", pos, value=_const(bool(node["value"])))
    if t == "NoneLiteral":
        return _node("Constant", pos, value=_const(None))
    if t == "EllipsisLiteral":
        return _node("Constant", pos, value=_const(...))
    if t == "Attribute":
        return _node("Attribute", pos, value=_expr(node["value"]), attr=node["attr"]["id"], ctx=_ctx(node["ctx"]))
    if t == "Subscript":
        return _node("Subscript", pos, value=_expr(node["value"]), slice=_expr(node["slice"]), ctx=_ctx(node["ctx"]))
    if t == "Starred":
        return _node("Starred", pos, value=_expr(node["value"]), ctx=_ctx(node["ctx"]))
    if t == "Name":
        return _node("Name", pos, id=node["id"], ctx=_ctx(node["ctx"]))
    if t in ("List", "Tuple"):
        return _node(t, pos, elts=_exprs(node["elts"]), ctx=_ctx(node["ctx"]))
    if t == "Slice":
        return _node("Slice", pos, lower=_expr(node["lower"]), upper=_expr(node["upper"]), step=_expr(node["step"]))
    return _node("Unsupported:" + t, pos)


def from_ours(tree):
    """The normalised expression of a dumped `ModExpression` (its body), or
    the normalised `Module` of a dumped `ModModule`."""
    if tree["_type"] == "ModExpression":
        return _expr(tree["body"])
    return _node("Module", None, body=_stmts(tree["body"]), type_ignores=[])


# ---------------------------------------------------------------------------
# Statements, patterns and type parameters.
#
# Our tree differs from CPython's in shape here: `is_async` picks the Async*
# class, `is_star` picks TryStar, `elif`/`else` clauses become an `orelse`
# holding a nested If (which starts at `elif` and runs to the end of the
# chain), class arguments split into `bases`/`keywords`, class-pattern
# arguments into `patterns`/`kwd_attrs`/`kwd_patterns`, and parameter lists
# into `arguments` (done by `_arguments` above). Fields that the running
# CPython lacks (type parameters before 3.12) are left out.

BY_DESIGN["decorated_definition"] = ("a decorated function or class starts at its first decorator; CPython's "
                                     "starts at `def` / `class` (or `async`)")


def _has_field(cls_name, field):
    cls = getattr(ast, cls_name, None)
    return cls is not None and field in cls._fields


def _stmts(items):
    return [_stmt(s) for s in items]


def _name_text(identifier):
    return None if identifier is None else identifier["id"]


def _type_params(params):
    if params is None:
        return []
    out = []
    for tp in params["type_params"]:
        fields = {"name": tp["name"]["id"]}
        if tp["_type"] == "TypeVar":
            fields["bound"] = _expr(tp["bound"])
        if _has_field(tp["_type"], "default_value"):
            fields["default_value"] = _expr(tp["default"])
        out.append(_node(tp["_type"], tp["range"], **fields))
    return out


def _with_type_params(type_name, fields, node):
    if _has_field(type_name, "type_params"):
        fields["type_params"] = _type_params(node["type_params"])
    return fields


def _definition(type_name, node, fields):
    out = _node(type_name, node["range"], **_with_type_params(type_name, fields, node))
    if node["decorator_list"]:
        del out["_pos"]
        out["_pos_skip"] = "decorated_definition"
    return out


def _if_chain(test, body, clauses, pos):
    """An If with its elif/else clauses folded into nested `orelse` Ifs."""
    orelse = []
    if clauses:
        first = clauses[0]
        if first["test"] is None:
            orelse = _stmts(first["body"])
        else:
            orelse = [_if_chain(first["test"], first["body"], clauses[1:],
                                (first["range"][0], clauses[-1]["range"][1]))]
    return _node("If", pos, test=_expr(test), body=_stmts(body), orelse=orelse)


def _alias(a):
    return _node("alias", a["range"], name=a["name"]["id"], asname=_name_text(a["asname"]))


def _pattern(p):
    t = p["_type"]
    pos = p["range"]
    if t == "MatchValue":
        return _node(t, pos, value=_expr(p["value"]))
    if t == "MatchSingleton":
        return _node(t, pos, value={"None": None, "True": True, "False": False}[p["value"]])
    if t == "MatchSequence":
        return _node(t, pos, patterns=[_pattern(q) for q in p["patterns"]])
    if t == "MatchMapping":
        return _node(t, pos, keys=_exprs(p["keys"]), patterns=[_pattern(q) for q in p["patterns"]],
                     rest=_name_text(p["rest"]))
    if t == "MatchClass":
        arguments = p["arguments"]
        return _node(t, pos, cls=_expr(p["cls"]), patterns=[_pattern(q) for q in arguments["patterns"]],
                     kwd_attrs=[k["attr"]["id"] for k in arguments["keywords"]],
                     kwd_patterns=[_pattern(k["pattern"]) for k in arguments["keywords"]])
    if t == "MatchStar":
        return _node(t, pos, name=_name_text(p["name"]))
    if t == "MatchAs":
        return _node(t, pos, pattern=None if p["pattern"] is None else _pattern(p["pattern"]),
                     name=_name_text(p["name"]))
    if t == "MatchOr":
        return _node(t, pos, patterns=[_pattern(q) for q in p["patterns"]])
    return _node("Unsupported:" + t, pos)


def _stmt(node):
    t = node["_type"]
    pos = node["range"]
    if t == "FunctionDef":
        return _definition("AsyncFunctionDef" if node["is_async"] else "FunctionDef", node, dict(
            name=node["name"]["id"], args=_arguments(node["parameters"]), body=_stmts(node["body"]),
            decorator_list=[_expr(d["expression"]) for d in node["decorator_list"]],
            returns=_expr(node["returns"])))
    if t == "ClassDef":
        arguments = node["arguments"] or {"args": [], "keywords": []}
        keywords = [_node("keyword", k["range"], arg=_name_text(k["arg"]), value=_expr(k["value"]))
                    for k in arguments["keywords"]]
        return _definition("ClassDef", node, dict(
            name=node["name"]["id"], bases=_exprs(arguments["args"]), keywords=keywords, body=_stmts(node["body"]),
            decorator_list=[_expr(d["expression"]) for d in node["decorator_list"]]))
    if t == "Return":
        return _node(t, pos, value=_expr(node["value"]))
    if t == "Delete":
        return _node(t, pos, targets=_exprs(node["targets"]))
    if t == "TypeAlias":
        return _node(t, pos, name=_expr(node["name"]), type_params=_type_params(node["type_params"]),
                     value=_expr(node["value"]))
    if t == "Assign":
        return _node(t, pos, targets=_exprs(node["targets"]), value=_expr(node["value"]))
    if t == "AugAssign":
        return _node(t, pos, target=_expr(node["target"]), op=_ctx(node["op"]), value=_expr(node["value"]))
    if t == "AnnAssign":
        return _node(t, pos, target=_expr(node["target"]), annotation=_expr(node["annotation"]),
                     value=_expr(node["value"]), simple=int(node["simple"]))
    if t == "For":
        return _node("AsyncFor" if node["is_async"] else "For", pos, target=_expr(node["target"]),
                     iter=_expr(node["iter"]), body=_stmts(node["body"]), orelse=_stmts(node["orelse"]))
    if t == "While":
        return _node(t, pos, test=_expr(node["test"]), body=_stmts(node["body"]), orelse=_stmts(node["orelse"]))
    if t == "If":
        return _if_chain(node["test"], node["body"], node["elif_else_clauses"], pos)
    if t == "With":
        items = [_node("withitem", None, context_expr=_expr(i["context_expr"]),
                       optional_vars=_expr(i["optional_vars"])) for i in node["items"]]
        return _node("AsyncWith" if node["is_async"] else "With", pos, items=items, body=_stmts(node["body"]))
    if t == "Match":
        cases = [_node("match_case", None, pattern=_pattern(c["pattern"]), guard=_expr(c["guard"]),
                       body=_stmts(c["body"])) for c in node["cases"]]
        return _node(t, pos, subject=_expr(node["subject"]), cases=cases)
    if t == "Raise":
        return _node(t, pos, exc=_expr(node["exc"]), cause=_expr(node["cause"]))
    if t == "Try":
        handlers = [_node("ExceptHandler", h["range"], type=_expr(h["type"]), name=_name_text(h["name"]),
                          body=_stmts(h["body"])) for h in node["handlers"]]
        return _node("TryStar" if node["is_star"] else "Try", pos, body=_stmts(node["body"]), handlers=handlers,
                     orelse=_stmts(node["orelse"]), finalbody=_stmts(node["finalbody"]))
    if t == "Assert":
        return _node(t, pos, test=_expr(node["test"]), msg=_expr(node["msg"]))
    if t == "Import":
        return _node(t, pos, names=[_alias(a) for a in node["names"]])
    if t == "ImportFrom":
        return _node(t, pos, module=_name_text(node["module"]), names=[_alias(a) for a in node["names"]],
                     level=node["level"])
    if t in ("Global", "Nonlocal"):
        return _node(t, pos, names=[n["id"] for n in node["names"]])
    if t == "Expr":
        return _node(t, pos, value=_expr(node["value"]))
    if t in ("Pass", "Break", "Continue"):
        return _node(t, pos)
    return _node("Unsupported:" + t, pos)


_LINE_BREAK = re.compile(rb"\r\n|\n|\r")


def line_starts(data: bytes):
    starts = [0]
    for match in _LINE_BREAK.finditer(data):
        starts.append(match.end())
    return starts


def from_cpython(node, starts):
    """The normalised form of an `ast` node; `starts` are the byte offsets of
    the parsed text's line starts (see `line_starts`)."""
    if isinstance(node, list):
        return [from_cpython(n, starts) for n in node]
    if not isinstance(node, ast.AST):
        return node
    if isinstance(node, ast.Constant):
        out = {"_type": "Constant", "value": _const(node.value)}
        if node.kind is not None:
            out["kind"] = node.kind
    else:
        out = {"_type": type(node).__name__}
        for field in node._fields:
            if field in _SKIP_FIELDS:
                continue
            out[field] = from_cpython(getattr(node, field, None), starts)
    if getattr(node, "end_lineno", None) is not None and hasattr(node, "lineno"):
        out["_pos"] = (starts[node.lineno - 1] + node.col_offset, starts[node.end_lineno - 1] + node.end_col_offset)
    return out


def first_difference(ours, theirs, path="body", tolerate=None):
    """None when equal, else (path, what) of the first difference. Type-strict;
    positions are compared unless our side marks them "_pos_skip", or
    `tolerate(ours_pos, theirs_pos)` accepts the pair."""
    if isinstance(theirs, dict) and isinstance(ours, dict):
        if ours.get("_type") != theirs.get("_type"):
            return path, f"type {ours.get('_type')} != {theirs.get('_type')}"
        for key in theirs:
            if key == "_pos":
                if "_pos_skip" in ours:
                    continue
                if ours.get("_pos") != theirs["_pos"] and not (tolerate and tolerate(ours.get("_pos"), theirs["_pos"])):
                    return path, f"position {ours.get('_pos')} != {theirs['_pos']}"
                continue
            if key not in ours:
                return path, f"missing field {key}"
            found = first_difference(ours[key], theirs[key], f"{path}.{key}", tolerate)
            if found:
                return found
        for key in ours:
            if key not in theirs and key not in ("_pos", "_pos_skip"):
                return path, f"extra field {key}"
        return None
    if isinstance(theirs, list) and isinstance(ours, list):
        if len(ours) != len(theirs):
            return path, f"length {len(ours)} != {len(theirs)}"
        for i, (a, b) in enumerate(zip(ours, theirs)):
            found = first_difference(a, b, f"{path}[{i}]", tolerate)
            if found:
                return found
        return None
    if type(ours) is not type(theirs) or ours != theirs:
        return path, f"value {ours!r} != {theirs!r}"
    return None


# Faults of a CPython release's `ast` that our tree does not copy, by the
# (major, minor) versions that have them.
ORACLE_QUIRKS = {
    "spec_empty_tail": ((3, 12), "CPython 3.12 (seen in 3.12.1) ends a format spec whose last part is a field with "
                        "an empty Constant (`f'{x:{w}}'`); 3.11 and 3.13 do not, nor do we"),
}


_EMPTY_STR = ("Constant", "str", "''")


def undo_quirks(value):
    """CPython's normalised tree with the quirks of the running release undone."""
    if sys.version_info[:2] != ORACLE_QUIRKS["spec_empty_tail"][0]:
        return value
    return _drop_empty_spec_parts(value)


def _drop_empty_spec_parts(value):
    if isinstance(value, list):
        return [_drop_empty_spec_parts(v) for v in value]
    if not isinstance(value, dict):
        return value
    out = {key: _drop_empty_spec_parts(item) for key, item in value.items()}
    spec = out.get("format_spec") if out.get("_type") == "FormattedValue" else None
    if spec is not None:
        spec["values"] = [v for v in spec["values"] if not (v.get("_type") == "Constant" and v.get("value") == _EMPTY_STR)]
    return out
