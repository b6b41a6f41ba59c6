// Window construction, status line, path selection, the password rule and the generation run.
#include "window/mywindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <exception>
#include <iostream>
#include <optional>

#include "engine/check.h"
#include "engine/jobs.h"
#include "engine/password.h"
#include "window/accessibility.h"
#include "window/form_scale.h"

namespace {
const QString default_header =
    QString::fromUtf8(vn::default_xml_header.data(), int(vn::default_xml_header.size()));
}  // namespace

mywindow::mywindow(QWidget* /*parent*/, std::unique_ptr<Dialogs> dialogs)
    : QMainWindow(nullptr), dialogs_(dialogs ? std::move(dialogs) : std::make_unique<Dialogs>()) {
    ui.setupUi(this);
    // The form was drawn for a small font; a larger one grows the whole form just enough.
    const DrawnForm drawn{this, drawn_size, {ui.centralwidget, ui.groupBox, ui.tab, ui.tab_2}};
    form_scale = fit_factor(drawn);
    scale_form(drawn, form_scale);

    connect(ui.pushButton_browse_to_config, &QPushButton::clicked, this, &mywindow::browse_config);
    connect(ui.pushButton_browse_to_output, &QPushButton::clicked, this, &mywindow::browse_output);
    connect(ui.pushButton_broswe_csv, &QPushButton::clicked, this, &mywindow::browse_csv);
    connect(ui.pushButton_run, &QPushButton::clicked, this, &mywindow::run);
    connect(ui.pushButton_broswe_output, &QPushButton::clicked, this, &mywindow::open_output_path);

    for (QLabel* label : {ui.label_get_config, ui.label_get_output_path, ui.label_get_csv})
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    connect(ui.checkBox_to_encrypt, &QCheckBox::stateChanged, this, &mywindow::encrypt_checked);

    ui.label_password->setEnabled(false);
    ui.lineEdit_password->setEnabled(false);
    ui.textEdit_mac_list->setEnabled(false);
    ui.radioButton_palias->setEnabled(false);

    connect(ui.radioButton_ver1, &QRadioButton::toggled, this, &mywindow::ver1_checked);
    connect(ui.radioButton_ver2, &QRadioButton::toggled, this, &mywindow::ver2_checked);
    connect(ui.radioButton_sequential_mac, &QRadioButton::toggled, this,
            &mywindow::sequential_checked);
    connect(ui.radioButton_listing_mac, &QRadioButton::toggled, this, &mywindow::listing_checked);

    connect(ui.actionAbout, &QAction::triggered, this, &mywindow::about);
    connect(ui.actionHelp, &QAction::triggered, this, &mywindow::help);
    connect(ui.actionSet_XML_Header, &QAction::triggered, this, &mywindow::set_xml_header);
    connect(ui.actionReset_All_Fields, &QAction::triggered, this, &mywindow::reset_all_fields);
    connect(ui.actionCheck_Settings, &QAction::triggered, this, &mywindow::check_settings);

    ui.label_status_icon->setText(QString());
    set_start_fields();
    run_left_ = new QLabel(ui.statusbar);
    run_left_->setObjectName(QStringLiteral("label_run_left"));
    ui.statusbar->addWidget(run_left_, 1);

    set_up_access();
    fit_screen(dialogs_->screen_area(this));
}

mywindow::~mywindow() = default;

void mywindow::set_start_fields() {
    xml_header = default_header;
    template_.clear();
    output_path.clear();
    csv_filename.clear();
    sign = vn::AccountPair::none;
}

// --- status line -----------------------------------------------------------------------

namespace {
QString icon_html(const char* file) {
    return QStringLiteral("<html><head/><body><p><img src=\":/img/%1\"/></p></body></html>")
        .arg(QLatin1String(file));
}
}  // namespace

void mywindow::show_msg(const char* icon, const QString& text) {
    ui.label_status_icon->setText(icon_html(icon));
    ui.label_status_info->setText(text);
    // The line shows two lines of text; a longer message is read whole on hover.
    ui.label_status_info->setToolTip(text);
    // Also a repeated message: the user acted again and hears the answer again.
    announce_status(ui.label_status_info);
}

void mywindow::error_msg(const QString& message) {
    if (message.isEmpty()) return;
    show_msg("error.ico", QStringLiteral("Error: ") + message);
}

void mywindow::warning_msg(const QString& message) {
    if (message.isEmpty()) return;
    show_msg("warning.ico", QStringLiteral("Warning: ") + message);
}

void mywindow::info_msg(const QString& message) {
    if (message.isEmpty()) return;
    show_msg("info.ico", QStringLiteral("Info: ") + message);
}

