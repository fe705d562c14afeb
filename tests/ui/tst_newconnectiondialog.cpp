// The new connection form against real rclone servers started with credentials: the test's
// pass and fail texts, the question that names another account's listener before anything
// goes to it, the save rules and what a save stores, and an edit that renames the connection
// on its saved jobs in the database.
#include "connections/newconnectiondialog.h"

#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "strangerlistener.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "db/job.h"
#include "l10n/applocalizations.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

namespace {

// Binding to port 0 lets the system pick a free port. The number is read before close(), because a
// closed QTcpServer reports port 0. With the listener gone, a connection to the returned address
// is refused, which is what the "closed port" row below relies on.
QString closedPortAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

// The shared server's url() without its last character. The save test compares the stored
// remoteAddress with this same string, so the address is expected to be kept just as it was typed.
QString serverAddress()
{
    return RcloneServer::shared().url().chopped(1);
}

// Builds a job in memory only; the caller inserts it. A job refers to its connection by display
// name, so a rename of the connection has to be carried over to its jobs.
Job jobOf(const QString& title, const QString& connection)
{
    Job job;
    job.title = title;
    job.type = qint64(9);
    job.connectionName = connection;
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    return job;
}

// Reads the jobs from the database anew on each call, so it sees what an edit has written there.
// The titles are sorted so that insertion order doesn't matter: "Photos" goes in before "Music",
// yet the result is {"Music", "Photos"}.
QStringList jobTitlesOf(const QString& connection)
{
    QStringList titles;
    for (const Job& job : awaitTask(Job::getAll())) {
        if (job.connectionName.value() == connection)
            titles.append(job.title.value());
    }
    titles.sort();
    return titles;
}

} // namespace

class TestNewConnectionDialog : public QObject {
    Q_OBJECT

private:
    // These three are rebuilt for each test function. init() creates them from top to bottom and
    // cleanup() resets them from bottom to top, so the context goes while its preferences and the
    // folder of its database still exist.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;

    ConnectionController& connections() const { return m_context->core().connections(); }

    // Without an argument this opens the form for a new connection, with one it opens an edit of
    // that connection. The callback holds a reference to the controller inside m_context, so a
    // dialog must be closed before the context is reset; cleanup() keeps that order.
    NewConnectionDialog* open(ConnectionInfoPtr edit = {})
    {
        ConnectionController& controller = connections();
        auto* dialog = NewConnectionDialog::showDialog(
            nullptr, *m_context, [&controller](ConnectionInfoPtr added) { return controller.addConnection(added); },
            std::move(edit));
        QCoreApplication::processEvents();
        return dialog;
    }

