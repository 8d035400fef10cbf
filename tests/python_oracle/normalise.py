"""Maps the pyast-dump JSON of our tree to the shape of CPython's `ast`.

Both sides become plain nested values: a node is a dict with "_type" (the
CPython class name), its CPython fields, and "_pos" (start, end) in UTF-8
bytes of the parsed text when the node has a position. Constants become
("Constant", type name, repr) so that comparison is type-strict (True is not
1, 1.0 is not 1). `from_ours` reads our dump; `from_cpython` reads an
`ast` tree. The statement, string and f-string forms are extended as those
parts of the parser arrive.

Positions that differ by design are listed in BY_DESIGN below and marked
"_pos_skip" instead of being compared.
"""

import ast
import re

# Node positions that differ from CPython on purpose, in one place.
BY_DESIGN = {
    "generator_argument": "a generator that is the sole unparenthesized argument of a call covers the "
    "element through its last clause; CPython's range includes the call's parentheses",
    "star_parameter": "the `arg` of `*args` / `**kwargs` starts at the star; CPython's covers the name only",
}

_SKIP_FIELDS = {"type_comment", "kind"}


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


def _string(node):
    # Placeholder until string decoding exists: the parts' texts joined.
    parts = node["parts"]
    if node["_type"] == "BytesLiteral":
        return _node("Constant", node["range"], value=_const("".join(p["value"] for p in parts).encode("latin-1")))
    return _node("Constant", node["range"], value=_const("".join(p.get("value", "") for p in parts)))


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
    """The normalised expression of a dumped `ModExpression` (its body)."""
    if tree["_type"] == "ModExpression":
        return _expr(tree["body"])
    return _node("Module", None, body=[_node("Expr", s["range"], value=_expr(s.get("value"))) for s in tree["body"]])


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
    else:
        out = {"_type": type(node).__name__}
        for field in node._fields:
            if field in _SKIP_FIELDS:
                continue
            out[field] = from_cpython(getattr(node, field, None), starts)
    if getattr(node, "end_lineno", None) is not None and hasattr(node, "lineno"):
        out["_pos"] = (starts[node.lineno - 1] + node.col_offset, starts[node.end_lineno - 1] + node.end_col_offset)
    return out


def first_difference(ours, theirs, path="body"):
    """None when equal, else (path, what) of the first difference. Type-strict;
    positions are compared unless our side marks them "_pos_skip"."""
    if isinstance(theirs, dict) and isinstance(ours, dict):
        if ours.get("_type") != theirs.get("_type"):
            return path, f"type {ours.get('_type')} != {theirs.get('_type')}"
        for key in theirs:
            if key == "_pos":
                if "_pos_skip" in ours:
                    continue
                if ours.get("_pos") != theirs["_pos"]:
                    return path, f"position {ours.get('_pos')} != {theirs['_pos']}"
                continue
            if key not in ours:
                return path, f"missing field {key}"
            found = first_difference(ours[key], theirs[key], f"{path}.{key}")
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
            found = first_difference(a, b, f"{path}[{i}]")
            if found:
                return found
        return None
    if type(ours) is not type(theirs) or ours != theirs:
        return path, f"value {ours!r} != {theirs!r}"
    return None
