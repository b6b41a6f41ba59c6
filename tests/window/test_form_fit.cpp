// Tests of the window at fonts larger than the form was drawn for: every text whole, nothing
// overlapping that was apart, the window the drawn size times one factor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_dialogs.h"
#include "window/mywindow.h"

namespace {

std::string str(const QString& text) {
    return text.toStdString();
}

// The widgets the form places by hand: the children of the central widget, the group box and
// the two tab pages.
std::vector<QWidget*> placed_widgets(Ui_MainWindow& form) {
    std::vector<QWidget*> widgets;
    for (QWidget* container :
         {form.centralwidget, static_cast<QWidget*>(form.groupBox), form.tab, form.tab_2}) {
        for (QObject* child : container->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow()) widgets.push_back(widget);
        }
    }
    return widgets;
}

// Each placed widget's geometry as the form draws it, by object name.
std::map<QString, QRect> drawn_geometry() {
    QMainWindow main;
    Ui_MainWindow form;
    form.setupUi(&main);
    std::map<QString, QRect> geometry;
    for (const QWidget* widget : placed_widgets(form))
        geometry[widget->objectName()] = widget->geometry();
    return geometry;
}

QString visible_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return {};
}

// Why the widget's text does not show whole at the widget's geometry, or "" when it does. A
// label needs its size hint (a wrapping label: its height at its width); a button needs its
// text's width and line height inside the part of the button where the style draws the text.
std::string cut(const QWidget* widget) {
    const QString text = visible_text(widget);
    if (text.isEmpty()) return "";
    const QSize size = widget->size();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QSize needs =
            label->wordWrap() ? QSize(0, label->heightForWidth(size.width())) : label->sizeHint();
        if (needs.width() <= size.width() && needs.height() <= size.height()) return "";
        return "label needs " + std::to_string(needs.width()) + "x" +
               std::to_string(needs.height());
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    const QStyle::SubElement contents =
        qobject_cast<const QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
        : qobject_cast<const QCheckBox*>(button)  ? QStyle::SE_CheckBoxContents
                                                  : QStyle::SE_PushButtonContents;
    const QRect room = button->style()->subElementRect(contents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    const int width = metrics.horizontalAdvance(text);
    if (width <= room.width() && metrics.height() <= room.height()) return "";
    return "text " + std::to_string(width) + "x" + std::to_string(metrics.height()) + " in room " +
           std::to_string(room.width()) + "x" + std::to_string(room.height());
}

// Sets the application font for a test and puts the previous one back afterwards.
class ApplicationFont {
public:
    explicit ApplicationFont(const QFont& font) : previous_(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(previous_); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont previous_;
};

QFont dejavu_sans(double points) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    return font;
}

// The window, shown offscreen so that Qt lays out the menu bar, the status bar and the tab
// pages, in DejaVu Sans at the point size of the test.
class FormFitTest : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override {
        ASSERT_EQ(str(QFontInfo(QApplication::font()).family()), "DejaVu Sans")
            << "install the DejaVu fonts (Debian: fonts-dejavu-core)";
        window = std::make_unique<mywindow>(nullptr, std::make_unique<FakeDialogs>());
        window->show();
    }

    ApplicationFont font{dejavu_sans(GetParam())};
    std::unique_ptr<mywindow> window;
};

TEST_P(FormFitTest, EveryTextShowsWhole) {
    for (const QWidget* widget : placed_widgets(window->ui)) {
        SCOPED_TRACE(str(widget->objectName()) + " \"" + str(visible_text(widget)) + "\"");
        EXPECT_EQ(cut(widget), "");
    }
    // The tab bar gets the width it asks for, so no tab's text is elided or scrolled away.
    const QTabBar* bar = window->ui.tabWidget->tabBar();
    EXPECT_GE(bar->width(), bar->sizeHint().width());
    for (int i = 0; i < bar->count(); ++i) {
        SCOPED_TRACE(str(bar->tabText(i)));
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
}

TEST_P(FormFitTest, WindowAndWidgetsAreTheDrawnGeometryTimesOneFactor) {
    const double factor = window->form_scale;
    EXPECT_GE(factor, 1.0);
    const QSize size(static_cast<int>(std::lround(551 * factor)),
                     static_cast<int>(std::lround(704 * factor)));
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(window->minimumSize(), size);
    EXPECT_EQ(window->maximumSize(), size);
    const std::map<QString, QRect> drawn = drawn_geometry();
    for (const QWidget* widget : placed_widgets(window->ui)) {
        SCOPED_TRACE(str(widget->objectName()));
        const QRect was = drawn.at(widget->objectName());
        const QRect is = widget->geometry();
        // every edge is the drawn edge times the factor, rounded
        EXPECT_LE(std::abs(is.left() - was.left() * factor), 0.5);
        EXPECT_LE(std::abs(is.top() - was.top() * factor), 0.5);
        EXPECT_LE(std::abs(is.x() + is.width() - (was.x() + was.width()) * factor), 0.5);
        EXPECT_LE(std::abs(is.y() + is.height() - (was.y() + was.height()) * factor), 0.5);
    }
}

// Just enough: no text's own need, as a share of its drawn size, asks for less than the factor
// (one pixel of rounding at each edge and one step of the window's width aside).
TEST_P(FormFitTest, FactorIsNoLargerThanTheNeediestTextAsks) {
    const std::map<QString, QRect> drawn = drawn_geometry();
    double needed = 1;
    for (const QWidget* widget : placed_widgets(window->ui)) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        // push buttons are left out: a style's minimum button width is no need of the text
        if (visible_text(widget).isEmpty() || qobject_cast<const QPushButton*>(widget)) continue;
        if (label && label->wordWrap()) continue;
        const QRect was = drawn.at(widget->objectName());
        const QSize needs = label
                                ? label->sizeHint()
                                : QSize(button->sizeHint().width(), button->fontMetrics().height());
        needed = std::max(
            {needed, (needs.width() + 1.0) / was.width(), (needs.height() + 1.0) / was.height()});
    }
    EXPECT_LE(window->form_scale, needed + 1.0 / 551);
}

