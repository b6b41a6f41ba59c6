// Access to the window for everyone: accessible names, keyboard keys, focus, and the form that
// scrolls when a large font makes it taller than the screen.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "window/accessibility.h"
#include "window/form_scale.h"
#include "window/mywindow.h"

void mywindow::set_up_access() {
    // Each label names the field beside it.
    const std::pair<QLabel*, QWidget*> buddies[] = {
        {ui.label_config, ui.label_get_config},
        {ui.label_output_path, ui.label_get_output_path},
        {ui.label_password, ui.lineEdit_password},
        {ui.label_csv, ui.label_get_csv},
        {ui.label_starting_address_2, ui.radioButton_sequential_mac},
        {ui.label_starting_address_3, ui.radioButton_listing_mac},
        {ui.label_starting_address, ui.lineEdit_starting_address},
        {ui.label_units, ui.lineEdit_units},
        {ui.label_sip_id_prefix, ui.lineEdit_sip_id_prefix},
        {ui.label_auth_id_prefix, ui.lineEdit_auth_id_prefix},
        {ui.label_starting_sip_id, ui.lineEdit_starting_sip_id},
        {ui.label_starting_auth_id, ui.lineEdit_starting_auth_id},
    };
    for (const auto& [label, field] : buddies) label->setBuddy(field);

    // The labels' rich texts (with the red asterisk) would be read with their markup, and a
    // field without a label of its own would take the group box's title: every field is named
    // in plain words, and a required one says so.
    const struct {
        QWidget* field;
        const char* name;
        const char* description;
    } names[] = {
        {ui.lineEdit_password, "Password (P1359)",
         "This field is required while Encrypt XML is checked: 1 to 40 printable ASCII "
         "characters."},
        {ui.radioButton_sequential_mac, "Sequential MAC Address",
         "Devices from a starting address and a number of units."},
        {ui.radioButton_listing_mac, "Listing MAC Address", nullptr},  // its tooltip describes it
        {ui.lineEdit_starting_address, "Starting Address",
         "This field is required for sequential MAC addresses: the first device's MAC address, "
         "12 hexadecimal digits."},
        {ui.lineEdit_units, "Units",
         "This field is required for sequential MAC addresses: the number of devices, 1 to "
         "99999."},
        {ui.textEdit_mac_list, "MAC Address List",
         "This field is required for listed MAC addresses: one MAC address per line."},
        {ui.lineEdit_sip_id_prefix, "SIP User ID Prefix", nullptr},
        {ui.lineEdit_starting_sip_id, "Starting SIP User ID", nullptr},
        {ui.lineEdit_auth_id_prefix, "SIP Authenticate ID Prefix", nullptr},
        {ui.lineEdit_starting_auth_id, "Starting SIP Authenticate ID", nullptr},
        {ui.pushButton_browse_to_config, "Browse for the configuration template", nullptr},
        {ui.pushButton_browse_to_output, "Browse for the output folder", nullptr},
        {ui.pushButton_broswe_csv, "Browse for the CSV settings file", nullptr},
    };
    for (const auto& entry : names) {
        entry.field->setAccessibleName(QString::fromUtf8(entry.name));
        if (entry.description)
            entry.field->setAccessibleDescription(QString::fromUtf8(entry.description));
    }
    make_path_field(ui.label_get_config, QStringLiteral("Configuration Template"),
                    QStringLiteral("This field is required: the template file, chosen with "
                                   "Browse."));
    make_path_field(ui.label_get_output_path, QStringLiteral("Output Path"),
                    QStringLiteral("This field is required: the folder the device files are "
                                   "written to, chosen with Browse."));
    make_path_field(ui.label_get_csv, QStringLiteral("CSV File with Settings"),
                    QStringLiteral("This field is required: the CSV settings file, chosen with "
                                   "Browse."));
    make_status_line(ui.label_status_info, ui.label_status_icon);

    // Focus runs as the window reads: a path label before its Browse button, the notes' link
    // between the header style and the CSV settings file.
    QWidget::setTabOrder(ui.radioButton_ver2, ui.label_get_config);
    QWidget::setTabOrder(ui.pushButton_browse_to_config, ui.label_get_output_path);
    ui.label_version_note->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                                   Qt::LinksAccessibleByKeyboard);
    QWidget::setTabOrder(ui.radioButton_palias, ui.label_version_note);
    QWidget::setTabOrder(ui.label_version_note, ui.label_get_csv);
    ui.textEdit_mac_list->setTabChangesFocus(true);
    if (FocusFrameStyle* style = FocusFrameStyle::create()) {
        style->setParent(this);
        for (QAbstractButton* button : ui.centralwidget->findChildren<QAbstractButton*>())
            if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
                button->setStyle(style);
        for (QWidget* frame : std::initializer_list<QWidget*>{
                 ui.label_get_config, ui.label_get_output_path, ui.label_get_csv,
                 ui.label_version_note, ui.textEdit_mac_list, ui.tabWidget->tabBar()})
            frame->setStyle(style);
    }

    // Return and Enter press the focused button, as Space does.
    for (QPushButton* button : ui.centralwidget->findChildren<QPushButton*>())
        button->setAutoDefault(true);

    // Keys for the frequent actions; standard keys where the desktop has one.
    ui.pushButton_run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    ui.pushButton_broswe_output->setShortcut(QKeySequence::Open);
    ui.actionCheck_Settings->setShortcut(QKeySequence(Qt::Key_F7));
    ui.actionReset_All_Fields->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ui.actionHelp->setShortcuts(QKeySequence::HelpContents);
    addActions({ui.actionSet_XML_Header, ui.actionReset_All_Fields, ui.actionCheck_Settings,
                ui.actionAbout, ui.actionHelp});

    // The menus open from the keyboard without mnemonic marks in their titles, which stay
    // exactly "File" and "Help": Alt and the first letter, or F10 for the first menu.
    const auto open_menu = [this](QMenu* menu) {
        return [this, menu] { ui.menubar->setActiveAction(menu->menuAction()); };
    };
    const std::pair<QKeySequence, QMenu*> menu_keys[] = {
        {QKeySequence(Qt::ALT | Qt::Key_F), ui.menuFile},
        {QKeySequence(Qt::Key_F10), ui.menuFile},
        {QKeySequence(Qt::ALT | Qt::Key_H), ui.menuHelp},
    };
    for (const auto& [keys, menu] : menu_keys)
        connect(new QShortcut(keys, this), &QShortcut::activated, this, open_menu(menu));
    ui.menuFile->installEventFilter(this);
    ui.menuHelp->installEventFilter(this);

    // Ctrl+PageDown and Ctrl+Tab go to the next tab, Ctrl+PageUp and Ctrl+Shift+Tab to the
    // previous one, wherever the focus is in the window.
    const std::pair<QList<QKeySequence>, int> tab_keys[] = {
        {{QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}, 1},
        {{QKeySequence(Qt::CTRL | Qt::Key_PageUp),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
         -1},
    };
    for (const auto& [keys, step] : tab_keys) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, step = step] { switch_tab(step); });
        addAction(action);
    }
}

