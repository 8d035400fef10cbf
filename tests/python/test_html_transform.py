"""`mark_html` and `transform_html`: worked examples, errors and arguments."""

import inspect

import pytest

from zarvo_core._native import html_transform

mark_html = html_transform.mark_html
transform_html = html_transform.transform_html

ROOT = ["data-cid-c1"]


def marked(html, root=ROOT, placeholder_attr="c-render-id"):
    return mark_html(html, root, placeholder_attr)


def joined(result):
    segments, placeholders = result
    return segments[0] + "".join(p[1] + s for p, s in zip(placeholders, segments[1:]))


@pytest.mark.parametrize(
    "html, expected",
    [
        ("", ([""], [])),
        ("<div><template c-render-id='c2'></template></div>",
         (['<div data-cid-c1="">', "</div>"], [("c2", "<template c-render-id='c2'></template>", [])])),
        ("<template c-render-id=\"c2\"> \n</template >",
         (["", ""], [("c2", '<template c-render-id="c2" data-cid-c1=""> \n</template >', ["data-cid-c1"])])),
        ("<template C-Render-ID=x></template>",
         (["", ""], [("x", '<template C-Render-ID=x data-cid-c1=""></template>', ["data-cid-c1"])])),
    ],
)
def test_mark_html_examples(html, expected):
    assert marked(html) == expected


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<br><p>", '<br data-cid-c1=""><p data-cid-c1="">'),
        ("<img src='x'/><hr>", "<img src='x' data-cid-c1=\"\"/><hr data-cid-c1=\"\">"),
        ("<div >", '<div data-cid-c1="" >'),
        ("<div class=a/><p>", '<div class=a/ data-cid-c1=""><p>'),
        ("a < b", "a < b"),
        ("<", "<"),
        ("<!-- <div> --><p>", '<!-- <div> --><p data-cid-c1="">'),
        ("<script>if (a<b) x='<div>'</script><p>", "<script data-cid-c1=\"\">if (a<b) x='<div>'</script><p data-cid-c1=\"\">"),
        # A stray end tag never drives the depth below zero.
        ("</span><div><span>", '</span><div data-cid-c1=""><span>'),
        ("<br></b><div>", '<br data-cid-c1=""></b><div data-cid-c1="">'),
        ("<div title='a>b'><p>", "<div title='a>b' data-cid-c1=\"\"><p>"),
    ],
)
def test_mark_html_splices(html, expected):
    segments, placeholders = marked(html)
    assert placeholders == [] and segments == [expected]


@pytest.mark.parametrize(
    "html",
    [
        "<template c-render-id='c2'/>",
        "<template c-render-id='c2'>x</template>",
        "<template c-render-id='c2'></template-x>",
        "<!-- <template c-render-id='c2'></template> -->",
        "<script><template c-render-id='c2'></template></script>",
    ],
)
def test_mark_html_non_placeholders(html):
    segments, placeholders = marked(html, root=[])
    assert placeholders == [] and segments == [html]


def test_mark_html_segments_rejoin_to_the_input():
    html = "<ul><li><template c-render-id='a'></template></li><template c-render-id=b></template></ul>x"
    result = marked(html, root=[])
    assert [p[0] for p in result[1]] == ["a", "b"]
    assert len(result[0]) == 3
    assert joined(result) == html


def test_transform_html_example():
    assert transform_html("<div data-id='123'><p>Hello</p></div>", ["data-root-id"], ["data-v-123"],
                          track_added_attributes_for_tags_with_this_attribute="data-id") == (
        '<div data-id=\'123\' data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>',
        {"123": ["data-root-id", "data-v-123"]},
    )


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<br>", '<br r="" a=""/>'),
        ("<br></br>", '<br r="" a=""/><br r="" a=""/>'),
        ("<img></img>", '<img r="" a=""/>'),
        ("<div >", '<div  r="" a="">'),
        ("<img src=x />", '<img src=x  r="" a=""/>'),
        ("<p></p><p></p>", '<p r="" a=""></p><p r="" a=""></p>'),
        ("<div></div >", '<div r="" a=""></div>'),
        ("a & b &amp; c", "a & b &amp; c"),
        ("\ufeff<p></p>", '<p r="" a=""></p>'),
        ("<!doctype html><p></p>", '<!DOCTYPE html><p r="" a=""></p>'),
        ("<div title='a>b' x=\"/>\"></div>", "<div title='a>b' x=\"/>\" r=\"\" a=\"\"></div>"),
        ("<script>if (a<b && c>d) s=\"</div>\"</script>",
         '<script r="" a="">if (a<b && c>d) s="</div>"</script>'),
        ("<style>p > a {}</style><p></p>", '<style r="" a="">p > a {}</style><p r="" a=""></p>'),
        ("<script>never closed <div>", '<script r="" a="">never closed <div>'),
        ("a < b > c", "a < b > c"),
    ],
)
def test_transform_html_output(html, expected):
    assert transform_html(html, ["r"], ["a"]) == (expected, {})


