// Ver 2 device documents: the per-device edits, re-indentation and serialisation.
#include "ver2_document.h"

#include <climits>
#include <cstdio>
#include <memory>

#include "files.h"
#include "report.h"
#include "ver1_document.h"

namespace vn {

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

struct XmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

std::string code_point_name(unsigned long code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04lX", code);
    return buffer;
}

// A name as it can stand in a message: control characters shown by their code.
std::string printable(std::string_view text) {
    std::string shown;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            shown += code_point_name(byte);
        else
            shown += c;
    }
    return shown;
}

bool is_xml_char(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Children in the sense of re-indentation and of "text before the first child"; text,
// CDATA sections and entity references are the element's text.
bool is_child(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_COMMENT_NODE ||
           node->type == XML_PI_NODE;
}

bool is_white_space_text(const xmlNode* node) {
    if (node->type != XML_TEXT_NODE) return false;
    if (!node->content) return true;
    for (const xmlChar* c = node->content; *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    }
    return true;
}

xmlNode* new_text(xmlDoc* doc, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw Failure("a value is too long for an XML device file");
    xmlNode* node = xmlNewDocTextLen(doc, reinterpret_cast<const xmlChar*>(text.data()),
                                     static_cast<int>(text.size()));
    if (!node) throw Failure("out of memory while building the device file");
    return node;
}

void remove_node(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// Makes the white space between `start` and `end` (siblings under `parent`, end excluded, or
// up to the last child when end is nullptr) the given indentation. Text that holds anything
// but white space is left alone.
void indent_gap(xmlNode* parent, xmlNode* start, xmlNode* end, const std::string& indentation) {
    if (start == end) {
        xmlNode* text = new_text(parent->doc, indentation);
        if (end)
            xmlAddPrevSibling(end, text);
        else
            xmlAddChild(parent, text);
        return;
    }
    for (xmlNode* node = start; node != end; node = node->next) {
        if (!is_white_space_text(node)) return;
    }
    xmlNodeSetContent(start, xml(indentation.c_str()));
    for (xmlNode* node = start->next; node != end;) {
        xmlNode* next = node->next;
        remove_node(node);
        node = next;
    }
}

void reindent_element(xmlNode* element, std::size_t level) {
    bool has_children = false;
    for (xmlNode* node = element->children; node && !has_children; node = node->next)
        has_children = is_child(node);
    if (!has_children) return;
    const std::string inner = "\n" + std::string(2 * (level + 1), ' ');
    const std::string outer = "\n" + std::string(2 * level, ' ');
    xmlNode* node = element->children;
    while (true) {
        xmlNode* gap = node;
        while (node && !is_child(node)) node = node->next;
        indent_gap(element, gap, node, node ? inner : outer);
        if (!node) break;
        // The parser limits nesting depth, so this recursion stays shallow.
        if (node->type == XML_ELEMENT_NODE) reindent_element(node, level + 1);
        node = node->next;
    }
}

bool is_utf8_name(const xmlChar* encoding) {
    if (!encoding) return false;
    const std::string name = ascii_upper(reinterpret_cast<const char*>(encoding));
    return name == "UTF-8";
}

}  // namespace

std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string xml_text_problem(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    constexpr const char* not_utf8 = "is not valid UTF-8";
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead >= 0x20 && lead < 0x80) {  // the common case
            ++i;
            continue;
        }
        unsigned long code = 0;
        std::size_t length = 0;
        unsigned long minimum = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            return not_utf8;
        }
        if (i + length > size) return not_utf8;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return not_utf8;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return not_utf8;
        if (!is_xml_char(code))
            return "holds the character " + code_point_name(code) + ", which XML does not allow";
        i += length;
    }
    return {};
}

void check_xml_text(std::string_view text, const std::string& what) {
    if (const std::string problem = xml_text_problem(text); !problem.empty())
        throw Failure(what + " " + problem);
}

std::string header_comment_text(std::string_view header) {
    const std::string text = " " + std::string(header.empty() ? default_xml_header : header) + " ";
    check_xml_text(text, "the XML header");
    // A comment may neither hold "--" nor end in "-"; the closing space rules out the latter.
    if (text.find("--") != std::string::npos)
        throw Failure(
            "the XML header cannot contain \"--\": an XML comment cannot hold two "
            "hyphens in a row");
    return text;
}

