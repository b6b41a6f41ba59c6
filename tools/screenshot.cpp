// Renders the main window offscreen into a PNG, for the README's picture.
//     vn_screenshot OUT.png [csv|manual] [POINTS] [WIDTHxHEIGHT]
// The tab shown (default csv), the size of the font, DejaVu Sans (default 9 points, Qt's
// default font on Linux desktops), and the area of the screen the window may take (default:
// room for the whole window).
#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QStringList>

#include "window/mywindow.h"

namespace {
// The screen the window is fitted to; an empty area has room for the whole window.
class Screen : public Dialogs {
public:
    explicit Screen(QSize area) : area_(area) {}
    QRect screen_area(QWidget*) override { return {QPoint(0, 0), area_}; }

private:
    QSize area_;
};
}  // namespace

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(icons);
    if (argc < 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(argc > 3 ? QString(argv[3]).toDouble() : 9);
    QApplication::setFont(font);
    QSize area;
    if (argc > 4) {
        const QStringList size = QString(argv[4]).split('x');
        if (size.size() == 2) area = QSize(size[0].toInt(), size[1].toInt());
    }
    mywindow window(nullptr, std::make_unique<Screen>(area));
    if (argc > 2 && QString(argv[2]) == "manual") window.ui.tabWidget->setCurrentIndex(1);
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
