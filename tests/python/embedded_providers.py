"""A tiny re-indenting JavaScript and CSS provider for the embedded-format tests
and demo: each line is stripped and indented by two spaces per open brace,
bracket or parenthesis. Bodies handed out hold no token across lines, so
this changes layout only."""

OPENERS = "{[("
CLOSERS = "}])"


def reindent(text: str) -> str:
    lines = []
    depth = 0
    for raw in text.split("\n"):
        line = raw.strip()
        leading = len(line) - len(line.lstrip(CLOSERS))
        lines.append(("  " * max(depth - leading, 0) + line) if line else "")
        depth = max(depth + sum(line.count(c) for c in OPENERS) - sum(line.count(c) for c in CLOSERS), 0)
    return "\n".join(lines)


def reply(plan_id: str, request: tuple, identity: str = "tiny@1") -> tuple:
    region_id, language, _context, _source, text = request[:5]
    if language not in ("javascript", "css"):
        return ("unavailable", plan_id, region_id, None, None, f"no provider for {language}")
    return ("formatted", plan_id, region_id, reindent(text), identity, None)
