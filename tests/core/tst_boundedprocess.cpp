// A program's output read to its end within a size and a time: what it printed, how it
// ended, and the error of a program that prints too much, takes too long or cannot start.
#include "util/boundedprocess.h"

#include "awaittask.h"
#include "peakmemory.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

using namespace std::chrono_literals;

namespace {

// The script goes to the shell as one argument, so redirections and $$ are handled by the shell,
// not by the code under test.
boundedprocess::Result runShell(const QString& script, boundedprocess::Options options)
{
    return awaitTask(boundedprocess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, options));
}

} // namespace

// In these results ran tells whether the program was read to its end within the bounds, not
// whether it succeeded. An exit code of -1 comes both with a crash, where ran is true, and with a
// run that failed, where ran is false and errorText says why.
class TestBoundedProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsWithinTheBounds_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("ran");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("errorText");
        // Must equal the outputLimit set in the test, as the rows at the edge depend on it: 65536
        // bytes pass and 65537 fail.
        constexpr qint64 kLimit = 64 * 1024;
        const QString tooLarge = boundedprocess::tooLargeText(kLimit);
        // A non-zero exit is no error of the run: ran stays true and errorText empty.
        QTest::newRow("output and errors apart") << "printf out; printf err >&2; exit 3" << false << 10000 << true << 3
                                                 << QByteArray("out") << QByteArray("err") << QString();
        QTest::newRow("errors into the output") << "printf out; printf err >&2" << true << 10000 << true << 0
                                                << QByteArray("outerr") << QByteArray() << QString();
        QTest::newRow("exactly the limit") << "head -c 65536 /dev/zero" << false << 10000 << true << 0
                                           << QByteArray(kLimit, '\0') << QByteArray() << QString();
        // Going over by one byte gives no shortened output; what was read is dropped.
        QTest::newRow("output past the limit") << "head -c 65537 /dev/zero" << false << 10000 << false << -1
                                               << QByteArray() << QByteArray() << tooLarge;
        QTest::newRow("errors past the limit") << "head -c 200000 /dev/zero >&2" << false << 10000 << false << -1
                                               << QByteArray() << QByteArray() << tooLarge;
        // The limit covers both channels as a sum: 40000 bytes each would fit, but 80000 do not.
        QTest::newRow("the two together past the limit")
            << "head -c 40000 /dev/zero; head -c 40000 /dev/zero >&2" << false << 10000 << false << -1 << QByteArray()
            << QByteArray() << tooLarge;
        QTest::newRow("merged past the limit") << "head -c 40000 /dev/zero; head -c 40000 /dev/zero >&2" << true
                                               << 10000 << false << -1 << QByteArray() << QByteArray() << tooLarge;
        // The shell kills itself by its own process id, and what it printed before that is kept.
        QTest::newRow("crashed") << "printf partial; kill -KILL $$" << false << 10000 << true << -1
                                 << QByteArray("partial") << QByteArray() << QString();
        // With exec, sleep takes the shell's place, so the process ended at the time-out is the
        // one that holds the output open.
        QTest::newRow("too slow") << "printf early; exec sleep 30" << false << 300 << false << -1 << QByteArray()
                                  << QByteArray() << boundedprocess::timedOutText(300ms);
    }

    void readsWithinTheBounds()
    {
        QFETCH(QString, script);
        QFETCH(bool, merge);
        QFETCH(int, timeoutMs);
        boundedprocess::Options options;
        options.outputLimit = 64 * 1024;
        options.mergeChannels = merge;
        options.timeout = std::chrono::milliseconds(timeoutMs);
        const boundedprocess::Result result = runShell(script, options);
        // The error text is compared first because a failed QTEST leaves the function, so an
        // unexpected failure shows its reason.
        QTEST(result.errorText, "errorText");
        QTEST(result.ran, "ran");
        QTEST(result.exitCode, "exitCode");
        QTEST(result.out, "out");
        QTEST(result.err, "err");
    }

    // A program that prints without end is ended as soon as it passes the limit (long before
    // its time is up), and what it printed never takes more than about the limit.
    void programPrintingWithoutEndIsEndedAtTheLimit()
    {
        QTemporaryDir dir;
        // The result carries no process id, so the script leaves it in a file.
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        QVERIFY(peakmemory::reset());
        const qint64 before = peakmemory::resident();
        boundedprocess::Options options;
        // Only the time is set, leaving the default output limit in force; a minute is long enough
        // for the size to be what ends the program.
        options.timeout = 60s;
        const boundedprocess::Result result =
            runShell(QStringLiteral("echo $$ > '%1'; exec yes").arg(pidFile), options);
        const qint64 grown = peakmemory::peak() - before;
        QCOMPARE(result.errorText, boundedprocess::tooLargeText(boundedprocess::kDefaultOutputLimit));
        QVERIFY(!result.ran);
        QVERIFY(result.out.isEmpty());
        QVERIFY2(grown < 8 * boundedprocess::kDefaultOutputLimit, qPrintable(QString::number(grown)));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone,
        // whereas one ended but not yet reaped would still be found.
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // Ended and reaped.
        QVERIFY(::kill(pid_t(pid.readAll().trimmed().toLongLong()), 0) == -1 && errno == ESRCH);
    }

    void programThatCannotStart()
    {
        // Run directly because through the shell the start would succeed and the missing program
        // would show only as the shell's exit code.
        const boundedprocess::Result result =
            awaitTask(boundedprocess::run(QStringLiteral("/nonexistent/program"), {}));
        QVERIFY(!result.ran);
        QVERIFY(!result.errorText.isEmpty());
        QCOMPARE(result.exitCode, -1);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestBoundedProcess)
#include "tst_boundedprocess.moc"
