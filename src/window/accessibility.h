// What assistive technology reads of the window's labels, and a focus frame that can be seen.
#pragma once

#include <QProxyStyle>
#include <QString>

class QLabel;

// A path label read as a read-only field: it takes keyboard focus, is named `name` (the words
// beside it), and its value is the chosen path, or "none chosen" while it is empty.
void make_path_field(QLabel* label, const QString& name, const QString& description);

// The status line: its text label is read as a notification whose name is the message, and
// its icon label is named by the level it shows (Error, Warning, Information) instead of the
// picture's placeholder character.
void make_status_line(QLabel* text, QLabel* icon);

// Tells assistive technology that the status line shows a message, also when it is the same
// text as before (a screen reader speaks a notification each time it is shown).
void announce_status(QLabel* text);

// The accessible value of a path label while no path is chosen.
extern const QString none_chosen;

// The application's style with a focus frame of at least 3:1 contrast against the window: a
// solid line in the highlight colour (or the text colour where the highlight is too faint),
// around the text of a check box or radio button, around the indicator of one without text,
// and on the edge of a focused frame (a path label, the notes, the MAC list), which the
// application's style does not mark. Everything else is drawn by the application's style
// exactly as before.
class FocusFrameStyle : public QProxyStyle {
public:
    // nullptr when the application's style cannot be made again by name; the widgets then
    // keep the application's style.
    static FocusFrameStyle* create();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    using QProxyStyle::QProxyStyle;
};

// WCAG's contrast ratio of two colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);
