// Renders the main window offscreen into a PNG, for the README's picture.
//     vn_screenshot OUT.png [csv|manual] [POINTS]
// The tab shown (default csv) and the size of the font, DejaVu Sans (default 9 points, Qt's
// default font on Linux desktops).
#include <QApplication>
#include <QFont>
#include <QPixmap>

#include "window/mywindow.h"

namespace {
// The picture shows the whole window, as on a screen with room for it: the offscreen
// platform's own screen is only 800 x 600.
class RoomyScreen : public Dialogs {
public:
    QRect screen_area(QWidget*) override { return {}; }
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
    mywindow window(nullptr, std::make_unique<RoomyScreen>());
    if (argc > 2 && QString(argv[2]) == "manual") window.ui.tabWidget->setCurrentIndex(1);
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
