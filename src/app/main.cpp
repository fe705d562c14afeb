#include "util/global.h"
#include "util/keystatefilter.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbara"));
    QApplication::setApplicationVersion(QStringLiteral(NIMBARA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/nimbara.svg")));
    Global::appVersion = QStringLiteral(NIMBARA_VERSION);
    KeyStateFilter::install();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Nimbara"));
    window.resize(1024, 768);
    window.show();

    const int code = app.exec();
    exitApp(code);
}
