// A program on a pseudo-terminal: its environment, input, output, size, exit and end.
#include "platform/pseudoterminal.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

// Runs a shell script on a terminal and gathers all it prints. The connected lambda keeps this
// object's address, so a Session has to stay where it was built.
struct Session {
    std::unique_ptr<PseudoTerminal> pty = std::make_unique<PseudoTerminal>();
    QByteArray output;

    Session()
    {
        QObject::connect(pty.get(), &PseudoTerminal::output, pty.get(),
                         [this](const QByteArray& bytes) { output += bytes; });
    }
    bool start(const QString& script, QMap<QString, QString> environment = {{QStringLiteral("PATH"),
                                                                               QStringLiteral("/usr/bin:/bin")}},
               int rows = 24, int columns = 80)
    {
        return pty->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, environment, rows, columns);
    }
};

// Whether `pid` is gone and reaped: no longer a child of ours, no process at all.
bool reaped(qint64 pid)
{
    int status = 0;
    // With WNOHANG, waitpid gives 0 for a child still running and its pid for one that had ended
    // but was not yet collected; only -1 with ECHILD means someone has already reaped it.
    const bool notAChild = ::waitpid(pid_t(pid), &status, WNOHANG) == -1 && errno == ECHILD;
    // Signal 0 delivers nothing and only asks whether the pid exists; an unreaped process would
    // still count as existing.
    const bool noProcess = ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
    return notAChild && noProcess;
}

} // namespace

class TestPseudoTerminal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programSeesExactlyTheGivenEnvironment()
    {
        Session session;
        QSignalSpy exited(session.pty.get(), &PseudoTerminal::exited);
        QVERIFY(session.start(QStringLiteral("env; stty size"),
                              {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                               {QStringLiteral("NIMBARA_X"), QStringLiteral("a b=c")}},
                              30, 100));
        QVERIFY(exited.wait(10000));
        QCOMPARE(exited.first().first().toInt(), 0);
        QCOMPARE(session.pty->exitCode(), std::optional<int>(0));
        QVERIFY(!session.pty->isRunning());
        // The terminal turns each newline the program writes into "\r\n", hence the separator.
        QStringList lines = QString::fromUtf8(session.output).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // stty prints rows before columns, so a start with 30 and 100 gives "30 100"; removeAll
        // returns how many lines matched, which must be exactly one.
        QVERIFY2(lines.removeAll(QStringLiteral("30 100")) == 1, session.output.constData());
        // sh may add PWD of its own; nothing of this process's environment comes through.
        lines.removeAll(QStringLiteral("PWD=") + QDir::currentPath());
        // The order in which env prints its variables is not fixed.
        lines.sort();
        QCOMPARE(lines, QStringList({QStringLiteral("NIMBARA_X=a b=c"), QStringLiteral("PATH=/usr/bin:/bin")}));
    }

    void inputAndResizeReachTheProgram()
    {
        Session session;
        // Each read is a gate: the second holds stty back until the resize is done, and the last
        // keeps the program alive until the test ends.
        QVERIFY(session.start(QStringLiteral("read line; echo \"got:$line\"; read again; stty size; read more")));
        session.pty->write("abc\n");
        // The terminal may echo the typed "abc" itself; the "got:" prefix shows that the program
        // read it.
        QTRY_VERIFY_WITH_TIMEOUT(session.output.contains("got:abc"), 10000);
        session.pty->resize(40, 132);
        session.pty->write("\n");
        QTRY_VERIFY_WITH_TIMEOUT(session.output.contains("40 132"), 10000);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::newRow("exit status") << QStringLiteral("exit 3") << 3;
        // The script signals its own shell. A death by signal is reported the way shells do it, as
        // 128 plus the signal number: 143 for SIGTERM, which is 15.
        QTest::newRow("ended by a signal") << QStringLiteral("kill -TERM $$") << 128 + SIGTERM;
    }
    void exitCodes()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        Session session;
        QSignalSpy exited(session.pty.get(), &PseudoTerminal::exited);
        QVERIFY(session.start(script));
        QVERIFY(exited.wait(10000));
        // The end is announced once only.
        QCOMPARE(exited.size(), 1);
        QCOMPARE(exited.first().first().toInt(), code);
        // Input after the end goes nowhere.
        session.pty->write("ignored\n");
    }

    void lastOutputComesBeforeTheEnd()
    {
        Session session;
        QByteArray atExit;
        // Copies the output at the moment the end is announced; checking it after the wait could
        // hide bytes that arrived late.
        QObject::connect(session.pty.get(), &PseudoTerminal::exited, session.pty.get(),
                         [&] { atExit = session.output; });
        QSignalSpy exited(session.pty.get(), &PseudoTerminal::exited);
        // About 129 kB with line ends, so plenty may still be unread when the program finishes.
        QVERIFY(session.start(QStringLiteral("seq 1 20000")));
        QVERIFY(exited.wait(10000));
        // trimmed() drops the final line end; the leading "\r\n" makes sure the last line is
        // whole.
        QVERIFY(atExit.trimmed().endsWith("\r\n20000"));
    }

    void refusesWhatItCannotStart()
    {
        PseudoTerminal missing;
        QVERIFY(!missing.start(QStringLiteral("/nonexistent/shell"), {}, {}, 24, 80));
        QVERIFY(missing.errorText().contains(QStringLiteral("/nonexistent/shell")));
        QCOMPARE(missing.processId(), -1);

        Session session;
        // Waits for input that never comes, so the terminal is still in use when the second start
        // is tried and must be refused.
        QVERIFY(session.start(QStringLiteral("read x")));
        QVERIFY(!session.pty->start(QStringLiteral("/bin/sh"), {}, {}, 24, 80));
    }

    // Destroying the terminal ends the program and reaps it, even one that ignores the hang-up.
    void destroyingEndsTheProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // Its prompt is the output the test waits for.
        QTest::newRow("interactive shell") << QStringLiteral("/bin/sh") << QStringList{QStringLiteral("-i")};
        // "ready" is printed after the trap is set, so once it arrives both signals are already
        // ignored. The loop needs no input and never ends by itself.
        QTest::newRow("ignores SIGHUP and SIGTERM")
            << QStringLiteral("/bin/sh")
            << QStringList{QStringLiteral("-c"), QStringLiteral("trap '' HUP TERM; echo ready; while :; do :; done")};
    }
    void destroyingEndsTheProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        auto pty = std::make_unique<PseudoTerminal>();
        QByteArray output;
        connect(pty.get(), &PseudoTerminal::output, this, [&](const QByteArray& bytes) { output += bytes; });
        QVERIFY(pty->start(program, arguments, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}}, 24, 80));
        // Read now, because the terminal that knows the pid is about to be destroyed.
        const qint64 pid = pty->processId();
        QVERIFY(pid > 0);
        // Without this wait the program might be ended before it has set its trap, and the hard
        // case would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(!output.isEmpty(), 10000);
        pty.reset();
        // Checked straight after the reset, with no waiting: the destructor itself has to end and
        // collect the program before it returns.
        QVERIFY(reaped(pid));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestPseudoTerminal)
#include "tst_pseudoterminal.moc"
