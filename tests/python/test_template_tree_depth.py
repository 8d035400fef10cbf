"""Deep trees built through the constructors, on a thread with a small stack.

The constructors share the nodes they are given, so each tree of a chain
built bottom-up holds the one before it. On a 32 KiB stack, 1,500 levels are
twice what a copy, comparison, repr or destruction recursing once per level
(or once per tree of the chain) survives, so the tests fail by crashing if
any of them recurses. Where threads cannot have a stack that small
(aarch64's minimum is 128 KiB), they run on the smallest one there is.
"""

import os
import threading

from zarvo_core import template_parser as tp

DEPTH = 1_500
STACK_SIZE = max(32 * 1024, os.sysconf("SC_THREAD_STACK_MIN"))


def tok(content, start, end, line_col):
    return tp.Token(content, start, end, line_col)


def chain(depth, leaf_name):
    start = tp.HtmlStartTag(tok("<div>", 0, 5, (1, 1)), tok("div", 1, 4, (1, 2)), [], False, [])
    end = tp.HtmlEndTag(tok("</div>", 5, 11, (1, 6)), tok("div", 7, 10, (1, 8)), [])
    leaf = tp.HtmlStartTag(tok(f"<{leaf_name}/>", 0, 5, (1, 1)), tok(leaf_name, 1, 3, (1, 2)), [], True, [])
    node = tp.Node.SelfClosing(leaf, [], [], [], False)
    for _ in range(depth):
        body = tp.Template([tp.TemplateElement.Node(node)], [], [], [])
        node = tp.Node.WithBody(start, end, body, [], [], [], False)
    return node


def run_on_small_stack(body):
    results, errors = {}, []

    def target():
        try:
            body(results)
        except BaseException as error:  # handed to the test's thread
            errors.append(error)

    previous = threading.stack_size(STACK_SIZE)
    try:
        thread = threading.Thread(target=target)
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join()
    if errors:
        raise errors[0]
    return results


def test_a_deep_chain_is_built_compared_printed_read_and_freed():
    def body(results):
        node = chain(DEPTH, "br")
        other = chain(DEPTH, "hr")  # differs only in the innermost tag
        first, second = node.body, node.body
        results["equal"] = first == second and first is not second
        results["unequal"] = first != other.body
        del other
        text = repr(node)
        results["repr"] = (text.count("WithBody {"), text.count('content: "br"'), len(text))
        results["element_repr"] = repr(tp.TemplateElement.Node(node)).count("WithBody {")
        innermost = node
        for _ in range(3):
            innermost = innermost.body.elements[0]._0
        results["name"] = innermost.name
        del node, first, second, innermost

    results = run_on_small_stack(body)
    assert results["equal"] and results["unequal"]
    walls, leaves, length = results["repr"]
    # The top level writes itself as `Node::WithBody(`; every body below it holds one more.
    assert (walls, leaves) == (DEPTH - 1, 1) and length > 500 * DEPTH
    assert results["element_repr"] == DEPTH
    assert results["name"] == "div"


def test_trees_each_built_on_a_part_of_the_one_before_are_freed_in_one_pass():
    """Each template holds, beside a leaf, the node the one before holds
    last, so that only the newest template holds the one before it: freeing
    it frees the whole chain."""
    def body(results):
        leaf = tp.TemplateElement.Node(chain(0, "br"))
        tree = tp.Template([leaf], [], [], [])
        for _ in range(DEPTH):
            tree = tp.Template([leaf, tp.TemplateElement.Node(tree.elements[-1]._0)], [], [], [])
        element = tree.elements[0]
        results["kept"] = repr(element) == repr(leaf) and tree.elements[-1]._0.name == "br"
        del tree, leaf
        results["element"] = element._0.name

    results = run_on_small_stack(body)
    assert results == {"kept": True, "element": "br"}
