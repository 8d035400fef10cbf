// The Python classes of the template tree and the conversions between their
// objects and the native records of `zarvo::template_parser`.
//
// Each class holds one native record and hands out new objects (over the
// records where they are for the three classes of the tree's shape,
// `Template`, `Node` and `TemplateElement`; deep copies for the others):
// `*_into_python` moves a record into a new object of its class (nothing is
// copied; for a node or an element the variant class is chosen by the
// record's variant), `extract_*` copies the record out of an instance of the
// expected class and otherwise returns the cast error naming that class, and
// the `*_list` forms convert any sequence but a `str` item by item. The
// errors are returned unprefixed, for `convert_argument`.
//
// The type getters create the class on first use. They are the infallible
// form: a class that cannot be created ends the call as an internal failure.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "template_parser/tag_rules.hpp"
#include "template_parser/template_tree.hpp"
#include "zarvo_core_py/class_registry.hpp"

namespace zarvo::py {

namespace tree = zarvo::template_parser;

// ---- Class objects ------------------------------------------------------

PyTypeObject* token_type();
PyTypeObject* comment_type();
PyTypeObject* expr_type();
PyTypeObject* text_type();
PyTypeObject* html_attr_kind_type();
PyTypeObject* html_attr_type();
PyTypeObject* fill_data_field_type();
PyTypeObject* fill_data_pattern_type();
PyTypeObject* html_start_tag_type();
PyTypeObject* html_end_tag_type();
PyTypeObject* template_element_type();
PyTypeObject* template_element_node_type();
PyTypeObject* template_element_expr_type();
PyTypeObject* template_element_text_type();
PyTypeObject* node_type();
PyTypeObject* node_self_closing_type();
PyTypeObject* node_with_body_type();
PyTypeObject* template_type();
PyTypeObject* static_named_slot_type();
PyTypeObject* tag_rules_type();

// Adds the class to `module` under its name (and to its `__all__`). The
// variant classes are reached through their base and added nowhere.
PyStatus add_token_class(PyObject* module);
PyStatus add_comment_class(PyObject* module);
PyStatus add_expr_class(PyObject* module);
PyStatus add_text_class(PyObject* module);
PyStatus add_html_attr_kind_class(PyObject* module);
PyStatus add_html_attr_class(PyObject* module);
PyStatus add_fill_data_field_class(PyObject* module);
PyStatus add_fill_data_pattern_class(PyObject* module);
PyStatus add_html_start_tag_class(PyObject* module);
PyStatus add_html_end_tag_class(PyObject* module);
PyStatus add_template_element_class(PyObject* module);
PyStatus add_node_class(PyObject* module);
PyStatus add_template_class(PyObject* module);
PyStatus add_static_named_slot_class(PyObject* module);
PyStatus add_tag_rules_class(PyObject* module);

// ---- Native records into new Python objects -----------------------------

PyResult<PyRef> token_into_python(tree::Token token);
PyResult<PyRef> comment_into_python(tree::Comment comment);
PyResult<PyRef> expr_into_python(tree::Expr expr);
PyResult<PyRef> text_into_python(tree::Text text);
// A new object; the four class attributes are the only shared ones.
PyResult<PyRef> html_attr_kind_into_python(tree::HtmlAttrKind kind);
PyResult<PyRef> html_attr_into_python(tree::HtmlAttr attr);
PyResult<PyRef> fill_data_field_into_python(tree::FillDataField field);
PyResult<PyRef> fill_data_pattern_into_python(tree::FillDataPattern pattern);
PyResult<PyRef> html_start_tag_into_python(tree::HtmlStartTag tag);
PyResult<PyRef> html_end_tag_into_python(tree::HtmlEndTag tag);
PyResult<PyRef> node_into_python(tree::Node node);
PyResult<PyRef> template_element_into_python(tree::TemplateElement element);
PyResult<PyRef> static_named_slot_into_python(tree::StaticNamedSlot slot);
PyResult<PyRef> template_into_python(tree::Template template_value);

// New objects over a record of a tree that an object already holds (`whole`
// is its counted reference): they keep the tree alive and copy nothing.
PyResult<PyRef> template_element_into_python(const tree::TreeHandle<tree::Template>& whole,
                                             const tree::TemplateElement& element);
PyResult<PyRef> node_into_python(const tree::TreeHandle<tree::TemplateElement>& whole, const tree::Node& node);
PyResult<PyRef> template_into_python(const tree::TreeHandle<tree::Node>& whole, const tree::Template& body);

// New lists of new objects, in order.
PyResult<PyRef> tokens_into_list(std::vector<tree::Token> tokens);
PyResult<PyRef> comments_into_list(std::vector<tree::Comment> comments);

// ---- Python objects into native records (copies) ------------------------

PyResult<tree::Token> extract_token(PyObject* object);
PyResult<std::optional<tree::Token>> extract_optional_token(PyObject* object);  // None or a Token
PyResult<std::vector<tree::Token>> extract_token_list(PyObject* object);
PyResult<tree::Comment> extract_comment(PyObject* object);
PyResult<std::vector<tree::Comment>> extract_comment_list(PyObject* object);
PyResult<tree::Expr> extract_expr(PyObject* object);
PyResult<tree::Text> extract_text_record(PyObject* object);
PyResult<tree::HtmlAttrKind> extract_html_attr_kind(PyObject* object);
PyResult<tree::HtmlAttr> extract_html_attr(PyObject* object);
PyResult<std::vector<tree::HtmlAttr>> extract_html_attr_list(PyObject* object);
PyResult<tree::FillDataField> extract_fill_data_field(PyObject* object);
PyResult<std::vector<tree::FillDataField>> extract_fill_data_field_list(PyObject* object);
PyResult<tree::FillDataPattern> extract_fill_data_pattern(PyObject* object);
PyResult<tree::HtmlStartTag> extract_html_start_tag(PyObject* object);
PyResult<tree::HtmlEndTag> extract_html_end_tag(PyObject* object);
PyResult<tree::StaticNamedSlot> extract_static_named_slot(PyObject* object);
PyResult<std::vector<tree::StaticNamedSlot>> extract_static_named_slot_list(PyObject* object);
// The record inside a `Template` object, without copying; valid while the
// object lives (the object never changes).
PyResult<const tree::Template*> borrow_template(PyObject* object);
PyResult<tree::TagRules> extract_tag_rules(PyObject* object);

// ---- Python objects into records of a new tree (shared) --------------------

// Records for a new tree over the records these objects hold: a node is
// shared where it is, an expression or a text copied (`share_*` in
// template_tree.hpp), so each costs its top-level records, whatever lies
// under them.
PyResult<tree::TemplateElement> share_node_element(PyObject* object);  // from a `Node`
PyResult<tree::TemplateElement> share_template_element(PyObject* object);
PyResult<std::vector<tree::TemplateElement>> share_template_element_list(PyObject* object);
PyResult<tree::Template> share_template(PyObject* object);

}  // namespace zarvo::py
