// Renders the main window offscreen into a PNG, for the README's picture.
//     vn_screenshot OUT.png [csv|manual] [POINTS]
// The tab shown (default csv) and the size of the font, DejaVu Sans (default 9 points, Qt's
// default font on Linux desktops).
#include <QApplication>
#include <QFont>
#include <QPixmap>

#include "window/mywindow.h"

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(icons);
    if (argc < 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(argc > 3 ? QString(argv[3]).toDouble() : 9);
    QApplication::setFont(font);
    mywindow window;
    if (argc > 2 && QString(argv[2]) == "manual") window.ui.tabWidget->setCurrentIndex(1);
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
