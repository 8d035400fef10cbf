// The directive rework of a start tag's attributes; see the header: this
// build introduces no variables and changes no attribute.
#include "template_parser/builder/directive_attributes.hpp"

namespace zarvo::template_parser {

BuildResult<std::vector<Token>> build_directive_attributes(std::string_view, uint64_t, uint64_t,
                                                           std::vector<HtmlAttr>&, const TemplateParseContext&) {
  return std::vector<Token>{};
}

}  // namespace zarvo::template_parser
