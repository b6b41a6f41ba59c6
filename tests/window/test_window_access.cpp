// Access to the window by screen reader and keyboard: names, announcements, keys, focus.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <set>
#include <utility>

#include "engine/version.h"
#include "window/accessibility.h"
#include "window_fixture.h"

namespace {

// GoogleTest prints a std::string as readable text when a check fails, so values go through here
// before they are compared or streamed.
std::string str(const QString& text) {
    return text.toStdString();
}

// Asks Qt for the object's accessible interface and reads one text from it. An object without an
// interface gives an empty string, so a check that a text is present fails, while a check that
// some word is absent passes.
QString accessible_text(QObject* object, QAccessible::Text kind) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(kind) : QString();
}

// Every event the window sends to assistive technology, while a test runs. Qt passes events
// on only while a screen reader is there: the platform is told there is one.
struct AccessibleEvents {
    // The list is static and may still hold events of an earlier test, so it is emptied before the
    // handler goes in. The handler is in place before the platform is told to be active, so the
    // first event sent after that is already recorded.
    AccessibleEvents() {
        recorded().clear();
        QAccessible::installUpdateHandler(&record);
        platform()->setActive(true);
    }
    // Undoes the constructor in reverse order: sending stops first, then the handler goes. The
    // handler and the list are shared by the whole process, so only one of these objects may live
    // at a time.
    ~AccessibleEvents() {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    }
    static QPlatformAccessibility* platform() {
        QPlatformAccessibility* accessibility =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        EXPECT_NE(accessibility, nullptr);
        return accessibility;
    }
    // A copy would switch accessibility off and remove the handler when it died, while the
    // original was still recording.
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    // Role and name are copied at the moment of the event because the label may hold another text
    // by the time the test looks. The object pointer serves to tell whose event it was.
    struct Event {
        QObject* object;
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;  // the object's name when the event was sent
    };
    // The update handler is a plain function pointer and can carry no object, so the events live
    // in a function's static variable that both the handler and the tests can reach.
    static std::vector<Event>& recorded() {
        static std::vector<Event> events;
        return events;
    }
    // Runs inside the call that sends the event, so the role and name it reads are those a screen
    // reader would get at that moment. An object without an interface is recorded with NoRole and
    // an empty name.
    static void record(QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        recorded().push_back({event->object(), event->type(),
                              iface ? iface->role() : QAccessible::NoRole,
                              iface ? iface->text(QAccessible::Name) : QString()});
    }
};

// A window that is shown and active, so that keys reach it as a user's would.
class ActiveWindowTest : public WindowTest {
protected:
    // The base set-up comes first, since the steps after it use the window. Showing comes before
    // activation, because a hidden window cannot become active.
    void SetUp() override {
        WindowTest::SetUp();
        window->show();
        activate();
    }
    // The offscreen platform may leave a closed menu the active window; a desktop gives the
    // activation back to the window.
    void activate() {
        // Waits until the window is active, as key and focus checks depend on it. A failed ASSERT
        // returns from this function alone: the test is marked failed, but the caller goes on.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Null while no widget of the application has the focus.
    QWidget* focus() const { return QApplication::focusWidget(); }
};

// The widgets a keyboard user can reach with Tab, on both tabs, in the order Tab reaches them.
std::vector<QWidget*> tab_chain(mywindow& window) {
    // Qt's focus chain is a ring, so the walk starts at the window and ends when it comes back to
    // it. Visible and enabled states are not looked at, which is why controls on the hidden tab
    // and disabled ones are in the result too.
    std::vector<QWidget*> chain;
    QWidget* widget = &window;
    while ((widget = widget->nextInFocusChain()) != &window) {
        // TabFocus is one bit of the policy, so the test is a mask: StrongFocus contains the bit
        // and stays, ClickFocus lacks it and is left out. Child widgets that are windows of their
        // own are passed over.
        if (widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus)) continue;
        if (widget->focusProxy()) continue;  // the proxy is in the chain itself
        chain.push_back(widget);
    }
    return chain;
}

}  // namespace