void mywindow::clear_msg() {
    ui.label_status_icon->clear();
    ui.label_status_info->clear();
    ui.label_status_info->setToolTip(QString());
}

// --- path selection --------------------------------------------------------------------

void mywindow::browse_config() {
    const bool ver1 = ui.radioButton_ver1->isChecked();
    template_ =
        dialogs_->open_file(this,
                            ver1 ? QStringLiteral("Select the ver1 TXT configuration template")
                                 : QStringLiteral("Select the ver2 XML configuration template"),
                            template_,
                            ver1 ? QStringLiteral("TXT ver1 config template (*.txt)")
                                 : QStringLiteral("XML ver2 config template (*.xml)"));
    ui.label_get_config->setText(QDir::toNativeSeparators(template_));
}

void mywindow::browse_output() {
    output_path = dialogs_->choose_folder(
        this, QStringLiteral("Select the directory for generated XML files"), output_path);
    ui.label_get_output_path->setText(QDir::toNativeSeparators(output_path));
}

void mywindow::browse_csv() {
    csv_filename = dialogs_->open_file(this, QStringLiteral("Browse to select the CSV file"),
                                       csv_filename, QStringLiteral("CSV File (*.csv)"));
    ui.label_get_csv->setText(QDir::toNativeSeparators(csv_filename));
}

// --- checks ----------------------------------------------------------------------------

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), int(text.size()));
}

bool mywindow::xml_password_validator(const QString& password) {
    const std::string_view problem = vn::password_problem(password.toStdString());
    if (!problem.empty()) {
        error_msg(to_qstring(problem));
        return false;
    }
    clear_msg();
    return true;
}

// --- generation run --------------------------------------------------------------------

void mywindow::run() {
    vn::RunRequest run = request();
    generate(run);
}

vn::RunRequest mywindow::request() const {
    vn::RunRequest request;
    request.template_path = template_.toStdString();
    request.output_folder = output_path.toStdString();
    request.header = xml_header.toStdString();
    request.encrypt = ui.checkBox_to_encrypt->isChecked();
    if (request.encrypt) request.password = ui.lineEdit_password->text().toStdString();
    if (ui.radioButton_ver1->isChecked())
        add_ver1_settings(request);
    else
        add_ver2_settings(request);
    return request;
}

namespace {
// A progress dialog that appears only once the work has gone on for a while, so short work
// never shows one. Its bar shows the count of a known total (a manual run), or else the share
// of the CSV settings file read (which is read once, by the run).
class DelayedProgress {
public:
    DelayedProgress(mywindow& window, Dialogs& dialogs, int delay_ms, QString what)
        : window_(window), dialogs_(dialogs), delay_ms_(delay_ms), what_(std::move(what)) {
        clock_.start();
    }
    void set_total(std::size_t total) { total_ = total; }
    void set_share(double share) { share_ = share; }
    void update(std::size_t done) {
        if (!progress_) {
            if (clock_.elapsed() < delay_ms_) return;
            progress_ = dialogs_.progress(&window_, total_.value_or(0), what_);
        } else if (last_update_.isValid() && last_update_.elapsed() < 50) {
            return;
        }
        last_update_.start();
        if (!total_ && share_) progress_->set_share(*share_);
        progress_->set_value(done);
    }
    bool cancelled() const { return progress_ && progress_->cancelled(); }
    void close() { progress_.reset(); }

private:
    mywindow& window_;
    Dialogs& dialogs_;
    int delay_ms_;
    QString what_;
    QElapsedTimer clock_;
    QElapsedTimer last_update_;
    std::optional<std::size_t> total_;
    std::optional<double> share_;
    std::unique_ptr<Progress> progress_;
};

// The window's side of a run: the status line, the report boxes, and a progress dialog once
// the run has been writing for a while.
class WindowReporter : public vn::Reporter {
public:
    WindowReporter(mywindow& window, Dialogs& dialogs, int progress_delay_ms)
        : window_(window),
          dialogs_(dialogs),
          progress_(window, dialogs, progress_delay_ms, QStringLiteral("Writing device files")) {}
    void problem(const vn::Finding& finding) override {
        if (finding.report_title.empty()) {
            window_.error_msg(to_qstring(finding.text));
            return;
        }
        dialogs_.critical(&window_, to_qstring(finding.report_title), to_qstring(finding.text));
        window_.error_msg(to_qstring(finding.follow_up));  // none for some reports
    }
    void clear() override { window_.clear_msg(); }
    void warning(const vn::Finding& finding) override {
        warnings_ +=
            (warnings_.isEmpty() ? QString() : QStringLiteral("\n")) + to_qstring(finding.text);
    }
    void devices_expected(std::size_t count) override { progress_.set_total(count); }
    void input_read(std::uint64_t done, std::uint64_t size) override {
        progress_.set_share(vn::share_of(done, size));
    }
    void sign_read(vn::AccountPair sign) override { window_.sign = sign; }
    void device_written(const vn::DeviceWritten& device) override {
        counts_.add(device);
        progress_.update(counts_.total());
    }
    bool cancel_requested() override { return progress_.cancelled(); }

