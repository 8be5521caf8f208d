#include "window/window.h"

#include <QApplication>
#include <QIcon>

int qMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VOMU Client"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/branding/vomu-icon.png")));
    Window window;
    window.show();
    return QApplication::exec();
}

// On Windows the toolkit's WinMain entry point calls main with the process arguments;
// everywhere the program itself lives in qMain.
int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