TEST_F(WindowTest, EveryFocusableControlHasAPlainName) {
    const QString group_title = window->ui.groupBox->title();
    const std::vector<QWidget*> chain = tab_chain(*window);
    // Without a lower bound, an empty or broken chain would let the loop below pass without
    // checking anything.
    ASSERT_GE(chain.size(), 25u);
    for (QWidget* widget : chain) {
        SCOPED_TRACE(str(widget->objectName()) + " (" + widget->metaObject()->className() + ")");
        const QString name = accessible_text(widget, QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty());
        // For a control with no name of its own and no label as buddy, Qt falls back to the title
        // of the group box it sits in. A name equal to that title shows that the control was never
        // named.
        EXPECT_NE(name, group_title);
        // A label's text may hold markup or embedded objects. Neither may reach the spoken name,
        // as the reader would speak the tags or a placeholder character.
        EXPECT_FALSE(Qt::mightBeRichText(name)) << str(name);
        EXPECT_FALSE(name.contains(QChar::ObjectReplacementCharacter));
        // Only line edits that have a placeholder are checked here. The hint must not turn up as
        // name, value or description, where it could be taken for the field's real label or
        // content.
        if (auto* line = qobject_cast<QLineEdit*>(widget);
            line && !line->placeholderText().isEmpty()) {
            EXPECT_NE(name, line->placeholderText());
            EXPECT_NE(accessible_text(widget, QAccessible::Value), line->placeholderText());
            EXPECT_NE(accessible_text(widget, QAccessible::Description), line->placeholderText());
        }
    }
    const auto& ui = window->ui;
    const struct {
        QWidget* widget;
        const char* name;
    } named[] = {
        {ui.lineEdit_password, "Password (P1359)"},
        {ui.radioButton_sequential_mac, "Sequential MAC Address"},
        {ui.radioButton_listing_mac, "Listing MAC Address"},
        {ui.lineEdit_starting_address, "Starting Address"},
        {ui.lineEdit_units, "Units"},
        {ui.label_get_config, "Configuration Template"},
        {ui.label_get_output_path, "Output Path"},
        {ui.label_get_csv, "CSV File with Settings"},
        {ui.lineEdit_starting_auth_id, "Starting SIP Authenticate ID"},
    };
    // Each entry must have exactly this name and also be in the Tab chain. That second check
    // matters for the labels in the table, since a plain QLabel does not take focus by itself.
    for (const auto& c : named) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(accessible_text(c.widget, QAccessible::Name)), c.name);
        EXPECT_NE(std::find(chain.begin(), chain.end(), c.widget), chain.end());
    }
    // Each labelled field is the buddy of its label, which relates the two for a screen reader.
    EXPECT_EQ(ui.label_password->buddy(), ui.lineEdit_password);
    EXPECT_EQ(ui.label_starting_address->buddy(), ui.lineEdit_starting_address);
    EXPECT_EQ(ui.label_config->buddy(), ui.label_get_config);
}

TEST_F(WindowTest, RequiredFieldsSayTheyAreRequired) {
    const auto& ui = window->ui;
    // The element type is spelled out because the list mixes labels, line edits and a text edit,
    // from which no common type can be deduced.
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui.label_get_config, ui.label_get_output_path, ui.label_get_csv, ui.lineEdit_password,
             ui.lineEdit_starting_address, ui.lineEdit_units, ui.textEdit_mac_list}) {
        SCOPED_TRACE(str(field->objectName()));
        // The word may stand in the name or in the description, so both are joined before the
        // search. The space keeps the last word of one from running into the first of the other.
        const QString said = accessible_text(field, QAccessible::Name) + " " +
                             accessible_text(field, QAccessible::Description);
        EXPECT_TRUE(said.contains("required", Qt::CaseInsensitive)) << str(said);
    }
    // and the optional ones do not
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui.lineEdit_sip_id_prefix, ui.lineEdit_starting_sip_id, ui.lineEdit_auth_id_prefix,
             ui.lineEdit_starting_auth_id, ui.checkBox_increase_mac_by_2}) {
        SCOPED_TRACE(str(field->objectName()));
        EXPECT_FALSE(accessible_text(field, QAccessible::Description)
                         .contains("required", Qt::CaseInsensitive));
    }
}

