#pragma once

// The main() of a ui test that runs on offscreen displays of its own: `screens` is the
// offscreen platform's configuration ({"screens": [{"name", "x", "y", "width", "height",
// "logicalDpi"}, ...]}); the platform adds the displays in the order of their names and the
// first added is the primary one.

#include "testmain.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

namespace testdisplays {

// The part of display `index` (in the order of the configuration) that windows may use.
inline QRect availableArea(int index)
{
    return QGuiApplication::screens().at(index)->availableGeometry();
}

template <typename Test>
int run(int argc, char** argv, const char* screens)
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(screens);
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    int result = 0;
    {
        Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    testmain::finishPendingWork();
    return result;
}

} // namespace testdisplays
