// Start-up: resources, high-DPI attributes, the application object and the main window.
#include <QApplication>
#include <QtGlobal>

#include "window/mywindow.h"

int main(int argc, char* argv[]) {
    Q_INIT_RESOURCE(icons);
#ifdef Q_OS_MACOS
    qputenv("QT_MAC_WANTS_LAYER", "1");
#endif
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales for high-DPI screens and has dropped these attributes.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#endif
    QApplication app(argc, argv);
    // Desktops find the window's installed desktop entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vantrel.xmlgenerator"));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    mywindow window;
    window.show();
    return app.exec();
}
