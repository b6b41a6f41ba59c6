// XML templates: reading them safely, the check for duplicate item names, the structure checks.
#include "engine/xml_template.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/paths.h"

namespace vn {

namespace {

struct ParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// The parser's first error, "line L, column C: description".
struct FirstError {
    std::string text;
};

std::string one_line(const char* message) {
    std::string text = message ? message : "unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

void record_error(void* data, xmlErrorPtr error) {
    auto* first = static_cast<FirstError*>(data);
    if (!error || error->level < XML_ERR_ERROR || !first->text.empty()) return;
    first->text = "line " + std::to_string(error->line) + ", column " +
                  std::to_string(error->int2) + ": " + one_line(error->message);
}

void ignore_generic(void*, const char*, ...) {}

xmlParserInputPtr refuse_external(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// For the length of one parse: errors go to `first` instead of standard error, and nothing
// outside the template is ever loaded, whatever a document type declaration asks for.
class ParseGuard {
public:
    explicit ParseGuard(FirstError& first)
        : structured_(xmlStructuredError),
          structured_context_(xmlStructuredErrorContext),
          generic_(xmlGenericError),
          generic_context_(xmlGenericErrorContext),
          loader_(xmlGetExternalEntityLoader()) {
        xmlSetStructuredErrorFunc(&first, record_error);
        xmlSetGenericErrorFunc(nullptr, ignore_generic);
        xmlSetExternalEntityLoader(refuse_external);
    }
    ~ParseGuard() {
        xmlSetExternalEntityLoader(loader_);
        xmlSetGenericErrorFunc(generic_context_, generic_);
        xmlSetStructuredErrorFunc(structured_context_, structured_);
    }
    ParseGuard(const ParseGuard&) = delete;
    ParseGuard& operator=(const ParseGuard&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
    xmlGenericErrorFunc generic_;
    void* generic_context_;
    xmlExternalEntityLoader loader_;
};

std::string format_error_report(const std::string& error) {
    return "XML format error in template file:\n\n" + error +
           "\n\nPlease check if the XML file is well-formed.";
}

bool has_attribute_value(const xmlNode* node, const char* name, std::string_view value) {
    bool present = false;
    const std::string text = attribute_text(node, name, present);
    return present && text == value;
}

}  // namespace

std::string attribute_text(const xmlNode* node, const char* name, bool& present) {
    const xmlAttr* attr = xmlHasNsProp(node, reinterpret_cast<const xmlChar*>(name), nullptr);
    present = attr != nullptr;
    if (!attr) return {};
    const XmlText value(xmlNodeListGetString(node->doc, attr->children, 1));
    return value ? reinterpret_cast<const char*>(value.get()) : std::string();
}

bool is_element_named(const xmlNode* node, std::string_view name) {
    return node && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           reinterpret_cast<const char*>(node->name) == name;
}

bool is_config_item(const xmlNode* node) {
    return is_element_named(node, "item") && is_element_named(node->parent, "config");
}

xmlNode* next_element(xmlNode* node) {
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) return child;
    }
    while (node && node->type == XML_ELEMENT_NODE) {
        for (xmlNode* sibling = node->next; sibling; sibling = sibling->next) {
            if (sibling->type == XML_ELEMENT_NODE) return sibling;
        }
        node = node->parent;
    }
    return nullptr;
}

xmlNode* first_element_named(const xmlDoc& doc, std::string_view name) {
    for (xmlNode* node = xmlDocGetRootElement(&doc); node; node = next_element(node)) {
        if (is_element_named(node, name)) return node;
    }
    return nullptr;
}

ParsedXml parse_xml_template(std::string_view bytes) {
    ParsedXml result;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        result.error = "the file is too large to be an XML template";
        return result;
    }
    FirstError first;
    ParseGuard guard(first);
    std::unique_ptr<xmlParserCtxt, ParserCtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw Failure("cannot read the XML template: out of memory");
    // White space between elements is kept as text whatever a DTD or the library's global
    // default says, so the template's layout is what gets re-indented.
    ctxt->sax->ignorableWhitespace = xmlSAX2Characters;
    const int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;
    XmlDocPtr doc(xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                    nullptr, nullptr, options));
    if (!first.text.empty() || !doc || !ctxt->wellFormed) {
        result.error = !first.text.empty() ? first.text : "the document could not be read";
        return result;
    }
    result.doc = std::move(doc);
    return result;
}

