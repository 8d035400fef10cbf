/*
 * Works out the typed variables each output needs by expanding its pattern, then the messages and
 * terms it references, and merging their results upwards. The enter functions either fail, answer
 * from the memo or push an expansion; run() steps the top expansion through its references, and
 * finish() pops it, memoises it and hands its interface to the one below. The reference path grows
 * and shrinks with the stack and is what reveals cycles. Contracts are the same interfaces cut
 * down to name and type, memoised separately. Errors are not memoised, so a failing output is
 * walked again on the next call.
 */
#include "i18n/compiler/graph/interfaces.hpp"

#include <algorithm>

#include "i18n/compiler/graph/output_lookups.hpp"
#include "i18n/compiler/locating.hpp"
#include "i18n/compiler/param_declarations.hpp"
#include "support/internal_failure.hpp"

namespace zarvo::i18n {

namespace {

// Place comes first and the description last, so repeats of one declaration land side by side,
// where std::unique can drop them.
bool declaration_less(const ParameterDeclarationMetadata& a, const ParameterDeclarationMetadata& b) {
  if (a.path != b.path) return a.path < b.path;
  if (a.start != b.start) return a.start < b.start;
  if (a.end != b.end) return a.end < b.end;
  return a.description < b.description;  // absent first
}

// The line and column are those of `start`; `end` stays an offset.
ParameterDeclarationMetadata declaration_at(const CatalogDefinition& d, uint64_t start, uint64_t end,
                                            std::optional<std::string> description, bool annotated) {
  LineColumn at = d.positions->line_column(d.source, start);
  return {d.path, start, end, at.line, at.column, std::move(description), annotated};
}

// Sorted stably by path, start, end and description, repeats dropped.
void normalize_declarations(std::vector<ParameterDeclarationMetadata>& list) {
  std::stable_sort(list.begin(), list.end(), declaration_less);
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// `stored` is the type met first and `added` the one that clashed, so the text depends on the
// order in which references are walked.
I18nError type_conflict(std::string_view name, std::string_view stored, std::string_view added,
                        const CatalogSpec& catalog, std::string_view message) {
  return error_at_definition("I18N_TRANSITIVE_TYPE_CONFLICT",
                             "$" + std::string(name) + " is inherited as both " + std::string(stored) + " and " +
                                 std::string(added),
                             catalog, message);
}

// One output or private term being expanded.
struct Expansion {
  // Tells finish() which memo the result goes to: an output, or a term together with its
  // definition.
  ReferenceFrame frame;
  size_t merge_definition = 0;  // where conflicts of what it inherits are located
  std::string merge_message;
  // Holds the pattern's own variables first; what its references need is merged in as each one
  // finishes.
  Interface interface;
  std::vector<MessageReference> references;
  std::vector<std::string> terms;
  size_t next = 0;  // over references, then terms
};

// The walk: one explicit stack of expansions over the shared path.
class InterfaceWalk {
 public:
  // `root_to_memo`: the root's interface is only memoised, and run_output
  // returns an empty one.
  InterfaceWalk(const CatalogGraph& graph, ReferencePath& path, bool root_to_memo = false)
      : graph_(graph), path_(path), root_to_memo_(root_to_memo) {}

  // enter_output() ends with an error, a memoised result in `done`, or a pushed expansion. run()
  // reads the stack's top at once, so it may be called only in the third case.
  std::variant<Interface, I18nError> run_output(const PublicOutput& output) {
    std::optional<Interface> done;
    if (auto error = enter_output(output, done)) return std::move(*error);
    if (done) return std::move(*done);
    return run();
  }

  std::variant<Interface, I18nError> run_term(size_t definition, std::string_view term, std::string_view message) {
    std::optional<Interface> done;
    if (auto error = enter_term(definition, term, message, done)) return std::move(*error);
    if (done) return std::move(*done);
    return run();
  }

 private:
  std::variant<Interface, I18nError> run() {
    while (true) {
      // Dangles once an enter function pushes, as the stack may reallocate; the merge below
      // therefore asks for stack_.back() again.
      Expansion& top = stack_.back();
      std::optional<Interface> done;
      std::optional<I18nError> error;
      // With two references and one term, `next` 0 and 1 pick the references, 2 picks terms[0] and
      // 3 finishes the expansion.
      if (top.next < top.references.size()) {
        const MessageReference& reference = top.references[top.next++];
        error = enter_output(PublicOutput{reference.message, reference.attribute}, done);
      } else if (top.next < top.references.size() + top.terms.size()) {
        std::string term = top.terms[top.next++ - top.references.size()];
        // A term is looked up in the definition that references it, whereas enter_output() asks
        // the graph for the owner's definition. The message is passed down because errors in a
        // term are located at the message that led to it.
        error = enter_term(top.merge_definition, term, top.merge_message, done);
      } else {
        done = finish();
        // The root has no expansion below it to merge into, so its interface is the answer.
        if (stack_.empty()) return std::move(*done);
      }
      if (error) return std::move(*error);
      // `done` is empty when a child was just pushed: the next pass works on that child, and its
      // parent gets the interface when the child finishes.
      if (done) {
        if (auto conflict = inherit(stack_.back(), std::move(*done))) return std::move(*conflict);
      }
    }
  }

  // Pops the finished top expansion, memoises it and returns its interface.
  Interface finish() {
    // Inherited declarations were appended as they came: sorted and their
    // repeats dropped once, as merging them one by one would leave them.
    for (auto& [name, metadata] : stack_.back().interface) normalize_declarations(metadata.declarations);
    // Moved out before the pop, because the frame and the interface are still needed for the memo.
    Expansion finished = std::move(stack_.back());
    stack_.pop_back();
    path_.pop();
    if (const auto* output = std::get_if<OutputFrame>(&finished.frame)) {
      // The stack has already been popped, so empty means this was the root. Its interface can be
      // moved instead of copied, as the caller reads it from the memo.
      if (root_to_memo_ && stack_.empty()) {
        graph_.memo.interfaces.emplace(*output, std::move(finished.interface));
        return Interface{};
      }
      // A copy stays in the memo because inherit() moves the parts of the returned one into the
      // parent.
      graph_.memo.interfaces.emplace(*output, finished.interface);
    } else {
      const auto& term = std::get<TermFrame>(finished.frame);
      // The definition is part of the key: the same term name in another catalog can have a
      // different pattern.
      graph_.memo.term_params.emplace(std::make_pair(term.definition, term.term), finished.interface);
    }
    return std::move(finished.interface);
  }

  // Merges what a reference needs, as `merge_transitive_types` does, but
  // leaves the declarations unsorted until the expansion finishes, so a
  // variable inherited along many references is not sorted again each time.
  std::optional<I18nError> inherit(Expansion& into, Interface inherited) {
    // A conflict is reported where the two types meet, at the inheriting message, and not where
    // either type was declared.
    const CatalogDefinition& at = graph_.definitions[into.merge_definition];
    for (auto& [name, metadata] : inherited) {
      auto found = into.interface.find(name);
      if (found == into.interface.end()) {
        metadata.direct = false;
        into.interface.emplace(name, std::move(metadata));
        continue;
      }
      // `direct` is left as it is here: a variable the pattern uses itself stays direct even when
      // a reference needs it too.
      ParameterMetadata& stored = found->second;
      if (stored.type_name != metadata.type_name) {
        return type_conflict(name, stored.type_name, metadata.type_name, at, into.merge_message);
      }
      stored.declarations.insert(stored.declarations.end(), std::make_move_iterator(metadata.declarations.begin()),
                                 std::make_move_iterator(metadata.declarations.end()));
    }
    return std::nullopt;
  }

  std::optional<I18nError> enter_output(const PublicOutput& output, std::optional<Interface>& done) {
    // Tested before the memo, because the caller's path may hold outputs this walk did not push,
    // and reaching one of those is a cycle even if its interface is known.
    if (path_.contains(output)) {
      return public_cycle_error(output);
    }
    if (auto memo = graph_.memo.interfaces.find(output); memo != graph_.memo.interfaces.end()) {
      // Copied, since inherit() takes the value apart while the memo must keep it for later
      // references.
      done = memo->second;
      return std::nullopt;
    }
    ++graph_.counters.interface_expansions;
    // finish() takes this off again, so an error on the way leaves the path longer than the caller
    // passed it.
    path_.push(output);
    auto source = check_owner_source_output(graph_, output);
    if (auto* error = std::get_if<I18nError>(&source)) return std::move(*error);
    size_t index = std::get<size_t>(source);
    const CatalogDefinition& d = graph_.definitions[index];
    const fluent::Message& message = d.checked_catalog->messages.at(output.message);
    const fluent::Pattern* pattern = find_output_pattern(*d.checked_catalog, output);
    support::check_invariant(pattern != nullptr, "owner source lost its output");

    // Declarations belong to the message: read and checked on its first output.
    auto memo = graph_.memo.messages.find(&message);
    // The key is the message's address, so the checked catalogs must not move while the graph's
    // memo is in use.
    if (memo == graph_.memo.messages.end()) {
      ++graph_.counters.message_reads;
      auto parsed = parse_param_declarations(message, d);
      if (auto* error = std::get_if<I18nError>(&parsed)) return std::move(*error);
      DeclaredTypes types;
      for (const auto& [name, declaration] : std::get<ParamDeclarations>(parsed)) {
        types.emplace(name, declaration.type_name);
      }
      // Runs on the whole message and before the memo entry is made, so an entry exists only for
      // messages whose declarations parsed and passed this check. Later outputs of the message
      // rely on that and skip both steps.
      if (auto error = check_unused_params(message, types, d)) return error;
      memo = graph_.memo.messages.emplace(&message, MessageMemo{std::move(std::get<ParamDeclarations>(parsed)), {}})
                 .first;
    }
    MessageMemo& message_memo = memo->second;
    const ParamDeclarations& declarations = message_memo.declarations;

    // The output's own definition and message become the place where conflicts among its
    // references are reported.
    Expansion expansion{output, index, output.message, {}, {}, {}, 0};
    // These are the variables of this output's pattern, not of the whole message. Each takes its
    // type from its declaration; without one it is an error or a "scalar", as the catalog's
    // setting decides.
    for (std::string_view name : collect_variable_set(*pattern)) {
      ParameterMetadata metadata;
      metadata.direct = true;
      if (auto declared = declarations.find(name); declared != declarations.end()) {
        const ParamDeclaration& declaration = declared->second;
        metadata.type_name = declaration.type_name;
        metadata.declarations.push_back(
            declaration_at(d, declaration.start, declaration.end, declaration.description, true));
      } else if (d.missing_param_type == MissingParamType::kError) {
        return error_at_definition("I18N_PARAM_MISSING",
                                   "message " + quoted(output.message) + " uses $" + std::string(name) +
                                       " without an @param declaration",
                                   d, output.message);
      } else {
        // Worked out at the first undeclared variable and kept for the message's other outputs, so
        // a fully annotated message is not walked for spans.
        if (!message_memo.first_spans) {
          ++graph_.counters.variable_span_walks;
          message_memo.first_spans = first_variable_spans(message);
        }
        auto first = message_memo.first_spans->find(name);
        // A variable without a recorded span is placed at the message's identifier, so that its
        // declaration still has a position.
        Span span = first != message_memo.first_spans->end() ? first->second
                                                              : Span{message.id.name.start(), message.id.name.end()};
        metadata.type_name = "scalar";
        metadata.declarations.push_back(declaration_at(d, span.start, span.end, std::nullopt, false));
      }
      if (auto error = merge_transitive_types(expansion.interface, name, std::move(metadata), d, output.message)) {
        return error;
      }
    }
    // Collected after the direct variables are in the interface: inherit() marks what it adds as
    // not direct and leaves existing entries alone, so the order decides the flag.
    expansion.references = collect_message_references(*pattern);
    expansion.terms = collect_term_references(*pattern);
    stack_.push_back(std::move(expansion));
    return std::nullopt;
  }

  std::optional<I18nError> enter_term(size_t index, std::string_view term, std::string_view message,
                                      std::optional<Interface>& done) {
    TermFrame frame{std::string(term), index};
    if (path_.contains(frame)) {
      return term_cycle_error(term);
    }
    if (auto memo = graph_.memo.term_params.find(std::make_pair(index, frame.term));
        memo != graph_.memo.term_params.end()) {
      done = memo->second;
      return std::nullopt;
    }
    const CatalogDefinition& d = graph_.definitions[index];
    auto found = d.checked_catalog->terms.find(term);
    if (found == d.checked_catalog->terms.end()) {
      return error_at_definition("I18N_OWNER_SOURCE_OUTPUT_MISSING",
                                 "source message references missing private term -" + std::string(term), d, message);
    }
    const fluent::Pattern& pattern = found->second.value;
    // Since variables are refused here, a term's interface starts empty and gets its entries from
    // the messages and terms it references.
    if (!collect_variable_set(pattern).empty()) {
      return error_at_definition("I18N_UNSUPPORTED_TERM_VARIABLE",
                                 "private term -" + std::string(term) +
                                     " uses variables; parameterized private terms are not supported yet",
                                 d, message);
    }
    ++graph_.counters.interface_expansions;
    // The path takes its copy first; the frame is moved into the expansion on the next line.
    path_.push(frame);
    Expansion expansion{std::move(frame), index, std::string(message), {}, {}, {}, 0};
    expansion.references = collect_message_references(pattern);
    expansion.terms = collect_term_references(pattern);
    stack_.push_back(std::move(expansion));
    return std::nullopt;
  }

  const CatalogGraph& graph_;
  // The caller's path, extended in place; its last frames match `stack_` one for one while the
  // walk runs.
  ReferencePath& path_;
  bool root_to_memo_ = false;
  std::vector<Expansion> stack_;
};

}  // namespace

// Unlike inherit(), this puts the list in order at each merge. A first entry is stored as it
// comes, so a caller passing several declarations for a new name must have them in order already.
std::optional<I18nError> merge_transitive_types(Interface& interface, std::string_view name, ParameterMetadata metadata,
                                                const CatalogSpec& catalog, std::string_view message) {
  auto found = interface.find(name);
  if (found == interface.end()) {
    interface.emplace(std::string(name), std::move(metadata));
    return std::nullopt;
  }
  ParameterMetadata& stored = found->second;
  if (stored.type_name != metadata.type_name) {
    return type_conflict(name, stored.type_name, metadata.type_name, catalog, message);
  }
  // One direct use is enough: false stored and true added gives true, and so does the reverse.
  stored.direct = stored.direct || metadata.direct;
  auto& list = stored.declarations;
  list.insert(list.end(), std::make_move_iterator(metadata.declarations.begin()),
              std::make_move_iterator(metadata.declarations.end()));
  normalize_declarations(list);
  return std::nullopt;
}

// The walk object lasts for this call, but the interfaces it finished stay in the graph's memo, so
// later calls start from them.
std::variant<Interface, I18nError> check_owner_source_params(const CatalogGraph& graph, const PublicOutput& output,
                                                             ReferencePath& path) {
  return InterfaceWalk(graph, path).run_output(output);
}

std::variant<Interface, I18nError> collect_term_parameters(const CatalogGraph& graph, size_t definition,
                                                           std::string_view term, ReferencePath& path,
                                                           std::string_view message) {
  return InterfaceWalk(graph, path).run_term(definition, term, message);
}

// The path starts empty, so a cycle reported here lies wholly among what `output` reaches.
std::variant<Interface, I18nError> output_interface(const CatalogGraph& graph, const PublicOutput& output) {
  ReferencePath path;
  return check_owner_source_params(graph, output, path);
}

Contract interface_contract(const Interface& interface) {
  Contract contract;
  // The hint pays off while the interface yields its names in the contract's order; a wrong hint
  // would cost time but not change the result.
  for (const auto& [name, metadata] : interface) contract.emplace_hint(contract.end(), name, metadata.type_name);
  return contract;
}

// The contract is derived from the memoised interface, so the first call may run the whole walk
// and later ones are a lookup.
std::variant<const Contract*, I18nError> known_output_contract(const CatalogGraph& graph, const PublicOutput& output) {
  if (auto known = graph.memo.contracts.find(output); known != graph.memo.contracts.end()) return &known->second;
  auto interface = known_output_interface(graph, output);
  if (auto* error = std::get_if<I18nError>(&interface)) return std::move(*error);
  return &graph.memo.contracts.emplace(output, interface_contract(*std::get<const Interface*>(interface)))
              .first->second;
}

std::variant<const Interface*, I18nError> known_output_interface(const CatalogGraph& graph,
                                                                 const PublicOutput& output) {
  if (auto known = graph.memo.interfaces.find(output); known != graph.memo.interfaces.end()) return &known->second;
  ReferencePath path;
  // `true` leaves the root's interface in the memo and returns an empty one, so the walk's value
  // is read for its error alone and the result is looked up again.
  auto walked = InterfaceWalk(graph, path, true).run_output(output);
  if (auto* error = std::get_if<I18nError>(&walked)) return std::move(*error);
  // The walk memoised every output it finished, this one included.
  auto known = graph.memo.interfaces.find(output);
  support::check_invariant(known != graph.memo.interfaces.end(), "finished interface not memoised");
  return &known->second;
}

// Copies the memoised contract, for callers that want their own.
std::variant<Contract, I18nError> output_contract(const CatalogGraph& graph, const PublicOutput& output) {
  auto contract = known_output_contract(graph, output);
  if (auto* error = std::get_if<I18nError>(&contract)) return std::move(*error);
  return *std::get<const Contract*>(contract);
}

}  // namespace zarvo::i18n