@pytest.mark.parametrize(
    "html, root, all_, expected",
    [
        # A void tag written self-closed keeps an unquoted last value apart
        # from its "/>"; an empty one is written "".
        ("<img src=x.png>", [], [], "<img src=x.png />"),
        ("<meta charset=utf-8>", [], [], "<meta charset=utf-8 />"),
        ("<img src=x/>", [], [], "<img src=x/ />"),
        ("<img alt=>", [], [], '<img alt=""/>'),
        ("<img alt= >", [], [], '<img alt= ""/>'),
        ("<img src=x>", [], ["v"], '<img src=x v=""/>'),
        # Added attributes after an empty unquoted value.
        ("<p a=>x</p>", ["data-r"], ["data-v"], '<p a="" data-r="" data-v="">x</p>'),
        ("<p a =>x</p>", [], ["data-v"], '<p a ="" data-v="">x</p>'),
        ("<p a= >x</p>", [], ["data-v"], '<p a= "" data-v="">x</p>'),
        ("<p a=>x</p>", [], [], "<p a=>x</p>"),
        # A quoted ">" does not end an end tag.
        ('<div></div a="><p>x</p>">', [], ["v"], '<div v=""></div>'),
        # `</br>` is a line break to a browser, and takes what a `<br>` there would.
        ("a</br>b", [], ["v"], 'a<br v=""/>b'),
        ("<br></br>", [], [], "<br/><br/>"),
        ("<p>a</br>b</p></br>", ["data-r"], ["data-v"], '<p data-r="" data-v="">a<br data-v=""/>b</p><br data-r="" data-v=""/>'),
    ],
)
def test_transform_html_keeps_what_a_browser_reads(html, root, all_, expected):
    assert transform_html(html, root, all_) == (expected, {})


@pytest.mark.parametrize(
    "html, expected",
    [
        ("<p a=>x</p><i a= ></i>", ['<p a="" data-cid-c1="">x</p><i a= "" data-cid-c1=""></i>']),
        # The placeholder lies inside an end tag's quoted value: it is text.
        ('</div a="><template c-render-id=1></template>"><p>',
         ['</div a="><template c-render-id=1></template>"><p data-cid-c1="">']),
    ],
)
def test_mark_html_keeps_what_a_browser_reads(html, expected):
    assert marked(html) == (expected, [])


@pytest.mark.parametrize(
    "html",
    ["<div><br></div>", "<div><br></br></div>", "<p>a<br>b</p>", "<div><img src=x/></div>"],
)
def test_check_end_names_accepts_void_elements(html):
    output, _ = transform_html(html, [], [], check_end_names=True)
    assert "<br" in output or "<img" in output


def test_check_end_names_refuses_a_mismatch():
    assert transform_html("<div></span>", [], [])[0] == "<div></span>"
    with pytest.raises(ValueError) as raised:
        transform_html("<div></span>", [], [], check_end_names=True)
    assert str(raised.value) == (
        "ill-formed document: expected `</div>`, but `</span>` was found (line 1, column 6, byte offset 5)")


def test_tracked_attributes():
    html = "<div data-id=a></div><div data-id='x' data-id='y'></div><p DATA-ID='z'></p><p><b data-id=\"x\"></b></p>"
    output, tracked = transform_html(html, ["r"], ["v"], track_added_attributes_for_tags_with_this_attribute="data-id")
    # Values are read as a browser reads them (unquoted, any letter case, the
    # first of two); a repeated value keeps its first place and takes the
    # later list.
    assert tracked == {"a": ["r", "v"], "x": ["v"], "z": ["r", "v"]}
    assert list(tracked) == ["a", "x", "z"]
    _, tracked = transform_html("<i data-id='k'></i>", [], [], track_added_attributes_for_tags_with_this_attribute="data-id")
    assert tracked == {"k": []}
    _, tracked = transform_html("<i></i>", [], ["data-id"], track_added_attributes_for_tags_with_this_attribute="data-id")
    assert tracked == {"": ["data-id"]}