TEST_P(FormFitTest, SiblingsThatAreApartAsDrawnStayApart) {
    const std::map<QString, QRect> drawn = drawn_geometry();
    const std::vector<QWidget*> widgets = placed_widgets(window->ui);
    int apart = 0;
    for (const QWidget* a : widgets) {
        for (const QWidget* b : widgets) {
            if (a >= b || a->parentWidget() != b->parentWidget()) continue;
            if (drawn.at(a->objectName()).intersects(drawn.at(b->objectName()))) continue;
            ++apart;
            SCOPED_TRACE(str(a->objectName()) + " and " + str(b->objectName()));
            EXPECT_FALSE(a->geometry().intersects(b->geometry()));
        }
    }
    EXPECT_GT(apart, 100);
}

// Inside its parent: below a group box's title, inside its tab page, inside the central widget
// that the menu bar and the status bar leave.
TEST_P(FormFitTest, EveryWidgetLiesInsideWhatItsParentShows) {
    for (const QWidget* widget : placed_widgets(window->ui)) {
        SCOPED_TRACE(str(widget->objectName()));
        // the tab widget lays out only the page it shows; every page gets that size
        const bool page =
            widget->parentWidget() == window->ui.tab || widget->parentWidget() == window->ui.tab_2;
        QRect area =
            page ? window->ui.tabWidget->currentWidget()->rect() : widget->parentWidget()->rect();
        if (widget->parentWidget() == window->ui.groupBox)
            area.setTop(window->ui.groupBox->contentsRect().top());
        EXPECT_TRUE(area.contains(widget->geometry()))
            << "parent area " << area.width() << "x" << area.height() << "+" << area.top();
    }
    EXPECT_EQ(window->ui.centralwidget->geometry().bottom() + 1,
              window->ui.statusbar->geometry().top());
}

std::string point_size_name(const ::testing::TestParamInfo<double>& info) {
    return "Points" + std::to_string(static_cast<int>(info.param));
}

// 9 pt: Qt's default font on Linux desktops; 11 pt: GNOME's and KDE's; 13 pt: macOS's.
INSTANTIATE_TEST_SUITE_P(DejaVuSans, FormFitTest, ::testing::Values(9.0, 10.0, 11.0, 13.0, 20.0),
                         point_size_name);

TEST(FormFitAtDrawnFont, AFontTheFormFitsKeepsEveryGeometryAsDrawn) {
    const ApplicationFont font(dejavu_sans(8));
    mywindow window(nullptr, std::make_unique<FakeDialogs>());
    EXPECT_EQ(window.form_scale, 1.0);
    EXPECT_EQ(window.size(), QSize(551, 704));
    const std::map<QString, QRect> drawn = drawn_geometry();
    for (const QWidget* widget : placed_widgets(window.ui)) {
        SCOPED_TRACE(str(widget->objectName()));
        EXPECT_EQ(widget->geometry(), drawn.at(widget->objectName()));
        EXPECT_EQ(cut(widget), "");
    }
}

// A window with its own screen: the area of the screen that windows may take.
std::unique_ptr<mywindow> window_on_screen(const QRect& area) {
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs->screen = area;
    auto window = std::make_unique<mywindow>(nullptr, std::move(dialogs));
    window->show();
    return window;
}

QSize grown_size(double factor) {
    return {static_cast<int>(std::lround(551 * factor)),
            static_cast<int>(std::lround(704 * factor))};
}

// 1920 x 1080 less a desktop panel of 40 pixels.
const QRect full_hd(0, 0, 1920, 1040);

