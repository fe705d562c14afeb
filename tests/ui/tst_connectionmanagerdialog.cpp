// The connection manager as the shell opens it, against two real rclone servers started with
// credentials, the embedded rclone, a real database and a stub for a listing that the real
// server will not refuse on demand: its cards, connecting to another server and back, failed
// connects, deleting with the jobs that go along, the embedded rclone's start and self-update.
#include "connections/connectionmanagerdialog.h"

#include "awaittask.h"
#include "dialogs.h"
#include "freeports.h"
#include "rcloneconnection.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "connections/newconnectiondialog.h"
#include "db/job.h"
#include "kit/customfilledbutton.h"
#include "l10n/localization.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <signal.h>

namespace {

// Port 0 lets the system pick a free port. It is read before close(), which resets it; afterwards
// nothing listens there, so a connect is refused at once instead of running into a timeout.
QString closedPortAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

// Sets the name both in the record and in its text controller, so that the two agree whichever one
// the code under test reads.
ConnectionInfoPtr namedConnection(const QString& name, const QString& address, const QString& user = {},
                                  const QString& password = {})
{
    ConnectionInfoPtr connection = connectionTo(address, user, password);
    connection->displayName = name;
    connection->displayNameController()->setText(name);
    return connection;
}

// The same for a running test server, with the address and credentials that it reports itself.
ConnectionInfoPtr namedConnection(const QString& name, const RcloneServer& server)
{
    return namedConnection(name, server.url(), server.user(), server.password());
}

// A job reduced to what these tests need. The connection name is what ties it to a connection, and
// so decides whether it goes along when that connection is deleted. The child flag is the text
// "false" and the target list an empty JSON array, both stored as strings.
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

// Signal 0 delivers nothing and only checks that the process exists. The guard matters because
// kill() takes 0 and negative numbers as process groups: without it, a process id of 0, meaning
// nothing runs, would read as alive.
bool isAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The names in the remote list that the application currently holds. The tests use them to tell
// which server the list came from: "left" is on the shared server, "onlyOnSecond" on the second,
// "embeddedOnly" in the embedded rclone's configuration.
QStringList remoteNames(const AppContext& context)
{
    QStringList names;
    for (const auto& item : context.core().remotes().remoteItemList())
        names.append(item->remoteName);
    return names;
}

} // namespace

