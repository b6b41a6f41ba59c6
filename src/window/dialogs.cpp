// The real dialogs, browser and file manager behind the window's seam.
#include "window/dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#ifdef Q_OS_MACOS
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
namespace {
// The macOS file dialog writes noise to standard error: it goes to a discarding sink while
// the dialog is open, and comes back also when the dialog fails.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int sink = open("/dev/null", O_WRONLY);
        if (sink >= 0) {
            dup2(sink, STDERR_FILENO);
            close(sink);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }

private:
    int saved_;
};
}  // namespace
#else
namespace {
struct QuietStandardError {};
}  // namespace
#endif

QString Dialogs::open_file(QWidget* parent, const QString& title, const QString& start,
                           const QString& filter) {
    [[maybe_unused]] QuietStandardError quiet;
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QString Dialogs::choose_folder(QWidget* parent, const QString& title, const QString& start) {
    [[maybe_unused]] QuietStandardError quiet;
    return QFileDialog::getExistingDirectory(
        parent, title, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void Dialogs::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool Dialogs::get_text(QWidget* parent, const QString& title, const QString& prompt,
                       const QString& initial, QString& answer) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    if (ok) answer = text;
    return ok;
}

void set_up_about_box(QMessageBox& box, const QIcon& window_icon, const QString& title,
                      const QString& rich_text) {
    box.setWindowIcon(window_icon);
    box.setWindowTitle(title);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::RichText);
    box.setText(rich_text);
    box.setStandardButtons(QMessageBox::Close);
    // Tab reaches the text and its links; the text can be read and selected by keyboard.
    box.setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setOpenExternalLinks(true);
    QTextDocument text;
    text.setHtml(rich_text);
    box.setAccessibleDescription(text.toPlainText().simplified());
}

void Dialogs::about(QWidget* parent, const QIcon& window_icon, const QString& title,
                    const QString& rich_text) {
    QMessageBox box(parent);
    set_up_about_box(box, window_icon, title, rich_text);
    box.exec();
}

namespace {
class ProgressDialog : public Progress {
public:
    ProgressDialog(QWidget* parent, std::size_t total, const QString& what)
        : dialog_(parent), total_(total), what_(what) {
        dialog_.setWindowTitle(QStringLiteral("Create XML Files"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        // Beyond the int range the bar only shows the count.
        const bool known = total > 0 && total <= std::size_t(std::numeric_limits<int>::max());
        dialog_.setRange(0, known ? int(total) : 0);
        dialog_.show();
    }
    void set_value(std::size_t done) override {
        dialog_.setLabelText(total_ > 0
                                 ? QStringLiteral("%1: %2 of %3").arg(what_).arg(done).arg(total_)
                                 : QStringLiteral("%1: %2").arg(what_).arg(done));
        if (dialog_.maximum() > 0) dialog_.setValue(int(done));
        QCoreApplication::processEvents();
    }
    void set_share(double share) override {
        if (total_ > 0) return;
        if (dialog_.maximum() == 0) dialog_.setRange(0, share_steps);
        dialog_.setValue(int(std::clamp(share, 0.0, 1.0) * share_steps));
    }
    bool cancelled() const override { return dialog_.wasCanceled(); }

private:
    static constexpr int share_steps = 1000;
    QProgressDialog dialog_;
    std::size_t total_;
    QString what_;
};
}  // namespace

std::unique_ptr<Progress> Dialogs::progress(QWidget* parent, std::size_t total,
                                            const QString& what) {
    return std::make_unique<ProgressDialog>(parent, total, what);
}

QPlainTextEdit* set_up_text_report(QDialog& dialog, const QString& title, const QString& text) {
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(text, &dialog);
    view->setReadOnly(true);  // read-only text stays selectable and copyable
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 400);
    return view;
}

void Dialogs::text_report(QWidget* parent, const QString& title, const QString& text) {
    QDialog dialog(parent);
    set_up_text_report(dialog, title, text);
    dialog.exec();
}

bool Dialogs::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QRect Dialogs::screen_area(QWidget* window) {
    // The offscreen platform (pictures, tests) has a fixed 800 x 600 screen that nobody sees:
    // no limit there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
    QScreen* screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

bool Dialogs::open_folder(const QString& folder) {
#ifdef Q_OS_WIN
    // The shell's default action for a folder shows it in the file manager.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
#else
#ifdef Q_OS_MACOS
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    // Started directly with the folder as its only argument, and waited for; its exit
    // status does not matter, only whether it could be started.
    QProcess process;
    process.start(opener, QStringList{folder});
    if (!process.waitForStarted()) return false;
    process.waitForFinished(-1);
    return true;
#endif
}
