// The main window: window state fields and one method per user action or check.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/txt_template.h"
#include "window/dialogs.h"
#include "window/ui/mainUI.h"

namespace vn {
struct ManualSettings;
struct RunRequest;
}  // namespace vn
class QScrollArea;

// UTF-8 text from the engine as the window shows it.
QString to_qstring(std::string_view text);

class mywindow : public QMainWindow {
    Q_OBJECT

public:
    // The parent is not used: the window is always top-level. Tests hand in their own dialogs.
    explicit mywindow(QWidget* parent = nullptr, std::unique_ptr<Dialogs> dialogs = nullptr);
    ~mywindow() override;

    // Status line.
    void error_msg(const QString& message);
    void warning_msg(const QString& message);
    void info_msg(const QString& message);
    void clear_msg();

    // The password rule: its message on the status line, or the line cleared when it passes.
    bool xml_password_validator(const QString& password);

    // The form's widgets, by the names the documents use.
    Ui_MainWindow ui;

    // Window state fields.
    QString xml_header;
    QString template_;
    QString output_path;
    QString csv_filename;
    vn::AccountPair sign = vn::AccountPair::none;

    // The window's size as drawn, and the factor by which the form was scaled so that every text
    // shows whole in the application font (1: exactly as drawn). The window is fixed at the
    // drawn size scaled by that factor.
    static constexpr QSize drawn_size{551, 704};
    double form_scale = 1;

    // How long a run writes before its progress dialog appears.
    int progress_delay_ms = 500;

    // Fits the window to the part of the screen it may take. A form that has not grown keeps
    // its drawn size on any screen, and so does a grown one that fits; a grown form that does
    // not fit scrolls inside a window no larger than the area. An empty area sets no limit.
    void fit_screen(const QRect& available);
    // The scroll area around the form while it scrolls, otherwise nullptr.
    QScrollArea* form_scroll_area() const { return scroll_area_; }

public slots:
    void run();
    void browse_config();
    void browse_output();
    void browse_csv();

    void open_output_path();
    void encrypt_checked(int state);
    void ver1_checked();
    void ver2_checked();
    void sequential_checked();
    void listing_checked();
    void about();
    void help();
    void set_xml_header();
    void reset_all_fields();
    // File > Check Settings: the check of the command line on what the window holds; writes
    // nothing and shows every problem and note in one report.
    void check_settings();

protected:
    // Letters pick the actions of an open menu (the menu texts carry no mnemonic marks).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Names, buddies, focus, keys and the status line's announcements
    // (window/mywindow_access.cpp).
    void set_up_access();
    // The next (+1) or previous (-1) enabled tab of the tab widget.
    void switch_tab(int step);
    // Shows one status-line message and announces it.
    void show_msg(const char* icon, const QString& text);

    // What the window holds, as the request of a run or a check: the general settings, then
    // the template kind's own (Ver 1: the CSV settings file or the manual settings, by the tab;
    // Ver 2: the CSV settings file). The password is read only with "Encrypt XML" checked.
    vn::RunRequest request() const;
    void add_ver1_settings(vn::RunRequest& request) const;
    void add_ver2_settings(vn::RunRequest& request) const;
    // An unexpected failure: its text on standard output and on the status line (a window
    // program has no visible standard output on Windows).
    void failure_msg(const std::exception& failure);
    // Runs the request under the failure convention: an unexpected failure's text goes to
    // standard output and to the status line; a completed run ends with the completion report,
    // then its warnings. The password is wiped after. With a CSV settings file, its rows are
    // counted for the progress dialog of a long run.
    void generate(vn::RunRequest& request);
    // The fields of the "Use Manual Settings" tab, as typed.
    vn::ManualSettings manual_settings() const;
    void set_start_fields();
    QString about_text() const;
    void completion_report();

    std::unique_ptr<Dialogs> dialogs_;
    // At the foot of the window: what a run that stopped part way left on disk.
    QLabel* run_left_ = nullptr;
    QScrollArea* scroll_area_ = nullptr;
    bool screen_followed_ = false;
};
