// Ver 2 device documents: the per-device edits, re-indentation and serialisation.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/xml_template.h"

namespace vn {

// The header comment's text: the header, or the default header when it is empty, with one
// space at each end. Throws Refused for a header that an XML comment cannot hold
// (xml_header_problem), so nothing is written.
std::string header_comment_text(std::string_view header);

// Replaces the element's text before its first child (element, comment or processing
// instruction) with the given text; the children stay as they are.
void set_element_text(xmlNode& element, std::string_view text);

// Re-indents everything inside the root element with two spaces per level: only white space
// around the children of elements that have children is changed.
void reindent(xmlDoc& doc);

// The whole document as a device file: the XML declaration, the nodes before the root each on
// a line, the root, the nodes after it each on a line, and a final line break; every LF
// becomes `line_ending`. A template that declares UTF-8 keeps the declaration as spelled;
// every other template is written in UTF-8 and declares "UTF-8", so the declaration always
// matches the bytes and every XML reader can take them.
std::string serialise_ver2(xmlDoc& doc, std::string_view line_ending);

// The one document of a Ver 2 run, changed in place from device to device. Every edit goes
// through this class: from the third row on, a run that sets the same elements' texts in
// every row gets its text from the pieces of the document that stay the same (identical to
// what libxml2 writes), without serialising the whole document again; those texts are then
// kept beside the document and put into it only when it is read (doc(), or a row that must be
// written whole).
class Ver2Document {
public:
    // `doc` has passed the structure checks. Throws Refused for a header that cannot be a
    // comment.
    Ver2Document(XmlDocPtr doc, std::string_view header);
    ~Ver2Document();
    Ver2Document(const Ver2Document&) = delete;
    Ver2Document& operator=(const Ver2Document&) = delete;

    // Puts the header comment directly before the root element (moved, never copied).
    // The texts given to the setters below have passed the rules of a row (csv_value_problem,
    // column_name_problem, row_mac_problem): XML can hold them.
    void start_row();
    // The "mac" column: the first `mac` element gets the field as typed; without one, a new
    // `mac` holding the field in upper case goes directly before the first config.
    void set_mac(std::string_view field);
    // Any other column: the first item of that name under any config gets the field; without
    // one, a new item is appended as the last child of the first config.
    void set_item(const std::string& name, std::string_view field) {
        set_item(item(name), field, false);
    }
    // The item a column of that name sets, made as set_item makes it when there is none: a run
    // finds it on its first row and sets it directly from then on.
    xmlNode& item(const std::string& name);
    // Sets that item's text; `verbatim`: the field is written as it stands (TextForm::verbatim),
    // which only saves the look for characters to escape.
    void set_item(xmlNode& item, std::string_view field, bool verbatim);

    // Re-indents when this row's edits can have changed the indentation.
    void reindent();
    std::string serialise(std::string_view line_ending);

    // The document with every text set so far.
    xmlDoc& doc();

private:
    class Layout;

    void set_text(xmlNode& element, std::string_view field, bool verbatim = false);
    void structure_changed();

    XmlDocPtr doc_;
    std::string comment_text_;
    xmlNode* comment_ = nullptr;
    xmlNode* first_config_ = nullptr;
    xmlNode* first_mac_ = nullptr;
    // Item name -> first such item in document order, so a row costs one look-up per column.
    std::unordered_map<std::string, xmlNode*> items_;

    std::vector<xmlNode*> touched_;  // the elements whose text this row set
    bool needs_reindent_ = true;
    std::unique_ptr<Layout> layout_;
    bool layout_tried_ = false;
    std::size_t rows_serialised_ = 0;
};

}  // namespace vn