@pytest.mark.parametrize(
    "html, tracked_name, all_, expected",
    [
        ("<i data-id=1>", "data-id", ["v"], {"1": ["v"]}),
        ("<i DATA-ID='1'>", "data-id", ["v"], {"1": ["v"]}),
        ("<i data-id='1'>", "Data-Id", ["v"], {"1": ["v"]}),
        ("<i data-id>", "data-id", ["v"], {"": ["v"]}),
        ("<i data-id='a&amp;b'>", "data-id", ["v"], {"a&b": ["v"]}),
        ("<i data-id='&lt&#x41;&#128;&#0;&copy=&ampx'>", "data-id", ["v"], {"<A\u20ac\ufffd&copy=&ampx": ["v"]}),
        ("<i data-id='a\r\nb\rc\0'>", "data-id", ["v"], {"a\nb\nc\ufffd": ["v"]}),
        ("<i data-id=1 DATA-ID=2>", "data-id", ["v"], {"1": ["v"]}),
        # Only what was added is listed: a name the tag has is not added.
        ("<i data-v=1 data-id=2>", "data-id", ["v", "data-v"], {"2": ["v"]}),
        ("<i data-v='1'></i>", "data-v", ["data-v"], {"1": []}),
    ],
)
def test_tracking_reads_names_and_values_as_a_browser_does(html, tracked_name, all_, expected):
    assert transform_html(html, [], all_, track_added_attributes_for_tags_with_this_attribute=tracked_name)[1] == expected


@pytest.mark.parametrize(
    "html, root, all_, expected",
    [
        ("<p></p>", ["data-v"], ["data-v"], '<p data-v=""></p>'),
        ("<p></p>", ["a", "A"], ["b", "a", "B"], '<p a="" b=""></p>'),
        ("<p data-v='1'></p>", [], ["data-v"], "<p data-v='1'></p>"),
        ("<p DATA-V><i Data-V=x></i></p>", ["data-r", "data-v"], ["data-v"], '<p DATA-V data-r=""><i Data-V=x></i></p>'),
        ("<img alt=>", ["alt"], [], '<img alt=""/>'),
    ],
)
def test_transform_html_adds_each_name_once(html, root, all_, expected):
    assert transform_html(html, root, all_)[0] == expected


@pytest.mark.parametrize(
    "html, root, expected",
    [
        ("<p DATA-C=x></p>", ["data-c"], "<p DATA-C=x></p>"),
        ("<p></p>", ["data-c", "DATA-C", "d"], '<p data-c="" d=""></p>'),
        ("<template c-render-id=x data-c></template>", ["data-c", "d"],
         '<template c-render-id=x data-c d=""></template>'),
    ],
)
def test_mark_html_adds_each_name_once(html, root, expected):
    segments, placeholders = marked(html, root=root)
    assert joined((segments, placeholders)) == expected
    assert [p[2] for p in placeholders] == [["d"]] * len(placeholders)


def test_transform_html_arguments_by_position_and_name():
    assert transform_html("<p></p>", [], ["a"], check_end_names=True,
                          track_added_attributes_for_tags_with_this_attribute=None) == ('<p a=""></p>', {})
    assert transform_html(html="<p></p>", root_attributes=[], all_attributes=("a",), check_end_names=False) == (
        '<p a=""></p>', {})
    assert str(inspect.signature(transform_html)) == (
        "(html, root_attributes, all_attributes, *, check_end_names=False, "
        "track_added_attributes_for_tags_with_this_attribute=None)")
    assert transform_html.__doc__.startswith("Transform given HTML string.")
    assert mark_html.__doc__.startswith(
        "Splice attributes onto root-level tags and split the HTML around child\nplaceholder elements, in a single scan.")
    assert transform_html.__module__ == "html_transform"
    assert html_transform.__all__ == ["transform_html", "mark_html"]


@pytest.mark.parametrize(
    "call, error_type, message",
    [
        (lambda: mark_html("x", "data-a", "p"), TypeError, "argument 'root_attributes': Can't extract `str` to `Vec`"),
        (lambda: mark_html("x", [1], "p"), TypeError, "argument 'root_attributes': 'int' object cannot be cast as 'str'"),
        (lambda: mark_html(b"x", [], "p"), TypeError, "argument 'html': 'bytes' object cannot be cast as 'str'"),
        (lambda: mark_html("x", []), TypeError, "mark_html() missing 1 required positional argument: 'placeholder_attr'"),
        (lambda: transform_html("x", [], [], check_end_names=1), TypeError,
         "argument 'check_end_names': 'int' object cannot be cast as 'bool'"),
        (lambda: transform_html("x", [], [], track_added_attributes_for_tags_with_this_attribute=3), TypeError,
         "argument 'track_added_attributes_for_tags_with_this_attribute': 'int' object cannot be cast as 'str'"),
        # The options are keyword-only, as the signature shows.
        (lambda: transform_html("<div></span></div>", [], [], True), TypeError,
         "transform_html() takes 3 positional arguments but 4 were given"),
        (lambda: transform_html("x", [], [], False, None), TypeError,
         "transform_html() takes 3 positional arguments but 5 were given"),
        (lambda: transform_html("x", [], [], check_end_name=True), TypeError,
         "transform_html() got an unexpected keyword argument 'check_end_name'"),
    ],
)
def test_argument_errors(call, error_type, message):
    with pytest.raises(error_type) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("name", ["", "a b", "x onload=alert(1) y", 'a"', "a'", "a<", "a>", "a/", "a=b", "a\x00",
                                  "a\x7f"])
