// Engine calls with their work tallies on, for the growth tests: a busy
// machine changes how long a call takes, never the steps it counts.
//
// - browser_work(input, mode): (ok, steps) of `analyze_browser_source`: a
//   step per node copied out of the grammar's tree, then each node entered
//   and each child, sibling, ancestor and scope-name step of the passes.
// - template_work(input, rules_json=None): (ok, steps) of `parse_template`
//   with Python expressions: the grammar's steps, the tag rules' table work
//   and the expression checks' work (as for `safe_eval_work`, nothing
//   written). The rules come as JSON, `{tag: {"allowed_attrs": [[...]] | null,
//   "required_attrs": [[...]], "allowed_slots": [...] | null,
//   "required_slots": [...], "slot_data_fields": {slot: [...]}}}` (a
//   `TagRules` of the real module is not this module's type).
// - safe_eval_work(source): (ok, steps) of the `safe_eval` rewrite: the
//   parse's tokens, the arena bytes of the tree and the rewrite, the bytes
//   the position walks cross and the bytes written.
// - compile_work(request_json): {"linking", "assembly", "loading"} of one
//   compile on a fresh cache and the load of its artifact: the catalog
//   graph's counters, the source-map step's, and the loader's steps (its
//   Fluent reads among them).
// - format_work(input): (ok, steps) of the template formatter's run up to a
//   stable text (every pass's plan, line sweep and edits; the Python
//   formatter's layouts and the parses aside, which have tallies of their
//   own).
#include "work_probes.hpp"

#include <rapidjson/document.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "i18n/artifact/loader.hpp"
#include "i18n/compiler/compile_driver.hpp"
#include "i18n/compiler/compiler_methods.hpp"
#include "python_safe_eval/safe_eval.hpp"
#include "template_formatter/format_until_stable.hpp"
#include "template_parser/browser/browser_source.hpp"
#include "template_parser/browser/tree_sitter_adapter.hpp"
#include "template_parser/builder/parse_template.hpp"
#include "zarvo_core_py/function_call.hpp"
#include "zarvo_core_py/i18n_error_binding.hpp"
#include "zarvo_core_py/module_support.hpp"

namespace zarvo::py::probe {
namespace {

namespace tp = zarvo::template_parser;

PyRef ok_and_steps(bool ok, uint64_t steps) {
  return PyRef::steal(Py_BuildValue("(OK)", ok ? Py_True : Py_False, static_cast<unsigned long long>(steps)));
}

constexpr std::string_view kBrowserWorkParameters[] = {"input", "mode"};
constexpr FunctionDescription kBrowserWork{"browser_work()", kBrowserWorkParameters, 2};

PyObject* browser_work(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kBrowserWork, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    ZARVO_ASSIGN_OR_RETURN(std::string_view mode_text, convert_argument("mode", slots[1], borrow_text_argument));
    const auto mode = tp::browser::browser_mode_from_text(mode_text);
    if (!mode) return lazy_value_error(tp::browser::unknown_mode_message(mode_text));
    tp::browser::JavascriptParser parser;
    uint64_t steps = 0;
    const bool ok = tp::browser::analyze_browser_source(input, *mode, parser, &steps).ok;
    return ok_and_steps(ok, steps);
  });
}

// The names of a JSON array of strings.
std::vector<std::string> names_of(const rapidjson::Value& array) {
  std::vector<std::string> names;
  for (const auto& name : array.GetArray()) names.emplace_back(name.GetString(), name.GetStringLength());
  return names;
}

std::vector<std::vector<std::string>> groups_of(const rapidjson::Value& array) {
  std::vector<std::vector<std::string>> groups;
  for (const auto& group : array.GetArray()) groups.push_back(names_of(group));
  return groups;
}

// The rules of `rules_json` (see the file's comment), or nothing when the
// text is not of that shape.
std::optional<tp::UserTagRules> read_rules(std::string_view text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  tp::UserTagRules rules;
  for (const auto& [tag, fields] : document.GetObject()) {
    if (!fields.IsObject()) return std::nullopt;
    tp::TagRules& rule = rules[std::string(tag.GetString(), tag.GetStringLength())];
    for (const auto& [key, value] : fields.GetObject()) {
      const std::string_view name(key.GetString(), key.GetStringLength());
      if (value.IsNull()) continue;
      if (name == "allowed_attrs") {
        rule.allowed_attrs = groups_of(value);
      } else if (name == "required_attrs") {
        rule.required_attrs = groups_of(value);
      } else if (name == "allowed_slots") {
        rule.allowed_slots = names_of(value);
      } else if (name == "required_slots") {
        rule.required_slots = names_of(value);
      } else if (name == "slot_data_fields") {
        for (const auto& [slot, declared] : value.GetObject()) {
          rule.slot_data_fields[std::string(slot.GetString(), slot.GetStringLength())] = names_of(declared);
        }
      } else {
        return std::nullopt;
      }
    }
  }
  return rules;
}