XmlDocPtr read_xml_template(const std::string& template_path) {
    const auto file = path_from_utf8(template_path);
    ParsedXml parsed = parse_xml_template(read_file(file));
    if (!parsed.doc)
        throw Failure("the XML template " + quoted(file) + " is not well-formed: " + parsed.error);
    return std::move(parsed.doc);
}

XmlTemplateCheck validate_xml_template_text(std::string_view bytes) {
    ParsedXml parsed = parse_xml_template(bytes);
    if (!parsed.doc) return {false, format_error_report(parsed.error), nullptr};

    // Names in order of first occurrence, each with the lines of its occurrences.
    std::vector<std::pair<std::string, std::vector<long>>> names;
    std::unordered_map<std::string, std::size_t> index;
    long position = 0;
    for (xmlNode* node = xmlDocGetRootElement(parsed.doc.get()); node; node = next_element(node)) {
        if (!is_config_item(node)) continue;
        bool present = false;
        const std::string name = attribute_text(node, "name", present);
        if (!present) continue;
        ++position;
        if (name.empty()) continue;
        const long line = xmlGetLineNo(node);
        const auto [it, added] = index.emplace(name, names.size());
        if (added) names.emplace_back(name, std::vector<long>{});
        names[it->second].second.push_back(line > 0 ? line : position);
    }

    std::string duplicates;
    for (const auto& [name, lines] : names) {
        if (lines.size() < 2) continue;
        bool differ = false;
        for (long line : lines) differ = differ || line != lines.front();
        duplicates += "  '" + name + "' appears " + std::to_string(lines.size()) + " times";
        if (differ) {
            duplicates += " (at lines ";
            for (std::size_t i = 0; i < lines.size(); ++i)
                duplicates += (i ? ", " : "") + std::to_string(lines[i]);
            duplicates += ")\n";
        } else {
            duplicates += " (at line " + std::to_string(lines.front()) + ")\n";
        }
    }
    if (duplicates.empty()) return {true, {}, std::move(parsed.doc)};
    return {false,
            "Found duplicate item names in the XML template:\n\n" + duplicates +
                "\nPlease check the configuration template and remove duplicate item "
                "definitions.",
            std::move(parsed.doc)};
}

XmlTemplateCheck validate_xml_template(const std::string& template_path) {
    std::string bytes;
    try {
        bytes = read_file(path_from_utf8(template_path));
    } catch (const Failure& failure) {
        return {false, std::string("Error reading XML template file:\n\n") + failure.what(),
                nullptr, true};
    }
    return validate_xml_template_text(bytes);
}

namespace {

// One structure check that fails: its message and the element it is about (nullptr when
// there is none).
struct StructureFailure {
    const xmlNode* node;
    std::string_view message;
};

// Every structure check that fails, in the order the checks are made.
std::vector<StructureFailure> structure_failures(const xmlDoc& doc) {
    std::vector<StructureFailure> failures;
    const xmlNode* root = xmlDocGetRootElement(&doc);
    if (!is_element_named(root, "vn_provision"))
        failures.push_back({root, msg::no_vn_provision});
    else if (!has_attribute_value(root, "version", "1"))
        failures.push_back({root, msg::wrong_vn_provision_version});
    const xmlNode* config = first_element_named(doc, "config");
    if (!config)
        failures.push_back({nullptr, msg::no_config});
    else if (!has_attribute_value(config, "version", "2"))
        failures.push_back({config, msg::wrong_config_version});
    return failures;
}

}  // namespace

std::vector<Finding> structure_problems(const xmlDoc& doc) {
    std::vector<Finding> problems;
    for (const StructureFailure& failure : structure_failures(doc)) {
        const long line = failure.node ? xmlGetLineNo(failure.node) : -1;
        Finding finding{Rule::xml_template_structure, Severity::problem,
                        std::string(failure.message)};
        if (line > 0) {
            finding.line = static_cast<std::size_t>(line);
            finding.place = "line " + std::to_string(line);
        }
        problems.push_back(std::move(finding));
    }
    return problems;
}

std::optional<Finding> structure_problem(const xmlDoc& doc) {
    std::vector<Finding> problems = structure_problems(doc);
    if (problems.empty()) return std::nullopt;
    return std::move(problems.front());
}

std::optional<Finding> xml_template_problem(const XmlTemplateCheck& check) {
    if (check.valid) return std::nullopt;
    Finding finding{check.unreadable ? Rule::template_unreadable : Rule::xml_template_invalid,
                    Severity::problem, check.error};
    finding.report_title = std::string(msg::template_validation_title);
    finding.follow_up = std::string(msg::template_validation_failed);
    return finding;
}

}  // namespace vn
