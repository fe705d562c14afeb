/*
 * Checks KeychainCredentialStore, and the password migration in SettingsController, against a live
 * secret service. initTestCase must succeed first: it redirects the environment, starts a bus,
 * then a keyring on that bus, and stores one entry as proof that writes work. The tests seed
 * entries through writeEntry, which uses QtKeychain directly, and then read or delete them through
 * the class under test. Coroutines are driven to completion with QCoro::waitFor, so each test body
 * runs as plain sequential code.
 */
#include "temppreferences.h"

#include "settings/settingscontroller.h"
#include "platform/keychaincredentialstore.h"
#include "settings/preferences.h"
#include "settings/securesharedpreferences.h"
#include "testmain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qt6keychain/keychain.h>

namespace {

const QString kPassword = QStringLiteral("kvora.rcloneConfigPassword");

// Takes its strings by value so the coroutine frame owns them across the suspension. A timeout
// gives an empty optional, and the && then returns false without touching the job, which deletes
// itself after finishing by default.
QCoro::Task<bool> writeEntry(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(KeychainCredentialStore::kService));
    job->setKey(key);
    job->setTextData(value);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, std::chrono::seconds(10));
    co_return finished && job->error() == QKeychain::NoError;
}

} // namespace

// Runs against a real secret service: a private session bus with an unlocked GNOME keyring
// in a temporary home, both ended with the test.
class TestKeychainCredentialStore : public QObject {
    Q_OBJECT
private:
    // Declared first so it is destroyed last, after both process objects whose files live in it.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(), "dbus-daemon is missing");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty(), "gnome-keyring-daemon is missing");
        // Set before either daemon starts, because child processes inherit these values. With the
        // XDG variables unset, config and data paths fall back to directories under the temporary
        // HOME.
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());

        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        // Waits for a complete line, so a partly written address is never read.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        // This snapshot has to follow the qputenv of the bus address, or the keyring would join a
        // different session bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted());
        m_keyring.write("throwaway-test-keyring");
        // The daemon reads the unlock password from standard input up to end of file, so closing
        // the channel lets it proceed.
        m_keyring.closeWriteChannel();
        // The secret-service client remembers a missing service, so nothing asks the keyring
        // before it owns its name on the bus (slow on a loaded machine).
        QDBusConnection probe = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("probe"));
        QTRY_VERIFY_WITH_TIMEOUT(probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")), 60000);
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        QVERIFY(QCoro::waitFor(writeEntry(QStringLiteral("probe"), QStringLiteral("1"))));
    }

    void cleanupTestCase()
    {
        // Every request was awaited; once the bus is gone, the next turn of the event loop
        // would end the process.
        testmain::settleAtExit() = false;
        m_keyring.kill();
        m_keyring.waitForFinished();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void readsAndDeletesAnEntry()
    {
        KeychainCredentialStore store;
        QVERIFY(QCoro::waitFor(writeEntry(QStringLiteral("entry"), QStringLiteral("s3cret"))));
        QCOMPARE(QCoro::waitFor(store.readPassword(QStringLiteral("entry"))), std::optional<QString>(QStringLiteral("s3cret")));
        QVERIFY(QCoro::waitFor(store.deletePassword(QStringLiteral("entry"))));
        QCOMPARE(QCoro::waitFor(store.readPassword(QStringLiteral("entry"))), std::nullopt);
        // Deleting an entry that is already gone must also report success.
        QVERIFY(QCoro::waitFor(store.deletePassword(QStringLiteral("entry"))));
    }

    void olderPasswordMovesIntoTheEncryptedStore()
    {
        TempPreferences prefs;
        SecureSharedPreferences secure;
        QVERIFY(QCoro::waitFor(writeEntry(kPassword, QStringLiteral("from-keychain"))));
        // Differs from the keychain value, so the checks below show which source won:
        // "from-keychain" must replace "old-plain".
        Preferences::store().setValue(kPassword, QStringLiteral("old-plain"));

        SettingsController controller(&secure, std::make_unique<KeychainCredentialStore>());
        QCoro::waitFor(controller.loadSettings());
        QCOMPARE(controller.state().rcloneConfigPassword, QStringLiteral("from-keychain"));
        QCOMPARE(secure.getString(kPassword), std::optional<QString>(QStringLiteral("from-keychain")));
        QVERIFY(!Preferences::store().contains(kPassword));
        // The first store was moved into the controller, so a separate one confirms the keychain
        // entry was removed.
        KeychainCredentialStore store;
        QCOMPARE(QCoro::waitFor(store.readPassword(kPassword)), std::nullopt);
        QVERIFY(!prefs.rawContent().contains("from-keychain"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "tst_keychaincredentialstore.moc"
