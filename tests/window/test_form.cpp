// Tests of the main window form: its widgets, menus, texts, start states and compiled icons.
#include <gtest/gtest.h>

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTranslator>
#include <map>
#include <string>
#include <vector>

#include "engine/version.h"
#include "window/ui/mainUI.h"

// The icons are compiled into a static library, whose resource object is only linked when
// something refers to it; start-up registers them the same way.
static void register_icons() {
    Q_INIT_RESOURCE(icons);
}

namespace {

std::string str(const QString& text) {
    return text.toStdString();
}

class FormTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_icons(); }
    void SetUp() override { form.setupUi(&main); }

    QMainWindow main;  // the window the form is set up on
    Ui_MainWindow form;
};

// Named widget children of a parent, in creation order (Qt's internal children have no name or
// a "qt_" name).
std::vector<std::string> named_children(const QObject* parent) {
    std::vector<std::string> names;
    for (const QObject* child : parent->children()) {
        const QString name = child->objectName();
        if (child->isWidgetType() && !name.isEmpty() && !name.startsWith("qt_"))
            names.push_back(str(name));
    }
    return names;
}

TEST_F(FormTest, ChildrenAreCreatedInOrderUnderTheirParents) {
    const struct {
        const QWidget* parent;
        std::vector<std::string> children;
    } cases[] = {
        {form.centralwidget,
         {"tabWidget", "groupBox", "pushButton_run", "pushButton_broswe_output", "label_copyright",
          "label_status_info", "label_status_icon"}},
        {form.groupBox,
         {"label_config", "radioButton_ver1", "radioButton_ver2", "label_get_config",
          "pushButton_browse_to_config", "label_output_path", "label_get_output_path",
          "pushButton_browse_to_output", "checkBox_to_encrypt", "label_password",
          "lineEdit_password"}},
        {form.tab,
         {"label_csv", "label_get_csv", "pushButton_broswe_csv", "radioButton_pnumber",
          "radioButton_palias", "label_csv_header", "label_version_note"}},
        {form.tab_2,
         {"radioButton_sequential_mac", "lineEdit_starting_address", "lineEdit_units",
          "checkBox_increase_mac_by_2", "label_sip_id_prefix", "lineEdit_sip_id_prefix",
          "label_auth_id_prefix", "lineEdit_auth_id_prefix", "label_starting_sip_id",
          "lineEdit_starting_sip_id", "lineEdit_starting_auth_id", "label_starting_auth_id",
          "textEdit_mac_list", "label_starting_address_2", "radioButton_listing_mac",
          "label_starting_address_3", "label_starting_address", "label_units"}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.parent, nullptr);
        SCOPED_TRACE(str(c.parent->objectName()));
        EXPECT_EQ(named_children(c.parent), c.children);
    }
    EXPECT_EQ(main.centralWidget(), form.centralwidget);
    EXPECT_EQ(main.menuBar(), form.menubar);
    EXPECT_EQ(main.statusBar(), form.statusbar);
}

// A member of the form with its name as written in the code.
#define MEMBER(name) form.name, #name

