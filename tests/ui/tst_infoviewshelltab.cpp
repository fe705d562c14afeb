// The terminal tab on the offscreen platform: a real shell on a real pseudo-terminal, the
// application's rclone on its PATH, and command completion from the real rclone.
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "temppreferences.h"

#include "connections/embeddedrclonemanager.h"
#include "settings/settingscontroller.h"
#include "platform/pseudoterminal.h"
#include "info/infoviewshelltab.h"
#include "shell/appcontext.h"
#include "info/shellcompletion.h"
#include "info/terminalwidget.h"
#include "testmain.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

using Kind = shellcompletion::Completion::Kind;

// Keeps the order of the commands, so comparing two results checks the order of a list as well as
// its contents.
QStringList names(const QList<RcloneCommand>& commands)
{
    QStringList result;
    for (const RcloneCommand& command : commands)
        result.append(command.name);
    return result;
}

// The position of an entry is the screen row, which the selection tests pass to cellRect().
// Looking for an entry matches a whole line: after "echo hello" the line with the prompt and the
// typed command is not equal to "hello", so a match means the shell's output.
QStringList screenLines(const TerminalWidget* terminal)
{
    return terminal->screenText().split(u'\n');
}

// A file that cannot be opened and an empty one both give an empty string, so a caller has to know
// by other means that the file is there and complete.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The button that caused the event and the buttons held during it are separate: a move passes no
// button but the left one as held, a release passes the left one with none held. sendEvent()
// delivers at once and takes no ownership, so the event can live on the stack.
void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF at)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Tests that need a shell call startTab(), which puts a new tab with its own shell into the one
// window they share; they then type through the terminal widget and wait for the screen, a file or
// the overlay to change. cleanup() deletes the tab after each test, while the context, the window
// and the temporary folder live for the whole run. The two data-driven tests call the completion
// and environment functions directly and start no shell.
class TestInfoViewShellTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("SHELL", "/bin/sh");
        // The application's rclone lives in a folder of its own, known from the settings.
        QVERIFY(m_folder.isValid());
        // QFile::link() creates no folders, so bin has to exist before the link is made in it.
        QDir(m_folder.path()).mkpath(QStringLiteral("bin"));
        m_rclone = m_folder.filePath(QStringLiteral("bin/rclone"));
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY2(!installed.isEmpty(), "rclone is not installed");
        // The link gives rclone a path that no other installation shares.
        // shellUsesTheApplicationsRclone() can thus tell the application's rclone from the
        // installed one, although both run the same program.
        QVERIFY(QFile::link(installed, m_rclone));
        Preferences::store().setValue(QStringLiteral("kvora.rcloneLocation"), m_rclone);
        // Built first: it installs the connection controller, which the shared server's
        // connection then replaces.
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        // Debian's rclone has no config/paths: the saved configuration location is used.
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), RcloneServer::shared().configPath());

        // The tests start from this size: resizingTheViewResizesTheTerminal() shrinks the window
        // and sets it back, and the help panel's place and width are checked in it.
        m_window.resize(1000, 600);
        new QVBoxLayout(&m_window);
        m_window.show();
        m_window.activateWindow();
        // Keyboard focus needs an active window. Without it the hasFocus() check in startTab()
        // could not hold.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    void cleanup()
    {
        // m_tab is a QPointer, so this deletes nothing when a test started no tab or has already
        // deleted it.
        delete m_tab;
        // Undoes settingOffShowsNoPanel(). A failed check leaves a test function early, so the
        // setting is put back here, where it happens whatever the test's outcome.
        m_context->core().settings().updateShowRcloneHelp(true);
        checkNoPasswordLogged();
    }

    void completionOfTheTypedLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");  // the help's command name or the suggestions' prefix
        QTest::addColumn<QStringList>("suggestions");
        const QStringList none;
        // The suggestions are expected in this very order, since the lists are compared element by
        // element.
        QTest::newRow("name being typed") << "$ rclone co" << int(Kind::Suggestions) << "co"
                                          << QStringList{"config", "copy", "copyto", "copyurl"};
        // The typed name stays in the list as long as a longer name also starts with it. The next
        // row is the opposite case: "version" matches nothing but itself, so there is nothing left
        // to offer.
        QTest::newRow("complete name with longer ones")
            << "$ rclone copy" << int(Kind::Suggestions) << "copy" << QStringList{"copy", "copyto", "copyurl"};
        QTest::newRow("only match is the typed name") << "$ rclone version" << int(Kind::None) << "" << none;
        // The blank after rclone starts an empty prefix, which every command matches. "*" stands
        // for the whole list and is replaced by it in the test.
        QTest::newRow("nothing typed yet") << "$ rclone " << int(Kind::Suggestions) << "" << QStringList{"*"};
        QTest::newRow("name and blank ask for help") << "$ rclone copy " << int(Kind::Help) << "copy" << none;
        QTest::newRow("runs of blanks") << "rclone \t copy  " << int(Kind::Help) << "copy" << none;
        QTest::newRow("unknown name and blank") << "$ rclone nosuch " << int(Kind::None) << "" << none;
        QTest::newRow("arguments after the name") << "$ rclone copy a" << int(Kind::None) << "" << none;
        QTest::newRow("letter case counts") << "$ rclone Co" << int(Kind::None) << "" << none;
        QTest::newRow("no rclone on the line") << "$ ls -l" << int(Kind::None) << "" << none;
        // Taken from the first rclone, this line would have arguments after "sync" and give
        // nothing. Counting from the last one leaves the prefix "m".
        QTest::newRow("the last rclone counts")
            << "$ rclone sync a b; rclone m" << int(Kind::Suggestions) << "m" << QStringList{"md5sum", "mkdir", "mount", "move", "moveto"};
    }
    void completionOfTheTypedLine()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, suggestions);
        const QList<RcloneCommand> commands = shellcompletion::builtInCommands();
        // Pins the size of the built-in list. A command added there changes this number and, if
        // its name starts with "co" or "m", the expected suggestions above too.
        QCOMPARE(commands.size(), 49);
        const shellcompletion::Completion completion = shellcompletion::complete(line, commands);
        QCOMPARE(int(completion.kind), kind);
        // A completion is read according to its kind: the command name for help, the prefix and
        // the list for suggestions. For the rows that expect none, the kind is the whole result.
        if (completion.kind == Kind::Help)
            QCOMPARE(completion.commandName, text);
        if (completion.kind == Kind::Suggestions) {
            QCOMPARE(completion.prefix, text);
            QCOMPARE(names(completion.suggestions), suggestions == QStringList{"*"} ? names(commands) : suggestions);
        }
    }

    void shellEnvironment_data()
    {
        QTest::addColumn<QString>("rclonePath");
        QTest::addColumn<QString>("processPath");  // "-": no PATH in the process environment
        QTest::addColumn<QString>("expectedPath");  // "-": no PATH given to the shell
        QTest::addColumn<QString>("expectedRclonePath");
        // The folder of rclone's path, /opt/rc, goes in front with a colon, so the shell finds
        // this rclone before one in /usr/bin.
        QTest::newRow("folder goes first") << "/opt/rc/rclone" << "/usr/bin:/bin" << "/opt/rc:/usr/bin:/bin"
                                           << "/opt/rc/rclone";
        // Without an earlier PATH the folder stands alone. A colon left at its end would add an
        // empty entry, which a POSIX shell reads as the current directory.
        QTest::newRow("no PATH before") << "/opt/rc/rclone" << "-" << "/opt/rc" << "/opt/rc/rclone";
        // A bare name has no folder to put in front, so PATH passes through as it was and
        // RCLONE_PATH is left out.
        QTest::newRow("bare name") << "rclone" << "/usr/bin" << "/usr/bin" << "-";
        QTest::newRow("bare Windows name") << "rclone.exe" << "-" << "-" << "-";
    }
    void shellEnvironment()
    {
        QFETCH(QString, rclonePath);
        QFETCH(QString, processPath);
        QFETCH(QString, expectedPath);
        QFETCH(QString, expectedRclonePath);
        // The process environment is handed in as a map, so the result does not depend on the
        // environment the test itself runs in.
        QMap<QString, QString> process{{"HOME", "/home/ann"}, {"LANG", "de_DE.UTF-8"}, {"OTHER", "x"}};
        if (processPath != QLatin1String("-"))
            process.insert("PATH", processPath);
        const QMap<QString, QString> environment =
            InfoViewShellTab::shellEnvironment(process, "/home/ann/.config/rclone/rclone.conf", rclonePath);
        QCOMPARE(environment.value("RCLONE_CONFIG"), QStringLiteral("/home/ann/.config/rclone/rclone.conf"));
        // The fallback "-" is returned when the key is missing, which tells a variable that was
        // not set from one set to an empty text.
        QCOMPARE(environment.value("PATH", "-"), expectedPath);
        QCOMPARE(environment.value("RCLONE_PATH", "-"), expectedRclonePath);
        // The terminal's defaults, under the process's own values.
        QCOMPARE(environment.value("TERM"), QStringLiteral("xterm-256color"));
        QCOMPARE(environment.value("LANG"), QStringLiteral("de_DE.UTF-8"));
        QCOMPARE(environment.value("OTHER"), QStringLiteral("x"));
        QCOMPARE(environment.value("HOME"), QStringLiteral("/home/ann"));
    }

    void shellRunsTypedCommands()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        runCommand(QStringLiteral("echo hello"));
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(terminal).contains(QStringLiteral("hello")), 10000);
    }

    // The shell's rclone is the application's, with the selected rclone's configuration.
    void shellUsesTheApplicationsRclone()
    {
        QVERIFY(startTab());
        const QString out = m_folder.filePath(QStringLiteral("out.txt"));
        const QString done = m_folder.filePath(QStringLiteral("done"));
        // The output goes to a file, where long paths are not broken at the terminal's width.
        // ${PATH%%:*} cuts everything from the first colon on and leaves the first folder. The
        // second file is touched after the braces have finished writing, so once it exists the
        // first one is complete.
        runCommand(QStringLiteral("{ command -v rclone; echo \"${PATH%%:*}\"; echo \"$RCLONE_CONFIG\"; "
                                  "echo \"$RCLONE_PATH\"; } > '%1'; touch '%2'")
                       .arg(out, done));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 10000);
        const QStringList lines = readFile(out).split(u'\n', Qt::SkipEmptyParts);
        // One entry for each of the four commands, in their order. A variable that is not set
        // would print an empty line, which the split drops, so the list would come out shorter and
        // fail.
        QCOMPARE(lines, QStringList({m_rclone, m_folder.filePath(QStringLiteral("bin")),
                                     RcloneServer::shared().configPath(), m_rclone}));
    }

    void resizingTheViewResizesTheTerminal()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        const int columns = terminal->columns();
        const int rows = terminal->rows();
        m_window.resize(700, 400);
        // The layout passes the new size on through events, so the change is waited for. Both
        // numbers have to fall before the shell is asked.
        QTRY_VERIFY(terminal->columns() < columns && terminal->rows() < rows);
        // stty reads the size from the pseudo-terminal, not from the widget, so this checks that
        // the new size reached the shell's side. It prints the rows first, then the columns.
        runCommand(QStringLiteral("stty size"));
        const QString expected = QStringLiteral("%1 %2").arg(terminal->rows()).arg(terminal->columns());
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(terminal).contains(expected), 10000);
        m_window.resize(1000, 600);
    }

    void selectionCopiesAndRightClickPastes()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        runCommand(QStringLiteral("echo hello world"));
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(terminal).contains(QStringLiteral("hello world")), 10000);
        const int row = int(screenLines(terminal).indexOf(QStringLiteral("hello world")));

        // Drag over "world" on the output line.
        const QPointF from = terminal->cellRect(6, row).topLeft() + QPointF(1, 3);
        // "hello " fills columns 0 to 5 and "world" 6 to 10. The drag ends just inside the left
        // edge of column 11, and that cell is not selected.
        const QPointF to = terminal->cellRect(11, row).topLeft() + QPointF(1, 3);
        sendMouse(terminal, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        sendMouse(terminal, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        sendMouse(terminal, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        QVERIFY(terminal->hasSelection());
        QCOMPARE(terminal->selectedText(), QStringLiteral("world"));

        // Right click with a selection: copy, and the selection is gone.
        QApplication::clipboard()->clear();
        QTest::mouseClick(terminal, Qt::RightButton, {}, from.toPoint());
        // The clipboard was emptied just before, so this text comes from the click.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("world"));
        QVERIFY(!terminal->hasSelection());

        // Right click without one: the clipboard is typed into the shell, line feed included.
        QApplication::clipboard()->setText(QStringLiteral("echo $((40 + 2))\n"));
        QTest::mouseClick(terminal, Qt::RightButton, {}, from.toPoint());
        // The pasted text does not contain 42, so a line with it shows that the shell worked out
        // the sum, which it does only after the pasted line feed.
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(terminal).contains(QStringLiteral("42")), 10000);
    }

    void selectionSpansLines()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        // The C++ literal turns each double backslash into one, so printf in the shell receives \n
        // and makes the line breaks itself.
        runCommand(QStringLiteral("printf 'one\\ntwo  \\nthree\\n'"));
        QTRY_VERIFY_WITH_TIMEOUT(screenLines(terminal).contains(QStringLiteral("three")), 10000);
        const int row = int(screenLines(terminal).indexOf(QStringLiteral("one")));
        const QPointF from = terminal->cellRect(1, row).topLeft() + QPointF(1, 3);
        const QPointF to = terminal->cellRect(3, row + 2).topLeft() + QPointF(1, 3);
        sendMouse(terminal, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        sendMouse(terminal, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        sendMouse(terminal, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        // The drag starts at column 1 of "one" and ends before column 3 of "three", which leaves
        // "ne" and "thr". The line between is taken whole, but without its two trailing blanks.
        QCOMPARE(terminal->selectedText(), QStringLiteral("ne\ntwo\nthr"));
    }

    // Typing a command name offers the matching commands; choosing one types the rest, and the
    // complete name shows its usage from the real rclone.
    void suggestionsAndHelpFollowTheTypedLine()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        // The list comes from the installed rclone, so the test asks for a lower bound and derives
        // the expected names from the list itself.
        QVERIFY(m_tab->commands().size() > 10);
        QTest::keyClicks(terminal, QStringLiteral("rclone cop"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayNamed("terminalSuggestionPanel"), 10000);
        QCOMPARE(m_tab->suggestionPrefix(), QStringLiteral("cop"));
        QStringList expected;
        for (const RcloneCommand& command : m_tab->commands())
            if (command.name.startsWith(QStringLiteral("cop")))
                expected.append(command.name);
        // Makes sure the comparison below is not between two empty lists, and that the button
        // clicked later can exist.
        QVERIFY(expected.contains(QStringLiteral("copyto")));
        QCOMPARE(names(m_tab->suggestions()), expected);

        QPushButton* copyto = nullptr;
        // All suggestion buttons share one object name; the property tells which command a button
        // stands for.
        for (auto* button : m_tab->overlay()->findChildren<QPushButton*>(QStringLiteral("terminalSuggestion")))
            if (button->property("commandName").toString() == QStringLiteral("copyto"))
                copyto = button;
        QVERIFY(copyto);
        QTest::mouseClick(copyto, Qt::LeftButton);
        // The choice types "yto" and a blank after "cop". The blank matters: it ends the name and
        // so turns the suggestions into the help.
        QTRY_VERIFY_WITH_TIMEOUT(cursorLine(terminal).endsWith(QStringLiteral("rclone copyto ")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(overlayNamed("terminalHelpPanel"), 10000);
        QCOMPARE(m_tab->helpCommandName(), std::optional<QString>(QStringLiteral("copyto")));
        auto* help = m_tab->overlay()->findChild<QLabel*>(QStringLiteral("terminalHelpText"));
        QVERIFY(help);
        QVERIFY2(help->text().startsWith(QStringLiteral("Usage:")), qPrintable(help->text()));
        QVERIFY(help->text().contains(QStringLiteral("rclone copyto")));
        // The panel stands beside the cursor's line, inside the window, and leaves the line free.
        const QRect cursorCell(terminal->mapTo(&m_window, terminal->cellRect(terminal->cursorColumn(),
                                                                             terminal->cursorRow()).topLeft().toPoint()),
                               terminal->cellSize().toSize());
        // geometry() is relative to the overlay's parent. The checks here take it as window
        // coordinates, which is why the cursor's cell was mapped to the window first.
        const QRect panel = m_tab->overlay()->geometry();
        QVERIFY(m_window.rect().contains(panel));
        // The strip is as wide as the window, so the panel has to lie wholly above or wholly below
        // the cursor's row.
        QVERIFY(!panel.intersects(QRect(0, cursorCell.top(), m_window.width(), cursorCell.height())));
        QCOMPARE(panel.width(), 600);

        // Back into the name: the suggestions again, not the usage of the name typed before.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(terminal, Qt::Key_Backspace);
        // Three backspaces take away the blank, the "o" and the "t" of "copyto ", leaving "copy"
        // with no blank after it.
        QTRY_VERIFY_WITH_TIMEOUT(overlayNamed("terminalSuggestionPanel"), 10000);
        QCOMPARE(m_tab->suggestionPrefix(), QStringLiteral("copy"));

        // An argument after the name: nothing shown.
        QTest::keyClicks(terminal, QStringLiteral(" a"));
        // The blank typed first makes the line "copy ", which asks for help, before the "a" takes
        // the panel away again. Hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!m_tab->overlay(), 10000);
        QVERIFY(!m_tab->helpCommandName());
    }

    void unknownCommandShowsNothing()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        QTest::keyClicks(terminal, QStringLiteral("rclone cop"));
        // The panel has to be seen first, so that its absence below means it was closed and not
        // that it had yet to open.
        QTRY_VERIFY_WITH_TIMEOUT(overlayNamed("terminalSuggestionPanel"), 10000);
        QTest::keyClicks(terminal, QStringLiteral("x "));
        // Waits until the shell has echoed the keys. Before that the line is still the old one,
        // and a missing panel would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(cursorLine(terminal).endsWith(QStringLiteral("rclone copx ")), 10000);
        QVERIFY(!m_tab->overlay());
        QVERIFY(!m_tab->helpCommandName());
    }

    void settingOffShowsNoPanel()
    {
        m_context->core().settings().updateShowRcloneHelp(false);
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        QTest::keyClicks(terminal, QStringLiteral("rclone co"));
        // focusLossClosesThePanel() types the same text and gets a panel for it. Here the wait for
        // the echo gives the tab the line it would react to, if the setting were on.
        QTRY_VERIFY_WITH_TIMEOUT(cursorLine(terminal).endsWith(QStringLiteral("rclone co")), 10000);
        QVERIFY(!m_tab->overlay());
        QVERIFY(m_tab->suggestions().isEmpty());
    }

    void focusLossClosesThePanel()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        QTest::keyClicks(terminal, QStringLiteral("rclone co"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayNamed("terminalSuggestionPanel"), 10000);
        // Another child of the same window takes the focus, so the terminal loses it while the
        // window stays active.
        auto* other = new QPushButton(QStringLiteral("other"), &m_window);
        other->show();
        other->setFocus();
        QTRY_VERIFY(!m_tab->overlay());
        delete other;
    }

    void shellExitIsShown()
    {
        TerminalWidget* terminal = startTab();
        QVERIFY(terminal);
        runCommand(QStringLiteral("exit 7"));
        QTRY_VERIFY_WITH_TIMEOUT(terminal->screenText().contains(QStringLiteral("the process exited with exit code 7")),
                                 10000);
        QVERIFY(!m_tab->pty()->isRunning());
        // Typing afterwards goes nowhere.
        runCommand(QStringLiteral("echo again"));
    }

    void destroyingTheTabEndsTheShell()
    {
        QVERIFY(startTab());
        // Read before the tab is deleted, because the pseudo-terminal object is reached through
        // it.
        const qint64 pid = m_tab->pty()->processId();
        QVERIFY(pid > 0);
        delete m_tab;
        // Reaped (no longer a child of ours) and gone.
        int status = 0;
        // With WNOHANG, waitpid() returns 0 for a child still running and the process id for one
        // that has ended but was not yet collected. -1 with ECHILD means that deleting the tab has
        // already collected it.
        const int waited = ::waitpid(pid_t(pid), &status, WNOHANG);
        // Saved at once, since the checks that follow may make calls that change errno.
        const int waitError = errno;
        QCOMPARE(waited, -1);
        QCOMPARE(waitError, ECHILD);
        // Signal 0 is not delivered; kill() then just reports whether the process exists.
        const int signalled = ::kill(pid_t(pid), 0);
        const int killError = errno;
        QCOMPARE(signalled, -1);
        QCOMPARE(killError, ESRCH);
    }

private:
    // A new tab in the window, with its shell running and its first prompt shown; null when
    // that failed.
    TerminalWidget* startTab()
    {
        m_tab = new InfoViewShellTab(*m_context, &m_window);
        m_window.layout()->addWidget(m_tab);
        // The spy is connected before the event loop runs again, so a start reported from there
        // cannot be missed.
        QSignalSpy started(m_tab.data(), &InfoViewShellTab::started);
        TerminalWidget* terminal = m_tab->terminal();
        // QVERIFY leaves the function with a plain return, which a function returning a pointer
        // cannot compile. Inside the lambda it just ends the lambda, and the failure is read from
        // the test's state afterwards.
        [&] {
            QVERIFY(started.wait(20000));
            QVERIFY(m_tab->pty() && m_tab->pty()->isRunning());
            // A cursor line that is not blank means the prompt is there.
            QTRY_VERIFY_WITH_TIMEOUT(!cursorLine(terminal).trimmed().isEmpty(), 10000);
            QVERIFY(terminal->hasFocus());
        }();
        return QTest::currentTestFailed() ? nullptr : terminal;
    }

    // Returns as soon as the keys are sent, without waiting for the shell. The caller waits for
    // the effect it needs.
    void runCommand(const QString& command)
    {
        QTest::keyClicks(m_tab->terminal(), command);
        QTest::keyClick(m_tab->terminal(), Qt::Key_Return);
    }

    // The text from the start of the row up to the cursor, so a blank typed last still counts, as
    // in "rclone copyto ".
    static QString cursorLine(const TerminalWidget* terminal)
    {
        return terminal->lineText(terminal->cursorRow(), 0, terminal->cursorColumn());
    }

    // False also while there is no overlay, so it can be polled as panels come and go.
    bool overlayNamed(const char* name) const
    {
        return m_tab->overlay() && m_tab->overlay()->objectName() == QLatin1String(name)
               && m_tab->overlay()->isVisible();
    }

    // Members are destroyed in reverse order, so the preferences outlive the context, and the
    // context outlives the window with a tab still in it.
    TempPreferences m_preferences;
    std::unique_ptr<AppContext> m_context;
    QTemporaryDir m_folder;
    QString m_rclone;
    QWidget m_window;
    // Becomes null by itself when the tab is deleted, whether by a test, by cleanup() or with the
    // window.
    QPointer<InfoViewShellTab> m_tab;
};

NIMBARA_TEST_MAIN(TestInfoViewShellTab)
#include "tst_infoviewshelltab.moc"
