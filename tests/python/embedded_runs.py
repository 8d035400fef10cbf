"""Pages of n elements with script bodies standing after each other on one
line, for the growth tests and the growth sweep: `finish_embedded_format`
puts each body on lines of its own, and the rest of the line goes on after
its end tag. `finished(text)` sends every body back as it was asked for.
"""

from zarvo_core import template_formatter

RUNS = {
    "links and scripts on a line": lambda n: "<p>" + ('<a href="/xxxxxxxxxxxxxxxxxxxx" class="yyyyyyyyyyyyy">t</a>'
                                                      "<script>a();b();</script>") * n + "</p>",
    "c-if/c-elif chain of scripts": lambda n: ('<c-if cond="a"><script>a();b();</script></c-if>'
                                               + '<c-elif cond="b"><script>a();b();</script></c-elif>' * n),
    "inline text with scripts": lambda n: "<p>" + "some text <script>a();b();</script>" * n + "</p>",
}


def echoed(plan) -> list[tuple]:
    return [("formatted", plan.id, request[0], request[4], "echo@1", None) for request in plan.requests]


def finished(text: str) -> str:
    plan = template_formatter.prepare_embedded_format(text)
    return template_formatter.finish_embedded_format(plan, echoed(plan))[0]