void mywindow::switch_tab(int step) {
    QTabWidget* tabs = ui.tabWidget;
    const int count = tabs->count();
    for (int i = 1; i < count; ++i) {
        const int index = ((tabs->currentIndex() + step * i) % count + count) % count;
        if (!tabs->isTabEnabled(index)) continue;
        // Focus on the page that goes away goes to the tabs, where the user is now.
        const QWidget* focus = QApplication::focusWidget();
        const bool on_page = focus && tabs->currentWidget()->isAncestorOf(focus);
        tabs->setCurrentIndex(index);
        if (on_page) tabs->tabBar()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
}

bool mywindow::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers others =
        key->modifiers() & ~(Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier || key->text().size() != 1 || !key->text().at(0).isLetter())
        return QMainWindow::eventFilter(watched, event);
    const QChar letter = key->text().at(0).toUpper();
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible() ||
            action->text().isEmpty() || action->text().at(0).toUpper() != letter)
            continue;
        // Through the menu's own Return, which closes the menus before the action runs.
        menu->setActiveAction(action);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void mywindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The focused widget shows its focus from the start, not only after the first Tab.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (screen_followed_ || !windowHandle()) return;
    // Now the window has a screen and a frame: fit again, and whenever it moves to another.
    screen_followed_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this,
            [this] { fit_screen(dialogs_->screen_area(this)); });
    fit_screen(dialogs_->screen_area(this));
}

void mywindow::fit_screen(const QRect& available) {
    const QSize grown = scaled(QRect(QPoint(0, 0), drawn_size), form_scale).size();
    QSize room = available.size();
    if (QWindow* handle = windowHandle()) {
        const QMargins frame = handle->frameMargins();
        room -= QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    }
    const bool scrolls = form_scale > 1 && !available.isEmpty() &&
                         (grown.width() > room.width() || grown.height() > room.height());
    if (!scrolls) {
        if (scroll_area_) {
            QWidget* form = scroll_area_->takeWidget();
            form->setMinimumSize(0, 0);
            form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            setCentralWidget(form);  // deletes the scroll area
            scroll_area_ = nullptr;
        }
        setFixedSize(grown);
        return;
    }
    // The form keeps its grown size inside the scroll area; the window takes what the screen
    // gives, with room for a scroll bar where one is needed.
    const int bars = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    const QSize form(grown.width(), grown.height() - bars);
    if (!scroll_area_) {
        scroll_area_ = new QScrollArea;
        scroll_area_->setObjectName(QStringLiteral("formScrollArea"));
        scroll_area_->setFrameShape(QFrame::NoFrame);
        scroll_area_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls, not the area
        QWidget* central = takeCentralWidget();
        central->setFixedSize(form);
        scroll_area_->setWidget(central);
        setCentralWidget(scroll_area_);
        // Keeps a focused control in view, however the focus came there. The area alone is
        // used: focus also changes while the window is being destroyed.
        QScrollArea* area = scroll_area_;
        connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
            if (now && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now);
        });
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const bool vertical = form.height() + bars > room.height();
    const int width = std::min(form.width() + (vertical ? bar : 0), room.width());
    const bool horizontal = width - (vertical ? bar : 0) < form.width();
    const int height = std::min(form.height() + bars + (horizontal ? bar : 0), room.height());
    setFixedSize(width, height);
}