// An 18 pt font grows the form beyond a full HD screen: the window takes the screen's area and
// the form scrolls inside it, so that every control can be brought into view.
TEST(FormOnScreen, AGrownFormTallerThanTheScreenScrolls) {
    const ApplicationFont font(dejavu_sans(18));
    const std::unique_ptr<mywindow> window = window_on_screen(full_hd);
    const QSize grown = grown_size(window->form_scale);
    ASSERT_GT(grown.height(), full_hd.height()) << "the form must outgrow the screen here";

    EXPECT_LE(window->width(), full_hd.width());
    EXPECT_LE(window->height(), full_hd.height());
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // still fixed
    QScrollArea* area = window->form_scroll_area();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(window->centralWidget(), area);
    EXPECT_EQ(area->widget(), window->ui.centralwidget);
    // the form keeps its grown size, and no width is lost to scrolling sideways
    EXPECT_EQ(window->ui.centralwidget->width(), grown.width());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());

    const QRect viewport = area->viewport()->rect();
    for (QWidget* widget : placed_widgets(window->ui)) {
        SCOPED_TRACE(str(widget->objectName()));
        area->ensureWidgetVisible(widget, 0, 0);
        const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(viewport.contains(shown))
            << "at " << shown.y() << "+" << shown.height() << " in " << viewport.height();
    }
    // Moving the keyboard focus scrolls the focused control into view.
    area->verticalScrollBar()->setValue(0);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    window->ui.pushButton_run->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect run(window->ui.pushButton_run->mapTo(area->viewport(), QPoint(0, 0)),
                    window->ui.pushButton_run->size());
    EXPECT_TRUE(viewport.contains(run));
}

TEST(FormOnScreen, AFormThatFitsIsLeftAsItIs) {
    const struct {
        double points;
        QRect screen;
    } cases[] = {
        {11, full_hd},                  // grown, and fits
        {8, QRect(0, 0, 800, 600)},     // as drawn, on a screen smaller than the form
        {8, QRect(0, 0, 640, 480)},     //
        {8, full_hd},                   //
        {18, QRect(0, 0, 3840, 2160)},  // grown much, on a large screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " pt on " + std::to_string(c.screen.width()) + "x" +
                     std::to_string(c.screen.height()));
        const ApplicationFont font(dejavu_sans(c.points));
        const std::unique_ptr<mywindow> window = window_on_screen(c.screen);
        EXPECT_EQ(window->form_scroll_area(), nullptr);
        EXPECT_EQ(window->centralWidget(), window->ui.centralwidget);
        EXPECT_EQ(window->size(), grown_size(window->form_scale));
        if (c.points == 8) {
            EXPECT_EQ(window->size(), QSize(551, 704));
            EXPECT_EQ(window->ui.pushButton_run->geometry(), QRect(140, 590, 221, 31));
        }
    }
}

// The offscreen platform's screen (800 x 600) is seen by nobody: the window's own seam sets no
// limit there, so pictures and tests get the whole grown form.
TEST(FormOnScreen, TheOffscreenPlatformSetsNoLimit) {
    ASSERT_EQ(str(QGuiApplication::platformName()), "offscreen");
    const ApplicationFont font(dejavu_sans(13));
    mywindow window;  // the real dialogs
    EXPECT_GT(window.form_scale, 1.0);
    EXPECT_EQ(window.form_scroll_area(), nullptr);
    EXPECT_EQ(window.size(), grown_size(window.form_scale));
}

// On a larger screen (the window moved, or the screen changed) the scrolling form becomes the
// plain form again, and back.
TEST(FormOnScreen, TheWindowFollowsItsScreen) {
    const ApplicationFont font(dejavu_sans(18));
    const std::unique_ptr<mywindow> window = window_on_screen(full_hd);
    ASSERT_NE(window->form_scroll_area(), nullptr);
    window->fit_screen(QRect(0, 0, 3840, 2160));
    EXPECT_EQ(window->form_scroll_area(), nullptr);
    EXPECT_EQ(window->centralWidget(), window->ui.centralwidget);
    EXPECT_EQ(window->size(), grown_size(window->form_scale));
    QApplication::processEvents();
    EXPECT_EQ(window->ui.centralwidget->geometry().bottom() + 1,
              window->ui.statusbar->geometry().top());
    window->fit_screen(full_hd);
    ASSERT_NE(window->form_scroll_area(), nullptr);
    EXPECT_LE(window->height(), full_hd.height());
}

// CTest runs this program a second time with QT_SCALE_FACTOR=2: every test above then also
// holds on a high-DPI screen, where the window is drawn with twice the pixels.
TEST(FormFitHighDpi, TheWindowIsDrawnAtTheScreensScale) {
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    if (scale.isEmpty()) GTEST_SKIP() << "QT_SCALE_FACTOR is not set";
    const ApplicationFont font(dejavu_sans(11));
    mywindow window(nullptr, std::make_unique<FakeDialogs>());
    window.show();
    EXPECT_EQ(window.devicePixelRatioF(), scale.toDouble());
    const QPixmap picture = window.grab();
    EXPECT_EQ(picture.size(), window.size() * scale.toDouble());
}

}  // namespace