def test_attribute_names_that_would_inject_markup_are_refused(name):
    for call, argument in ((lambda: mark_html("<p>", [name], "p"), "root_attributes"),
                           (lambda: transform_html("<p>", [name], []), "root_attributes"),
                           (lambda: transform_html("<p>", [], ["ok", name]), "all_attributes")):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value).startswith(f"argument '{argument}': ")


@pytest.mark.parametrize("name, reason", [
    ("", "it is empty"), (" ", "it contains a blank"), ("a b", "it contains a blank"), ("x=y", "it contains '='"),
    (">", "it contains '>'"), ("a'", "it contains an apostrophe"), ("a\x00", "it contains a control character"),
])
def test_names_to_find_are_checked_as_names_to_add(name, reason):
    with pytest.raises(ValueError) as raised:
        mark_html("<p>", [], name)
    assert str(raised.value) == f"argument 'placeholder_attr': not a valid attribute name: {reason}"
    with pytest.raises(ValueError) as raised:
        transform_html("<p>", [], [], track_added_attributes_for_tags_with_this_attribute=name)
    assert str(raised.value) == (
        f"argument 'track_added_attributes_for_tags_with_this_attribute': not a valid attribute name: {reason}")


@pytest.mark.parametrize(
    "html, check, message",
    [
        ("<!x>", False, "syntax error: unknown or missed symbol in markup"),
        ('<?xml version="1.0"', False,
         "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input"),
        ("<!-- x ->", False, "syntax error: comment not closed: `-->` not found before end of input"),
        ("<!DOCTYPE html", False, "syntax error: DOCTYPE not closed: `>` not found before end of input"),
        ("<![CDATA[x]]", False, "syntax error: CDATA not closed: `]]>` not found before end of input"),
        ("<div", False, "syntax error: tag not closed: `>` not found before end of input"),
        ("</div", False, "syntax error: tag not closed: `>` not found before end of input"),
        ('<div title=">', False, "syntax error: tag not closed: `>` not found before end of input"),
        ("</div>", False, "ill-formed document: close tag `</div>` does not match any open tag"),
        # The refusal names the end tag that matched nothing open, not the one
        # that found nothing left to close.
        ("<div></span></div>", False, "ill-formed document: close tag `</span>` does not match any open tag"),
        ("<ul><li></b></li></ul>", False, "ill-formed document: close tag `</b>` does not match any open tag"),
        ("<div></div></div>", False, "ill-formed document: close tag `</div>` does not match any open tag"),
        ("<p></p x='>", False, "syntax error: tag not closed: `>` not found before end of input"),
        ("<div></span>", True, "ill-formed document: expected `</div>`, but `</span>` was found"),
        ("<div></DIV>", True, "ill-formed document: expected `</div>`, but `</DIV>` was found"),
        ("<!DOCTYPE>", False, "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"),
        # A void element is never open, however it is written.
        ("<br></div>", False, "ill-formed document: close tag `</div>` does not match any open tag"),
        ("<br/></b>", False, "ill-formed document: close tag `</b>` does not match any open tag"),
        ("<div><br></div></i>", False, "ill-formed document: close tag `</i>` does not match any open tag"),
        ("<img></div>", False, "ill-formed document: close tag `</div>` does not match any open tag"),
        ("<image><keygen></div>", False, "ill-formed document: close tag `</div>` does not match any open tag"),
        # A comment's end, and a CDATA section outside SVG, as a browser reads them.
        ("<!--", False, "syntax error: comment not closed: `-->` not found before end of input"),
        ("<!-- a -- !>", False, "syntax error: comment not closed: `-->` not found before end of input"),
        ("<![CDATA[ a ]]", False, "syntax error: CDATA not closed: `]]>` not found before end of input"),
        ("<svg><![CDATA[ > ]]", False, "syntax error: CDATA not closed: `]]>` not found before end of input"),
    ],
)
def test_reader_errors(html, check, message):
    with pytest.raises(ValueError) as raised:
        transform_html(html, ["r"], ["a"], check_end_names=check)
    assert type(raised.value) is ValueError
    assert str(raised.value).startswith(message + " (line 1, column ")
    # mark_html never raises for markup.
    segments, _ = mark_html(html, ["r"], "p")
    assert segments