TEST_F(FormTest, EveryObjectHasItsNameClassAndGeometry) {
    const QRect none;  // not placed by the form
    const struct {
        const QObject* member;
        const char* name;  // the member's own name, which the object must carry
        const char* class_name;
        QRect geometry;
    } cases[] = {
        {MEMBER(centralwidget), "QWidget", none},
        {MEMBER(tabWidget), "QTabWidget", {10, 260, 533, 321}},
        {MEMBER(groupBox), "QGroupBox", {10, 30, 531, 220}},
        {MEMBER(pushButton_run), "QPushButton", {140, 590, 221, 31}},
        {MEMBER(pushButton_broswe_output), "QPushButton", {372, 590, 151, 31}},
        {MEMBER(label_copyright), "QLabel", {12, 630, 531, 28}},
        {MEMBER(label_status_info), "QLabel", {32, 4, 511, 28}},
        {MEMBER(label_status_icon), "QLabel", {10, 10, 16, 16}},
        {MEMBER(label_config), "QLabel", {20, 60, 151, 16}},
        {MEMBER(radioButton_ver1), "QRadioButton", {20, 30, 221, 18}},
        {MEMBER(radioButton_ver2), "QRadioButton", {250, 30, 261, 18}},
        {MEMBER(label_get_config), "QLabel", {40, 83, 391, 20}},
        {MEMBER(pushButton_browse_to_config), "QPushButton", {437, 77, 75, 31}},
        {MEMBER(label_output_path), "QLabel", {20, 120, 151, 16}},
        {MEMBER(label_get_output_path), "QLabel", {40, 143, 391, 20}},
        {MEMBER(pushButton_browse_to_output), "QPushButton", {437, 137, 75, 31}},
        {MEMBER(checkBox_to_encrypt), "QCheckBox", {20, 185, 111, 18}},
        {MEMBER(label_password), "QLabel", {213, 186, 131, 16}},
        {MEMBER(lineEdit_password), "QLineEdit", {350, 184, 161, 20}},
        {MEMBER(tab), "QWidget", none},
        {MEMBER(label_csv), "QLabel", {20, 224, 161, 16}},
        {MEMBER(label_get_csv), "QLabel", {40, 255, 391, 20}},
        {MEMBER(pushButton_broswe_csv), "QPushButton", {437, 250, 75, 31}},
        {MEMBER(radioButton_pnumber), "QRadioButton", {20, 43, 101, 18}},
        {MEMBER(radioButton_palias), "QRadioButton", {250, 43, 121, 18}},
        {MEMBER(label_csv_header), "QLabel", {20, 19, 151, 20}},
        {MEMBER(label_version_note), "QLabel", {40, 64, 461, 151}},
        {MEMBER(tab_2), "QWidget", none},
        {MEMBER(radioButton_sequential_mac), "QRadioButton", {20, 20, 20, 18}},
        {MEMBER(lineEdit_starting_address), "QLineEdit", {40, 70, 211, 20}},
        {MEMBER(lineEdit_units), "QLineEdit", {40, 120, 211, 20}},
        {MEMBER(checkBox_increase_mac_by_2), "QCheckBox", {40, 150, 195, 18}},
        {MEMBER(label_sip_id_prefix), "QLabel", {20, 190, 185, 16}},
        {MEMBER(lineEdit_sip_id_prefix), "QLineEdit", {40, 210, 211, 20}},
        {MEMBER(label_auth_id_prefix), "QLabel", {20, 240, 185, 16}},
        {MEMBER(lineEdit_auth_id_prefix), "QLineEdit", {40, 260, 211, 20}},
        {MEMBER(label_starting_sip_id), "QLabel", {280, 190, 181, 16}},
        {MEMBER(lineEdit_starting_sip_id), "QLineEdit", {300, 210, 211, 20}},
        {MEMBER(lineEdit_starting_auth_id), "QLineEdit", {300, 260, 211, 20}},
        {MEMBER(label_starting_auth_id), "QLabel", {280, 240, 181, 16}},
        {MEMBER(textEdit_mac_list), "QTextEdit", {300, 40, 211, 141}},
        {MEMBER(label_starting_address_2), "QLabel", {40, 20, 205, 21}},
        {MEMBER(radioButton_listing_mac), "QRadioButton", {280, 20, 16, 17}},
        {MEMBER(label_starting_address_3), "QLabel", {300, 20, 171, 21}},
        {MEMBER(label_starting_address), "QLabel", {40, 48, 135, 21}},
        {MEMBER(label_units), "QLabel", {40, 100, 51, 16}},
        {MEMBER(menubar), "QMenuBar", {0, 0, 551, 21}},
        {MEMBER(menuFile), "QMenu", none},
        {MEMBER(menuHelp), "QMenu", none},
        {MEMBER(statusbar), "QStatusBar", none},
        {MEMBER(actionSet_XML_Header), "QAction", none},
        {MEMBER(actionReset_All_Fields), "QAction", none},
        {MEMBER(actionCheck_Settings), "QAction", none},
        {MEMBER(actionAbout), "QAction", none},
        {MEMBER(actionHelp), "QAction", none},
    };
    EXPECT_EQ(str(main.objectName()), "MainWindow");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.member, nullptr);
        EXPECT_EQ(str(c.member->objectName()), c.name);
        EXPECT_STREQ(c.member->metaObject()->className(), c.class_name);
        // the name is unique, so the window code can find each object by it
        EXPECT_EQ(main.findChildren<QObject*>(c.name),
                  QList<QObject*>{const_cast<QObject*>(c.member)});
        if (c.geometry.isValid()) {
            EXPECT_EQ(qobject_cast<const QWidget*>(c.member)->geometry(), c.geometry);
        }
    }
}