    // Sends real key events, so the form reacts as it does to a user's typing. Selecting
    // everything first makes the new text replace the old one instead of being added to it. A
    // failing QVERIFY returns from this helper only, and the calling test goes on.
    static void type(NewConnectionDialog* dialog, const char* field, const QString& text)
    {
        auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(field));
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // keyClicks() sends nothing for an empty text, so the selected old text would stay in the
        // field. Backspace deletes the selection.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
    }

    // Writes all four text fields, so the default address of a new form is replaced too. The two
    // check boxes keep their state.
    static void fill(NewConnectionDialog* dialog, const QString& name, const QString& address, const QString& user,
                     const QString& password)
    {
        type(dialog, "displayNameField", name);
        type(dialog, "remoteAddressField", address);
        type(dialog, "userNameField", user);
        type(dialog, "passwordField", password);
    }

    // The text of the message dialog on top, which is then closed.
    static QString takeMessage()
    {
        QDialog* top = nullptr;
        // QTRY_VERIFY returns without a value when it fails, which a function returning QString
        // can't do, so it runs inside a void lambda. A dialog named loadingDialog doesn't count as
        // the message: the wait goes on while it is on top.
        [&top] { QTRY_VERIFY((top = topDialog()) && top->objectName() != QLatin1String("loadingDialog")); }();
        if (!top)
            return {};
        auto* label = top->findChild<QLabel*>(QStringLiteral("dialogMessage"));
        // The text is copied before accept(), since the label may be gone once the dialog has
        // closed. Handling events afterwards lets the closing finish before a later step asks for
        // the top dialog.
        const QString text = label ? label->text() : QString();
        top->accept();
        QCoreApplication::processEvents();
        return text;
    }

    // Presses the test button, waits up to 35 seconds for the outcome, then reads and closes the
    // message that reports it. It suits only tests that run without a question in between:
    // testFinished doesn't come while a question is still open.
    static QString runTest(NewConnectionDialog* dialog)
    {
        // The spy has to exist before the click, or a signal sent during the click would be
        // missed.
        QSignalSpy finished(dialog, &NewConnectionDialog::testFinished);
        dialog->findChild<QPushButton*>(QStringLiteral("testConnectionButton"))->click();
        [&finished] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 35000); }();
        return takeMessage();
    }

    // A save that succeeds closes the dialog, which then deletes itself.
    static QString pressSave(NewConnectionDialog* dialog)
    {
        // The QPointer turns null when the dialog is deleted, so the check after the click never
        // reads a dead object. An empty result means that the dialog is gone or hidden; a dialog
        // that is still visible has refused the save, and its message is returned.
        const QPointer<NewConnectionDialog> open(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QCoreApplication::processEvents();
        return open && open->isVisible() ? takeMessage() : QString();
    }

private Q_SLOTS:
    // One server process serves the whole run, since starting it for each test would be slow.
    // init() resets it before every test function.
    void initTestCase() { QVERIFY(RcloneServer::shared().start()); }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        // The database folder is set before the context is built, so that the jobs go into this
        // test's temporary folder.
        Preferences::store().setValue(QStringLiteral("kvora.databaseFolder"), m_dir->filePath(QStringLiteral("db")));
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        RcloneServer::shared().reset();
        // An empty log at the start means that the password check in cleanup() looks at the lines
        // of this test only.
        Global::logger()->clear();
    }

    // Qt Test calls this after a failed test as well, so dialogs left open by an early return are
    // closed here. They go first because they refer to the context. The log check runs here so
    // that every test function is covered by it.
    void cleanup()
    {
        closeAllDialogs();
        checkNoPasswordLogged();
        m_context.reset();
        m_dir.reset();
        m_preferences.reset();
    }

    // The line under an empty required field keeps its room when it goes: typing a display
    // name moves none of the fields below it.
    void fieldsStayPutWhileTyping()
    {
        NewConnectionDialog* dialog = open();
        // Positions mean something only once the window is on screen and has been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("displayNameField"));
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("remoteAddressField"));
        auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("userNameField"));
        QVERIFY(name && address && user);
        QVERIFY(name->text().isEmpty());
        // Handles pending layout requests at once, so the measured positions are final. The same
        // call follows the typing below; without it a field that is about to move would still
        // report its old place and the test would pass wrongly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Coordinates relative to the dialog, so a move of the window itself doesn't count as a
        // move of the field.
        const int addressY = address->mapTo(dialog, QPoint(0, 0)).y();
        const int userY = user->mapTo(dialog, QPoint(0, 0)).y();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("N"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("displayNameError"))->isVisibleTo(dialog));
        QCOMPARE(address->mapTo(dialog, QPoint(0, 0)).y(), addressY);
        QCOMPARE(user->mapTo(dialog, QPoint(0, 0)).y(), userY);
    }

    void aNewFormStartsWithItsDefaultsAndRequiredFields()
    {
        NewConnectionDialog* dialog = open();
        QVERIFY(!dialog->isEditMode());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("New Connection"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("remoteAddressField"))->text(),
                 QStringLiteral("http://127.0.0.1:5572"));
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("useAccountBox"))->isChecked());
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("disableSSLVerificationBox"))->isChecked());
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->echoMode(), QLineEdit::Password);
        // These three fields start empty, so each shows its error at once. The address starts with
        // a default and shows none. isVisibleTo(dialog) asks whether the label would be seen
        // within the dialog, whatever the state of the window.
        for (const char* name : {"displayNameError", "userNameError", "passwordError"}) {
            auto* error = dialog->findChild<QLabel*>(QLatin1String(name));
            QCOMPARE(error->text(), QStringLiteral("This field is required"));
            QVERIFY(error->isVisibleTo(dialog));
        }
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("remoteAddressError"))->isVisibleTo(dialog));

        // Without an account the user name and password rows go.
        dialog->findChild<QCheckBox*>(QStringLiteral("useAccountBox"))->click();
        QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("accountRows"))->isVisibleTo(dialog));
        // connectionInfo() follows the form as it stands, without a save.
        QVERIFY(!dialog->connectionInfo()->useAccount);
    }

    // An empty address means the shared server; the test function fills it in. The "closed port"
    // row uses the right password, so the refused connection is the only reason for it to fail.
    void theTestTellsPassAndFailure_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << QString() << true << true << QStringLiteral("Successfully connected to the server");
        QTest::newRow("wrong password") << QString() << false << false << QStringLiteral("Failed to getVersion. Response: ");
        QTest::newRow("closed port") << closedPortAddress() << true << false << QStringLiteral("Connection refused");
    }

    void theTestTellsPassAndFailure()
    {
        QFETCH(QString, address);
        QFETCH(bool, rightPassword);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        NewConnectionDialog* dialog = open();
        fill(dialog, QStringLiteral("NAS"), address.isEmpty() ? serverAddress() : address, RcloneServer::shared().user(),
             rightPassword ? RcloneServer::shared().password() : QStringLiteral("wrong"));
        const QString shown = runTest(dialog);
        // Only part of the text is compared. The reply after "Response: " is left open, and
        // "Connection refused" may stand inside a longer message.
        QVERIFY2(shown.startsWith(message) || shown.contains(message), qPrintable(shown));
        QCOMPARE(dialog->isTestSuccessful(), passes);
        // A failed test leaves saving blocked.
        if (!passes)
            QCOMPARE(pressSave(dialog), QStringLiteral("Test connection must be successful before saving."));
        // Both sides are booleans. In the passing row !passes is false, so the version must be
        // filled in and not "N/A". In the two failing rows it is true, so the version must be
        // empty or "N/A".
        QCOMPARE(dialog->connectionInfo()->rcloneVersion.isEmpty() || dialog->connectionInfo()->rcloneVersion == QLatin1String("N/A"),
                 !passes);
    }

    // Another account's program listening at the typed address is named (its account)
    // before anything goes to it. Declined, it has received nothing at all, no account is
    // recorded and the form cannot be saved. Confirmed, the test reaches that account's
    // rclone (run as nobody) and passes, and the saved connection trusts that account.
    // This user's rclone is tested without a question (the tests above).
    void anotherAccountsListenerIsNamedBeforeTheTest_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }

    void anotherAccountsListenerIsNamedBeforeTheTest()
    {
        QFETCH(bool, confirmed);
        // Starting a program under another account needs root, so on an ordinary account both rows
        // are skipped rather than failed.
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run a listener as another user");
        // Declined: a listener that counts what it receives. Confirmed: nobody's rclone.
        std::unique_ptr<StrangerListener> stranger;
        std::unique_ptr<RcloneServer> service;
        // The user name and password start with made-up values for the declined row, where they
        // must never leave the form. The confirmed row replaces them with those of the other
        // account's server, as its test has to log in.
        QString address;
        QString user = QStringLiteral("me");
        QString password = QStringLiteral("my-password");
        if (confirmed) {
            service = std::make_unique<RcloneServer>(RcloneServer::User::nobody);
            QString error;
            QVERIFY2(service->start(&error), qPrintable(error));
            address = service->url().chopped(1);
            user = service->user();
            password = service->password();
        } else {
            stranger = std::make_unique<StrangerListener>(StrangerListener::User::nobody, StrangerListener::Peers::every);
            QVERIFY2(stranger->port() > 0, qPrintable(stranger->error()));
            address = QStringLiteral("http://127.0.0.1:%1").arg(stranger->port());
        }
        NewConnectionDialog* dialog = open();
        fill(dialog, QStringLiteral("Service"), address, user, password);
        // runTest() can't be used here: it waits for testFinished, which comes only after the
        // question has been answered.
        QSignalSpy finished(dialog, &NewConnectionDialog::testFinished);
        dialog->findChild<QPushButton*>(QStringLiteral("testConnectionButton"))->click();

        QDialog* question = nullptr;
        // The assignment inside the condition keeps the dialog for the checks below. Waiting for
        // the object name passes over other dialogs that may be on top until the question appears.
        QTRY_VERIFY_WITH_TIMEOUT((question = topDialog()) && question->objectName() == QLatin1String("choiceDialog"), 35000);
        QCOMPARE(question->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 AppLocalizations::of().listenerOfAnotherAccountQuestion(address, QStringLiteral("nobody")));
        // No outcome has been reported yet: the test is held back until the user decides.
        QCOMPARE(finished.size(), 0);
        // Enter takes the confirming button; Escape declines.
        QTest::keyClick(question, confirmed ? Qt::Key_Return : Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 35000);
        // The first argument of testFinished tells whether the test passed. Declining counts as a
        // finished test that failed, so the signal comes in both rows.
        QCOMPARE(finished.first().first().toBool(), confirmed);
        if (!confirmed) {
            QVERIFY(!dialog->isTestSuccessful());
            QCOMPARE(dialog->connectionInfo()->listenerOwner, std::nullopt);
            QCOMPARE(pressSave(dialog), QStringLiteral("Test connection must be successful before saving."));
            // The tally is taken after the declined test and the refused save, so it covers both.
            // Zero bytes proves that neither the user name nor the password was sent. stranger
            // exists only in this row, which is why the branch returns before the checks for the
            // other one.
            const std::optional<StrangerListener::Tally> tally = stranger->stop();
            QVERIFY(tally.has_value());
            QCOMPARE(tally->bytes, qint64(0));
            QVERIFY(connections().connections().isEmpty());
            return;
        }
        QCOMPARE(takeMessage(), QStringLiteral("Successfully connected to the server"));
        // The account is known from the test on, before anything is saved. The last check of this
        // test finds the same number in the stored connection.
        QCOMPARE(dialog->connectionInfo()->listenerOwner, std::optional<uint>(RcloneServer::kNobody));
        QCOMPARE(pressSave(dialog), QString());
        QCOMPARE(connections().connections().size(), 1);
        QCOMPARE(connections().connections().first()->listenerOwner, std::optional<uint>(RcloneServer::kNobody));
    }

    // Walks one form through several rounds: refused when untested, passed, made invalid by a
    // change, and passed again. It ends without a successful save, since only the block on saving
    // matters here.
    void aSaveNeedsAPassingTestOfWhatIsShown()
    {
        NewConnectionDialog* dialog = open();
        fill(dialog, QStringLiteral("NAS"), serverAddress(), RcloneServer::shared().user(), RcloneServer::shared().password());
        QCOMPARE(pressSave(dialog), QStringLiteral("Test connection must be successful before saving."));
        // Enter in a field presses Save as well, never Test.
        QSignalSpy tested(dialog, &NewConnectionDialog::testFinished);
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("remoteAddressField"));
        address->setFocus();
        // The refusal message shows that Enter led to a save attempt, and the empty spy shows that
        // no connection test ran.
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(takeMessage(), QStringLiteral("Test connection must be successful before saving."));
        QCOMPARE(tested.size(), 0);

        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        // A changed text asks for the test again ...
        type(dialog, "userNameField", RcloneServer::shared().user() + u'x');
        QVERIFY(!dialog->isTestSuccessful());
        // The right name is typed back before the next run, because the server knows no user with
        // the added "x".
        type(dialog, "userNameField", RcloneServer::shared().user());
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        // ... and so does the certificate option, but not the account box.
        dialog->findChild<QCheckBox*>(QStringLiteral("disableSSLVerificationBox"))->click();
        QVERIFY(!dialog->isTestSuccessful());
        QCOMPARE(pressSave(dialog), QStringLiteral("Test connection must be successful before saving."));
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        QVERIFY(dialog->isTestSuccessful());
    }

    // An empty message marks a name that can be saved. Names are compared exactly: "office" may
    // stand beside "Office", and two blanks count as a name. "Embedded Rclone" is refused although
    // the test never adds a connection of that name.
    void theDisplayNameIsChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QStringLiteral("Display name cannot be empty. Please enter a display name.");
        QTest::newRow("taken") << QStringLiteral("Office")
                               << QStringLiteral("Display name already exists. Please enter a different display name.");
        QTest::newRow("embedded") << QStringLiteral("Embedded Rclone")
                                  << QStringLiteral("Display name already exists. Please enter a different display name.");
        QTest::newRow("case differs") << QStringLiteral("office") << QString();
        QTest::newRow("blanks") << QStringLiteral("  ") << QString();
    }

    void theDisplayNameIsChecked()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ConnectionInfo::Fields office;
        office.displayName = QStringLiteral("Office");
        office.remoteAddress = closedPortAddress();
        // The existing connection is added through the controller and awaited, so the name
        // "Office" is taken before the form opens.
        awaitTask(connections().addConnection(ConnectionInfo::create(office)));

        // A save that succeeds deletes the dialog, and the last check still asks about it. The
        // QPointer is null by then instead of dangling.
        const QPointer<NewConnectionDialog> dialog = open();
        fill(dialog, name, serverAddress(), RcloneServer::shared().user(), RcloneServer::shared().password());
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        QCOMPARE(pressSave(dialog), message);
        // "Office" is always there, so a refused name leaves 1 connection and an accepted one
        // makes it 2.
        QCOMPARE(connections().connections().size(), message.isEmpty() ? 2 : 1);
        QCOMPARE(dialog && dialog->isVisible(), !message.isEmpty());
    }

    void aSaveStoresTheConnectionWithItsPasswordEncrypted()
    {
        NewConnectionDialog* dialog = open();
        // The spy keeps its records after the dialog has deleted itself, so the result can be read
        // after the save.
        QSignalSpy finished(dialog, &QDialog::finished);
        fill(dialog, QStringLiteral("NAS"), serverAddress(), RcloneServer::shared().user(), RcloneServer::shared().password());
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        QCOMPARE(pressSave(dialog), QString());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));

        QCOMPARE(connections().connections().size(), 1);
        const ConnectionInfoPtr saved = connections().connections().first();
        QCOMPARE(saved->displayName, QStringLiteral("NAS"));
        QCOMPARE(saved->remoteAddress, serverAddress());
        QCOMPARE(saved->userName, RcloneServer::shared().user());
        QVERIFY(!saved->rcloneVersion.isEmpty());
        // The first connection is selected; the password is only in the encrypted store.
        QTRY_COMPARE(connections().selectedConnection(), saved);
        // Looks for the password in the raw bytes of the preferences, so it would be found under
        // whatever key it was stored. The next check reads it back through the encrypted store,
        // which shows that it wasn't simply lost.
        QVERIFY(!m_preferences->rawContent().contains(RcloneServer::shared().password().toUtf8()));
        // The key is "connectionPassword." followed by the display name, so a rename has to store
        // the password under a new key; the edit test below checks that.
        QCOMPARE(m_context->core().securePreferences().getString(QStringLiteral("connectionPassword.NAS")),
                 RcloneServer::shared().password());
    }

    // A passed test alone must not add a connection: the list is filled by a save only, and
    // closing the form reports Rejected.
    void closingAfterAPassingTestStoresNothing()
    {
        NewConnectionDialog* dialog = open();
        QSignalSpy finished(dialog, &QDialog::finished);
        fill(dialog, QStringLiteral("NAS"), serverAddress(), RcloneServer::shared().user(), RcloneServer::shared().password());
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        dialog->findChild<QWidget*>(QStringLiteral("closeButton"))->setFocus();
        QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QVERIFY(connections().connections().isEmpty());
    }

    void anEditRenamesTheConnectionOnItsJobs()
    {
        // Two jobs belong to the connection that is renamed and one to another, so the test sees
        // both that the right jobs change and that the others don't.
        awaitTask(Job::insert(jobOf("Photos", "NAS")));
        awaitTask(Job::insert(jobOf("Music", "NAS")));
        awaitTask(Job::insert(jobOf("Docs", "Office")));
        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("NAS");
        fields.remoteAddress = serverAddress();
        fields.userName = RcloneServer::shared().user();
        fields.password = RcloneServer::shared().password();
        const ConnectionInfoPtr nas = ConnectionInfo::create(fields);
        // The same fields are used again for the second connection, so the two differ in nothing
        // but the name. The first keeps "NAS", as a later check confirms.
        fields.displayName = QStringLiteral("Office");
        const ConnectionInfoPtr office = ConnectionInfo::create(fields);
        awaitTask(connections().addConnection(nas));
        awaitTask(connections().addConnection(office));
        // The first connection added becomes the selected one. The end of the test depends on it,
        // as it checks that the selection follows the rename.
        QCOMPARE(connections().selectedConnection(), nas);

        NewConnectionDialog* dialog = open(nas);
        QVERIFY(dialog->isEditMode());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Edit Connection"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text(), RcloneServer::shared().password());
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        // Its own name may stay; another connection's may not.
        type(dialog, "displayNameField", QStringLiteral("Office"));
        // Changing the name makes another test necessary, so each new name is tested before the
        // save. Otherwise the message would be about the missing test and not about the name.
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        QCOMPARE(pressSave(dialog), QStringLiteral("Display name already exists. Please enter a different display name."));
        type(dialog, "displayNameField", QStringLiteral("Home NAS"));
        // Until the save the list entry is untouched.
        QCOMPARE(nas->displayName, QStringLiteral("NAS"));
        QCOMPARE(runTest(dialog), QStringLiteral("Successfully connected to the server"));
        QSignalSpy finished(dialog, &QDialog::finished);
        // The save is clicked directly and then waited for. It also rewrites jobs in the database,
        // so the dialog may still be open after the single round of events that pressSave()
        // allows.
        dialog->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTRY_COMPARE(finished.size(), 1);

        QCOMPARE(jobTitlesOf(QStringLiteral("Home NAS")), QStringList({"Music", "Photos"}));
        QVERIFY(jobTitlesOf(QStringLiteral("NAS")).isEmpty());
        QCOMPARE(jobTitlesOf(QStringLiteral("Office")), QStringList({"Docs"}));
        // The edited connection is still the first in the list, so the edit replaces the entry in
        // its place instead of adding one at the end.
        QCOMPARE(connections().connections().first()->displayName, QStringLiteral("Home NAS"));
        // The edited connection was the selected one: the edit is now.
        QCOMPARE(connections().selectedConnection()->displayName, QStringLiteral("Home NAS"));
        QCOMPARE(m_context->core().securePreferences().getString(QStringLiteral("connectionPassword.Home NAS")),
                 RcloneServer::shared().password());
    }
};

NIMBARA_TEST_MAIN(TestNewConnectionDialog)
#include "tst_newconnectiondialog.moc"
