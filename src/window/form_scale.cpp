// Scaling the drawn form: what each text needs, the room each container gives, the factor.
#include "window/form_scale.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <cmath>

namespace {

// No font makes the form this much larger; the search stops there rather than run on for a
// text that cannot fit at all.
constexpr double largest_factor = 4.0;

// The widest text a push button style might pad: wider than any minimum button width a style
// sets, so the difference to the style's size is the padding alone.
constexpr int wide_text = 1000;

// The part of a container in which its children may lie when the form is scaled by the factor.
QRect usable_area(const DrawnForm& form, const QWidget* container, double factor) {
    if (container == form.window->centralWidget()) {
        // The menu bar and the status bar take their height from the font; the central widget
        // gets what is left of the fixed window.
        const QSize size = scaled(QRect(QPoint(0, 0), form.size), factor).size();
        const int bars = form.window->menuBar()->sizeHint().height() +
                         form.window->statusBar()->sizeHint().height();
        return {0, 0, size.width(), size.height() - bars};
    }
    // A tab page lies in a stack inside its tab widget, less the frame and the tab bar, whose
    // height comes from the font.
    const QWidget* stack = container->parentWidget();
    if (const auto* tabs =
            qobject_cast<const QTabWidget*>(stack ? stack->parentWidget() : nullptr)) {
        const QSize size = scaled(tabs->geometry(), factor).size();
        const int frame =
            2 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
        return {0, 0, size.width() - frame,
                size.height() - frame - tabs->tabBar()->sizeHint().height()};
    }
    const QRect area(QPoint(0, 0), scaled(container->geometry(), factor).size());
    // A group box's title sits on its top edge and grows with the font.
    if (const auto* box = qobject_cast<const QGroupBox*>(container))
        return area.adjusted(0, box->contentsMargins().top(), 0, 0);
    return area;
}

// The size a text widget needs to show its whole text, or an empty size for a widget without
// text. The height of a button is only its text's line: the space a style adds around it is
// not text.
QSize text_needs(const QWidget* widget, int width) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty()) return {};
        if (label->wordWrap()) return {0, label->heightForWidth(width)};
        return label->sizeHint();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
        if (push->text().isEmpty()) return {};
        // Styles give push buttons a minimum width (80 pixels in Fusion) that has nothing to do
        // with the text; measure the padding around a text wider than that minimum instead.
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        const QFontMetrics metrics = push->fontMetrics();
        const QSize wide(wide_text, metrics.height());
        const int padding =
            push->style()->sizeFromContents(QStyle::CT_PushButton, &option, wide, push).width() -
            wide_text;
        return {metrics.horizontalAdvance(push->text()) + padding, metrics.height()};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty()) return {};
        return {button->sizeHint().width(), button->fontMetrics().height()};
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(widget)) {
        // The tab bar's size hint has every tab at its full text; narrower, tabs get elided.
        return {tabs->tabBar()->sizeHint().width(), 0};
    }
    return {};
}

bool fits(const DrawnForm& form, double factor) {
    for (const QWidget* container : form.containers) {
        const QRect area = usable_area(form, container, factor);
        for (const QObject* child : container->children()) {
            const auto* widget = qobject_cast<const QWidget*>(child);
            if (!widget || widget->isWindow()) continue;
            const QRect rect = scaled(widget->geometry(), factor);
            if (!area.contains(rect)) return false;
            const QSize needs = text_needs(widget, rect.width());
            if (needs.width() > rect.width() || needs.height() > rect.height()) return false;
        }
    }
    return true;
}

}  // namespace

QRect scaled(const QRect& drawn, double factor) {
    const int left = static_cast<int>(std::lround(drawn.x() * factor));
    const int top = static_cast<int>(std::lround(drawn.y() * factor));
    const int right = static_cast<int>(std::lround((drawn.x() + drawn.width()) * factor));
    const int bottom = static_cast<int>(std::lround((drawn.y() + drawn.height()) * factor));
    return {left, top, right - left, bottom - top};
}

double fit_factor(const DrawnForm& form) {
    // Size hints depend on the style's polish, which a widget otherwise gets only when shown.
    form.window->ensurePolished();
    const int drawn_width = form.size.width();
    for (int width = drawn_width; width < largest_factor * drawn_width; ++width) {
        const double factor = static_cast<double>(width) / drawn_width;
        if (fits(form, factor)) return factor;
    }
    return largest_factor;
}

void scale_form(const DrawnForm& form, double factor) {
    for (QWidget* container : form.containers) {
        for (QObject* child : container->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow())
                widget->setGeometry(scaled(widget->geometry(), factor));
        }
    }
    form.window->setFixedSize(scaled(QRect(QPoint(0, 0), form.size), factor).size());
}
