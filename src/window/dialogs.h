// The one seam through which the window opens every modal dialog, the browser and the file manager.
#pragma once

#include <QIcon>
#include <QRect>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <memory>

class QMessageBox;
class QWidget;

// A modal progress dialog with a Cancel button, open while it exists.
class Progress {
public:
    virtual ~Progress() = default;
    // Shows the count and lets the window handle the Cancel button.
    virtual void set_value(std::size_t done) = 0;
    // For a dialog without a total: the share of the work done, from 0 to 1, for the bar.
    virtual void set_share(double share) = 0;
    virtual bool cancelled() const = 0;
};

// The window asks this object for every dialog, so tests can answer them without nested
// event loops (a test double queues answers and records what was shown).
class QDialog;
class QPlainTextEdit;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // An existing file; empty when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& start,
                              const QString& filter);
    // An existing folder (folders only, symbolic links not resolved); empty when cancelled.
    virtual QString choose_folder(QWidget* parent, const QString& title, const QString& start);
    // Modal boxes with the toolkit's OK button.
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // A text input dialog in normal echo mode; false when cancelled or closed.
    virtual bool get_text(QWidget* parent, const QString& title, const QString& prompt,
                          const QString& initial, QString& answer);
    // A box without an icon inside, with one Close button and rich text whose links open
    // in the browser.
    virtual void about(QWidget* parent, const QIcon& window_icon, const QString& title,
                       const QString& rich_text);
    // Opens an address in the default browser; false when no browser could be started.
    virtual bool open_url(const QUrl& url);
    // A progress dialog over the window counting `what` ("Writing device files"); total 0 when
    // the number is not known.
    virtual std::unique_ptr<Progress> progress(QWidget* parent, std::size_t total,
                                               const QString& what);
    // A report to read, select and copy: plain text, read-only, scrolling, with a Close button.
    virtual void text_report(QWidget* parent, const QString& title, const QString& text);
    // Shows a folder in the desktop's file manager; false when no file manager could be
    // started. The folder is handed over as one argument, never through a shell.
    virtual bool open_folder(const QString& folder);
    // The part of the window's screen a window may take (without panels and docks); empty
    // for no limit.
    virtual QRect screen_area(QWidget* window);
};

// The About box as Dialogs::about shows it: its text label takes keyboard focus, Tab reaches
// its links, and the box's accessible description is the text, so a screen reader reads it.
// The read-only report of several lines that text_report shows: its lines wrap at the dialog's
// width, so a long finding is read whole without scrolling sideways; the text stays selectable.
// The dialog owns it; made apart from showing it so tests can look at it.
QPlainTextEdit* set_up_text_report(QDialog& dialog, const QString& title, const QString& text);

void set_up_about_box(QMessageBox& box, const QIcon& window_icon, const QString& title,
                      const QString& rich_text);
