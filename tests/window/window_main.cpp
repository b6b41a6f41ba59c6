// Test main for the window tests: one QApplication for the whole test program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QtGlobal>

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(icons);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // A font the drawn form fits, whatever the machine's default: the window tests see the
    // window exactly as drawn. Tests of other fonts set their own and restore this one.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