# Markup whose reading decides what is a tag: the transforms cut it where a
# browser's tokenizer does. (html, what transform_html writes with the root
# name "r" and the name "a" for all, what mark_html writes with the root name
# "r").
TOKENIZER_CASES = [
    # Short comments end at once; "--!>" ends a comment too.
    ("<!--><p>x</p>-->", '<!--><p r="" a="">x</p>-->', '<!--><p r="">x</p>-->'),
    ("<!---><p></p>", '<!---><p r="" a=""></p>', '<!---><p r=""></p>'),
    ("<!-- a --!><p></p>-->", '<!-- a --!><p r="" a=""></p>-->', '<!-- a --!><p r=""></p>-->'),
    # Bogus comments end at the first ">", a CDATA section outside SVG too.
    ("<?x><p>x</p>?>", '<?x><p r="" a="">x</p>?>', '<?x><p r="">x</p>?>'),
    ("<![CDATA[><p>x</p>]]>", '<![CDATA[><p r="" a="">x</p>]]>', '<![CDATA[><p r="">x</p>]]>'),
    ("<svg><![CDATA[<p>]]></svg><p></p>", '<svg r="" a=""><![CDATA[<p>]]></svg><p r="" a=""></p>',
     '<svg r=""><![CDATA[<p>]]></svg><p r=""></p>'),
    # "</" before anything but a letter is a bogus comment ("</>" is nothing).
    ("<div>a</<p>b</div><p>c</p>", '<div r="" a="">a</<p>b</div><p r="" a="">c</p>',
     '<div r="">a</<p>b</div><p r="">c</p>'),
    ("<div><div></</div><p>c</p></div>", '<div r="" a=""><div a=""></</div><p a="">c</p></div>',
     '<div r=""><div></</div><p>c</p></div>'),
    ("<div></ x></1></></div><p></p>", '<div r="" a=""></ x></1></></div><p r="" a=""></p>',
     '<div r=""></ x></1></></div><p r=""></p>'),
    # Script data's escaped and double-escaped states.
    ("<script><!--<script></script><p>x</p>--></script><p></p>",
     '<script r="" a=""><!--<script></script><p>x</p>--></script><p r="" a=""></p>',
     '<script r=""><!--<script></script><p>x</p>--></script><p r=""></p>'),
    ("<script><!--</script><p></p>", '<script r="" a=""><!--</script><p r="" a=""></p>',
     '<script r=""><!--</script><p r=""></p>'),
    ("<script><!--<script>--><i></script><p></p>", '<script r="" a=""><!--<script>--><i></script><p r="" a=""></p>',
     '<script r=""><!--<script>--><i></script><p r=""></p>'),
    # script, style and title are ordinary elements in SVG and MathML; the
    # HTML inside SVG's title and MathML's mi is HTML again.
    ('<svg><script href="a.js"/></svg><p>c</p>', '<svg r="" a=""><script href="a.js" a=""/></svg><p r="" a="">c</p>',
     '<svg r=""><script href="a.js"/></svg><p r="">c</p>'),
    ("<svg><title><b>x</b></title></svg>", '<svg r="" a=""><title a=""><b a="">x</b></title></svg>',
     '<svg r=""><title><b>x</b></title></svg>'),
    ("<svg><style><p></p></style></svg>", '<svg r="" a=""><style a=""><p a=""></p></style></svg>',
     '<svg r=""><style><p></p></style></svg>'),
    ("<math><mi><script><p></script></mi></math><p></p>",
     '<math r="" a=""><mi a=""><script a=""><p></script></mi></math><p r="" a=""></p>',
     '<math r=""><mi><script><p></script></mi></math><p r=""></p>'),
    # An <svg> ends at its end tag, with whatever it left open.
    ("<svg><circle r=1/></svg><textarea><p></textarea>",
     '<svg r="" a=""><circle r=1/ a=""></svg><textarea r="" a=""><p></textarea>',
     '<svg r=""><circle r=1/></svg><textarea r=""><p></textarea>'),
    ("<svg><p><style><b></style></p></svg>", '<svg r="" a=""><p a=""><style a=""><b></style></p></svg>',
     '<svg r=""><p><style><b></style></p></svg>'),
    # More raw text: xmp, iframe, noembed, noframes; plaintext to the end.
    ("<xmp><p></xmp><iframe><b></iframe><p></p>", '<xmp r="" a=""><p></xmp><iframe r="" a=""><b></iframe><p r="" a=""></p>',
     '<xmp r=""><p></xmp><iframe r=""><b></iframe><p r=""></p>'),
    ("<plaintext><p></plaintext>", '<plaintext r="" a=""><p></plaintext>', '<plaintext r=""><p></plaintext>'),
    # End tags read by the tag-name rules: `</br/>` names br.
    ("<div></br/><p></p></div>", '<div r="" a=""><br a=""/><p a=""></p></div>', '<div r=""></br/><p></p></div>'),
    ("<div></img/><p></p></div><i></i>", '<div r="" a=""><p a=""></p></div><i r="" a=""></i>',
     '<div r=""></img/><p></p></div><i r=""></i>'),
    # A quoted ">" does not end a raw-text element's end tag.
    ('<script></script title="><i>"><p>c</p>', '<script r="" a=""></script><p r="" a="">c</p>',
     '<script r=""></script title="><i>"><p r="">c</p>'),
    # `</br>` gets what a `<br>` gets where it stands.
    ("</br><p></br></p>", '<br r="" a=""/><p r="" a=""><br a=""/></p>', '<br r=""><p r=""></br></p>'),
    # ... but in SVG and MathML, where readers differ on what it ends, it
    # stays as written.
    ("<svg></br></svg>", '<svg r="" a=""></br></svg>', '<svg r=""></br></svg>'),
]