#undef MEMBER

// The text a person sees: rich text is rendered to plain text.
std::string visible(const QString& text) {
    if (!Qt::mightBeRichText(text)) return str(text);
    QTextDocument document;
    document.setHtml(text);
    return str(document.toPlainText());
}

// The text of the fragments drawn in the given colour.
std::string coloured(const QString& rich_text, const QColor& colour) {
    QTextDocument document;
    document.setHtml(rich_text);
    std::string result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QBrush brush = fragment.charFormat().foreground();
            if (brush.style() != Qt::NoBrush && brush.color() == colour)
                result += str(fragment.text());
        }
    }
    return result;
}

TEST_F(FormTest, LabelsShowTheirTextsWithTheRequiredMark) {
    const QColor red("#ff0000");
    const struct {
        const QLabel* label;
        const char* text;
        const char* red_part;  // the required mark, or empty for a plain label
    } cases[] = {
        {form.label_config, "* Configuration Template", "*"},
        {form.label_output_path, "* Output Path", "* "},
        {form.label_password, "* Password (P1359):", "*"},
        {form.label_csv, "* CSV File with Settings", "*"},
        {form.label_csv_header, "* CSV File Header", "*"},
        {form.label_starting_address_2, "* Sequential MAC Address", "*"},
        {form.label_starting_address_3, "* Listing MAC Address", "*"},
        {form.label_starting_address, "* Starting Address:", "*"},
        {form.label_units, "* Units:", "*"},
        {form.label_sip_id_prefix, "SIP User ID Prefix:", ""},
        {form.label_auth_id_prefix, "SIP Authenticate ID Prefix:", ""},
        {form.label_starting_sip_id, "Starting SIP User ID:", ""},
        {form.label_starting_auth_id, "SIP SIP Authenticate ID:", ""},
        {form.label_get_config, "", ""},
        {form.label_get_output_path, "", ""},
        {form.label_get_csv, "", ""},
        {form.label_status_info, "", ""},
        {form.label_status_icon, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(str(c.label->objectName()));
        EXPECT_EQ(visible(c.label->text()), c.text);
        if (*c.red_part) {
            EXPECT_TRUE(c.label->text().contains("<span style=\" color:#ff0000;\">"));
            EXPECT_EQ(coloured(c.label->text(), red), c.red_part);
        } else {
            EXPECT_FALSE(Qt::mightBeRichText(c.label->text()));
        }
    }
}

TEST_F(FormTest, ButtonsAndFieldsShowTheirTexts) {
    const struct {
        const char* name;
        QString actual;
        const char* expected;
    } cases[] = {
        {"window title", main.windowTitle(), "Vantrel XML Configuration File Generator"},
        {"groupBox", form.groupBox->title(), "General Settings"},
        {"radioButton_ver1", form.radioButton_ver1->text(), "Ver 1 TXT Template"},
        {"radioButton_ver2", form.radioButton_ver2->text(), "Ver 2 XML Template"},
        {"pushButton_browse_to_config", form.pushButton_browse_to_config->text(), "Browse"},
        {"pushButton_browse_to_output", form.pushButton_browse_to_output->text(), "Browse"},
        {"pushButton_broswe_csv", form.pushButton_broswe_csv->text(), "Browse"},
        {"checkBox_to_encrypt", form.checkBox_to_encrypt->text(), "Encrypt XML"},
        {"lineEdit_password", form.lineEdit_password->text(), ""},
        {"pushButton_run", form.pushButton_run->text(), "Create XML Files"},
        {"pushButton_broswe_output", form.pushButton_broswe_output->text(), "Open XML Folder"},
        {"radioButton_pnumber", form.radioButton_pnumber->text(), "P Number"},
        {"radioButton_palias", form.radioButton_palias->text(), "P Alias"},
        {"radioButton_sequential_mac", form.radioButton_sequential_mac->text(), ""},
        {"radioButton_listing_mac", form.radioButton_listing_mac->text(), ""},
        {"lineEdit_starting_address", form.lineEdit_starting_address->text(), ""},
        {"lineEdit_starting_address placeholder", form.lineEdit_starting_address->placeholderText(),
         "0a1b2c000001"},
        {"lineEdit_units", form.lineEdit_units->text(), "1"},
        {"checkBox_increase_mac_by_2", form.checkBox_increase_mac_by_2->text(),
         "Increment MAC Address by 2"},
        {"lineEdit_sip_id_prefix", form.lineEdit_sip_id_prefix->text(), ""},
        {"lineEdit_auth_id_prefix", form.lineEdit_auth_id_prefix->text(), ""},
        {"lineEdit_starting_sip_id", form.lineEdit_starting_sip_id->text(), ""},
        {"lineEdit_starting_auth_id", form.lineEdit_starting_auth_id->text(), ""},
        {"textEdit_mac_list", form.textEdit_mac_list->toPlainText(), ""},
        {"radioButton_listing_mac tooltip", form.radioButton_listing_mac->toolTip(),
         "Use listed MAC address to generate XML files. You can use either sequential or "
         "listing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(str(c.actual), c.expected);
    }
}

TEST_F(FormTest, VersionNoteHasSixLinesAndTheTemplateLink) {
    const QString note = form.label_version_note->text();
    EXPECT_EQ(visible(note),
              "Notes: \n"
              "* The CSV file header (the first row) is the setting fields.\n"
              "* Ver 1 TXT template uses P Number as the CSV header.\n"
              "* Ver 2 XML template uses P Alias as the CSV header.\n"
              "* Different products may use different P values.\n"
              "* Please refer configuration template to create your own template.\n");
    // the spaces around the line breaks are in the text, though rendering folds the leading one
    EXPECT_TRUE(note.contains("Notes: <br/>"));
    EXPECT_TRUE(note.contains("<br/> * Please refer <a href="));

    QTextDocument document;
    document.setHtml(note);
    std::vector<std::pair<std::string, std::string>> links;  // visible text, address
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                links.emplace_back(str(it.fragment().text()), str(format.anchorHref()));
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"configuration template", vn::links::configuration_templates}};
    EXPECT_EQ(links, expected);
    EXPECT_TRUE(form.label_version_note->openExternalLinks());
    EXPECT_TRUE(form.label_version_note->wordWrap());
    EXPECT_EQ(form.label_version_note->alignment(),
              Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
}

TEST_F(FormTest, CopyrightIsOneGreyRightAlignedParagraph) {
    const QString text = form.label_copyright->text();
    QTextDocument document;
    document.setHtml(text);
    EXPECT_EQ(document.blockCount(), 1);
    EXPECT_TRUE(document.begin().blockFormat().alignment() & Qt::AlignRight);
    const std::string notice = visible(text);
    EXPECT_NE(notice.find("Vantrel"), std::string::npos) << notice;
    EXPECT_EQ(coloured(text, QColor("#a0a0a0")), notice);
    EXPECT_EQ(form.label_copyright->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(form.label_copyright->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    EXPECT_TRUE(form.label_copyright->styleSheet().isEmpty());
}

TEST_F(FormTest, StartStatesAndWidgetSettings) {
    const struct {
        const QAbstractButton* button;
        bool checked;
    } checks[] = {
        {form.radioButton_ver1, true},           {form.radioButton_ver2, false},
        {form.radioButton_pnumber, true},        {form.radioButton_palias, false},
        {form.radioButton_sequential_mac, true}, {form.radioButton_listing_mac, false},
        {form.checkBox_to_encrypt, false},       {form.checkBox_increase_mac_by_2, false},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(str(c.button->objectName()));
        EXPECT_EQ(c.button->isChecked(), c.checked);
    }
    EXPECT_FALSE(form.checkBox_to_encrypt->isTristate());
    EXPECT_EQ(form.lineEdit_password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.label_status_info->wordWrap());
    EXPECT_EQ(form.label_status_icon->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(form.label_status_icon->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(form.groupBox->minimumSize(), QSize(0, 0));
    EXPECT_EQ(main.size(), QSize(551, 704));
    EXPECT_EQ(main.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(main.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    EXPECT_FALSE(main.windowIcon().isNull());
}

// Selecting one button of a pair unchecks its partner and leaves the other pairs alone.
TEST_F(FormTest, RadioButtonsFormThreeIndependentPairs) {
    const struct {
        QRadioButton* selected;
        QRadioButton* partner;
    } pairs[] = {
        {form.radioButton_ver2, form.radioButton_ver1},
        {form.radioButton_palias, form.radioButton_pnumber},
        {form.radioButton_listing_mac, form.radioButton_sequential_mac},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(str(pair.selected->objectName()));
        pair.selected->setChecked(true);
        EXPECT_FALSE(pair.partner->isChecked());
    }
    for (const auto& pair : pairs) EXPECT_TRUE(pair.selected->isChecked());
}

TEST_F(FormTest, MenusHoldTheirActionsInOrder) {
    EXPECT_EQ(form.menubar->actions(),
              (QList<QAction*>{form.menuFile->menuAction(), form.menuHelp->menuAction()}));
    EXPECT_EQ(str(form.menuFile->title()), "File");
    EXPECT_EQ(str(form.menuHelp->title()), "Help");

    const QList<QAction*> file = form.menuFile->actions();
    ASSERT_EQ(file.size(), 5);
    EXPECT_EQ(file[0], form.actionSet_XML_Header);
    EXPECT_EQ(file[1], form.actionReset_All_Fields);
    EXPECT_EQ(file[2], form.actionCheck_Settings);
    EXPECT_TRUE(file[3]->isSeparator());
    EXPECT_EQ(file[4], form.actionAbout);
    EXPECT_EQ(form.menuHelp->actions(), QList<QAction*>{form.actionHelp});

    const struct {
        const QAction* action;
        const char* text;
    } actions[] = {
        {form.actionSet_XML_Header, "Set XML Header"},
        {form.actionReset_All_Fields, "Reset All Fields"},
        {form.actionCheck_Settings, "Check Settings"},
        {form.actionAbout, "About"},
        {form.actionHelp, "Help"},
    };
    for (const auto& c : actions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(c.action->text()), c.text);
        EXPECT_TRUE(c.action->shortcut().isEmpty());
        EXPECT_EQ(c.action->parent(), &main);
    }
    EXPECT_TRUE(form.statusbar->currentMessage().isEmpty());
}

TEST_F(FormTest, TabsInOrderWithTheCsvTabCurrent) {
    ASSERT_EQ(form.tabWidget->count(), 2);
    EXPECT_EQ(form.tabWidget->widget(0), form.tab);
    EXPECT_EQ(str(form.tabWidget->tabText(0)), "Use CSV File");
    EXPECT_EQ(form.tabWidget->widget(1), form.tab_2);
    EXPECT_EQ(str(form.tabWidget->tabText(1)), "Use Manual Settings");
    EXPECT_EQ(form.tabWidget->currentIndex(), 0);
    EXPECT_TRUE(form.tabWidget->isTabEnabled(1));
}

// Marks every text it is asked for, so a test can see which texts went through the lookup.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override {
        return QString("[%1]%2").arg(QString::fromUtf8(context), QString::fromUtf8(source));
    }
    bool isEmpty() const override { return false; }
};

// Every non-empty text, title, tooltip and placeholder of the form, keyed by object and property.
std::map<std::string, std::string> all_texts(QMainWindow& window) {
    std::map<std::string, std::string> texts;
    QList<QObject*> objects = window.findChildren<QObject*>();
    objects.prepend(&window);
    for (const QObject* object : objects) {
        const QString name = object->objectName();
        if (name.isEmpty() || name.startsWith("qt_")) continue;
        for (const char* property :
             {"text", "title", "toolTip", "placeholderText", "windowTitle"}) {
            if (object->metaObject()->indexOfProperty(property) < 0) continue;
            const QString value = object->property(property).toString();
            if (!value.isEmpty()) texts[str(name) + "." + property] = str(value);
        }
    }
    const auto* tabs = window.findChild<QTabWidget*>("tabWidget");
    for (int i = 0; i < tabs->count(); ++i)
        texts["tabWidget.tab" + std::to_string(i)] = str(tabs->tabText(i));
    return texts;
}

TEST_F(FormTest, RetranslateSetsEveryTextThroughTheMainWindowContext) {
    const std::map<std::string, std::string> original = all_texts(main);
    ASSERT_GT(original.size(), 30u);

    MarkingTranslator marker;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marker));
    form.retranslateUi(&main);
    const std::map<std::string, std::string> marked = all_texts(main);
    QCoreApplication::removeTranslator(&marker);

    for (const auto& [key, text] : original) {
        SCOPED_TRACE(key);
        const auto found = marked.find(key);
        ASSERT_NE(found, marked.end());
        EXPECT_EQ(found->second, "[MainWindow]" + text);
    }

    form.retranslateUi(&main);
    EXPECT_EQ(all_texts(main), original);
}

// Reads a little-endian 16-bit field of an icon file.
int u16(const QByteArray& data, int offset) {
    return static_cast<unsigned char>(data[offset]) | static_cast<unsigned char>(data[offset + 1])
                                                          << 8;
}

TEST_F(FormTest, IconsLoadFromResourcesAtTheirSizes) {
    const struct {
        const char* path;
        int size;
        int bits_per_pixel;
        int bytes;  // 0: depends on the picture
        bool png;
    } cases[] = {
        {":/img/company_logo.ico", 256, 32, 0, true},
        {":/img/error.ico", 16, 32, 1150, false},
        {":/img/warning.ico", 16, 4, 318, false},
        {":/img/info.ico", 16, 32, 1150, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        ASSERT_GT(data.size(), 22);
        if (c.bytes) {
            EXPECT_EQ(data.size(), c.bytes);
        }
        EXPECT_EQ(u16(data, 0), 0);  // reserved
        EXPECT_EQ(u16(data, 2), 1);  // icon, not cursor
        EXPECT_EQ(u16(data, 4), 1);  // one image
        EXPECT_EQ(u16(data, 12), c.bits_per_pixel);
        EXPECT_EQ(data.mid(22, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8), c.png);

        const QImage image(c.path);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.size, c.size));
        // the pictures have a transparent corner and an opaque middle
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.size / 2, c.size / 2)), 255);

        EXPECT_FALSE(QPixmap(c.path).isNull());
        EXPECT_TRUE(QIcon(c.path).availableSizes().contains(QSize(c.size, c.size)));
    }
    EXPECT_TRUE(main.windowIcon().availableSizes().contains(QSize(256, 256)));
}

}  // namespace
