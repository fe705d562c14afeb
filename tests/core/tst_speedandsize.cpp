// The smoothed transfer speed and the byte-count texts.
#include "util/filesizeformatter.h"
#include "jobs/speedcalculator.h"
#include "testmain.h"

#include <QTest>

#include <cmath>

namespace {
// Every sample carries an explicit time counted from this fixed moment, so the expected speeds are
// exact and no test has to wait for the clock.
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(12, 0));

QDateTime at(qint64 ms)
{
    return kStart.addMSecs(ms);
}
} // namespace

class TestSpeedAndSize : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With a warm-up of one second, an update before 1000 ms only moves the last byte count; the
    // one at exactly 1000 ms is already the first sample.
    void warmUpThenFirstTwoSamples()
    {
        SpeedCalculator calculator(1);
        calculator.start(kStart);
        calculator.update(500, at(200));
        calculator.update(900, at(999));
        QCOMPARE(calculator.speed(), 0.0);
        QCOMPARE(calculator.sampleCount(), 0);
        QCOMPARE(calculator.lastBytes(), 900);
        calculator.update(1000, at(1000));
        QCOMPARE(calculator.speed(), 0.0);  // one sample gives no rate
        calculator.update(3000, at(2000));
        // (3000 - 1000) bytes in one second is 2000, and smoothing from 0 takes a fifth of it:
        // 400.
        QCOMPARE(calculator.speed(), 0.2 * 2000);
    }

    void samplesAreASecondApart()
    {
        SpeedCalculator calculator(0);
        calculator.start(kStart);
        calculator.update(0, at(0));
        // Only 600 ms after the first sample, so the bytes are noted but no sample is added; the
        // update at 1000 ms is the second one.
        calculator.update(600, at(600));
        QCOMPARE(calculator.sampleCount(), 1);
        QCOMPARE(calculator.lastBytes(), 600);
        calculator.update(1000, at(1000));
        QCOMPARE(calculator.sampleCount(), 2);
        QCOMPARE(calculator.speed(), 0.2 * 1000);
    }

    void steadyRateConvergesWithinATenSecondWindow()
    {
        const double rate = 5000;
        SpeedCalculator calculator(1);
        calculator.start(kStart);
        for (int n = 1; n <= 30; ++n) {
            calculator.update(qint64(rate * n), at(1000 * n));
            QVERIFY(calculator.sampleCount() <= 11);
            // Each step keeps 0.8 of the old speed and adds 0.2 of the rate: 0 at n = 1, then
            // 1000, 1800, 2440 and so on towards 5000.
            QVERIFY(qAbs(calculator.speed() - rate * (1 - std::pow(0.8, n - 1))) < 1e-6);
        }
        // Eleven samples a second apart span ten seconds, so older ones have been dropped by now.
        QCOMPARE(calculator.sampleCount(), 11);
    }

    void fallingCountGivesNegativeRate()
    {
        SpeedCalculator calculator(0);
        calculator.start(kStart);
        calculator.update(5000, at(0));
        calculator.update(3000, at(1000));
        // The rate is not clamped at zero: 2000 bytes fewer in one second gives -400.
        QCOMPARE(calculator.speed(), 0.2 * -2000);
    }

    void startResetsAndNoStartIgnoresUpdates()
    {
        SpeedCalculator calculator(0);
        calculator.start(kStart);
        calculator.update(0, at(0));
        calculator.update(1000, at(1000));
        QVERIFY(calculator.speed() > 0);
        calculator.start(at(5000));
        QCOMPARE(calculator.speed(), 0.0);
        QCOMPARE(calculator.sampleCount(), 0);
        QCOMPARE(calculator.lastBytes(), 0);
        // The window and smoothing factor outlast a restart; the expected values in the tests
        // above rest on both.
        QCOMPARE(calculator.windowSeconds(), 10);
        QCOMPARE(calculator.smoothing(), 0.2);
    }

    void readableFileSize_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 B";
        QTest::newRow("bytes") << 1023.0 << "1023 B";
        QTest::newRow("one KB") << 1024.0 << "1 KB";
        QTest::newRow("KB rounds to whole") << 1536.0 << "2 KB";
        QTest::newRow("MB exact") << 1048576.0 << "1 MB";
        QTest::newRow("MB one decimal") << 1.5 * 1048576 << "1.5 MB";
        QTest::newRow("MB rounds to one decimal") << 1.04 * 1048576 << "1 MB";
        // 2.25 is exact in binary, so this row pins a half as rounding up, not to the even 2.2.
        QTest::newRow("GB") << 2.25 * 1073741824.0 << "2.3 GB";
        QTest::newRow("TB") << 3.0 * 1099511627776.0 << "3 TB";
        QTest::newRow("beyond TB stays in TB") << 2048.0 * 1099511627776.0 << "2048 TB";
        // Negative values come back as the bare number, with neither unit nor rounding.
        QTest::newRow("negative") << -5.0 << "-5";
        QTest::newRow("negative fraction") << -5.5 << "-5.5";
        QTest::newRow("below one byte") << 0.1 << "0 B";
        QTest::newRow("half a byte") << 0.6 << "1 B";
        QTest::newRow("fraction of bytes") << 10.4 << "10 B";
    }
    void readableFileSize()
    {
        QFETCH(double, value);
        QTEST(FileSizeFormatter::readableFileSize(value), "text");
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestSpeedAndSize)
#include "tst_speedandsize.moc"