@pytest.mark.parametrize("html, transformed, _", TOKENIZER_CASES)
def test_transform_html_cuts_markup_as_a_browser_does(html, transformed, _):
    assert transform_html(html, ["r"], ["a"]) == (transformed, {})


@pytest.mark.parametrize("html, _, expected", TOKENIZER_CASES)
def test_mark_html_cuts_markup_as_a_browser_does(html, _, expected):
    assert marked(html, root=["r"]) == ([expected], [])


@pytest.mark.parametrize(
    "html, expected",
    [
        # Placeholders hidden by a short comment, SVG's style, or found after an
        # end tag with attributes or a "/".
        ("<!--><template c-render-id='a'></template>-->", [("a", '<template c-render-id=\'a\' r=""></template>', ["r"])]),
        ('<svg><style/></svg><template c-render-id="a"></template>',
         [("a", '<template c-render-id="a" r=""></template>', ["r"])]),
        ("<script><!--<script></script><template c-render-id=a></template>--></script>", []),
        ("<p><template c-render-id=a></template foo></p>", [("a", "<template c-render-id=a></template foo>", [])]),
        ("<p><template c-render-id=a></template/></p>", [("a", "<template c-render-id=a></template/>", [])]),
        # The first of two ids, decoded as a browser decodes it.
        ("<p><template c-render-id='a' C-RENDER-ID='b'></template></p>",
         [("a", "<template c-render-id='a' C-RENDER-ID='b'></template>", [])]),
        ("<p><template c-render-id='a&amp;b&lt'></template></p>",
         [("a&b<", "<template c-render-id='a&amp;b&lt'></template>", [])]),
    ],
)
def test_mark_html_placeholders_as_a_browser_reads_them(html, expected):
    assert marked(html, root=["r"])[1] == expected


