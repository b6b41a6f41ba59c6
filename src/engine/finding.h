// The rulebook's vocabulary: the id of every input rule, a finding of one, and the two ways a run
// can end early (a finding that stops it, a failure of the system).
//
// The error rule. Every bad input is one of two kinds, and each has one way out:
//
// - A finding: the inputs can be read, but what they say breaks a rule of this program (a
//   template that defines a P name twice, a CSV settings file without a column "mac" or that is
//   not UTF-8, a MAC that cannot name a file, a manual setting out of range). Each rule is one
//   function of the engine that the runs and the check both call; it gives a Finding with the
//   rule's id, where it is, and the window's words. A run stops at the first problem and reports
//   it through Reporter::problem; the check lists every finding. Code that finds a problem where
//   no Reporter is at hand throws Refused, which carries the finding.
//
// - A failure: the system cannot do what it was asked (a file or folder that cannot be opened,
//   read or written, a full disk, out of memory). Failure is thrown with a sentence naming the
//   file and the reason, and the front end's outermost handler shows it.
//
// In both cases every file written before is complete. Each front end maps the two to its own
// output in one place: the window to its status line and boxes, vnxml to its messages and exit
// statuses (1 for a problem, 3 for a failure, and 3 for the rules that say a file could not be
// read, see is_unreadable_input).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace vn {

// One id per rule about the inputs.
enum class Rule {
    // What a run needs chosen before it starts.
    no_template,         // no template chosen
    no_output_folder,    // no output folder chosen
    no_csv_file,         // no CSV settings file chosen
    password_required,   // the password is empty
    password_blank,      // the password is white space only
    password_too_long,   // the password has more than 40 characters
    password_not_ascii,  // the password holds a character outside ASCII 33 to 126

    // The manual settings.
    starting_mac,               // the starting MAC is not 12 hexadecimal digits
    units,                      // the number of units is not 1 to 99999
    starting_sip_id,            // the starting SIP user ID holds more than digits
    starting_auth_id,           // the starting authenticate ID holds more than digits
    sip_prefix_without_start,   // a SIP user ID prefix without a starting ID
    auth_prefix_without_start,  // an authenticate ID prefix without a starting ID
    sip_prefix_text,            // the SIP user ID prefix holds text XML cannot hold
    auth_prefix_text,           // the authenticate ID prefix holds text XML cannot hold
    empty_mac_list,             // the MAC list is empty
    mac_list_line,              // a line of the MAC list is not 12 hexadecimal digits
    duplicated_mac,             // a MAC appears twice in the MAC list

    // The template and the header.
    template_unreadable,     // the template file cannot be read
    template_not_utf8,       // a TXT template line is not UTF-8
    template_duplicates,     // a TXT template defines a P name twice
    template_is_xml,         // an XML document given as TXT template
    template_text,           // a TXT template comment or value a device file cannot hold
    template_look_alike,     // a TXT line that looks like a setting but is not read as one
    xml_template_invalid,    // an XML template that is not well-formed or repeats an item name
    xml_template_structure,  // an XML template without vn_provision 1 or config 2
    template_item,           // an XML element in a config that no column can set
    xml_header,              // the header text cannot be a comment

    // The output folder.
    output_folder,          // the output folder cannot be used
    output_folder_missing,  // the output folder does not exist yet
    copies_folder,          // something other than a folder is named "encrypted"
    stale_copies,           // encrypted copies older than their device files
    existing_file,          // device files already there that a run would change or keep
    unlisted_device_files,  // device files there that no device of the run names

    // The CSV settings file.
    csv_unreadable,          // the file cannot be opened or read
    csv_not_utf8,            // its text is not UTF-8
    csv_open_quote,          // it ends inside a quoted field
    no_mac_column,           // the header has no column "mac"
    no_rows,                 // no data rows
    column_element_name,     // a Ver 1 column name that cannot be an XML element name
    column_name_text,        // a Ver 2 column name that XML cannot hold
    nameless_column,         // text under a column without a name
    repeated_column,         // a column name that appears more than once
    column_not_in_template,  // a column the template does not have
    no_known_column,         // no column the template has
    row_over_lines,          // a quoted field over several lines that holds commas
    emptied_value,           // empty fields that empty a template value
    emptied_key,             // a manual account key that empties a template value
    outer_white_space,       // values with white space at their start or end
    nested_item_column,      // a column naming an item not directly in a config
    csv_value,               // a value a device file cannot hold
    empty_mac,               // a row without a MAC
    mac_number,              // a MAC a spreadsheet made a number of
    names_not_macs,          // device files named by texts that are not MACs
    swallowed_rows,          // a quoted field that runs over rows holding MACs
    mac_file_name,           // a MAC that cannot name a device file
    duplicate_mac,           // a MAC that names an earlier row's device file
    mac_form,                // a MAC that is not 12 hexadecimal digits

    // An encrypted copy given to be decrypted.
    copy_not_decryptable,  // a wrong password, or not an encrypted copy
};

// A problem stops a run before the device it is about (or before any device); a warning is
// said after a completed run; a note is the check's own, worth a look but harmless.
enum class Severity { problem, warning, note };

// One finding of one rule.
struct Finding {
    Rule rule;
    Severity severity = Severity::problem;
    // The window's words: what its status line shows for a problem (a report of several lines
    // for the rules that show one), what Check Settings lists for a note.
    std::string text;
    // Where it is, for a list of findings, when `text` does not say so itself ("row 5",
    // "line 3", "MAC list line 2 \"zz\""); empty otherwise.
    std::string place{};
    // The title of the box a problem of several lines is shown in, before the status line
    // shows `follow_up`; empty for a one-line problem.
    std::string report_title{};
    std::string follow_up{};
    // What broke the rule, for the words of another front end: the text (a MAC, a column name;
    // never a password), what is wrong with it ("holds the character U+0001, which XML does not
    // allow"), the CSV row or the MAC list line or template line (0 when none).
    std::string value{};
    std::string detail{};
    std::size_t row = 0;
    std::size_t line = 0;
};

// A finding found where no Reporter is at hand, such as deep in a reader; the run that called
// the code reports it, the check lists it.
class Refused : public std::runtime_error {
public:
    explicit Refused(Finding finding)
        : std::runtime_error(finding.text), finding_(std::move(finding)) {}
    const Finding& finding() const { return finding_; }

private:
    Finding finding_;
};

// The system's own trouble (a file that cannot be opened, a full disk): its message is a
// sentence a person can act on; the front end's outermost handler of a run shows it.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rules that say an input file could not be read at all: the system's trouble, though the
// window reports them as findings (the XML template's report names the file it could not read).
inline bool is_unreadable_input(Rule rule) {
    return rule == Rule::template_unreadable || rule == Rule::csv_unreadable;
}

}  // namespace vn