TEST_F(WindowTest, BrowseButtonsAreToldApart) {
    const auto& ui = window->ui;
    // Two buttons with the same name would collapse into one entry, so comparing the whole set
    // below catches duplicates as well as wrong names.
    std::set<std::string> names;
    for (QPushButton* button : {ui.pushButton_browse_to_config, ui.pushButton_browse_to_output,
                                ui.pushButton_broswe_csv}) {
        const QString name = accessible_text(button, QAccessible::Name);
        EXPECT_TRUE(name.startsWith("Browse for ")) << str(name);  // the visible word first
        EXPECT_EQ(str(button->text()), "Browse");                  // what is shown stays
        names.insert(str(name));
    }
    EXPECT_EQ(names, (std::set<std::string>{"Browse for the configuration template",
                                            "Browse for the output folder",
                                            "Browse for the CSV settings file"}));
}

TEST_F(WindowTest, PathLabelsReadTheChosenPath) {
    const auto& ui = window->ui;
    // The choice is kept as a function so that each label can be checked empty first and filled
    // afterwards. Every case has its own label, so an earlier choice does not disturb a later
    // check. The first path has a space and a letter outside ASCII, which must come through
    // unchanged.
    const struct {
        QLabel* label;
        std::function<void()> choose;
        QString path;
    } cases[] = {
        {ui.label_get_config, [this] { choose_template("/data/templates/ver1 é.txt"); },
         "/data/templates/ver1 é.txt"},
        {ui.label_get_output_path, [this] { choose_output("/data/out"); }, "/data/out"},
        {ui.label_get_csv, [this] { choose_csv("/data/settings.csv"); }, "/data/settings.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.label->objectName()));
        // The path as the system writes it: on Windows with backslashes, whatever the dialog gave.
        const QString shown = QDir::toNativeSeparators(c.path);
        // The same interface is read before and after the choice, so the value has to follow the
        // label and cannot be a copy made when the interface was created.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.label);
        ASSERT_NE(iface, nullptr);
        EXPECT_TRUE(iface->state().focusable);
        EXPECT_TRUE(iface->state().readOnly);
        EXPECT_EQ(iface->text(QAccessible::Value), none_chosen);
        c.choose();
        EXPECT_EQ(iface->text(QAccessible::Value), shown);
        // what a screen reader reads of a focused field
        ASSERT_NE(iface->textInterface(), nullptr);
        // The count is taken after the choice, and the end offset is exclusive: "/data/out" has 9
        // characters, so text(0, 9) covers offsets 0 to 8, the whole path.
        const int count = iface->textInterface()->characterCount();
        EXPECT_EQ(iface->textInterface()->text(0, count), shown);
        EXPECT_EQ(c.label->text(), shown);  // the label shows exactly the path
    }
    // a cancelled dialog empties the choice, and the label reads so again
    choose_output(QString());
    // The loop above left a path in this label, so reading none_chosen here proves that the empty
    // choice replaced it.
    EXPECT_EQ(accessible_text(ui.label_get_output_path, QAccessible::Value), none_chosen);
}

TEST_F(WindowTest, EveryStatusLineMessageIsAnnounced) {
    // Declared before any message is shown and alive until the test ends, so recording covers all
    // of the steps below.
    const AccessibleEvents events;
    QLabel* line = window->ui.label_status_info;
    const struct {
        std::function<void()> show;
        const char* text;
        const char* icon;
    } cases[] = {
        {[this] { window->error_msg("Please set output path."); }, "Error: Please set output path.",
         "Error"},
        // the same message again is announced again
        {[this] { window->error_msg("Please set output path."); }, "Error: Please set output path.",
         "Error"},
        {[this] { window->warning_msg("2 rows were skipped."); }, "Warning: 2 rows were skipped.",
         "Warning"},
        {[this] { window->info_msg("Done."); }, "Info: Done.", "Information"},
        {[this] { window->ui.pushButton_run->click(); },
         "Error: Please set configuration template file.", "Error"},
        {[this] { window->ui.pushButton_run->click(); },
         "Error: Please set configuration template file.", "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The counts below are for one message, so events of the previous case must be gone before
        // this one is shown.
        AccessibleEvents::recorded().clear();
        c.show();
        // A notification shown, which the Linux bridge passes on and Orca speaks, and an alert
        // for the other platforms' bridges; both name the message.
        int shown = 0, alerts = 0, names = 0;
        for (const auto& event : AccessibleEvents::recorded()) {
            // Other widgets send events as well, the icon beside the line for instance; they do
            // not count as announcements of the message.
            if (event.object != line) continue;
            EXPECT_EQ(event.role, QAccessible::Notification);
            // Holds for each event of the line, not only for the last. The full text must
            // therefore be in place before any event goes out: one sent while the line was briefly
            // empty would fail here.
            EXPECT_EQ(str(event.name), c.text);
            // Each comparison adds 0 or 1, so the three sums count the events by type.
            shown += event.type == QAccessible::ObjectShow;
            alerts += event.type == QAccessible::Alert;
            names += event.type == QAccessible::NameChanged;
        }
        // Exactly one, since two would make a reader speak the message twice. A name change may
        // come more than once, but it must also come when the same text is shown again.
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(alerts, 1);
        EXPECT_GE(names, 1);
        EXPECT_EQ(str(accessible_text(window->ui.label_status_icon, QAccessible::Name)), c.icon);
    }
    // An empty message changes nothing and says nothing; a cleared line is silent.
    AccessibleEvents::recorded().clear();
    // The line still shows the error of the last case. The null message must not announce it
    // again, and clear_msg() must empty it without an announcement; a name change is allowed in
    // both steps.
    window->error_msg(QString());
    window->clear_msg();
    for (const auto& event : AccessibleEvents::recorded()) {
        EXPECT_NE(event.type, QAccessible::ObjectShow);
        EXPECT_NE(event.type, QAccessible::Alert);
    }
    EXPECT_EQ(accessible_text(line, QAccessible::Name), QString());
    EXPECT_EQ(accessible_text(window->ui.label_status_icon, QAccessible::Name), QString());
}

TEST_F(ActiveWindowTest, ReturnAndEnterPressTheFocusedButton) {
    // Return is the main key and Enter the one on the keypad, and Qt reports them as different
    // keys. A QPushButton answers them by itself only as a default or auto-default button, so
    // other buttons need handling of their own.
    const struct {
        QPushButton* button;
        Qt::Key key;
        std::function<bool()> pressed;
    } cases[] = {
        {window->ui.pushButton_run, Qt::Key_Return,
         [this] { return status() == "Error: Please set configuration template file."; }},
        {window->ui.pushButton_browse_to_output, Qt::Key_Enter,
         [this] { return shown("choose_folder").size() == 1; }},
        {window->ui.pushButton_broswe_output, Qt::Key_Return,
         [this] { return shown("critical").size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.button->objectName()));
        c.button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), c.button);
        // The state is not reset between cases. This check proves that no earlier case already
        // fulfilled the condition, so what is seen after the key was caused by it.
        EXPECT_FALSE(c.pressed());
        QTest::keyClick(c.button, c.key);
        EXPECT_TRUE(c.pressed());
    }
}