    std::size_t written() const { return counts_.total(); }
    // What was done to the device files, by kind.
    const vn::DeviceCounts& counts() const { return counts_; }
    // The warnings of a completed run, shown after the completion report, one a line.
    const QString& warnings() const { return warnings_; }
    void close_progress() { progress_.close(); }

private:
    mywindow& window_;
    Dialogs& dialogs_;
    DelayedProgress progress_;
    vn::DeviceCounts counts_;
    QString warnings_;
};

}  // namespace

void mywindow::generate(vn::RunRequest& request) {
    run_left_->clear();
    const vn::WipeOnExit wipe_password(request.password);
    WindowReporter reporter(*this, *dialogs_, progress_delay_ms);
    vn::Outcome outcome = vn::Outcome::stopped;
    try {
        outcome = vn::run_request(request, reporter);
    } catch (const std::exception& failure) {
        failure_msg(failure);  // the user knows the run did not finish
    }
    reporter.close_progress();
    if (outcome == vn::Outcome::completed) {
        completion_report();
        // What the run did, when the folder held files of these devices before (a first run
        // into an empty folder leaves the status line empty), after the warnings if any.
        const vn::DeviceCounts& counts = reporter.counts();
        const QString done =
            counts.all_added()
                ? QString()
                : (counts.total() == 1 ? QStringLiteral("1 device file: %1.")
                                       : QStringLiteral("%1 device files: %2.").arg(counts.total()))
                      .arg(to_qstring(vn::device_counts_text(counts)));
        if (!reporter.warnings().isEmpty())
            warning_msg(reporter.warnings() +
                        (done.isEmpty() ? QString() : QStringLiteral("\n") + done));
        else
            info_msg(done);  // nothing to say changes nothing
    }
    // A run that stopped part way says what it left: complete files, as many as it wrote. The
    // status line keeps the reason; this goes below it, at the foot of the window.
    const std::size_t written = reporter.written();
    if (outcome == vn::Outcome::stopped && written > 0) {
        run_left_->setText(to_qstring(vn::written_before_stop_text(written)));
        announce_status(run_left_);
    }
    if (outcome == vn::Outcome::cancelled)
        warning_msg(QStringLiteral("The run was cancelled: %1 device files were written before "
                                   "it stopped, each of them complete.")
                        .arg(reporter.written()));
}

void mywindow::failure_msg(const std::exception& failure) {
    std::cout << failure.what() << std::endl;
    error_msg(QString::fromUtf8(failure.what()));
}

void mywindow::completion_report() {
    dialogs_->information(this, QStringLiteral("Success:"),
                          QStringLiteral("All XML files have been generated into your output "
                                         "path.\nYou can click the \"Open XML Folder\" button to "
                                         "open the folder."));
}

// --- check settings --------------------------------------------------------------------

void mywindow::check_settings() {
    vn::RunRequest checked = request();
    vn::wipe(checked.password);  // a check never needs it
    if (const std::optional<vn::Finding> problem = vn::check_request_problem(checked)) {
        error_msg(to_qstring(problem->text));
        return;
    }
    clear_msg();

    const vn::CheckJob job = vn::check_job(checked);
    QStringList lines;
    DelayedProgress progress(*this, *dialogs_, progress_delay_ms, QStringLiteral("Checking rows"));
    vn::CheckSummary summary;
    try {
        summary = vn::check_inputs(
            job,
            [&](const vn::Finding& finding) {
                // The run's own words, after where it is when they do not say so.
                const QString place = finding.place.empty()
                                          ? QString()
                                          : to_qstring(finding.place) + QStringLiteral(": ");
                lines << (finding.severity == vn::Severity::problem ? QStringLiteral("Problem: ")
                                                                    : QStringLiteral("Note: ")) +
                             place + to_qstring(finding.text);
            },
            [&](std::size_t rows, double share) {
                progress.set_share(share);
                progress.update(rows);
                return !progress.cancelled();
            });
    } catch (const std::exception& failure) {
        progress.close();
        failure_msg(failure);
        return;
    }
    progress.close();
    lines.prepend(to_qstring(vn::summary_line(job, summary)) +
                  (lines.isEmpty() ? QString() : QStringLiteral("\n")));
    dialogs_->text_report(this, QStringLiteral("Check Settings"), lines.join(QLatin1Char('\n')));
}
