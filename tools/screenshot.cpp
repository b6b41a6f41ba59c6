// Renders the main window offscreen into a PNG, for the README's picture.
#include <QApplication>
#include <QPixmap>

#include "window/mywindow.h"

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(icons);
    if (argc < 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);
    mywindow window;
    if (argc > 2 && QString(argv[2]) == "manual") window.tabWidget->setCurrentIndex(1);
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
