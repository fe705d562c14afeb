// Requests to a loopback address reach only a listener of this user, or of the one other
// user the connection was saved against: a program of another user on the selected
// connection's port receives nothing, by any route a request takes, and the connection reads
// unreachable with that user named; this user's rclone answers as before; an rclone service
// of another account (a real rclone run as `nobody`) keeps working once the user tested the
// connection and saved it.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "strangerlistener.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "l10n/applocalizations.h"
#include "platform/socketholders.h"
#include "rclone/api.h"
#include "testmain.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

// Whether a request failed without an answer, refused for its listener.
bool refusedForItsListener(const HttpResponse& response)
{
    return !response.responded && response.listenerRefused && response.error == QNetworkReply::ConnectionRefusedError;
}

// "127.0.0.1:P" as the refusal names the listener's address.
QString listenerAddress(int port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

class TestListenerTrust : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreContext> m_core;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    ConnectionController& connections() { return m_core->connections(); }

    // Selects `connection` as the user does and waits for its probe.
    bool select(const ConnectionInfoPtr& connection)
    {
        QSignalSpy probed(&connections(), &ConnectionController::selectionProbed);
        connections().setSelectedConnection(connection);
        // A probe refused before it connects ends at once.
        return !probed.isEmpty() || probed.wait(kWaitMs);
    }

    // Every route a request to the selected connection takes: the version probe, a request
    // through the request frame, a folder listing, the connection test's listing and a job.
    // Gives how many of them reached rclone, and checks that each of the others was refused
    // for its listener.
    int routesAnswered(const ConnectionInfoPtr& connection)
    {
        int answered = 0;
        const auto count = [&answered](bool ok) { answered += ok ? 1 : 0; };
        count(awaitTask(API::getVersion(connection)).succeeded());
        const HttpResponse listing = awaitTask(API::listFolder(QStringLiteral("left"), QString(), OrderedJson::object()));
        count(listing.responded && listing.statusCode == 200);
        if (!listing.responded)
            [&] { QVERIFY2(refusedForItsListener(listing), qPrintable(listing.errorText)); }();
        count(!awaitTask(API::fetchRemoteItems()).isEmpty());
        count(!awaitTask(API::listRemotesAt(connection)).has_value());
        count(awaitTask(API::createDirectoryJob(QStringLiteral("left"), QStringLiteral("made"), JobGroupType::newFolder,
                                               m_view))
              == 0);
        return answered;
    }

private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_core = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
    }

    void cleanup()
    {
        m_core.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    // Another user's program on the port of the selected connection (whose rclone is not
    // running), reached as the address names it: nothing at all reaches it, not even a
    // request line, whichever route a request takes; the connection reads unreachable, and
    // why names that user. Over Qt's layer (https) nothing even connects.
    void strangerListenerIsSentNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("connects");
        QTest::newRow("by its address") << "http://127.0.0.1:%1" << true;
        QTest::newRow("by the name localhost") << "http://localhost:%1" << true;
        QTest::newRow("over Qt's layer") << "https://127.0.0.1:%1" << false;
    }
    void strangerListenerIsSentNothing()
    {
        QFETCH(QString, address);
        QFETCH(bool, connects);
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run a listener as another user");
        StrangerListener stranger(StrangerListener::User::nobody, StrangerListener::Peers::every);
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("Service");
        fields.remoteAddress = address.arg(stranger.port());
        fields.userName = QStringLiteral("me");
        fields.password = QStringLiteral("my-password");
        const ConnectionInfoPtr connection = ConnectionInfo::create(fields);

        QVERIFY(select(connection));
        QVERIFY(!connection->connected);
        QCOMPARE(routesAnswered(connection), 0);
        QVERIFY(connections().selectionUnreachable());
        const QString reason = connections().selectionUnreachableReason();
        QCOMPARE(reason, AppLocalizations::of().listenerOfAnotherUser(listenerAddress(stranger.port()),
                                                                      socketholders::userName(RcloneServer::kNobody)));
        QVERIFY(reason.contains(QLatin1String("nobody")));

        const std::optional<StrangerListener::Tally> tally = stranger.stop();
        QVERIFY(tally.has_value());
        QCOMPARE(tally->bytes, qint64(0));
        // The plain connections were made, and judged before anything went over them.
        QCOMPARE(tally->connections > 0, connects);
    }

    // This user's rclone answers every route; a test of the connection to it records no
    // other user, and the connection goes on reaching only this user's listeners.
    void thisUsersRcloneAnswers()
    {
        RcloneServer rclone;
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        const ConnectionInfoPtr connection = connectionTo(rclone);
        QVERIFY(awaitTask(API::testConnection(connection, m_view)).succeeded());
        QCOMPARE(connection->listenerOwner, std::nullopt);
        QVERIFY(select(connection));
        QVERIFY(connection->connected);
        QCOMPARE(routesAnswered(connection), 5);
        QVERIFY(!connections().selectionUnreachable());
        QVERIFY(QFileInfo::exists(rclone.folder(QStringLiteral("left")) + QStringLiteral("/made")));
    }

    // An rclone service of another account (rclone run as `nobody`) on a loopback port: until
    // the user tests the connection it is refused like any stranger; the test reaches it and
    // records its owner; the connection saved with that owner (and read back) reaches it by
    // every route while that user holds the port.
    void anotherAccountsRcloneOnceSavedAgainstIt()
    {
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run rclone as another user");
        RcloneServer rclone(RcloneServer::User::nobody);
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        ConnectionInfoPtr connection = connectionTo(rclone);
        connection->displayName = QStringLiteral("Service");

        QVERIFY(select(connection));
        QVERIFY(!connection->connected);
        QCOMPARE(routesAnswered(connection), 0);
        QVERIFY(connections().selectionUnreachableReason().contains(QLatin1String("nobody")));

        QVERIFY(awaitTask(API::testConnection(connection, m_view)).succeeded());
        QCOMPARE(connection->listenerOwner, std::optional<uint>(RcloneServer::kNobody));
        // As the connection is stored and read back.
        const ConnectionInfoPtr saved = ConnectionInfo::fromJson(connection->toJson());
        QCOMPARE(saved->listenerOwner, std::optional<uint>(RcloneServer::kNobody));
        QVERIFY(select(saved));
        QVERIFY(saved->connected);
        QCOMPARE(routesAnswered(saved), 5);
        QVERIFY(QFileInfo::exists(rclone.folder(QStringLiteral("left")) + QStringLiteral("/made")));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestListenerTrust)
#include "tst_listenertrust.moc"
