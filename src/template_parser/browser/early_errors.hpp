// The static-semantics pass: ECMAScript's early errors for module code,
// and the syntax rules that the editor grammar does not enforce, as one
// table of checks.
//
// The grammar (tree-sitter-javascript) is lenient: it parses JSX, HTML-like
// comments, `with`, `import` inside functions, `(a+b) = 1`, `a ?? b || c`,
// `010`, `/a/gg`, a bare `break`, `new.target` at the top level and much
// more without reporting anything. Each rule that module code imposes and
// the grammar leaves out is one `EarlyError` below; `find_early_error`
// reports the first one met in a pre-order walk. The rules about names that
// need scopes (redeclarations, exports of undeclared names) are checked by
// the scope analysis and reported with the same type.
#pragma once

#include <optional>
#include <string_view>

#include "template_parser/browser/identifier_table.hpp"
#include "template_parser/browser/syntax_tree.hpp"

namespace zarvo::template_parser::browser {

// Master list of the checks, written as an X-macro: the argument X is itself a macro, applied once
// per entry to the rule's identifier and its message. An expansion that defines X decides what
// each entry becomes, so identifiers and messages cannot drift apart between expansions. A comma
// inside a message is harmless because it sits in a string literal and does not split the macro
// arguments. Each entry but the last ends in a backslash that joins it to the next; a // comment
// placed between entries would swallow the rest of the list, since lines are joined before
// comments are removed.
#define ZARVO_JS_EARLY_ERRORS(X)                                                                   \
  X(JsxSyntax, "JSX is not JavaScript")                                                            \
  X(HtmlLikeComment, "HTML-like comments are not allowed in module code")                          \
  X(ImportExportNotAtTopLevel, "import and export declarations belong at the top level")           \
  X(ReturnOutsideFunction, "return outside a function")                                            \
  X(WithStatement, "with is not allowed in strict code")                                           \
  X(DeleteIdentifier, "delete of a plain name in strict code")                                     \
  X(DeletePrivateName, "delete of a private name")                                                 \
  X(InvalidAssignmentTarget, "invalid assignment, update or for-in/of target")                     \
  X(InvalidBindingPattern, "invalid binding pattern")                                              \
  X(RestNotLast, "a rest element must be last, with no trailing comma")                            \
  X(NullishMixedWithLogical, "?? mixed with || or && without parentheses")                         \
  X(UnaryBeforeExponent, "a unary expression as the left operand of **")                           \
  X(AssignmentLevelOperand, "an arrow, yield or assignment where a tighter expression is needed")  \
  X(OperatorAsMemberBase, "an operator expression as the object of a member access, call or new")  \
  X(ClassHeritageNotLeftHandSide, "extends takes a left-hand-side expression")                     \
  X(LineTerminatorBeforeArrow, "a line break before =>")                                           \
  X(LineTerminatorAfterThrow, "a line break after throw")                                          \
  X(LineTerminatorAfterAsync, "a line break after async")                                          \
  X(LineTerminatorInYieldStar, "a line break between yield and *")                                 \
  X(AmbiguousStatementStart, "an expression statement that starts with {, function or class")     \
  X(ArrowBodyObject, "an arrow's expression body that starts with { (a block, not an object)")      \
  X(LineTerminatorBeforePostfix, "a line break before a postfix ++ or --")                          \
  X(StaticInObjectLiteral, "static on a method of an object literal")                              \
  X(InvalidNumericLiteral, "invalid numeric literal")                                              \
  X(IdentifierAfterNumericLiteral, "a name or digit right after a numeric literal")                \
  X(InvalidStringEscape, "invalid or legacy octal escape in a string")                             \
  X(LineBreakInString, "a line break in a string that no backslash escapes")                       \
  X(LineBreakInRegex, "a line break in a regular expression")                                      \
  X(TryWithoutCatchOrFinally, "try without catch or finally")                                      \
  X(InvalidTemplateEscape, "invalid escape in an untagged template")                               \
  X(InvalidRegexFlags, "unknown or repeated regular-expression flag")                              \
  X(InvalidIdentifier, "invalid identifier character or escape")                                   \
  X(ReservedWordAsIdentifier, "a reserved word used as a name")                                    \
  X(EvalOrArgumentsBinding, "eval or arguments bound or assigned in strict code")                  \
  X(DeclarationInStatementPosition, "a declaration where only a statement is allowed")             \
  X(DuplicateLabel, "a label inside a statement with the same label")                              \
  X(UndefinedBreakLabel, "break to a label that does not enclose it")                              \
  X(ContinueTargetNotLoop, "continue to a label that is not on an enclosing loop")                 \
  X(BreakOutsideLoopOrSwitch, "break outside a loop or switch")                                    \
  X(ContinueOutsideLoop, "continue outside a loop")                                                \
  X(NewTargetOutsideFunction, "new.target outside a function")                                     \
  X(SuperPropertyOutsideMethod, "super property outside a method")                                 \
  X(SuperCallOutsideDerivedConstructor, "super() outside the constructor of a derived class")      \
  X(BareSuper, "super not followed by a call, . or [")                                             \
  X(YieldOutsideGenerator, "yield outside a generator")                                            \
  X(YieldInParameters, "yield in formal parameters")                                               \
  X(AwaitOutsideAsync, "await outside an async function or the module top level")                  \
  X(AwaitInParameters, "await in formal parameters")                                               \
  X(ArgumentsInClassInitializer, "arguments in a class field initializer or static block")        \
  X(UseStrictWithNonSimpleParameters, "\"use strict\" in a function with non-simple parameters")  \
  X(AccessorParameterCount, "a getter with parameters or a setter without exactly one")           \
  X(MissingInitializer, "const or a destructuring declaration without an initializer")            \
  X(ForInOfInitializer, "an initializer in a for-in or for-of head")                               \
  X(ForOfAsync, "for-of whose target is the name async")                                           \
  X(ForAwaitIn, "for await with in")                                                               \
  X(InIsForInitializer, "in inside a for-statement initializer")                                   \
  X(DuplicateDefaultClause, "two default clauses in one switch")                                   \
  X(ListHole, "an empty element in an object, an object pattern, arguments or parameters")        \
  X(DuplicateProto, "two __proto__ properties in one object literal")                             \
  X(OptionalChainTemplate, "a tagged template on an optional chain")                               \
  X(OptionalChainNew, "new on an optional chain")                                                  \
  X(ImportAttributes, "import attributes, which the analysed language (ES2023) does not have")     \
  X(InvalidImportCall, "import() with other than one argument, or with new")                       \
  X(DuplicateConstructor, "two constructors in one class")                                         \
  X(SpecialConstructor, "a getter, setter, generator or async constructor")                        \
  X(StaticPrototype, "a static member named prototype")                                            \
  X(FieldNamedConstructor, "a class field named constructor")                                      \
  X(PrivateNameConstructor, "the private name #constructor")                                       \
  X(DuplicatePrivateName, "a private name declared twice")                                         \
  X(UndeclaredPrivateName, "a private name that no enclosing class declares")                      \
  X(Redeclaration, "a name declared twice in one scope")                                           \
  X(ExportUndeclared, "export of a name that the module does not declare")                         \
  X(DuplicateExport, "a name exported twice")                                                      \
  X(InvalidExportLocalName, "a local export name that is a string or a reserved word")            \
  X(LoneSurrogateModuleName, "a module export name with a lone surrogate")

// One enumerator per list entry, numbered from 0 in list order: JsxSyntax is 0, HtmlLikeComment 1,
// and the last of the 75 entries, LoneSurrogateModuleName, is 74. Zero is therefore a real error
// and cannot stand for "no error", which is why find_early_error returns an optional. Inserting or
// moving an entry renumbers those after it, so a number stored outside the program does not
// survive such an edit. The one-byte base type leaves room for 256 rules.
enum class EarlyError : uint8_t {
// Keeps the identifier and drops the message. The second parameter must still be there, because
// each entry passes two arguments. The comma belongs to the expansion, so JsxSyntax with its
// message turns into "JsxSyntax," and the one left after the last entry is legal in an enum.
#define ZARVO_JS_EARLY_ERROR_ENUM(name, text) name,
  // Passes the helper macro by name, without arguments, so that the list can apply it to each
  // entry. The helper is needed only for this expansion and is undefined right after it, which
  // keeps it from leaking into files that include this header.
  ZARVO_JS_EARLY_ERRORS(ZARVO_JS_EARLY_ERROR_ENUM)
#undef ZARVO_JS_EARLY_ERROR_ENUM
};

// One row of the table of checks, tying a rule's value to its texts. The two views do not own
// their characters, so whatever fills a row must point them at storage that outlives it, as string
// literals do.
struct EarlyErrorInfo {
  // Repeats the value that the row's position already implies, so code holding a single row can
  // tell which rule it describes without knowing its index.
  EarlyError error;
  // Short identifier text for the rule, as opposed to the sentence in description.
  std::string_view name;
  // Wording meant for people, such as "return outside a function" for ReturnOutsideFunction.
  std::string_view description;
};

// Every check, in declaration order.
extern const EarlyErrorInfo kEarlyErrors[];
// Needed to walk the table: kEarlyErrors is declared without a bound, so here its type is
// incomplete and neither sizeof nor a range-based for works on it. Valid indexes run from 0 to one
// less than this count. Since rows follow declaration order, an error's numeric value is also its
// row index; WithStatement, the fifth entry, has value 4 and sits in row 4.
extern const size_t kEarlyErrorCount;
// Expects one of the declared enumerators. A number cast to EarlyError can hold up to 255, yet
// values from 75 on match no list entry, so check such a number against kEarlyErrorCount before
// calling. The result is a view, so the caller has nothing to free, and its length should be used
// rather than relying on a terminating zero.
std::string_view early_error_name(EarlyError error);

// The first rule that `tree` breaks, or nothing. `names` is the tree's
// identifier table.
std::optional<EarlyError> find_early_error(const SyntaxTree& tree, const IdentifierTable& names);

}  // namespace zarvo::template_parser::browser
