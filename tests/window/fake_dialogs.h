// A test double for the window's dialogs: queued answers, and a record of what was shown.
#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "window/dialogs.h"

struct ShownDialog {
    QString kind;  // "open_file", "choose_folder", "critical", "information", "get_text", ...
    QString title;
    QString text;    // message, prompt or rich text
    QString detail;  // filter, start location or initial text
    QWidget* parent = nullptr;
};

class FakeDialogs : public Dialogs {
    class FakeProgress : public Progress {
    public:
        explicit FakeProgress(FakeDialogs& owner) : owner_(owner) {}
        void set_value(std::size_t done) override { owner_.progress_values.push_back(done); }
        void set_share(double share) override { owner_.progress_shares.push_back(share); }
        bool cancelled() const override {
            return owner_.cancel_at != 0 && !owner_.progress_values.empty() &&
                   owner_.progress_values.back() >= owner_.cancel_at;
        }

    private:
        FakeDialogs& owner_;
    };

public:
    QString open_file(QWidget* parent, const QString& title, const QString& start,
                      const QString& filter) override {
        shown.push_back({"open_file", title, filter, start, parent});
        return next_path();
    }
    QString choose_folder(QWidget* parent, const QString& title, const QString& start) override {
        shown.push_back({"choose_folder", title, QString(), start, parent});
        return next_path();
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        shown.push_back({"critical", title, text, QString(), parent});
    }
    void information(QWidget* parent, const QString& title, const QString& text) override {
        shown.push_back({"information", title, text, QString(), parent});
    }
    bool get_text(QWidget* parent, const QString& title, const QString& prompt,
                  const QString& initial, QString& answer) override {
        shown.push_back({"get_text", title, prompt, initial, parent});
        if (text_answers.empty()) return false;  // cancelled
        const QString next = text_answers.front();
        text_answers.pop_front();
        if (next.isNull()) return false;
        answer = next;
        return true;
    }
    void about(QWidget* parent, const QIcon&, const QString& title,
               const QString& rich_text) override {
        shown.push_back({"about", title, rich_text, QString(), parent});
    }
    // A progress dialog whose Cancel is pressed once the count reaches cancel_at.
    std::unique_ptr<Progress> progress(QWidget* parent, std::size_t total,
                                       const QString& what) override {
        shown.push_back({"progress", QString(), QString::number(total), what, parent});
        return std::make_unique<FakeProgress>(*this);
    }
    void text_report(QWidget* parent, const QString& title, const QString& text) override {
        shown.push_back({"text_report", title, text, QString(), parent});
    }
    bool open_url(const QUrl& url) override {
        opened_urls.push_back(url.toString());
        return browser_starts;
    }
    bool open_folder(const QString& folder) override {
        opened_folders.push_back(folder);
        return opener_starts;
    }
    QRect screen_area(QWidget*) override { return screen; }

    std::deque<QString> paths;         // answers of the file and folder dialogs; "" cancels
    std::deque<QString> text_answers;  // answers of get_text; a null QString cancels
    std::vector<ShownDialog> shown;
    QStringList opened_urls;
    QStringList opened_folders;
    bool opener_starts = true;
    bool browser_starts = true;
    std::vector<std::size_t> progress_values;
    std::vector<double> progress_shares;  // of a dialog without a total
    std::size_t cancel_at = 0;            // 0: never
    // The screen's area for windows; empty: a screen with room for any window, so the tests of
    // the form see it whole unless they choose a screen.
    QRect screen;

private:
    QString next_path() {
        if (paths.empty()) return QString();
        const QString next = paths.front();
        paths.pop_front();
        return next;
    }
};
