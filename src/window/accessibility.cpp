// Accessible interfaces of the path labels and the status line, and the focus frame style.
#include "window/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

const QString none_chosen = QStringLiteral("none chosen");

namespace {

// The dynamic property that marks a label for the interfaces below.
constexpr char kind_property[] = "vn_accessible_kind";
constexpr char path_kind[] = "path";
constexpr char status_kind[] = "status";
constexpr char icon_kind[] = "status_icon";

// A path label as a read-only text field: screen readers read a focused field's text.
class PathFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PathFieldAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) return value();
        return QAccessibleWidget::text(type);
    }

    // The text interface reads the value; nothing can be selected or typed.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = static_cast<QLabel*>(widget())->text();
        if (offset < 0 || offset >= shown.size()) return {};
        const QFontMetrics metrics = widget()->fontMetrics();
        const QRect contents = widget()->contentsRect();
        const QPoint origin = widget()->mapToGlobal(contents.topLeft());
        return {origin.x() + metrics.horizontalAdvance(shown.left(offset)),
                origin.y() + (contents.height() - metrics.height()) / 2,
                metrics.horizontalAdvance(shown.at(offset)), metrics.height()};
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString value() const {
        const QString path = static_cast<QLabel*>(widget())->text();
        return path.isEmpty() ? none_chosen : path;
    }
};

// The status line's text as a notification (the role of a live alert): a screen reader speaks a
// notification's name whenever it is shown.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(type);
    }
};

// The status icon, named by the picture it shows.
class StatusIconAccessible : public QAccessibleWidget {
public:
    explicit StatusIconAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Graphic) {}
    QString text(QAccessible::Text type) const override {
        if (type != QAccessible::Name) return QAccessibleWidget::text(type);
        const QString shown = static_cast<QLabel*>(widget())->text();
        if (shown.contains(QLatin1String("error.ico"))) return QStringLiteral("Error");
        if (shown.contains(QLatin1String("warning.ico"))) return QStringLiteral("Warning");
        if (shown.contains(QLatin1String("info.ico"))) return QStringLiteral("Information");
        return {};
    }
};

QAccessibleInterface* window_label_accessible(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("QLabel")) return nullptr;
    auto* label = static_cast<QLabel*>(object);
    const QByteArray kind = object->property(kind_property).toByteArray();
    if (kind == path_kind) return new PathFieldAccessible(label);
    if (kind == status_kind) return new StatusLineAccessible(label);
    if (kind == icon_kind) return new StatusIconAccessible(label);
    return nullptr;
}

void mark(QLabel* label, const char* kind) {
    static const bool installed = [] {
        QAccessible::installFactory(window_label_accessible);
        return true;
    }();
    (void)installed;
    label->setProperty(kind_property, QByteArray(kind));
    // A screen reader that ran while the form was built has its interface already, a plain
    // label's: dropped, so that the next query makes the one above.
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(label);
    if (cached && cached->role() == QAccessible::StaticText)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

}  // namespace

void make_path_field(QLabel* label, const QString& name, const QString& description) {
    // Keyboard focus without a frame of a line edit: the label looks as drawn until focused.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(name);
    label->setAccessibleDescription(description);
    mark(label, path_kind);
}

void make_status_line(QLabel* text, QLabel* icon) {
    mark(text, status_kind);
    mark(icon, icon_kind);
}

void announce_status(QLabel* text) {
    if (text->text().isEmpty()) return;
    // Alert is what the Windows and macOS bridges pass on; the Linux bridge passes on neither
    // Alert nor a name that did not change, but a notification being shown, which Orca
    // speaks. The name is sent again too, for readers that follow the status line's name.
    for (const QAccessible::Event type :
         {QAccessible::Alert, QAccessible::NameChanged, QAccessible::ObjectShow}) {
        QAccessibleEvent event(text, type);
        QAccessible::updateAccessibility(&event);
    }
}

// --- focus frame ------------------------------------------------------------------------

namespace {
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}
}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FocusFrameStyle* FocusFrameStyle::create() {
    const QString name = QApplication::style()->objectName();
    QStyle* base = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    return base ? new FocusFrameStyle(base) : nullptr;
}

namespace {
// The focus colour: the highlight where it stands out from the window, else the text colour.
QColor focus_colour(const QPalette& palette) {
    const QColor highlight = palette.color(QPalette::Highlight);
    return contrast_ratio(highlight, palette.color(QPalette::Window)) >= 3
               ? highlight
               : palette.color(QPalette::WindowText);
}
}  // namespace

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_ShapedFrame || !(option->state & State_HasFocus)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(focus_colour(option->palette));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameFocusRect) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor colour = focus_colour(option->palette);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button && button->text().isEmpty()) {
        // Without a text the style's frame lies inside the indicator: a ring on the indicator's
        // own edge shows instead.
        QStyleOption indicator(*option);
        const bool radio = button->inherits("QRadioButton");
        const QRect rect = subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator,
                                          &indicator, widget);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(colour, 2));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring = QRectF(rect).adjusted(1, 1, -1, -1);
        if (radio)
            painter->drawEllipse(ring);
        else
            painter->drawRect(ring);
    } else {
        painter->setPen(colour);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}
