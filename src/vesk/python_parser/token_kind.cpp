// Name, source text and display text of every token kind, in kind order.
#include "python_parser/token_kind.hpp"

namespace vesk::python_parser {

namespace {

// Holds one static table of texts for the token kinds and answers three lookups from it. Each
// lookup turns the kind into its number and reads one field of that row, so the row order must
// equal the enumeration order. No lookup checks the number: a kind cast from a value of 107 or
// more would read past the table. The returned views point at string literals, so they stay valid
// for the whole run and callers need not copy them.
struct TokenKindTexts {
  // Repeats the enumerator's spelling, irregular capitals included: row 45 is `CircumFlex` while
  // row 57 is `CircumflexEqual`.
  std::string_view name;
  // Empty for kinds 0 to 17 and for `Unknown`, which have no operator or keyword spelling to give.
  std::string_view source;
  // Never empty, so a message can quote it for any kind; a few rows, such as `FStringStart`, just
  // repeat the name.
  std::string_view display;
};

// Indexed by the kind's number; the static_assert below keeps it in step
// with the enumeration.
constexpr TokenKindTexts kTexts[] = {
    {"Name", "", "name"},  // 0
    {"Int", "", "int"},  // 1
    {"Float", "", "float"},  // 2
    {"Complex", "", "complex"},  // 3
    {"String", "", "string"},  // 4
    {"FStringStart", "", "FStringStart"},  // 5
    {"FStringMiddle", "", "FStringMiddle"},  // 6
    {"FStringEnd", "", "FStringEnd"},  // 7
    {"TStringStart", "", "TStringStart"},  // 8
    {"TStringMiddle", "", "TStringMiddle"},  // 9
    {"TStringEnd", "", "TStringEnd"},  // 10
    {"IpyEscapeCommand", "", "IPython escape command"},  // 11
    {"Comment", "", "comment"},  // 12
    {"Newline", "", "newline"},  // 13
    {"NonLogicalNewline", "", "NonLogicalNewline"},  // 14
    {"Indent", "", "indent"},  // 15
    {"Dedent", "", "dedent"},  // 16
    {"EndOfFile", "", "end of file"},  // 17
    {"Question", "?", "`?`"},  // 18
    {"Exclamation", "!", "`!`"},  // 19
    {"Lpar", "(", "`(`"},  // 20
    {"Rpar", ")", "`)`"},  // 21
    {"Lsqb", "[", "`[`"},  // 22
    {"Rsqb", "]", "`]`"},  // 23
    {"Colon", ":", "`:`"},  // 24
    {"Comma", ",", "`,`"},  // 25
    {"Semi", ";", "`;`"},  // 26
    {"Plus", "+", "`+`"},  // 27
    {"Minus", "-", "`-`"},  // 28
    {"Star", "*", "`*`"},  // 29
    {"Slash", "/", "`/`"},  // 30
    {"Vbar", "|", "`|`"},  // 31
    {"Amper", "&", "`&`"},  // 32
    {"Less", "<", "`<`"},  // 33
    {"Greater", ">", "`>`"},  // 34
    {"Equal", "=", "`=`"},  // 35
    {"Dot", ".", "`.`"},  // 36
    {"Percent", "%", "`%`"},  // 37
    {"Lbrace", "{", "`{`"},  // 38
    {"Rbrace", "}", "`}`"},  // 39
    {"EqEqual", "==", "`==`"},  // 40
    {"NotEqual", "!=", "`!=`"},  // 41
    {"LessEqual", "<=", "`<=`"},  // 42
    {"GreaterEqual", ">=", "`>=`"},  // 43
    {"Tilde", "~", "`~`"},  // 44
    {"CircumFlex", "^", "`^`"},  // 45
    {"LeftShift", "<<", "`<<`"},  // 46
    {"RightShift", ">>", "`>>`"},  // 47
    {"DoubleStar", "**", "`**`"},  // 48
    {"DoubleStarEqual", "**=", "`**=`"},  // 49
    {"PlusEqual", "+=", "`+=`"},  // 50
    {"MinusEqual", "-=", "`-=`"},  // 51
    {"StarEqual", "*=", "`*=`"},  // 52
    {"SlashEqual", "/=", "`/=`"},  // 53
    {"PercentEqual", "%=", "`%=`"},  // 54
    {"AmperEqual", "&=", "`&=`"},  // 55
    {"VbarEqual", "|=", "`|=`"},  // 56
    {"CircumflexEqual", "^=", "`^=`"},  // 57
    {"LeftShiftEqual", "<<=", "`<<=`"},  // 58
    {"RightShiftEqual", ">>=", "`>>=`"},  // 59
    {"DoubleSlash", "//", "`//`"},  // 60
    {"DoubleSlashEqual", "//=", "`//=`"},  // 61
    {"ColonEqual", ":=", "`:=`"},  // 62
    {"At", "@", "`@`"},  // 63
    {"AtEqual", "@=", "`@=`"},  // 64
    {"Rarrow", "->", "`->`"},  // 65
    {"Ellipsis", "...", "`...`"},  // 66
    {"And", "and", "`and`"},  // 67
    {"As", "as", "`as`"},  // 68
    {"Assert", "assert", "`assert`"},  // 69
    {"Async", "async", "`async`"},  // 70
    {"Await", "await", "`await`"},  // 71
    {"Break", "break", "`break`"},  // 72
    {"Class", "class", "`class`"},  // 73
    {"Continue", "continue", "`continue`"},  // 74
    {"Def", "def", "`def`"},  // 75
    {"Del", "del", "`del`"},  // 76
    {"Elif", "elif", "`elif`"},  // 77
    {"Else", "else", "`else`"},  // 78
    {"Except", "except", "`except`"},  // 79
    {"False", "False", "`False`"},  // 80
    {"Finally", "finally", "`finally`"},  // 81
    {"For", "for", "`for`"},  // 82
    {"From", "from", "`from`"},  // 83
    {"Global", "global", "`global`"},  // 84
    {"If", "if", "`if`"},  // 85
    {"Import", "import", "`import`"},  // 86
    {"In", "in", "`in`"},  // 87
    {"Is", "is", "`is`"},  // 88
    {"Lambda", "lambda", "`lambda`"},  // 89
    {"None", "None", "`None`"},  // 90
    {"Nonlocal", "nonlocal", "`nonlocal`"},  // 91
    {"Not", "not", "`not`"},  // 92
    {"Or", "or", "`or`"},  // 93
    {"Pass", "pass", "`pass`"},  // 94
    {"Raise", "raise", "`raise`"},  // 95
    {"Return", "return", "`return`"},  // 96
    {"True", "True", "`True`"},  // 97
    {"Try", "try", "`try`"},  // 98
    {"While", "while", "`while`"},  // 99
    {"With", "with", "`with`"},  // 100
    {"Yield", "yield", "`yield`"},  // 101
    {"Case", "case", "`case`"},  // 102
    {"Lazy", "lazy", "`lazy`"},  // 103
    {"Match", "match", "`match`"},  // 104
    {"Type", "type", "`type`"},  // 105
    {"Unknown", "", "Unknown"},  // 106
};

// The array takes its length from its rows, so a forgotten or doubled row changes the quotient and
// stops the build. Only the number of rows is checked: two swapped rows still compile and would
// give both kinds the wrong texts, so a new row has to go at its enumerator's position.
static_assert(sizeof(kTexts) / sizeof(kTexts[0]) == kPythonTokenKindCount);
// Ties the hand-written count to the enumeration, which works only while `Unknown` is the last
// enumerator: 106 + 1 == 107. Adding a kind before it makes the sum 108 and fails here until the
// count is raised; the assertion above then fails until the table gets its row too.
static_assert(to_underlying(PythonTokenKind::Unknown) + 1 == kPythonTokenKindCount);

}  // namespace

// A direct index with no search: `Lpar` is number 20, so row 20 gives "Lpar".
std::string_view token_kind_name(PythonTokenKind kind) { return kTexts[to_underlying(kind)].name; }
std::string_view token_kind_display(PythonTokenKind kind) { return kTexts[to_underlying(kind)].display; }
// An empty result means the kind has no fixed spelling, so test for it before comparing with
// source text. Soft keywords do have one: `Match` gives "match".
std::string_view token_kind_source_text(PythonTokenKind kind) { return kTexts[to_underlying(kind)].source; }

}  // namespace vesk::python_parser
