/*
 * Checks the application log from the outside: how many entries it keeps and in what order, how
 * level names map to levels, and what an unknown name leads to. The tests write through appLog()
 * or its shortcuts, then read the result back from entries() or watch the entryAdded signal. They
 * share the one logger behind Global::logger(), so the exact counts and indexes hold only because
 * it is emptied between tests.
 */
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

class TestAppLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so entries left by one run
    // cannot shift the sizes checked in the next.
    void init() { Global::logger()->clear(); }

    void keepsLatestThousandOldestFirst()
    {
        // Writes "0" to "1004", five more than the log holds: "0" to "4" drop out, leaving "5"
        // first and "1004" last.
        for (int i = 0; i < 1005; ++i)
            appLogInfo(QString::number(i));
        const auto entries = Global::logger()->entries();
        QCOMPARE(entries.size(), 1000);
        QCOMPARE(entries.first().message, QStringLiteral("5"));
        QCOMPARE(entries.last().message, QStringLiteral("1004"));
    }

    void levels_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<LogLevel>("expected");
        QTest::newRow("debug") << "debug" << LogLevel::Debug;
        QTest::newRow("info") << "info" << LogLevel::Info;
        QTest::newRow("warning") << "warning" << LogLevel::Warning;
        QTest::newRow("error") << "error" << LogLevel::Error;
        QTest::newRow("verbose") << "verbose" << LogLevel::Verbose;
        QTest::newRow("critical") << "critical" << LogLevel::Critical;
    }
    void levels()
    {
        QFETCH(QString, level);
        QFETCH(LogLevel, expected);
        QVERIFY(appLog(level, QStringLiteral("message")));
        const auto entry = Global::logger()->entries().constLast();
        QCOMPARE(entry.level, expected);
        // Turns the level back into its name, so each row covers the mapping in both directions.
        QCOMPARE(logLevelName(entry.level), level);
        QCOMPARE(entry.message, QStringLiteral("message"));
        QVERIFY(qAbs(entry.time.secsTo(QDateTime::currentDateTime())) < 5);
    }

    void shortcutsUseTheirLevel()
    {
        appLogDebug(QStringLiteral("d"));
        appLogInfo(QStringLiteral("i"));
        appLogWarning(QStringLiteral("w"));
        appLogError(QStringLiteral("e"));
        const auto entries = Global::logger()->entries();
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].level, LogLevel::Debug);
        QCOMPARE(entries[1].level, LogLevel::Info);
        QCOMPARE(entries[2].level, LogLevel::Warning);
        QCOMPARE(entries[3].level, LogLevel::Error);
    }

    // An unknown level is a programming error: builds with assertions stop on it; builds
    // without them never crash, the message is replaced by an error line.
    void unknownLevelIsRefused()
    {
#ifdef QT_NO_DEBUG
        QVERIFY(!appLog(QStringLiteral("fatal"), QStringLiteral("lost")));
        const auto entries = Global::logger()->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].level, LogLevel::Error);
        QCOMPARE(entries[0].message, QStringLiteral("Invalid log level: fatal"));
#else
        // The assertion ends the process: it is met in a child.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Qt's own handlers and no output: no test log lines, assertion text or crash
            // report from the child.
            qInstallMessageHandler(nullptr);
            // The default action lets abort() end the child by signal, which is what the parent
            // looks for in the status.
            std::signal(SIGABRT, SIG_DFL);
            ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
            // If no assertion fires, the _exit(0) below gives a normal exit, which the parent
            // reports as a failure, and keeps the child from running the remaining tests.
            appLog(QStringLiteral("fatal"), QStringLiteral("lost"));
            ::_exit(0);
        }
        int status = 0;
        bool ended = false;
        // Asked again after it has ended (QTRY_VERIFY evaluates more than once): stays true.
        const auto childEnded = [&] {
            // WNOHANG returns 0 while the child still runs, so the wait can time out instead of
            // blocking.
            ended = ended || ::waitpid(child, &status, WNOHANG) == child;
            return ended;
        };
        // A failed QTRY_VERIFY returns from the function at once; the guard then kills and reaps
        // the child. Once reaped, its pid may be reused, so it must not be signalled.
        const auto stopChild = qScopeGuard([&] {
            if (!ended) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
        });
        QTRY_VERIFY(childEnded());
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, "the unknown level did not assert");
        QVERIFY(Global::logger()->entries().isEmpty());
#endif
    }

    void signalsEachEntry()
    {
        // The spy records only signals emitted after it is connected, so it comes before the log
        // call.
        QSignalSpy spy(Global::logger(), &AppLogger::entryAdded);
        appLogInfo(QStringLiteral("one"));
        QCOMPARE(spy.size(), 1);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