# What a browser builds that the written tags do not show: (html, what
# transform_html writes with the root name "r" and the name "v" for all,
# what mark_html writes with the root name "r"). html5lib reads each output
# as the input with the names added.
BROWSER_CASES = [
    # A block closes an open paragraph, so the `</p>` written after it is an
    # empty paragraph of its own, which gets what a `<p>` there gets.
    ('<p class="lead"><div>x</div></p>', '<p class="lead" r="" v=""><div v="">x</div><p r="" v=""></p>',
     '<p class="lead" r=""><div>x</div><p r=""></p>'),
    ("<section><p>a<ul><li>b</li></ul></p></section>",
     '<section r="" v=""><p v="">a<ul v=""><li v="">b</li></ul><p v=""></p></section>',
     '<section r=""><p>a<ul><li>b</li></ul></p></section>'),
    ("<b></b></p><p>x</P></p>", '<b r="" v=""></b><p r="" v=""></p><p r="" v="">x</P><p r="" v=""></p>',
     '<b r=""></b><p r=""></p><p r="">x</P><p r=""></p>'),
    # Before the body of a page (one that begins with its DOCTYPE) a browser
    # drops it; a fragment is read as the body of a `<!DOCTYPE html>` page.
    ("<!DOCTYPE html></p><meta charset=utf-8><p>x</p>",
     '<!DOCTYPE html></p><meta charset=utf-8 r="" v=""/><p r="" v="">x</p>',
     '<!DOCTYPE html></p><meta charset=utf-8 r=""><p r="">x</p>'),
    ("</p><meta charset=utf-8><p>x</p>", '<p r="" v=""></p><meta charset=utf-8 r="" v=""/><p r="" v="">x</p>',
     '<p r=""></p><meta charset=utf-8 r=""><p r="">x</p>'),
    ("x</p>", 'x<p r="" v=""></p>', 'x<p r=""></p>'),
    # An end tag that pops the paragraph with the element around it.
    ("<div><p>a</div></p>", '<div r="" v=""><p v="">a</div><p r="" v=""></p>', '<div r=""><p>a</div><p r=""></p>'),
    ("<ul><li><p>a</li></ul></p>", '<ul r="" v=""><li v=""><p v="">a</li></ul><p v=""></p>',
     '<ul r=""><li><p>a</li></ul></p>'),
    ("<div></p></div>", '<div r="" v=""><p v=""></p></div>', '<div r=""></p></div>'),
    # ... but not where a paragraph is open to a browser: a `<p/>`, a
    # paragraph around a button, in quirks mode a table, or where a browser
    # ignores the start tag.
    ("<p/>x</p>", '<p r="" v=""/>x</p>', '<p r=""/>x</p>'),
    ("<p><button><div></div></button></p>", '<p r="" v=""><button v=""><div v=""></div></button></p>',
     '<p r=""><button><div></div></button></p>'),
    ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><p><table><tr><td>x</table></p>',
     '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><p r="" v=""><table v=""><tr v=""><td v="">x'
     '</table></p>',
     '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN"><p r=""><table><tr><td>x</table></p>'),
    ("<p><table></table></p>", '<p r="" v=""><table v=""></table><p r="" v=""></p>',
     '<p r=""><table></table><p r=""></p>'),
    ("<form><p>a<form>b</p></form>", '<form r="" v=""><p v="">a<form v="">b</p></form>',
     '<form r=""><p>a<form>b</p></form>'),
    ("<p>a<td>b</p>", '<p r="" v="">a<td v="">b</p>', '<p r="">a<td>b</p>'),
    ("<!DOCTYPE html><p><table></table></p>", '<!DOCTYPE html><p r="" v=""><table v=""></table><p r="" v=""></p>',
     '<!DOCTYPE html><p r=""><table></table><p r=""></p>'),
    # End tags in SVG close what a browser closes: `</svg>` from inside an
    # HTML point closes the svg, so the script after it is raw text; a
    # stray end tag of an SVG name is ignored; an HTML one closes the svg.
    ('<div><svg><foreignObject></svg><script>var s = "<b>";</script></div>',
     '<div r="" v=""><svg v=""><foreignObject v=""></svg><script v="">var s = "<b>";</script></div>',
     '<div r=""><svg><foreignObject></svg><script>var s = "<b>";</script></div>'),
    ("<main><div><svg><g></g></g><title/></svg><p>a</p></div></main><p>b</p>",
     '<main r="" v=""><div v=""><svg v=""><g v=""></g></g><title v=""/></svg><p v="">a</p></div></main>'
     '<p r="" v="">b</p>',
     '<main r=""><div><svg><g></g></g><title/></svg><p>a</p></div></main><p r="">b</p>'),
    ("<svg><path></path></path></svg><style>p > b {}</style>",
     '<svg r="" v=""><path v=""></path></path></svg><style r="" v="">p > b {}</style>',
     '<svg r=""><path></path></path></svg><style r="">p > b {}</style>'),
    ("<div><svg><g></div><style><b></style>", '<div r="" v=""><svg v=""><g v=""></div><style r="" v=""><b></style>',
     '<div r=""><svg><g></div><style r=""><b></style>'),
    # Inside MathML's mi the markup is HTML, whose end tags stop at the mi.
    ("<math><mi><mo></math><p>x</p>", '<math r="" v=""><mi v=""><mo v=""></math><p v="">x</p>',
     '<math r=""><mi><mo></math><p>x</p>'),
    # Inside a foreignObject whose HTML is open, an end tag naming the SVG
    # around it closes nothing: a browser's search stops at the point.
    ("<svg><foreignObject><div></foreignObject></div></foreignObject></svg><p>x</p>",
     '<svg r="" v=""><foreignObject v=""><div v=""></foreignObject></div></foreignObject></svg><p r="" v="">x</p>',
     '<svg r=""><foreignObject><div></foreignObject></div></foreignObject></svg><p r="">x</p>'),
    ("<svg><foreignObject><span></foreignObject><rect/></svg><p>a</p>",
     '<svg r="" v=""><foreignObject v=""><span v=""></foreignObject><rect v=""/></svg><p v="">a</p>',
     '<svg r=""><foreignObject><span></foreignObject><rect/></svg><p>a</p>'),
    # HTML does not close an element written self-closing, so the point's
    # content stays HTML (the style and script after it are raw text) until
    # it closes, whatever the depth as written says; a raw-text element's
    # end tag closes only it. An svg inside a select is ignored.
    ('<div><svg><foreignObject><p/></foreignObject><style><b></style></svg></div><p>x</p>',
     '<div r="" v=""><svg v=""><foreignObject v=""><p v=""/></foreignObject><style v=""><b></style></svg></div>'
     '<p r="" v="">x</p>',
     '<div r=""><svg><foreignObject><p/></foreignObject><style><b></style></svg></div><p r="">x</p>'),
    ('<svg><foreignObject><script>a < b</script><div/>x</foreignObject><script><i></script></svg><img>',
     '<svg r="" v=""><foreignObject v=""><script v="">a < b</script><div v=""/>x</foreignObject>'
     '<script v=""><i></script></svg><img r="" v=""/>',
     '<svg r=""><foreignObject><script>a < b</script><div/>x</foreignObject><script><i></script></svg><img r="">'),
    ('<select><svg><script>a<b</script></svg></select><p>x</p>',
     '<select r="" v=""><svg v=""><script v="">a<b</script></svg></select><p r="" v="">x</p>',
     '<select r=""><svg><script>a<b</script></svg></select><p r="">x</p>'),
    # The obsolete void names are void in HTML, not in SVG.
    ("<image src=a.png><p>x</p><keygen></keygen>", '<image src=a.png r="" v=""/><p r="" v="">x</p><keygen r="" v=""/>',
     '<image src=a.png r=""><p r="">x</p><keygen r=""></keygen>'),
    ("<svg><image href=a.png></image></svg><p></p>",
     '<svg r="" v=""><image href=a.png v=""></image></svg><p r="" v=""></p>',
     '<svg r=""><image href=a.png></image></svg><p r=""></p>'),
    # "</script" at the end is text to a browser.
    ("<script>x</script", '<script r="" v="">x</script', '<script r="">x</script'),
]


