// The native entry: one context per parse, then the tree builder.
#include "template_parser/builder/parse_template.hpp"

#include "template_parser/builder/template_builder.hpp"

namespace zarvo::template_parser {

BuildResult<Template> parse_template(std::string_view text, std::optional<ExpressionLanguage> language,
                                     std::shared_ptr<const UserTagRules> user_rules, uint64_t* steps) {
  TemplateParseContext context;
  context.steps = steps;
  context.backend = language_for(language.value_or(ExpressionLanguage::Python), steps);
  context.rules = user_rules ? std::move(user_rules) : std::make_shared<const UserTagRules>();
  context.source_text = std::make_shared<const std::string>(text);
  context.nested_bindings = std::make_shared<NestedBindingTable>();
  context.waiting_names = StoreRef::make();
  context.waiting_names->source = context.source_text;
  context.text = *context.source_text;
  BuildResult<Template> built = build_template(context.text, context);
  if (built.ok()) {
    keep_source_alive(built.value(), context.source_text);
    return built;
  }
  // The error leaves with its lines and columns: its source goes with the
  // context.
  TemplateParseError error = built.take_error();
  locate_error(error);
  return error;
}

}  // namespace zarvo::template_parser
