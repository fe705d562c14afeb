// Widgets run on the offscreen platform; the size-reporting wrapper.
#include "kit/measurablewidget.h"
#include "testmain.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

// Checks the offscreen platform, and that MeasurableWidget reports a size once until it changes
// and calls its removal callback when its parent is destroyed.
class TestUiBasics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsOffscreen() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }

    void measuresOncePerSize()
    {
        // Declared outside the inner block because the callbacks hold references to them, and the
        // removal one runs while host is being destroyed.
        QList<QSize> reported;
        bool removed = false;
        auto* label = new QLabel(QStringLiteral("text"));
        {
            QWidget host;
            auto* measured = new MeasurableWidget([&](QSize s) { reported.append(s); }, [&] { removed = true; }, label, &host);
            measured->resize(100, 20);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QTRY_COMPARE(reported.size(), 1);
            measured->resize(100, 20);
            // Gives a late duplicate report time to arrive; without the wait, the count could
            // still be 1 too early.
            QTest::qWait(20);
            QCOMPARE(reported.size(), 1);
            measured->resize(200, 40);
            QTRY_COMPARE(reported.size(), 2);
            QCOMPARE(reported.last(), QSize(200, 40));
            QVERIFY(!removed);
        }
        QVERIFY(removed);
    }
};

NIMBARA_TEST_MAIN(TestUiBasics)
#include "tst_uibasics.moc"
