// A fresh main window with fake dialogs for each window test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "fake_dialogs.h"
#include "test_util.h"
#include "window/mywindow.h"

// A path as the file dialogs give it.
inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogs>();
        dialogs = fake.get();
        window = std::make_unique<mywindow>(nullptr, std::move(fake));
    }

    QString status() const { return window->ui.label_status_info->text(); }
    QString status_icon() const { return window->ui.label_status_icon->text(); }

    // Chooses paths through the Browse buttons, as a user would.
    void choose_template(const QString& path) {
        dialogs->paths.push_back(path);
        window->ui.pushButton_browse_to_config->click();
    }
    void choose_output(const QString& path) {
        dialogs->paths.push_back(path);
        window->ui.pushButton_browse_to_output->click();
    }
    void choose_csv(const QString& path) {
        dialogs->paths.push_back(path);
        window->ui.pushButton_broswe_csv->click();
    }
    // The dialogs shown of one kind, in order.
    std::vector<ShownDialog> shown(const QString& kind) const {
        std::vector<ShownDialog> result;
        for (const auto& dialog : dialogs->shown)
            if (dialog.kind == kind) result.push_back(dialog);
        return result;
    }

    FakeDialogs* dialogs = nullptr;
    std::unique_ptr<mywindow> window;
};