TEST_F(ActiveWindowTest, ShortcutsRunTheFrequentActions) {
    const QString no_template = "Error: Please set configuration template file.";
    // The conditions capture by reference and are called only while this function runs, so the
    // locals they use are still there.
    const struct {
        const char* what;
        QKeySequence keys;
        std::function<bool()> done;
    } cases[] = {
        {"Create XML Files", QKeySequence(Qt::CTRL | Qt::Key_Return),
         [&] { return status() == no_template; }},
        {"Check Settings", QKeySequence(Qt::Key_F7), [&] { return status() == no_template; }},
        {"Open XML Folder", QKeySequence::Open, [&] { return shown("critical").size() == 1; }},
        {"Reset All Fields", QKeySequence(Qt::CTRL | Qt::Key_R),
         [&] { return window->ui.lineEdit_units->text() == "1" && status().isEmpty(); }},
        {"Help", QKeySequence::HelpContents,
         [&] { return dialogs->opened_urls == QStringList{vn::links::user_guide}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts every effect back to "not yet happened" before the keys are sent. The units are set
        // to 7 so that a reset is visible: it must turn 7 into 1. Clearing the recorded dialogs
        // makes a count of 1 mean exactly one dialog from this shortcut.
        window->clear_msg();
        window->ui.lineEdit_units->setText("7");
        dialogs->shown.clear();
        dialogs->opened_urls.clear();
        window->ui.lineEdit_sip_id_prefix->setFocus();  // from inside a field too
        // A standard key such as Open can have no binding on some platform. An empty sequence
        // would send nothing, and the failure would then look like a broken shortcut.
        ASSERT_FALSE(c.keys.isEmpty());
        QTest::keySequence(focus(), c.keys);
        // a button's shortcut presses it the way a click looks, a moment later
        EXPECT_TRUE(QTest::qWaitFor(c.done, 1000));
    }
    // The menus show the keys beside the unchanged texts.
    EXPECT_EQ(str(window->ui.actionCheck_Settings->text()), "Check Settings");
    EXPECT_EQ(window->ui.actionCheck_Settings->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(window->ui.actionHelp->shortcut(), QKeySequence(QKeySequence::HelpContents));
}

TEST_F(ActiveWindowTest, MenusOpenWithAltAndTheirActionsWithALetter) {
    // The letter goes to the open menu without Alt. Qt takes mnemonics from an & in the text, and
    // the checks at the end require that there is none, so the letters have to work without those
    // marks.
    const struct {
        const char* what;
        QKeySequence open;
        QMenu* menu;
        Qt::Key letter;
        std::function<bool()> done;
    } cases[] = {
        {"Alt+F, R", QKeySequence(Qt::ALT | Qt::Key_F), window->ui.menuFile, Qt::Key_R,
         [&] { return window->ui.lineEdit_units->text() == "1"; }},
        {"Alt+F, C", QKeySequence(Qt::ALT | Qt::Key_F), window->ui.menuFile, Qt::Key_C,
         [&] { return status() == "Error: Please set configuration template file."; }},
        {"F10, S", QKeySequence(Qt::Key_F10), window->ui.menuFile, Qt::Key_S,
         [&] { return shown("get_text").size() == 1; }},
        {"Alt+F, A", QKeySequence(Qt::ALT | Qt::Key_F), window->ui.menuFile, Qt::Key_A,
         [&] { return shown("about").size() == 1; }},
        {"Alt+H, H", QKeySequence(Qt::ALT | Qt::Key_H), window->ui.menuHelp, Qt::Key_H,
         [&] { return dialogs->opened_urls.size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->clear_msg();
        // As with the shortcuts, 7 is a value that the reset must change to 1.
        window->ui.lineEdit_units->setText("7");
        dialogs->shown.clear();
        dialogs->opened_urls.clear();
        // Needed in every round, because the menu closed in the round before may have kept the
        // activation and the keys would then miss the window.
        activate();
        window->ui.radioButton_ver1->setFocus();
        QTest::keySequence(focus(), c.open);
        // The letter makes sense only in an open menu, so the test stops here if the menu did not
        // appear in time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); }, 1000));
        // Opening the menu must not run the action yet; otherwise the letter would get credit for
        // something the opening keys did.
        EXPECT_FALSE(c.done());
        QTest::keyClick(c.menu, c.letter);
        // Both parts are needed: the action has run and the menu has closed behind it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c.menu->isVisible() && c.done(); }, 1000));
    }
    // A letter no action starts with leaves the menu open and runs nothing.
    activate();
    window->ui.radioButton_ver1->setFocus();
    QTest::keySequence(focus(), QKeySequence(Qt::ALT | Qt::Key_F));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ui.menuFile->isVisible(); }, 1000));
    QTest::keyClick(window->ui.menuFile, Qt::Key_Z);
    EXPECT_TRUE(window->ui.menuFile->isVisible());
    // Closes the menu that the unknown letter left open, so it does not stay up over the rest of
    // the test.
    QTest::keyClick(window->ui.menuFile, Qt::Key_Escape);
    // The titles and texts stay exactly as they were: no mnemonic marks.
    EXPECT_EQ(str(window->ui.menuFile->title()), "File");
    EXPECT_EQ(str(window->ui.menuHelp->title()), "Help");
    for (QAction* action : window->ui.menuFile->actions())
        EXPECT_FALSE(action->text().contains('&')) << str(action->text());
}

TEST_F(ActiveWindowTest, ControlPageKeysAndControlTabSwitchTabs) {
    QTabWidget* tabs = window->ui.tabWidget;
    // The steps wrap round at both ends. With pages 0 and 1, forward from 1 gives (1 + 1) % 2 = 0,
    // and back from 0 gives (0 - 1 + 2) % 2 = 1. Qt reports Tab with Shift held as Key_Backtab,
    // hence the last entry.
    const struct {
        QKeySequence keys;
        int from, to;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 0, 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1, 0},  // round to the first
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), 0, 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1, 0},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.keys.toString()));
        // The page is set directly so that each case starts from a known one, whatever the case
        // before did.
        tabs->setCurrentIndex(c.from);
        window->ui.lineEdit_password->setFocus();  // outside the tabs
        QTest::keySequence(focus(), c.keys);
        EXPECT_EQ(tabs->currentIndex(), c.to);
    }
    // From a field on the page that goes away, the focus goes to the tabs.
    tabs->setCurrentIndex(1);
    window->ui.lineEdit_units->setFocus();
    QTest::keySequence(focus(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The field is hidden together with its page and cannot keep the focus. The tab bar must take
    // it, so that a keyboard user stays where the switch happened.
    EXPECT_EQ(focus(), tabs->tabBar());
    // With Ver 2 the manual tab is disabled, and no key goes there.
    window->ui.radioButton_ver2->click();
    // From page 0 the next page is 1, which is disabled, and going on round leads back to 0, so
    // the index stays.
    QTest::keySequence(focus(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(ActiveWindowTest, TabLeavesTheMacListAndReachesTheNotesLink) {
    window->ui.tabWidget->setCurrentIndex(1);
    // Choosing the listing enables the MAC list; a disabled widget cannot take the focus that the
    // next step gives it.
    window->ui.radioButton_listing_mac->click();
    window->ui.textEdit_mac_list->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(window->ui.textEdit_mac_list, "0a1b2c000001");
    // A text edit by default puts a tab character into its text. Here the key has to move on
    // instead, and the text compared below shows that nothing was added.
    QTest::keyClick(window->ui.textEdit_mac_list, Qt::Key_Tab);
    EXPECT_EQ(focus(), window->ui.lineEdit_sip_id_prefix);
    EXPECT_EQ(str(window->ui.textEdit_mac_list->toPlainText()), "0a1b2c000001");

    window->ui.tabWidget->setCurrentIndex(0);
    window->ui.radioButton_pnumber->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Tab);  // P Alias is disabled with Ver 1
    EXPECT_EQ(focus(), window->ui.label_version_note);
    QTest::keyClick(focus(), Qt::Key_Tab);  // from the notes to their link
    EXPECT_EQ(focus(), window->ui.label_version_note);
    // A label marks the link that has the keyboard focus by selecting it, so the selected text
    // tells which link was reached. The focus widget alone cannot, as it is the same label before
    // and after the key.
    EXPECT_EQ(str(window->ui.label_version_note->selectedText()), "configuration template");
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), window->ui.label_get_csv);
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focus(), window->ui.pushButton_broswe_csv);
}

