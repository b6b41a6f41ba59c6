// Ver 2 device documents: the per-device edits, re-indentation and serialisation.
#include "engine/ver2_document.h"

#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "engine/files.h"
#include "engine/finding.h"
#include "engine/input_rules.h"
#include "engine/text.h"

namespace vn {

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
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

std::string header_comment_text(std::string_view header) {
    // A comment may neither hold "--" nor end in "-"; the closing space rules out the latter.
    if (std::optional<Finding> problem = xml_header_problem(header))
        throw Refused(std::move(*problem));
    return " " + std::string(header.empty() ? default_xml_header : header) + " ";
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

namespace {

int append_to_string(void* context, const char* bytes, int length) {
    static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

// The document as libxml2 writes it when it is already in UTF-8: without an encoding of its
// own, the save context takes the document's, writes it in the declaration and passes the
// text through as it is, the same bytes as a conversion from UTF-8 to UTF-8 but without that
// conversion's second buffer and copy. False when libxml2 fails.
bool dump_utf8_document(xmlDoc& doc, std::string& out) {
    xmlSaveCtxt* save = xmlSaveToIO(append_to_string, nullptr, &out, nullptr, 0);
    if (!save) return false;
    const bool saved = xmlSaveDoc(save, &doc) >= 0;
    return xmlSaveClose(save) >= 0 && saved;
}

}  // namespace

std::string serialise_ver2(xmlDoc& doc, std::string_view line_ending) {
    std::string text;
    if (is_utf8_name(doc.encoding)) {
        if (!dump_utf8_document(doc, text)) throw Failure("cannot write the XML device document");
    } else {
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(&doc, &memory, &size, "UTF-8", 0);
        const XmlText owner(memory);
        if (!memory || size < 0) throw Failure("cannot write the XML device document");
        text.assign(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    }
    if (line_ending == "\n") return text;
    return with_line_endings(text, line_ending);
}

// --- the run's layout ------------------------------------------------------------------

namespace {

// Between the fixed pieces: a byte that no XML text, name or attribute can hold, so each one
// in the serialised document marks exactly one varying element.
constexpr char marker = '\x01';

std::string end_tag(const xmlNode& element) {
    std::string tag = "</";
    if (element.ns && element.ns->prefix) {
        tag += reinterpret_cast<const char*>(element.ns->prefix);
        tag += ':';
    }
    tag += reinterpret_cast<const char*>(element.name);
    tag += '>';
    return tag;
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The elements of the set in document order.
std::vector<xmlNode*> in_document_order(xmlDoc& doc, std::vector<xmlNode*> elements) {
    std::sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
    std::vector<xmlNode*> ordered;
    for (xmlNode* node = xmlDocGetRootElement(&doc); node; node = next_element(node))
        if (std::binary_search(elements.begin(), elements.end(), node)) ordered.push_back(node);
    if (ordered.size() != elements.size()) ordered.clear();  // one is not in the document
    return ordered;
}

// An element whose serialisation is its start tag and its text: no children but one text
// node, or none at all.
bool is_plain(const xmlNode& element) {
    const xmlNode* child = element.children;
    return !child ||
           (!child->next && child->type == XML_TEXT_NODE && xmlStrEqual(child->name, xml("text")) &&
            child->content && child->content[0] != 0);
}

// Text escaped as libxml2 writes a text node: only "<", ">", "&" and a carriage return.
void append_text_escaped(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
            case '<':
                escape = "&lt;";
                break;
            case '>':
                escape = "&gt;";
                break;
            case '&':
                escape = "&amp;";
                break;
            case '\r':
                escape = "&#13;";
                break;
            default:
                continue;
        }
        out.append(text.data() + start, i - start);
        out += escape;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}

}  // namespace

// The text of the device files of a run whose rows set the texts of the same elements: the
// document serialised once with a marker in each of those texts gives the fixed pieces, and
// each device's text is the pieces with the current texts escaped in between.
class Ver2Document::Layout {
public:
    // Nothing when an element is not plain or libxml2's text cannot be cut at the markers.
    static std::unique_ptr<Layout> make(xmlDoc& doc, const std::vector<xmlNode*>& varying);

    // Whether every element in `touched` is one of the layout's.
    bool covers(const std::vector<xmlNode*>& touched) const;
    // The document's text with LF line ends; false when an element is no longer plain.
    bool render(std::string& out) const;

    // Keeps the text of one of the layout's elements instead of putting it into the document;
    // false when the element is not one of them.
    bool hold(const xmlNode& element, std::string_view text, bool verbatim);
    // Puts the texts held into the document.
    void release();

private:
    // The element's place in document order, or npos.
    std::size_t index_of(const xmlNode* element) const;

    std::vector<xmlNode*> elements_;  // in document order
    // The same, sorted for look-ups, with each one's place in document order.
    std::vector<std::pair<const xmlNode*, std::size_t>> sorted_;
    std::vector<std::string> end_tags_;
    // Per element: its text when held, whether it is held, whether it needs no escaping.
    std::vector<std::string> texts_;
    std::vector<char> held_;
    std::vector<char> verbatim_;
    // Before the first element's ">", then after each element's end tag up to the next ">".
    std::vector<std::string> fixed_;
    std::size_t size_ = 0;
};

Ver2Document::Ver2Document(XmlDocPtr doc, std::string_view header)
    : doc_(std::move(doc)), comment_text_(header_comment_text(header)) {
    first_config_ = first_element_named(*doc_, "config");
    if (!first_config_) throw Failure("the XML template has no config element");
    for (xmlNode* node = xmlDocGetRootElement(doc_.get()); node; node = next_element(node)) {
        if (!first_mac_ && is_element_named(node, "mac")) first_mac_ = node;
        if (!is_config_item(node)) continue;
        bool named = false;
        std::string name = attribute_text(node, "name", named);
        if (named) items_.emplace(std::move(name), node);
    }
}

Ver2Document::~Ver2Document() = default;

void Ver2Document::start_row() {
    xmlNode* root = xmlDocGetRootElement(doc_.get());
    if (!comment_) {
        comment_ = xmlNewDocComment(doc_.get(), xml(comment_text_.c_str()));
        if (!comment_) throw Failure("out of memory while building the device file");
    }
    if (root->prev != comment_) {
        xmlAddPrevSibling(root, comment_);
        structure_changed();
    }
    touched_.clear();
}

void Ver2Document::set_mac(std::string_view field) {
    if (first_mac_) {
        set_text(*first_mac_, field);
        return;
    }
    xmlNode* mac = xmlNewDocNode(doc_.get(), nullptr, xml("mac"), nullptr);
    if (!mac) throw Failure("out of memory while building the device file");
    xmlAddPrevSibling(first_config_, mac);
    structure_changed();
    set_text(*mac, ascii_upper(field));
    first_mac_ = mac;
}

xmlNode& Ver2Document::item(const std::string& name) {
    if (const auto found = items_.find(name); found != items_.end()) return *found->second;
    xmlNode* item = xmlNewDocNode(doc_.get(), nullptr, xml("item"), nullptr);
    if (!item) throw Failure("out of memory while building the device file");
    xmlAddChild(first_config_, item);
    structure_changed();
    if (!xmlNewProp(item, xml("name"), xml(name.c_str())))
        throw Failure("out of memory while building the device file");
    items_.emplace(name, item);
    return *item;
}

void Ver2Document::set_item(xmlNode& item, std::string_view field, bool verbatim) {
    set_text(item, field, verbatim);
}

void Ver2Document::set_text(xmlNode& element, std::string_view field, bool verbatim) {
    touched_.push_back(&element);
    // A layout element stays plain whatever its text: the text waits beside the document.
    if (layout_ && layout_->hold(element, field, verbatim)) return;
    set_element_text(element, field);
    // Text before a child is white space that re-indentation may change; text alone is not.
    if (!is_plain(element)) structure_changed();
}

void Ver2Document::structure_changed() {
    needs_reindent_ = true;
    if (layout_) layout_->release();
    layout_.reset();
}

xmlDoc& Ver2Document::doc() {
    if (layout_) layout_->release();
    return *doc_;
}

void Ver2Document::reindent() {
    // Re-indenting leaves the text of elements without children alone, so after the edits
    // of a row that only set such texts it would change nothing.
    if (!needs_reindent_) return;
    vn::reindent(*doc_);
    needs_reindent_ = false;
}

std::string Ver2Document::serialise(std::string_view line_ending) {
    std::string text;
    if (layout_ && layout_->covers(touched_) && layout_->render(text)) {
        if (line_ending == "\n") return text;
        return with_line_endings(text, line_ending);
    }
    // A row that also sets an element outside the layout is written whole, and the layout goes:
    // its fixed pieces hold that element's earlier text.
    if (layout_) {
        layout_->release();
        layout_.reset();
    }
    text = serialise_ver2(*doc_, line_ending);
    // A second row that changed no structure shows which elements the rows set: from then
    // on the text around them stays the same.
    if (!layout_tried_ && rows_serialised_ > 0 && !needs_reindent_) {
        layout_tried_ = true;
        layout_ = Layout::make(*doc_, touched_);
    }
    ++rows_serialised_;
    return text;
}

std::unique_ptr<Ver2Document::Layout> Ver2Document::Layout::make(
    xmlDoc& doc, const std::vector<xmlNode*>& varying) {
    auto made = std::make_unique<Layout>();
    Layout& layout = *made;
    layout.elements_ = in_document_order(doc, varying);
    if (layout.elements_.empty()) return nullptr;
    for (const xmlNode* element : layout.elements_)
        if (!is_plain(*element)) return nullptr;
    for (std::size_t k = 0; k < layout.elements_.size(); ++k)
        layout.sorted_.emplace_back(layout.elements_[k], k);
    std::sort(layout.sorted_.begin(), layout.sorted_.end());
    layout.texts_.resize(layout.elements_.size());
    layout.held_.assign(layout.elements_.size(), 0);
    layout.verbatim_.assign(layout.elements_.size(), 0);

    // The document once with a marker for each varying text, then each text put back.
    std::vector<std::string> texts;
    for (xmlNode* element : layout.elements_) {
        const xmlNode* child = element->children;
        texts.emplace_back(child ? reinterpret_cast<const char*>(child->content) : "");
        set_element_text(*element, std::string_view(&marker, 1));
    }
    std::string marked;
    try {
        marked = serialise_ver2(doc, "\n");
    } catch (const Failure&) {
    }
    for (std::size_t k = 0; k < texts.size(); ++k) set_element_text(*layout.elements_[k], texts[k]);
    if (static_cast<std::size_t>(std::count(marked.begin(), marked.end(), marker)) !=
        layout.elements_.size())
        return nullptr;

    // Each marker stands between "<name ...>" and "</name>"; the fixed pieces keep neither
    // the ">" nor the end tag, which depend on whether the element has text.
    std::size_t start = 0;
    for (const xmlNode* element : layout.elements_) {
        const std::size_t at = marked.find(marker, start);
        if (at == std::string::npos) return nullptr;
        std::string piece = marked.substr(start, at - start);
        if (!ends_with(piece, ">")) return nullptr;
        piece.pop_back();
        if (start > 0) {
            const std::string& tag = layout.end_tags_.back();
            if (piece.compare(0, tag.size(), tag) != 0) return nullptr;
            piece.erase(0, tag.size());
        }
        layout.fixed_.push_back(std::move(piece));
        layout.end_tags_.push_back(end_tag(*element));
        start = at + 1;
    }
    std::string last = marked.substr(start);
    if (last.compare(0, layout.end_tags_.back().size(), layout.end_tags_.back()) != 0)
        return nullptr;
    last.erase(0, layout.end_tags_.back().size());
    layout.fixed_.push_back(std::move(last));
    for (const std::string& piece : layout.fixed_) layout.size_ += piece.size();
    return made;
}

std::size_t Ver2Document::Layout::index_of(const xmlNode* element) const {
    const auto found =
        std::lower_bound(sorted_.begin(), sorted_.end(), element,
                         [](const auto& entry, const xmlNode* key) { return entry.first < key; });
    return found != sorted_.end() && found->first == element ? found->second : std::string::npos;
}

bool Ver2Document::Layout::covers(const std::vector<xmlNode*>& touched) const {
    for (xmlNode* element : touched)
        if (index_of(element) == std::string::npos) return false;
    return true;
}

bool Ver2Document::Layout::hold(const xmlNode& element, std::string_view text, bool verbatim) {
    const std::size_t k = index_of(&element);
    if (k == std::string::npos) return false;
    texts_[k].assign(text);
    held_[k] = 1;
    verbatim_[k] = verbatim;
    return true;
}

void Ver2Document::Layout::release() {
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        if (!held_[k]) continue;
        set_element_text(*elements_[k], texts_[k]);
        held_[k] = 0;
    }
}

bool Ver2Document::Layout::render(std::string& out) const {
    out.clear();
    out.reserve(size_ + size_ / 4);
    out += fixed_[0];
    for (std::size_t k = 0; k < elements_.size(); ++k) {
        // A held text is what the element would hold: none gives the short form, as libxml2
        // writes an element without children.
        std::string_view text;
        if (held_[k]) {
            text = texts_[k];
        } else {
            const xmlNode& element = *elements_[k];
            if (!is_plain(element)) return false;
            if (element.children) text = reinterpret_cast<const char*>(element.children->content);
        }
        if (text.empty()) {
            out += "/>";
        } else {
            out += '>';
            if (held_[k] && verbatim_[k])
                out += text;
            else
                append_text_escaped(out, text);
            out += end_tags_[k];
        }
        out += fixed_[k + 1];
    }
    return true;
}

}  // namespace vn
