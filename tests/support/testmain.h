#pragma once

// The main() of every test program: QtTest's own, except that in sanitizer builds, where
// each program's end is checked for leaks, the work still under way when the last test ended
// (a request, a poll's pause, a dialog's waiter) is let run to its end first: its coroutines
// would otherwise stay suspended and be reported as leaked.

#include "rclone/httpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest/QTest>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QDialog>
#endif

namespace testmain {

// Whether finishPendingWork turns the event loop. A test that ends with nothing under way
// and cannot let the loop turn again (its private session bus is gone: the bus library ends
// the process at its next turn) switches it off.
inline bool& settleAtExit()
{
    static bool settle = true;
    return settle;
}

inline void finishPendingWork()
{
#if defined(__SANITIZE_ADDRESS__)
    if (!settleAtExit())
        return;
#ifdef QT_WIDGETS_LIB
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
#endif
    constexpr qint64 kSettleMs = 1500;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kSettleMs) {
        HttpClient::abortRunningRequests();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
#endif
}

} // namespace testmain

#define NIMBARA_TEST_MAIN_WRAPPER(TestObject, ...)                                                 \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            result = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        testmain::finishPendingWork();                                                             \
        return result;                                                                             \
    }

#define NIMBARA_TEST_MAIN(TestObject) NIMBARA_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define NIMBARA_TEST_GUILESS_MAIN(TestObject)                                                      \
    NIMBARA_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