TEST_F(ActiveWindowTest, TheFirstFocusIsDrawn) {
    // No key has been pressed so far, so what is checked here comes from showing and activating
    // the window alone.
    QWidget* first = focus();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, window->ui.radioButton_ver1);
    // Many styles draw the focus frame only while the window has this attribute, which Qt
    // otherwise sets when the focus is moved by keyboard. Without it the first focus would be
    // there but not visible.
    EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange));
}

// The frame the focus adds to a control, measured on its pixels: whatever changes when the
// control takes focus has at least 3:1 contrast against the window behind it.
TEST_F(ActiveWindowTest, FocusFramesHaveThreeToOneContrast) {
    const QColor background = window->palette().color(QPalette::Window);
    // An ASSERT in the lambda leaves only the lambda, so the controls that follow are still
    // measured.
    const auto check = [&](QWidget* control) {
        SCOPED_TRACE(str(control->objectName()));
        // Another control must hold the focus for the first picture. The run button plays that
        // part, so it cannot itself be passed to this check.
        window->ui.pushButton_run->setFocus(Qt::TabFocusReason);
        const QImage unfocused = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage focused = control->grab().toImage();
        // The pixels are compared at equal coordinates, which needs two pictures of the same size.
        ASSERT_EQ(unfocused.size(), focused.size());
        int changed = 0;
        // 1 is the lowest contrast ratio, that of two equal colours, so a control on which nothing
        // changes ends with 1 and fails.
        double best = 1;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
                ++changed;
                // The new colour is measured against the window's background, not against the
                // pixel it replaced. The strongest pixel counts, since smoothed edges are fainter:
                // changed pixels of 1.4 and 4.2 give 4.2.
                best = std::max(best, contrast_ratio(focused.pixelColor(x, y), background));
            }
        }
        // A frame one pixel wide round a box of 14 by 14 changes 4 * 13 = 52 pixels, well over the
        // limit.
        EXPECT_GE(changed, 20);  // a frame, not a speck
        EXPECT_GE(best, 3.0);
    };
    // A control on a hidden page cannot take the focus, so the page with the MAC address controls
    // is brought to the front first.
    window->ui.tabWidget->setCurrentIndex(1);
    for (QWidget* control : std::initializer_list<QWidget*>{
             window->ui.checkBox_to_encrypt, window->ui.radioButton_ver2,
             window->ui.radioButton_sequential_mac, window->ui.radioButton_listing_mac,
             window->ui.checkBox_increase_mac_by_2, window->ui.label_get_config,
             window->ui.label_get_output_path})
        check(control);
    window->ui.radioButton_listing_mac->click();  // the MAC list takes focus once enabled
    check(window->ui.textEdit_mac_list);
}

