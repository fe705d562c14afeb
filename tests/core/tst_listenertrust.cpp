// Requests to an address of this machine reach only a listener of this user, or of the one
// other user the connection was saved against: a program of another user on the selected
// connection's port receives nothing, by any route a request takes and however the address
// names this machine (a loopback address, "localhost", the unspecified address, an address
// of one of its interfaces), over plain HTTP and TLS alike, and the connection reads
// unreachable with that user named; this user's rclone answers as before; an rclone service
// of another account (a real rclone run as `nobody`) is named by the user's test, reached
// only once the user trusts it, and keeps working once the connection is saved.
#include "applicationproxy.h"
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
#include <QNetworkInterface>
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

// An address of this machine that is not a loopback address (an IPv4 one where there is
// one); none on a machine that has only loopback addresses.
QString ownAddress()
{
    QString found;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.isLinkLocal() || !address.scopeId().isEmpty())
            continue;
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
        if (found.isEmpty() && address.protocol() == QAbstractSocket::IPv6Protocol)
            found = address.toString();
    }
    return found;
}

// An address as a URL and a refusal write it beside a port: an IPv6 address in brackets.
QString bracketed(const QString& host)
{
    return host.contains(u':') ? u'[' + host + u']' : host;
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
    // request line or a TLS handshake, whichever route a request takes; the connection reads
    // unreachable, and why names that user and the address the connection reached. Behind a
    // proxy (Qt's layer), where the stranger is the proxy, nothing even connects.
    void strangerListenerIsSentNothing_data()
    {
        QTest::addColumn<QString>("address");    // %1: the port; "own": this machine's own address
        QTest::addColumn<QString>("listensOn");
        QTest::addColumn<QString>("reached");    // as the refusal names it
        QTest::addColumn<bool>("behindProxy");
        QTest::newRow("by its address") << "http://127.0.0.1:%1" << "127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("by the name localhost") << "http://localhost:%1" << "127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("over TLS") << "https://127.0.0.1:%1" << "127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("over TLS at 0.0.0.0") << "https://0.0.0.0:%1" << "127.0.0.1" << "127.0.0.1" << false;
        QTest::newRow("over TLS at ::") << "https://[::]:%1" << "::1" << "::1" << false;
        QTest::newRow("at this machine's own address") << "http://own:%1" << "0.0.0.0" << "own" << false;
        QTest::newRow("over TLS at this machine's own address") << "https://own:%1" << "0.0.0.0" << "own" << false;
        QTest::newRow("behind a proxy that is the stranger") << "http://rclone.invalid:5572" << "127.0.0.1"
                                                             << "127.0.0.1" << true;
    }
    void strangerListenerIsSentNothing()
    {
        QFETCH(QString, address);
        QFETCH(QString, listensOn);
        QFETCH(QString, reached);
        QFETCH(bool, behindProxy);
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run a listener as another user");
        if (reached == QLatin1String("own")) {
            reached = ownAddress();
            if (reached.isEmpty())
                QSKIP("this machine has no address but its loopback addresses");
            qInfo("this machine's own address: %s", qPrintable(reached));
            address.replace(QLatin1String("://own:"), QStringLiteral("://%1:").arg(bracketed(reached)));
        }
        StrangerListener stranger(StrangerListener::User::nobody, StrangerListener::Peers::every, listensOn);
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        std::unique_ptr<ProxyForApplication> proxy;
        if (behindProxy)
            proxy = std::make_unique<ProxyForApplication>(stranger.port());
        ConnectionInfo::Fields fields;
        fields.displayName = QStringLiteral("Service");
        fields.remoteAddress = address.contains(QLatin1String("%1")) ? address.arg(stranger.port()) : address;
        fields.userName = QStringLiteral("me");
        fields.password = QStringLiteral("my-password");
        // Any certificate would do: no handshake ever begins.
        fields.disableSSLVerification = true;
        const ConnectionInfoPtr connection = ConnectionInfo::create(fields);

        QVERIFY(select(connection));
        QVERIFY(!connection->connected);
        QCOMPARE(routesAnswered(connection), 0);
        QVERIFY(connections().selectionUnreachable());
        const QString reason = connections().selectionUnreachableReason();
        QCOMPARE(reason, AppLocalizations::of().listenerOfAnotherUser(bracketed(reached) + u':' + QString::number(stranger.port()),
                                                                      socketholders::userName(RcloneServer::kNobody)));
        QVERIFY(reason.contains(QLatin1String("nobody")));

        const std::optional<StrangerListener::Tally> tally = stranger.stop();
        QVERIFY(tally.has_value());
        QCOMPARE(tally->bytes, qint64(0));
        // The own connections were made, and judged before anything went over them.
        QCOMPARE(tally->connections > 0, !behindProxy);
    }

    // This user's rclone answers every route, over plain HTTP and TLS; a test of the
    // connection to it records no other user, and the connection goes on reaching only this
    // user's listeners.
    void thisUsersRcloneAnswers_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }
    void thisUsersRcloneAnswers()
    {
        QFETCH(bool, tls);
        RcloneServer rclone(RcloneServer::User::thisUser, tls ? RcloneServer::Transport::tls : RcloneServer::Transport::plain);
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        const ConnectionInfoPtr connection = connectionTo(rclone);
        connection->disableSSLVerification = tls;
        QVERIFY(awaitTask(API::testConnection(connection, m_view)).succeeded());
        QCOMPARE(connection->listenerOwner, std::nullopt);
        QVERIFY(select(connection));
        QVERIFY(connection->connected);
        QCOMPARE(routesAnswered(connection), 5);
        QVERIFY(!connections().selectionUnreachable());
        QVERIFY(QFileInfo::exists(rclone.folder(QStringLiteral("left")) + QStringLiteral("/made")));
    }

    // An rclone service of another account (rclone run as `nobody`) on a loopback port, over
    // plain HTTP or TLS: until the user trusts it, it is refused like any stranger, the
    // user's own test included, which names its owner and records none; the test that trusts
    // that owner reaches it and records it; the connection saved with that owner (and read
    // back) reaches it by every route while that user holds the port.
    void anotherAccountsRcloneOnceSavedAgainstIt_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }
    void anotherAccountsRcloneOnceSavedAgainstIt()
    {
        QFETCH(bool, tls);
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run rclone as another user");
        RcloneServer rclone(RcloneServer::User::nobody, tls ? RcloneServer::Transport::tls : RcloneServer::Transport::plain);
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        ConnectionInfoPtr connection = connectionTo(rclone);
        connection->displayName = QStringLiteral("Service");
        connection->disableSSLVerification = tls;

        QVERIFY(select(connection));
        QVERIFY(!connection->connected);
        QCOMPARE(routesAnswered(connection), 0);
        QVERIFY(connections().selectionUnreachableReason().contains(QLatin1String("nobody")));

        const GetVersionResult untrusted = awaitTask(API::testConnection(connection, m_view));
        QVERIFY(!untrusted.responded);
        QCOMPARE(untrusted.refusedListenerOwner, std::optional<uint>(RcloneServer::kNobody));
        QCOMPARE(connection->listenerOwner, std::nullopt);

        QVERIFY(awaitTask(API::testConnection(connection, m_view, RcloneServer::kNobody)).succeeded());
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