@pytest.mark.parametrize("html, transformed, expected_mark", BROWSER_CASES)
def test_what_a_browser_builds(html, transformed, expected_mark):
    assert transform_html(html, ["r"], ["v"]) == (transformed, {})
    assert marked(html, root=["r"]) == ([expected_mark], [])
    html5lib = pytest.importorskip("html5lib")

    def tree(text, drop):
        # A fragment is read as the body of a `<!DOCTYPE html>` page.
        text = text if text.startswith("<!DOCTYPE") else "<!DOCTYPE html><body>" + text
        root = html5lib.parse(text, treebuilder="etree", namespaceHTMLElements=False)
        out = []
        for element in root.iter():
            out.append((element.tag, {k: v for k, v in element.attrib.items() if k not in drop},
                        element.text, element.tail))
        return out

    assert tree(transformed, {"r", "v"}) == tree(html, set())
    assert tree(expected_mark, {"r"}) == tree(html, set())


def test_a_dropped_void_end_tag_joins_no_text():
    # Where the text on both sides would meet as markup or a character
    # reference, the end tag stays (a browser ignores it).
    for html in ["<p>a <</wbr>script>alert(1)<</wbr>/script></p>", "<p>x &no</img>t; y</p>", "&#</col>60;",
                 "<</hr>!-- c -->", "&amp</input>;", "<p><</wbr></wbr>p></p>", "<p>x &no</wbr></wbr>t; y</p>",
                 "&#</wbr></wbr>1"]:
        output = transform_html(html, [], [])[0]
        assert output == html.replace("</wbr></wbr>", "</wbr>"), output
    # Elsewhere it is dropped as before.
    assert transform_html("a <</wbr> b &x</img> c", [], [])[0] == "a < b &x c"


def test_refusals_say_where():
    from zarvo_core.template_parser import diagnostic_of

    with pytest.raises(ValueError) as raised:
        transform_html("<div>\r\n<p>é</span>\n</div></div>", [], [])
    message = "ill-formed document: close tag `</span>` does not match any open tag (line 2, column 5, byte offset 12)"
    assert str(raised.value) == message
    diagnostic = diagnostic_of(raised.value)
    assert (diagnostic.code, diagnostic.message) == ("zarvo.html.ill-formed", message)
    assert (diagnostic.start_index, diagnostic.end_index) == (12, 19)
    assert (diagnostic.start_line, diagnostic.start_column, diagnostic.end_line, diagnostic.end_column) == (2, 5, 2, 12)
    with pytest.raises(ValueError) as raised:
        transform_html("<p>\n<!-- x", [], [])
    diagnostic = diagnostic_of(raised.value)
    assert diagnostic.code == "zarvo.html.syntax"
    assert (diagnostic.start_index, diagnostic.end_index, diagnostic.start_line, diagnostic.end_column) == (4, 10, 2, 7)
    # An argument error names its argument, and carries no place.
    with pytest.raises(ValueError) as raised:
        transform_html("<p>", ["a b"], [])
    assert diagnostic_of(raised.value) is None
    # A long tag name is quoted in part.
    with pytest.raises(ValueError) as raised:
        transform_html("</" + "x" * 100_000 + ">", [], [])
    assert len(str(raised.value)) < 400


def test_placeholder_written_self_closing():
    # A browser reads past the "/" of `<template .../>`.
    assert marked("<template c-render-id='c2'/></template><p>x</p>", root=["r"]) == (
        ["", '<p r="">x</p>'], [("c2", "<template c-render-id='c2' r=\"\"/></template>", ["r"])])
    # Without its end tag it is no placeholder.
    assert marked("<template c-render-id='c2'/>", root=["r"]) == (["<template c-render-id='c2' r=\"\"/>"], [])