// The two servers are started once and run through all tests, while preferences, folder and
// context are built anew by init() and dropped by cleanup(). The tests open the dialog through the
// shell, act on its widgets by object name, and check the outcome both on the cards and in the
// controllers behind them.
class TestConnectionManagerDialog : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    RcloneServer m_second;
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the preferences and the folder, so it is also destroyed before them if
    // cleanup() has not already reset it.
    std::unique_ptr<AppContext> m_context;

    // This and the next accessor dereference the context, so they may be used only between its
    // creation in init() and its reset in cleanup().
    ConnectionController& connections() const { return m_context->core().connections(); }
    EmbeddedRcloneManager& embedded() const { return m_context->core().embeddedRclone(); }

    // Opens the manager by the shell's own route, which hands back no dialog; it is therefore
    // searched for among the top-level widgets. Asking for a visible one skips a manager that was
    // closed but is not deleted yet. Returns null when none is found.
    ConnectionManagerDialog* open()
    {
        m_context->shellServices().showConnectionManager(nullptr);
        ConnectionManagerDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* manager = qobject_cast<ConnectionManagerDialog*>(widget); manager && manager->isVisible())
                dialog = manager;
        }
        // The cards are looked up right after this call, so it waits until their container exists.
        if (dialog)
            (void)QTest::qWaitFor([dialog] { return dialog->findChild<QWidget*>(QStringLiteral("connectionCards")); });
        return dialog;
    }

    // Finds a shown card by its connection's name, or null. findChildren() also returns hidden
    // widgets, which the visibility test filters out. Callers look the card up again after each
    // action instead of keeping the pointer, so a card that was replaced meanwhile does no harm.
    static QFrame* cardOf(ConnectionManagerDialog* dialog, const QString& name)
    {
        for (QFrame* card : dialog->findChildren<QFrame*>(QStringLiteral("connectionCard"))) {
            if (card->isVisibleTo(dialog) && card->property("displayName").toString() == name)
                return card;
        }
        return nullptr;
    }

    // The names of the shown cards in the order in which findChildren() yields them; the tests
    // compare that order too, for instance First before Dead.
    static QStringList cardNames(ConnectionManagerDialog* dialog)
    {
        QStringList names;
        for (QFrame* card : dialog->findChildren<QFrame*>(QStringLiteral("connectionCard"))) {
            if (card->isVisibleTo(dialog))
                names.append(card->property("displayName").toString());
        }
        return names;
    }

    // The card of the embedded rclone, or null while none is shown.
    static QFrame* embeddedCard(ConnectionManagerDialog* dialog)
    {
        for (QFrame* card : dialog->findChildren<QFrame*>(QStringLiteral("embeddedCard"))) {
            if (card->isVisibleTo(dialog))
                return card;
        }
        return nullptr;
    }

    // The label of a card's connect button; empty without the card.
    static QString connectLabel(QFrame* card)
    {
        // Accepts a null card, so that a retrying comparison can go on asking while the card is
        // not there.
        auto* button = card ? card->findChild<QPushButton*>(QStringLiteral("connectButton")) : nullptr;
        return button ? button->text() : QString();
    }

    // Clicks the button by its object name. A failing QVERIFY leaves only this helper: the failure
    // is recorded, but the calling test goes on. click() does nothing on a disabled button.
    static void press(QFrame* card, const char* button)
    {
        QVERIFY(card);
        auto* pushButton = card->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY(pushButton);
        pushButton->click();
    }

    // The text of the shown selection line; empty when there is none, which is how the first test
    // recognises that nothing is selected.
    static QString selectedLine(ConnectionManagerDialog* dialog)
    {
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("selectedLine"))) {
            if (label->isVisibleTo(dialog))
                return label->text();
        }
        return {};
    }

    // The top dialog other than the busy one, once it is there.
    static QDialog* waitForTopDialog(int timeoutMs = 20000)
    {
        // Kept outside the lambda because the last dialog seen is still needed once the wait is
        // over.
        QDialog* top = nullptr;
        (void)QTest::qWaitFor(
            [&top] {
                top = topDialog();
                return top && top->objectName() != QLatin1String("loadingDialog")
                       && top->objectName() != QLatin1String("connectionManagerDialog");
            },
            timeoutMs);
        // If the time ran out with just the manager on top, the result is null, so callers verify
        // the pointer before they use it.
        return top && top->objectName() != QLatin1String("connectionManagerDialog") ? top : nullptr;
    }

    // Empty for a null dialog or one without a message label, so a missing dialog shows up as a
    // failed text comparison and not as a crash.
    static QString messageOf(QDialog* dialog)
    {
        auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("dialogMessage")) : nullptr;
        return label ? label->text() : QString();
    }

    // Matches the button by its visible text, which works because init() sets the language to
    // English. Returns false when no button has that text.
    static bool pressDialogButton(QDialog* dialog, const QString& label)
    {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->text() == label) {
                button->click();
                return true;
            }
        }
        return false;
    }

    // Starts the embedded rclone on the test's configuration file and then registers its
    // connection, which the manager needs in order to show the embedded card. The process runs on
    // until a test or cleanup() kills it.
    void startEmbedded()
    {
        QVERIFY(awaitTask(embedded().start(rcloneConfig(), QString(), QString(), QString())).success);
        awaitTask(embedded().registerInternalConnection());
        QVERIFY(connections().internalConnection());
    }

    QString rcloneConfig() const { return m_dir->filePath(QStringLiteral("rclone.conf")); }

