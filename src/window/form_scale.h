// Scaling the drawn form by one factor so that every text shows whole in the application font.
#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QMainWindow;
class QWidget;

// The form as drawn: the main window at its drawn size, and the containers whose children the
// form placed by hand (the central widget, group boxes, tab pages).
struct DrawnForm {
    QMainWindow* window = nullptr;
    QSize size;
    std::vector<QWidget*> containers;
};

// A drawn rectangle scaled by a factor. Each edge is scaled and rounded on its own, so
// rectangles that are apart or touch as drawn are still apart or touch after scaling.
QRect scaled(const QRect& drawn, double factor);

// The smallest factor, at least 1, by which the form must grow so that, in the fonts its widgets
// have now, every label, radio button, check box, push button and tab shows its whole text and
// every child stays inside the part of its container it may use (below a group box's title,
// inside a tab page, between the menu bar and the status bar). The factors tried are those that
// make the window one pixel wider each time: factor = width / drawn width. Call it on the form
// as drawn, before scale_form.
double fit_factor(const DrawnForm& form);

// Scales the geometry of every child of the containers by the factor and fixes the window at
// the scaled size. With factor 1 every geometry stays exactly as drawn.
void scale_form(const DrawnForm& form, double factor);
