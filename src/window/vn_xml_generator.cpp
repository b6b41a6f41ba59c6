// Start-up: resources, high-DPI attributes, the application object and the main window.
#include <QApplication>
#include <QtGlobal>

#include "window/mywindow.h"

int main(int argc, char* argv[]) {
    Q_INIT_RESOURCE(icons);
#ifdef Q_OS_MACOS
    qputenv("QT_MAC_WANTS_LAYER", "1");
#endif
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    mywindow window;
    window.show();
    return app.exec();
}