private Q_SLOTS:
    // The environment is set before the servers start, because child processes inherit it:
    // whatever they look up under the home or configuration folder lands in the temporary one.
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        QVERIFY(RcloneServer::shared().start());
        QString error;
        // Passes the server's own explanation on, so that a start that fails can be understood
        // from the test output.
        QVERIFY2(m_second.start(&error), qPrintable(error));
    }

    // Builds a new application for each test. The preferences come first, since the settings below
    // are written into them, and those settings are in place before the context that uses them is
    // created.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        QFile config(rcloneConfig());
        QVERIFY(config.open(QIODevice::WriteOnly));
        // This remote exists in the embedded rclone's configuration alone, so finding it in the
        // remote list shows that the embedded rclone supplied the list.
        config.write("[embeddedOnly]\ntype = alias\nremote = /tmp\n");
        config.close();
        // Database, configuration and application folder all lie in the test's temporary folder,
        // so nothing carries over to the next test.
        Preferences::store().setValue(QStringLiteral("kvora.databaseFolder"), m_dir->filePath(QStringLiteral("db")));
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), rcloneConfig());
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), QString());

        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        options.embeddedRclone.startingPort = freshPortRange();
        options.embeddedRclone.applicationDir = m_dir->path();
        m_context = std::make_unique<AppContext>(options);
        // The tests compare labels and messages as English text.
        m_context->core().localization().apply(UILanguage::english);
        // open() goes through the shell services, so they are wired before a test can ask for the
        // dialog.
        compositionroot::wireServices(*m_context);
        // Both servers outlive the single test, so what an earlier one left on them is cleared
        // here.
        RcloneServer::shared().reset();
        m_second.reset();
        // Emptied last, so that nothing the set-up logged is still there when the test begins.
        Global::logger()->clear();
    }

    // QtTest calls this after a failed test too, so an embedded rclone does not stay behind.
    // Dialogs are closed and the process is killed while the context still exists, since both
    // depend on it.
    void cleanup()
    {
        closeAllDialogs();
        hideLoadingDialog();
        awaitTask(embedded().kill());
        checkNoPasswordLogged();
        m_second.printOutputIfFailed();
        // The context goes first, because its database and rclone configuration lie in the folder
        // that the next line removes.
        m_context.reset();
        m_dir.reset();
        m_preferences.reset();
    }

    void theCardsShowTheRecordsAndTheSelection()
    {
        // Nothing selected and no embedded rclone: no selected line, no embedded card.
        ConnectionManagerDialog* dialog = open();
        QVERIFY(dialog);
        QVERIFY(selectedLine(dialog).isEmpty());
        QVERIFY(!embeddedCard(dialog));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("externalListHeader")));
        QVERIFY(dialog->findChild<CustomFilledButton*>(QStringLiteral("newConnectionButton")));
        dialog->reject();
        closeAllDialogs();

        // One connection that answers and one that cannot. The first one added becomes the
        // selected one without a further call, which the line "Selected: First" below relies on.
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        const ConnectionInfoPtr dead = namedConnection(QStringLiteral("Dead"), closedPortAddress(), QStringLiteral("u"),
                                                       QStringLiteral("p"));
        // Saved against another account's listener, which its card names.
        dead->listenerOwner = RcloneServer::kNobody;
        awaitTask(connections().addConnection(first));
        awaitTask(connections().addConnection(dead));
        // The state is set by a probe that may still be running when the add is finished, hence
        // the wait.
        QTRY_VERIFY(first->connected);
        dialog = open();
        QCOMPARE(cardNames(dialog), QStringList({"First", "Dead"}));
        // Returns an empty string when the card has no such line. The card itself has to exist,
        // which the comparison of the names above has established.
        const auto trustedLine = [&dialog](const char* name) {
            const auto* line = cardOf(dialog, QLatin1String(name))->findChild<QLabel*>(QStringLiteral("trustedAccountLine"));
            return line ? line->text() : QString();
        };
        QCOMPARE(trustedLine("Dead"), QStringLiteral("Trusted account: nobody"));
        QCOMPARE(trustedLine("First"), QString());
        QCOMPARE(selectedLine(dialog), QStringLiteral("Selected: First"));
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("First"))), QStringLiteral("Connected"));
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("Dead"))), QStringLiteral("Connect"));
        QVERIFY(cardOf(dialog, QStringLiteral("First"))->property("selected").toBool());

        // A selection whose probe failed is named at the top but never reads "Connected".
        QSignalSpy probed(&connections(), &ConnectionController::selectionProbed);
        connections().setSelectedConnection(dead);
        // Waits until the probe is over. Before that, "Connect" would prove nothing, as the server
        // might simply not have answered yet.
        QTRY_COMPARE_WITH_TIMEOUT(probed.size(), 1, 10000);
        QTRY_COMPARE(selectedLine(dialog), QStringLiteral("Selected: Dead"));
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("Dead"))), QStringLiteral("Connect"));
        // The label goes by the selection: First has answered before, yet it drops to "Connect"
        // once it is no longer the selected one.
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("First"))), QStringLiteral("Connect"));
    }

    // The card says what the status line says: a selected server that a request has found gone
    // reads "Connect", in the open manager and in one opened afterwards.
    void aSelectionFoundGoneReadsNotConnected()
    {
        // A server of its own, because this test stops it; the shared one and the second one are
        // still needed by other tests.
        RcloneServer doomed;
        QString error;
        QVERIFY2(doomed.start(&error), qPrintable(error));
        const ConnectionInfoPtr gone = namedConnection(QStringLiteral("Gone"), doomed);
        awaitTask(connections().addConnection(gone));
        QTRY_VERIFY(connections().selectionConnected());
        // A QPointer, since this dialog is closed further down and may be deleted then, before the
        // variable takes the second one.
        QPointer<ConnectionManagerDialog> dialog = open();
        QVERIFY(dialog);
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("Gone"))), QStringLiteral("Connected"));

        doomed.stop();
        // Stopping the server tells the application nothing; it is this failing request that makes
        // the controller mark the selection as unreachable.
        QVERIFY(!awaitTask(API::getVersion(gone)).succeeded());
        QVERIFY(connections().selectionUnreachable());
        // The selection itself stays. Only its state has changed, and the open card follows
        // shortly after.
        QCOMPARE(connections().selectedConnection(), gone);
        QTRY_COMPARE(connectLabel(cardOf(dialog, QStringLiteral("Gone"))), QStringLiteral("Connect"));
        dialog->reject();
        closeAllDialogs();
        // The second manager did not exist when the server was found gone, so it has to read the
        // state and cannot depend on having been told of the change.
        dialog = open();
        QVERIFY(dialog);
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("Gone"))), QStringLiteral("Connect"));
    }

    void openingTheManagerChangesNothing()
    {
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        awaitTask(connections().addConnection(first));
        QTRY_VERIFY(first->connected);
        // Connecting and listing have to be over before the spies below are set up, or their late
        // signals would be counted against opening the manager.
        QTRY_VERIFY(remoteNames(*m_context).contains(QStringLiteral("left")));
        QSignalSpy changed(&connections(), &ConnectionController::changed);
        QSignalSpy probed(&connections(), &ConnectionController::selectionProbed);
        ConnectionManagerDialog* dialog = open();
        QVERIFY(dialog);
        // A signal that must not come cannot be waited for, so this allows 300 ms for a stray one
        // to arrive.
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(probed.size(), 0);
        QCOMPARE(connections().selectedConnection(), first);
    }

    void connectingToASecondServerAndBack()
    {
        // Puts a remote on the second server that the shared one lacks. Its presence in the list,
        // and later its absence, shows which server the list belongs to.
        m_second.call(QStringLiteral("config/create"),
                      {{QStringLiteral("name"), QStringLiteral("onlyOnSecond")},
                       {QStringLiteral("type"), QStringLiteral("alias")},
                       {QStringLiteral("parameters"), QJsonObject{{QStringLiteral("remote"), QStringLiteral("/tmp")}}}});
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        const ConnectionInfoPtr second = namedConnection(QStringLiteral("Second"), m_second);
        awaitTask(connections().addConnection(first));
        awaitTask(connections().addConnection(second));
        QTRY_VERIFY(remoteNames(*m_context).contains(QStringLiteral("left")));
        QVERIFY(!remoteNames(*m_context).contains(QStringLiteral("onlyOnSecond")));

        ConnectionManagerDialog* dialog = open();
        press(cardOf(dialog, QStringLiteral("Second")), "connectButton");
        // Selection, remote list and card label are updated one after another and not in one step,
        // so each has its own wait.
        QTRY_COMPARE_WITH_TIMEOUT(connections().selectedConnection(), second, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(remoteNames(*m_context).contains(QStringLiteral("onlyOnSecond")), 10000);
        QTRY_COMPARE(connectLabel(cardOf(dialog, QStringLiteral("Second"))), QStringLiteral("Connected"));
        QCOMPARE(connectLabel(cardOf(dialog, QStringLiteral("First"))), QStringLiteral("Connect"));
        QCOMPARE(selectedLine(dialog), QStringLiteral("Selected: Second"));
        // The probe recorded the server's version on the card.
        QVERIFY(!second->rcloneVersion.isEmpty() && second->rcloneVersion != QLatin1String("N/A"));

        press(cardOf(dialog, QStringLiteral("First")), "connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(connections().selectedConnection(), first, 10000);
        // Going back has to replace the list and not add to it: the second server's remote must be
        // gone and the first one's must be there.
        QTRY_VERIFY_WITH_TIMEOUT(!remoteNames(*m_context).contains(QStringLiteral("onlyOnSecond")), 10000);
        QVERIFY(remoteNames(*m_context).contains(QStringLiteral("left")));
        QTRY_COMPARE(connectLabel(cardOf(dialog, QStringLiteral("First"))), QStringLiteral("Connected"));
        // Neither a message nor the busy dialog may be left over the manager; no dialog at all is
        // accepted too.
        QVERIFY(!topDialog() || topDialog() == dialog);
    }

    // After a connect, the notice of its outcome shows at the foot of the dialog: one click on
    // Close, delivered where the user's pointer is, closes the dialog.
    void closeTakesOneClickAfterConnect()
    {
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        awaitTask(connections().addConnection(first));
        QPointer<ConnectionManagerDialog> dialog = open();
        QVERIFY(dialog);
        // The click below is sent to the native window, so that window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        press(cardOf(dialog, QStringLiteral("First")), "connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(connections().selectedConnection(), first, 10000);
        // The notice has to be showing when the click comes, as the test is about a Close button
        // that stays within reach beneath it.
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("snackBar")));
        // Waits for the busy dialog to go, since the click is meant to find the manager on top.
        QTRY_VERIFY(!topDialog() || topDialog() == dialog);
        auto* close = dialog->findChild<QAbstractButton*>(QStringLiteral("closeActionButton"));
        QVERIFY(close && close->isVisible());
        // Through the window, as the window system delivers it: to what is under the pointer.
        const QPoint where = close->mapTo(dialog, close->rect().center());
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, where);
        // Closing may also delete the dialog, in which case the QPointer is null; both count as
        // closed.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    void aFailedConnectLeavesTheSelection_data()
    {
        // The HTTP status the stub gives for the listing. 0 is no status but picks an address
        // where nothing listens, so the connect fails before any request.
        QTest::addColumn<int>("listingStatus");
        QTest::newRow("closed port") << 0;
        QTest::newRow("listing refused") << 401;
        QTest::newRow("listing failed") << 500;
    }

    void aFailedConnectLeavesTheSelection()
    {
        QFETCH(int, listingStatus);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // The version request succeeds, so with 401 and 500 the server looks reachable and only
        // the listing fails.
        stub.setReply("/core/version", StubReply::json(R"({"os":"linux","version":"v1.60.1"})"));
        stub.setReply("/config/listremotes", StubReply::json(R"({"error":"no"})", listingStatus));
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        const ConnectionInfoPtr other = namedConnection(
            QStringLiteral("Other"), listingStatus == 0 ? closedPortAddress() : stub.url(), QStringLiteral("u"),
            QStringLiteral("p"));
        // Added first and therefore selected, which makes it the selection that the failed connect
        // must leave alone.
        awaitTask(connections().addConnection(first));
        awaitTask(connections().addConnection(other));

        ConnectionManagerDialog* dialog = open();
        press(cardOf(dialog, QStringLiteral("Other")), "connectButton");
        QDialog* failed = waitForTopDialog();
        QVERIFY(failed);
        QCOMPARE(failed->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Connection failed"));
        // The message is the same for all three rows, whether the server was out of reach or
        // refused the listing.
        QCOMPARE(messageOf(failed), QStringLiteral("Unable to connect to the server. Please check your connection settings and server status and try again."));
        QCOMPARE(connections().selectedConnection(), first);
        // Shows that the connect got as far as the listing and failed there. With status 0 the
        // stub is not the target, so there is no request to look at.
        if (listingStatus != 0)
            QCOMPARE(stub.lastRequest().path, QByteArray("/config/listremotes"));
    }

    void deletingAsksNamingTheJobsThatGoAlong()
    {
        // Two jobs for Office, one for First and none for Spare, so the three deletions below each
        // meet a different case.
        awaitTask(Job::insert(jobOf("Photos", "Office")));
        awaitTask(Job::insert(jobOf("Music", "Office")));
        awaitTask(Job::insert(jobOf("Docs", "First")));
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        const ConnectionInfoPtr office = namedConnection(QStringLiteral("Office"), closedPortAddress());
        const ConnectionInfoPtr spare = namedConnection(QStringLiteral("Spare"), closedPortAddress());
        // First is added first and so becomes the selected connection, the one that may not be
        // deleted.
        for (const ConnectionInfoPtr& connection : {first, office, spare})
            awaitTask(connections().addConnection(connection));
        ConnectionManagerDialog* dialog = open();
        // Reads the database anew at each call, so the counts are those of the stored jobs and not
        // of a cached list.
        auto jobCount = [] { return awaitTask(Job::getAll()).size(); };

        // The selected connection is refused.
        press(cardOf(dialog, QStringLiteral("First")), "deleteButton");
        QDialog* refused = waitForTopDialog();
        QVERIFY(refused);
        QCOMPARE(messageOf(refused), QStringLiteral("Cannot delete selected connection"));
        refused->accept();
        QCOMPARE(connections().connections().size(), 3);

        // One with jobs asks first, naming how many; Cancel keeps everything.
        press(cardOf(dialog, QStringLiteral("Office")), "deleteButton");
        QDialog* question = waitForTopDialog();
        QVERIFY(question);
        QCOMPARE(messageOf(question), QStringLiteral("Delete the connection \"Office\"? Its 2 saved jobs will be deleted with it."));
        QVERIFY(pressDialogButton(question, QStringLiteral("Cancel")));
        // Gives a deletion started in spite of Cancel time to show before the cards and jobs are
        // counted.
        QTest::qWait(100);
        QCOMPARE(cardNames(dialog), QStringList({"First", "Office", "Spare"}));
        QCOMPARE(jobCount(), 3);

        press(cardOf(dialog, QStringLiteral("Office")), "deleteButton");
        question = waitForTopDialog();
        QVERIFY(question);
        QVERIFY(pressDialogButton(question, QStringLiteral("Delete")));
        QTRY_COMPARE(cardNames(dialog), QStringList({"First", "Spare"}));
        // Of the three jobs the two of Office are gone; the one that belongs to First is left.
        QCOMPARE(jobCount(), 1);

        // One without jobs goes at once.
        QSignalSpy finished(dialog, &ConnectionManagerDialog::actionFinished);
        press(cardOf(dialog, QStringLiteral("Spare")), "deleteButton");
        // The signal marks the end of the action. If the manager had put a question first, it
        // would be the top dialog at the next check.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!topDialog() || topDialog() == dialog);
        QTRY_COMPARE(cardNames(dialog), QStringList({"First"}));
        QCOMPARE(jobCount(), 1);
    }

    void aNewConnectionFromTheManagerGetsItsCard()
    {
        ConnectionManagerDialog* dialog = open();
        dialog->findChild<CustomFilledButton*>(QStringLiteral("newConnectionButton"))->click();
        NewConnectionDialog* form = nullptr;
        // The form opens as a child of the manager, possibly a little later. The assignment sits
        // inside the condition, so each retry searches again and the pointer is set once it
        // passes.
        QTRY_VERIFY((form = dialog->findChild<NewConnectionDialog*>()));
        QSignalSpy tested(form, &NewConnectionDialog::testFinished);
        // Field names with the text to type. The address is typed without the last character of
        // url(), and the connection test is still expected to succeed.
        const QList<QPair<const char*, QString>> texts = {
            {"displayNameField", QStringLiteral("Second")},
            {"remoteAddressField", m_second.url().chopped(1)},
            {"userNameField", m_second.user()},
            {"passwordField", m_second.password()}};
        for (const auto& [field, text] : texts) {
            auto* edit = form->findChild<QLineEdit*>(QLatin1String(field));
            // Typing replaces selected text, so a value already in the field does not mix with the
            // new one.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        form->findChild<QPushButton*>(QStringLiteral("testConnectionButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(tested.size(), 1, 10000);
        QDialog* passed = waitForTopDialog();
        QVERIFY(passed);
        QCOMPARE(messageOf(passed), QStringLiteral("Successfully connected to the server"));
        // The message of the connection test is dismissed before the form underneath is used
        // again.
        passed->accept();
        form->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
        QTRY_COMPARE(cardNames(dialog), QStringList({"Second"}));
        // As the only connection there is, the new one becomes the selected one on being saved,
        // without a press on its card.
        QTRY_COMPARE(connections().selectedConnection()->displayName, QStringLiteral("Second"));
        QTRY_COMPARE(connectLabel(cardOf(dialog, QStringLiteral("Second"))), QStringLiteral("Connected"));
    }

    void theEmbeddedRcloneStartsFromTheManager()
    {
        // Starting, registering and then killing leaves what this test needs: a registered
        // embedded connection, and so a card, with no process behind it. First is selected in
        // between, so the press below has a selection to change.
        startEmbedded();
        const ConnectionInfoPtr first = namedConnection(QStringLiteral("First"), RcloneServer::shared());
        awaitTask(connections().addConnection(first));
        connections().setSelectedConnection(first);
        awaitTask(embedded().kill());
        QVERIFY(!awaitTask(embedded().checkCurrentRcloneProcess()));

        ConnectionManagerDialog* dialog = open();
        QFrame* card = embeddedCard(dialog);
        QVERIFY(card);
        QCOMPARE(connectLabel(card), QStringLiteral("Connect"));
        // Cleared so that a getVersion entry found at the end can only come from after this point.
        m_context->core().callLog().clearLogs();
        press(card, "connectButton");
        // Checks for null first, as there may be no selection for a moment. The wait is long
        // because a process has to start before it can answer.
        QTRY_VERIFY_WITH_TIMEOUT(connections().selectedConnection() && connections().selectedConnection()->isInternal, 20000);
        QVERIFY(isAlive(embedded().processId()));
        QTRY_COMPARE(connectLabel(embeddedCard(dialog)), QStringLiteral("Connected"));
        // Shows that the remotes now come from the new process, as only its configuration file has
        // this one.
        QTRY_VERIFY_WITH_TIMEOUT(remoteNames(*m_context).contains(QStringLiteral("embeddedOnly")), 10000);
        // The embedded probe went into the call log.
        bool logged = false;
        for (const APICallLog& entry : m_context->core().callLog().state())
            logged = logged || entry.name == QLatin1String("getVersion");
        QVERIFY(logged);
    }

    // A start from the manager that fails says why, not only that the connection failed.
    void aFailedEmbeddedStartSaysWhy()
    {
        startEmbedded();
        awaitTask(embedded().kill());
        // Nothing is connected, as after a start that failed (the probe of the selection may
        // have reached the server while it was being ended).
        connections().setSelectedConnection(nullptr);
        // Set only after startEmbedded(), whose own start has to succeed. The same flag with two
        // values then makes the start from the manager fail before a process exists.
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"),
                                      QStringLiteral("--header=X-A:1 --header=X-B:2"));
        ConnectionManagerDialog* dialog = open();
        press(embeddedCard(dialog), "connectButton");
        QDialog* failed = waitForTopDialog();
        QVERIFY(failed);
        QCOMPARE(messageOf(failed),
                 QStringLiteral("Rclone was not started: the global flag --header is given more than once, and rclone "
                                "takes only one value of it from outside its command line, which every user of this "
                                "computer can read. Give the flag only once in the global flags."));
        // 0 stands for no process: the refused start left nothing running.
        QCOMPARE(embedded().processId(), 0);
    }

    void theSelfUpdateSaysItCannotRunAndStopsNothing()
    {
        startEmbedded();
        // Kept for the comparison at the end, where the same id shows that the process was neither
        // stopped nor replaced by a new one.
        const qint64 pid = embedded().processId();
        QVERIFY(isAlive(pid));
        ConnectionManagerDialog* dialog = open();
        press(embeddedCard(dialog), "selfUpdateButton");
        QDialog* confirm = waitForTopDialog();
        QVERIFY(confirm);
        QCOMPARE(confirm->objectName(), QStringLiteral("confirmSelfUpdateDialog"));
        // The question names the executable that the update would be run on.
        QVERIFY(!confirm->findChild<QLabel*>(QStringLiteral("executablePath"))->text().isEmpty());
        QVERIFY(pressDialogButton(confirm, QStringLiteral("Proceed")));
        QDialog* result = nullptr;
        // Waits for this dialog by name, since the question or the busy dialog may still be on top
        // when the wait begins.
        QTRY_VERIFY_WITH_TIMEOUT((result = topDialog()) && result->objectName() == QLatin1String("selfUpdateResultDialog"),
                                 10000);
        QCOMPARE(messageOf(result), QStringLiteral("Rclone selfupdate failed: -2"));
        // The failure must also end the dialog's updating state, not just be reported.
        QVERIFY(!dialog->isUpdating());
        QCOMPARE(embedded().processId(), pid);
        QVERIFY(isAlive(pid));
        // Beyond the process being alive, the manager itself must still regard it as its running
        // rclone.
        QVERIFY(awaitTask(embedded().checkCurrentRcloneProcess()));
    }
};

NIMBARA_TEST_MAIN(TestConnectionManagerDialog)
#include "tst_connectionmanagerdialog.moc"