void set_element_text(xmlNode& element, std::string_view text) {
    xmlNode* node = element.children;
    while (node && !is_child(node)) {
        xmlNode* next = node->next;
        remove_node(node);
        node = next;
    }
    if (text.empty()) return;
    xmlNode* added = new_text(element.doc, text);
    if (element.children)
        xmlAddPrevSibling(element.children, added);
    else
        xmlAddChild(&element, added);
}

void reindent(xmlDoc& doc) {
    if (xmlNode* root = xmlDocGetRootElement(&doc)) reindent_element(root, 0);
}

std::string serialise_ver2(xmlDoc& doc, std::string_view line_ending) {
    const char* encoding =
        is_utf8_name(doc.encoding) ? reinterpret_cast<const char*>(doc.encoding) : "UTF-8";
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(&doc, &memory, &size, encoding, 0);
    const std::unique_ptr<xmlChar, XmlCharFree> owner(memory);
    if (!memory || size < 0) throw Failure("cannot write the XML device document");
    return with_line_endings(std::string_view(reinterpret_cast<const char*>(memory), size),
                             line_ending);
}

Ver2Document::Ver2Document(XmlDocPtr doc, std::string_view header)
    : doc_(std::move(doc)), comment_text_(header_comment_text(header)) {
    first_config_ = first_element_named(*doc_, "config");
    if (!first_config_) throw Failure("the XML template has no config element");
    for (xmlNode* node = xmlDocGetRootElement(doc_.get()); node; node = next_element(node)) {
        if (!first_mac_ && is_element_named(node, "mac")) first_mac_ = node;
        if (!is_config_item(node)) continue;
        const xmlAttr* name = xmlHasNsProp(node, xml("name"), nullptr);
        if (!name) continue;
        const std::unique_ptr<xmlChar, XmlCharFree> value(
            xmlNodeListGetString(doc_.get(), name->children, 1));
        items_.emplace(value ? reinterpret_cast<const char*>(value.get()) : "", node);
    }
}

void Ver2Document::start_row() {
    xmlNode* root = xmlDocGetRootElement(doc_.get());
    if (!comment_) {
        comment_ = xmlNewDocComment(doc_.get(), xml(comment_text_.c_str()));
        if (!comment_) throw Failure("out of memory while building the device file");
    }
    if (root->prev != comment_) xmlAddPrevSibling(root, comment_);
}

void Ver2Document::set_mac(std::string_view field) {
    check_xml_text(field, "the MAC address");
    if (first_mac_) {
        set_element_text(*first_mac_, field);
        return;
    }
    xmlNode* mac = xmlNewDocNode(doc_.get(), nullptr, xml("mac"), nullptr);
    if (!mac) throw Failure("out of memory while building the device file");
    xmlAddPrevSibling(first_config_, mac);
    set_element_text(*mac, ascii_upper(field));
    first_mac_ = mac;
}

void Ver2Document::set_item(const std::string& name, std::string_view field) {
    if (const std::string problem = xml_text_problem(field); !problem.empty())
        throw Failure("the value of column '" + printable(name) + "' " + problem);
    if (const auto found = items_.find(name); found != items_.end()) {
        set_element_text(*found->second, field);
        return;
    }
    if (const std::string problem = xml_text_problem(name); !problem.empty())
        throw Failure("the column name '" + printable(name) + "' " + problem);
    xmlNode* item = xmlNewDocNode(doc_.get(), nullptr, xml("item"), nullptr);
    if (!item) throw Failure("out of memory while building the device file");
    xmlAddChild(first_config_, item);
    if (!xmlNewProp(item, xml("name"), xml(name.c_str())))
        throw Failure("out of memory while building the device file");
    set_element_text(*item, field);
    items_.emplace(name, item);
}

void Ver2Document::reindent() {
    vn::reindent(*doc_);
}

std::string Ver2Document::serialise(std::string_view line_ending) const {
    return serialise_ver2(*doc_, line_ending);
}

}  // namespace vn
