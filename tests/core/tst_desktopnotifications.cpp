// Notifications against a notification service on a private session bus.
#include "platform/desktopnotifications.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Stands in for the desktop's notification daemon (a click cannot be made on demand).
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds the Notify arguments that the tests compare; the id to replace, the icon, the hints
    // and the timeout are dropped.
    struct Posted {
        QString appName, summary, body;
        QStringList actions;
    };
    QList<Posted> posted;
    // Starts well away from the client's own count, which begins at 0, so mixing up the two kinds
    // of id would show: the first notification gets 41, the second 42.
    uint nextId = 41;

public Q_SLOTS:
    // Qt derives the D-Bus signature from these parameter types, so the unnamed ones must stay, in
    // this order, for a client's Notify call to match the slot.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        posted.append({appName, summary, body, actions});
        return nextId++;
    }
};

class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // With --nofork the bus stays this process's direct child, so cleanupTestCase can end it;
        // --print-address writes the address to stdout, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon (Debian package dbus) is required");
        QVERIFY(m_daemon.waitForReadyRead(5000));
        // The line ends in a newline, which must not become part of the address.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        // terminate() only asks the daemon to end; the wait keeps QProcess from being destroyed
        // while it still runs.
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void actionReturnsThePayload()
    {
        // Connections are cached by name, so two different names give two real bus clients and the
        // messages between them pass through the daemon.
        QDBusConnection serverBus = QDBusConnection::connectToBus(m_address, QStringLiteral("server"));
        QDBusConnection clientBus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(serverBus.isConnected() && clientBus.isConnected());
        FakeNotificationServer server;
        // The object is exported before the name is claimed, so a client that sees the service
        // also finds its object.
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

        DesktopNotifications notifications(clientBus);
        notifications.initialize();
        QSignalSpy responses(&notifications, &DesktopNotifications::notificationResponse);
        QCOMPARE(notifications.nextIdentifier(), 0);
        // The server lives in this same thread: waitFor spins an event loop in which Notify can be
        // answered, where a blocking wait would stall both sides.
        QVERIFY(QCoro::waitFor(notifications.showNotificationSyncCompleted(
            QStringLiteral("Backup"), QStringLiteral("Completed sync <b>"), QStringLiteral("Status: Success"),
            QStringLiteral("Files: 2 / 2"), QStringLiteral("Bytes: 10 B"), QStringLiteral("Execution type: Manual"),
            QStringLiteral("job/7"))));
        QVERIFY(QCoro::waitFor(notifications.showNotificationSyncCompleted(
            QStringLiteral("Other"), {}, {}, {}, {}, {}, QStringLiteral("job/8"))));
        QCOMPARE(notifications.nextIdentifier(), 2);
        QCOMPARE(server.posted.size(), 2);
        QCOMPARE(server.posted[0].appName, QStringLiteral("Nimbara"));
        QCOMPARE(server.posted[0].summary, QStringLiteral("Backup"));
        QCOMPARE(server.posted[0].body, QStringLiteral("Completed sync &lt;b&gt;\nStatus: Success\nFiles: 2 / 2\n"
                                                       "Bytes: 10 B\nExecution type: Manual"));
        // Actions are a flat list of id and label pairs; only the first pair is compared, so
        // others may follow it.
        QCOMPARE(server.posted[0].actions.mid(0, 2), (QStringList{"syncDetails", "See details"}));

        // Another application's notification id is ignored; ours brings back the payload.
        auto invoke = [&](uint id) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << id << QStringLiteral("syncDetails");
            serverBus.send(signal);
        };
        // One sender's messages arrive in order, so once the answer to 41 is here, 999 has been
        // handled too, and a count of 1 proves that it gave no response.
        invoke(999);
        invoke(41);
        QVERIFY(responses.wait(5000));
        QCOMPARE(responses.size(), 1);
        const auto response = responses.first().first().value<NotificationResponse>();
        QCOMPARE(response.payload, QStringLiteral("job/7"));
        QCOMPARE(response.actionId, QStringLiteral("syncDetails"));
    }

    void fallsBackWithoutAService()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("lonely"));
        DesktopNotifications notifications(bus);
        QString shown;
        // The fallback's true must come back as the result of the show call, and title and payload
        // are joined so that one comparison covers both.
        notifications.setFallback([&](const QString& title, const QString&, const QString& payload) {
            shown = title + u'|' + payload;
            return true;
        });
        QVERIFY(QCoro::waitFor(notifications.showNotificationSyncCompleted(QStringLiteral("T"), {}, {}, {}, {}, {},
                                                                           QStringLiteral("job/1"))));
        QCOMPARE(shown, QStringLiteral("T|job/1"));
        QSignalSpy responses(&notifications, &DesktopNotifications::notificationResponse);
        notifications.deliverFallbackClick(QStringLiteral("job/1"));
        // Checked without waiting, so deliverFallbackClick has to emit the response before it
        // returns.
        QCOMPARE(responses.size(), 1);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

NIMBARA_TEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktopnotifications.moc"
