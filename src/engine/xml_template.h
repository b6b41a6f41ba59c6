// XML templates: reading them safely, the check for duplicate item names, the structure checks.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/finding.h"

namespace vn {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;
// Text that libxml2 allocated for us.
struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharFree>;

namespace msg {
inline constexpr std::string_view no_vn_provision =
    "XML template does not include \"vn_provision\" tag, please check it is a valid template.";
inline constexpr std::string_view wrong_vn_provision_version =
    "vn_provision version should be \"1\"";
inline constexpr std::string_view no_config =
    "XML template does not include the \"config\" tag, please check it is a valid template.";
inline constexpr std::string_view wrong_config_version = "config version should be \"2\"";
inline constexpr std::string_view template_validation_title =
    "Error: XML Template Validation Failed";
inline constexpr std::string_view template_validation_failed =
    "XML template validation failed. Please check the error message above.";
}  // namespace msg

// The verdict of the template check, its report of several lines (empty when valid), and the
// document it parsed, so a run works on the very bytes that were checked.
struct XmlTemplateCheck {
    bool valid = true;
    std::string error;
    XmlDocPtr doc;            // the document whenever it is well-formed, also with duplicate names
    bool unreadable = false;  // the file could not be read; `error` says why
};

// The finding of a template check that failed: the report in its box, then the status-line
// follow-up; nothing when the check passed.
std::optional<Finding> xml_template_problem(const XmlTemplateCheck& check);

// Reads the template file once and checks that it is well-formed and that no item name is
// defined twice. Never throws for a bad or missing file: that becomes the report.
XmlTemplateCheck validate_xml_template(const std::string& template_path);
// The same check on the template's bytes.
XmlTemplateCheck validate_xml_template_text(std::string_view bytes);

// A template read with the reading settings: the document, or the parser's first error as
// "line L, column C: description".
struct ParsedXml {
    XmlDocPtr doc;
    std::string error;
};

// Reads XML keeping white-space text, comments and processing instructions, with source line
// numbers. Templates come from outside, so nothing is fetched (no external entities, no
// network), entities are not substituted and libxml2's expansion limits stay on.
ParsedXml parse_xml_template(std::string_view bytes);

// Reads the template file for generation; throws Failure when it cannot be read or parsed.
XmlDocPtr read_xml_template(const std::string& template_path);

// Every structure check that fails, each placed at the line of the element it is about where it
// has one, for the check that lists everything at once.
std::vector<Finding> structure_problems(const xmlDoc& doc);
// The first structure check that fails, which stops a run.
std::optional<Finding> structure_problem(const xmlDoc& doc);

// The text of the element's attribute of that name in no namespace, entities resolved; empty
// text, with `present` false, when it has none.
std::string attribute_text(const xmlNode* node, const char* name, bool& present);
// An element with this local name in no namespace.
bool is_element_named(const xmlNode* node, std::string_view name);
// An `item` whose parent is a `config` element.
bool is_config_item(const xmlNode* node);
// The first element of the name in document order, or nullptr.
xmlNode* first_element_named(const xmlDoc& doc, std::string_view name);
// The next element after `node` in document order (its subtree first), or nullptr.
xmlNode* next_element(xmlNode* node);

}  // namespace vn