TEST(AboutBox, TextIsReadAndLinksAreReachedByKeyboard) {
    QMessageBox box;
    const QString text =
        "<p align=\"center\"><b>Vantrel XML Configuration File Generator</b></p>"
        "<p>Version: 4.2</p><p><a href=\"https://example.invalid/guide\">User "
        "Guide</a></p>";
    set_up_about_box(box, QIcon(), "About", text);
    // The description has to carry the words of the text without its tags, including the words of
    // the link, so that a reader can speak the whole box at once.
    const QString description = box.accessibleDescription();
    EXPECT_TRUE(description.contains("Vantrel XML Configuration File Generator"));
    EXPECT_TRUE(description.contains("Version: 4.2"));
    EXPECT_TRUE(description.contains("User Guide"));
    EXPECT_FALSE(Qt::mightBeRichText(description));

    // This is the object name Qt itself gives to the text label inside a message box; the class
    // offers no accessor for it.
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    // Both are needed: the focus policy lets Tab stop at the label, and the interaction flag lets
    // the keys move to the links inside it.
    EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    EXPECT_TRUE(label->openExternalLinks());
    EXPECT_EQ(str(box.windowTitle()), "About");

    // show() returns at once, unlike exec(), which would wait for an answer that nobody gives. The
    // label can take focus only once the box is up.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    label->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(label->hasFocus());
    // Tab inside the text goes to its link before it leaves
    QTest::keyClick(label, Qt::Key_Tab);
    // The focus has not left the label, and the selection checked next shows that the key moved to
    // the link within it.
    EXPECT_TRUE(label->hasFocus());
    EXPECT_EQ(str(label->selectedText()), "User Guide");
}
