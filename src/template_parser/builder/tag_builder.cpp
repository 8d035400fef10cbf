// Start, end and self-closing tags; node assembly.
#include "template_parser/builder/tag_builder.hpp"

#include <array>

#include <fmt/format.h>

#include "template_parser/builder/attribute_builder.hpp"
#include "template_parser/builder/directive_attributes.hpp"
#include "template_parser/builder/pair_tokens.hpp"

namespace zarvo::template_parser {

namespace {

constexpr std::array kTagNameRules = {
    TemplateRule::html_tag_name,         TemplateRule::html_raw_tag_name,      TemplateRule::html_script_tag_name,
    TemplateRule::html_style_tag_name,   TemplateRule::html_textarea_tag_name, TemplateRule::html_title_tag_name,
};

TemplateParseError reserved_raw_name_error(const GrammarPair& name, const TemplateParseContext& context) {
  return pair_error(context, name,
                    fmt::format("Tag name '{}' is reserved and cannot be used as a regular HTML tag. Use the special "
                                "syntax instead.",
                                name.text()));
}

bool is_reserved_raw_name(const GrammarPair& name) {
  return name.rule() == TemplateRule::html_tag_name && name.text() == "c-raw";
}

}  // namespace

BuildResult<StartTagParts> build_start_tag(const GrammarPair& pair, const TemplateParseContext& context) {
  Token token = token_in_context(pair, context);
  PairsAndComments parts;
  TEMPLATE_RETURN_IF_ERROR(collect_pair_comments(pair.children(), context, parts));
  if (parts.kept.empty()) return pair_error(context, pair, "html_start_tag should contain html_tag_name");
  const GrammarPair& name_pair = parts.kept.front();
  TEMPLATE_RETURN_IF_ERROR(expect_one_of_rules(name_pair, kTagNameRules, context));
  Token name = token_in_context(name_pair, context);
  if (is_reserved_raw_name(name_pair)) return reserved_raw_name_error(name_pair, context);
  TEMPLATE_ASSIGN_OR_RETURN(BuiltAttributes built,
                            build_attributes(std::span(parts.kept).subspan(1), context));
  TEMPLATE_ASSIGN_OR_RETURN(std::vector<Token> introduced,
                            build_directive_attributes(name.content, token.start_index, token.end_index,
                                                       built.attrs, context));
  HtmlStartTag start_tag{std::move(token), std::move(name), std::move(built.attrs), false, std::move(parts.comments)};
  return StartTagParts{std::move(start_tag), std::move(introduced), std::move(built.slots)};
}

BuildResult<HtmlEndTag> build_end_tag(const GrammarPair& pair, const TemplateParseContext& context) {
  Token token = token_in_context(pair, context);
  PairsAndComments parts;
  TEMPLATE_RETURN_IF_ERROR(collect_pair_comments(pair.children(), context, parts));
  const std::string_view rule = template_rule_name(pair.rule());
  if (parts.kept.empty()) return pair_error(context, pair, fmt::format("{} should contain tag name", rule));
  const GrammarPair& name_pair = parts.kept.front();
  TEMPLATE_RETURN_IF_ERROR(expect_one_of_rules(name_pair, kTagNameRules, context));
  Token name = token_in_context(name_pair, context);
  if (is_reserved_raw_name(name_pair)) return reserved_raw_name_error(name_pair, context);
  if (parts.kept.size() > 1) {
    return pair_error(context, parts.kept[1], fmt::format("{} must not contain any attributes", rule));
  }
  return HtmlEndTag{std::move(token), std::move(name), std::move(parts.comments)};
}

BuildResult<SelfClosingParts> build_self_closing_tag(const GrammarPair& pair, const TemplateParseContext& context) {
  Token token = token_in_context(pair, context);
  PairsAndComments parts;
  TEMPLATE_RETURN_IF_ERROR(collect_pair_comments(pair.children(), context, parts));
  if (parts.kept.empty()) return pair_error(context, pair, "html_self_closing_tag should contain html_tag_name");
  const GrammarPair& name_pair = parts.kept.front();
  TEMPLATE_RETURN_IF_ERROR(expect_rule(name_pair, TemplateRule::html_tag_name, context));
  Token name = token_in_context(name_pair, context);
  if (name_pair.text() == "c-raw") return reserved_raw_name_error(name_pair, context);
  TEMPLATE_ASSIGN_OR_RETURN(BuiltAttributes built,
                            build_attributes(std::span(parts.kept).subspan(1), context));
  TEMPLATE_ASSIGN_OR_RETURN(std::vector<Token> introduced,
                            build_directive_attributes(name.content, token.start_index, token.end_index,
                                                       built.attrs, context));
  NodeSelfClosing node;
  node.start_tag = HtmlStartTag{std::move(token), std::move(name), std::move(built.attrs), true,
                                std::move(parts.comments)};
  node.introduced_variables = std::move(introduced);
  return SelfClosingParts{Node{std::move(node)}, std::move(built.slots)};
}

Node void_element_node(StartTagParts&& parts) {
  NodeSelfClosing node;
  node.start_tag = std::move(parts.start_tag);
  node.introduced_variables = std::move(parts.introduced_variables);
  return Node{std::move(node)};
}

Token build_text_element(const GrammarPair& pair, const TemplateParseContext& context) {
  return token_in_context(pair, context);
}

Node assemble_node_with_body(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body,
                             std::vector<Token>&& introduced_variables) {
  Node result{std::variant<NodeSelfClosing, NodeWithBody>(std::in_place_type<NodeWithBody>)};
  NodeWithBody& node = std::get<NodeWithBody>(result.value);
  node.start_tag = std::move(start_tag);
  node.end_tag = std::move(end_tag);
  node.body = std::move(body);
  node.introduced_variables = std::move(introduced_variables);
  return result;
}

}  // namespace zarvo::template_parser