constexpr std::string_view kTemplateWorkParameters[] = {"input", "rules_json"};
constexpr FunctionDescription kTemplateWork{"template_work()", kTemplateWorkParameters, 1};

PyObject* template_work(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<2>(kTemplateWork, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    std::shared_ptr<const tp::UserTagRules> rules;
    if (slots[1] != nullptr && slots[1] != Py_None) {
      ZARVO_ASSIGN_OR_RETURN(std::string_view text, convert_argument("rules_json", slots[1], borrow_text_argument));
      auto read = read_rules(text);
      if (!read) return lazy_value_error("rules_json: not a map of tag rules");
      rules = std::make_shared<const tp::UserTagRules>(std::move(*read));
    }
    uint64_t steps = 0;
    const bool ok = tp::parse_template(input, tp::ExpressionLanguage::Python, std::move(rules), &steps).ok();
    return ok_and_steps(ok, steps);
  });
}

constexpr std::string_view kSafeEvalWorkParameters[] = {"source"};
constexpr FunctionDescription kSafeEvalWork{"safe_eval_work()", kSafeEvalWorkParameters, 1};

PyObject* safe_eval_work(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kSafeEvalWork, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view source, convert_argument("source", slots[0], borrow_text_argument));
    uint64_t steps = 0;
    const bool ok = python_safe_eval::safe_eval_source(source, &steps).ok();
    return ok_and_steps(ok, steps);
  });
}

constexpr std::string_view kCompileWorkParameters[] = {"request_json"};
constexpr FunctionDescription kCompileWork{"compile_work()", kCompileWorkParameters, 1};

PyObject* compile_work(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kCompileWork, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view text, convert_argument("request_json", slots[0], borrow_text_argument));
    auto request = i18n::read_compile_request(text);
    if (auto* failure = std::get_if<support::JsonFailure>(&request)) {
      return raise_i18n_compile_error(i18n::request_json_error(*failure));
    }
    i18n::ParseCache cache;
    i18n::GraphCounters graph;
    i18n::AssemblyCounters assembly;
    auto outcome = i18n::compile_catalogs(cache, std::get<i18n::CompileRequest>(std::move(request)), &assembly,
                                          {.work = &graph});
    if (auto* error = std::get_if<i18n::I18nError>(&outcome)) return raise_i18n_compile_error(std::move(*error));
    i18n::CompileResult& result = std::get<i18n::CompileOutcome>(outcome).result;
    const std::string json = i18n::write_compile_result_with_revision(result);
    uint64_t loading = 0;
    auto loaded = i18n::load_written_artifact(std::move(result), json, &loading);
    if (auto* error = std::get_if<i18n::I18nError>(&loaded)) return raise_i18n_compile_error(std::move(*error));
    const uint64_t linking = graph.interface_expansions + graph.definitions_examined + graph.candidate_steps +
                             graph.slot_expansions + graph.fallback_steps + graph.message_reads +
                             graph.variable_span_walks;
    const uint64_t assembled = assembly.anchor_bytes_searched + assembly.position_bytes_scanned;
    return PyRef::steal(Py_BuildValue("{sKsKsK}", "linking", static_cast<unsigned long long>(linking), "assembly",
                                      static_cast<unsigned long long>(assembled), "loading",
                                      static_cast<unsigned long long>(loading)));
  });
}

constexpr std::string_view kFormatWorkParameters[] = {"input"};
constexpr FunctionDescription kFormatWork{"format_work()", kFormatWorkParameters, 1};

PyObject* format_work(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call_with_arguments<1>(kFormatWork, args, nargs, kwnames, [](CallSlots slots) -> PyResult<PyRef> {
    ZARVO_ASSIGN_OR_RETURN(std::string_view input, convert_argument("input", slots[0], borrow_text_argument));
    template_formatter::WorkCounter work;
    template_formatter::RunOptions options;
    options.work = &work;
    options.keep_parses = false;
    const bool ok = template_formatter::format_until_stable(input, options).ok();
    return ok_and_steps(ok, work.steps);
  });
}

template <auto Function>
constexpr PyCFunction fastcall() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Function));
}

PyMethodDef work_probe_table[] = {
    {"browser_work", fastcall<&browser_work>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"template_work", fastcall<&template_work>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"safe_eval_work", fastcall<&safe_eval_work>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"compile_work", fastcall<&compile_work>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"format_work", fastcall<&format_work>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyMethodDef* work_probe_functions() { return work_probe_table; }

}  // namespace zarvo::py::probe
