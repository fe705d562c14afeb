// The restart baseline of the embedded rclone's ten tracked values, and what the settings
// dialog does beyond a setting (database moves one at a time, restarts that take a new
// baseline or keep the old one, launch at login, the app lock), with the preference and
// encrypted stores in a temporary folder and the outside services replaced.
#include "awaittask.h"
#include "temppreferences.h"

#include "platform/credentialstore.h"
#include "settings/applock.h"
#include "settings/applocksettings.h"
#include "settings/securesharedpreferences.h"
#include "settings/settingsactions.h"
#include "settings/settingscommon.h"
#include "settings/settingscontroller.h"
#include "testmain.h"

#include <QTest>

#include <functional>
#include <memory>

#include <qcoro/qcorotimer.h>

namespace {

using Change = std::function<void(SettingsController&)>;

// A relocation that takes a while and records what it was asked.
QCoro::Task<DatabaseMoveResult> slowMove(QStringList* asked, QString folder)
{
    // The request is recorded before the first suspension, so a move that has started shows in the
    // list while it is still running.
    asked->append(folder);
    // The pause leaves the task unfinished when the caller gets it back. Without it the move would
    // be over at once, and the test could not catch a second request arriving during the first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    DatabaseMoveResult result;
    result.moved = true;
    co_return result;
}

// A restart that ends as told and, when it succeeds, records the executable it used, as the
// embedded rclone does.
QCoro::Task<RcloneStartResponse> restartWith(SettingsController* settings, bool succeed, SettingsState state)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The executable goes into the controller, not into the `state` copy, so after a successful
    // restart the live settings differ from the snapshot the restart was given. A failed restart
    // changes nothing.
    if (succeed)
        settings->updateLocalRcloneLocation(QStringLiteral("/usr/bin/rclone"));
    co_return RcloneStartResponse{succeed, state.rcloneGlobalFlags};
}

} // namespace

// QTest data columns hold their values by meta type, which this declares for the std::function.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Change)

class TestSettingsActions : public QObject {
    Q_OBJECT

private:
    // The members are declared from the preference store up to the objects built on it, so
    // implicit destruction would also take down the dependants first.
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<SettingsCommon> m_common;
    std::unique_ptr<AppLock> m_lock;

    // The returned object is given references to the fixture's members, so it must be gone before
    // cleanup() destroys them; each test keeps it in a local variable. A test fills in only the
    // service it exercises and leaves the others empty.
    std::unique_ptr<SettingsActions> makeActions(SettingsActions::Services services)
    {
        return std::make_unique<SettingsActions>(*m_settings, *m_secure, *m_lock, *m_common, std::move(services));
    }

private Q_SLOTS:
    // The temporary preferences come first, because the encrypted store and the load work on
    // whatever store is set at that moment. The load is awaited to its end, so each test starts
    // from loaded defaults. The lock is built anew as well, so no lock state passes from one test
    // to the next.
    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_secure = std::make_unique<SecureSharedPreferences>();
        m_settings = std::make_unique<SettingsController>(m_secure.get());
        awaitTask(m_settings->loadSettings());
        m_common = std::make_unique<SettingsCommon>(*m_settings);
        m_lock = std::make_unique<AppLock>();
    }

    // Releases the objects in the reverse of their dependencies: the baseline helper changes the
    // controller, which in turn was given a raw pointer to the encrypted store.
    void cleanup()
    {
        m_common.reset();
        m_settings.reset();
        m_secure.reset();
        m_preferences.reset();
    }

    // Each row changes one setting to a value other than its default, since writing the default
    // again would show no difference from the baseline. The first ten rows must ask for a restart.
    void everyTrackedValueMarksARestartAndIsRestored_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("tracked");
        QTest::newRow("executable") << Change([](SettingsController& c) { c.updateLocalRcloneLocation("/opt/rclone"); }) << true;
        QTest::newRow("configuration") << Change([](SettingsController& c) { c.updateLocalRcloneConfigLocation("/etc/r.conf"); }) << true;
        QTest::newRow("download folder") << Change([](SettingsController& c) { c.updateDefaultDownloadFolder("/srv/d"); }) << true;
        QTest::newRow("upload folder") << Change([](SettingsController& c) { c.updateDefaultUploadFolder("/srv/u"); }) << true;
        QTest::newRow("global flags") << Change([](SettingsController& c) { c.updateRcloneGlobalFlags("--transfers=8"); }) << true;
        QTest::newRow("config password") << Change([](SettingsController& c) { c.updateRcloneConfigPassword("pw"); }) << true;
        QTest::newRow("logging") << Change([](SettingsController& c) { c.updateRcloneLogEnabled(true); }) << true;
        QTest::newRow("log folder") << Change([](SettingsController& c) { c.updateRcloneLogFolder("/var/log/r"); }) << true;
        QTest::newRow("log file") << Change([](SettingsController& c) { c.updateRcloneLogFileName("r.log"); }) << true;
        QTest::newRow("log level") << Change([](SettingsController& c) { c.updateRcloneLogLevel(RcloneLogLevel::debug); }) << true;
        // The last two rows are the counterexamples. This switch is on by default, so turning it
        // off is a real change, yet it must leave no restart pending.
        QTest::newRow("stop with the app") << Change([](SettingsController& c) { c.updateKillRcloneWithApp(false); }) << false;
        QTest::newRow("database folder") << Change([](SettingsController& c) { c.updateDatabaseFolder("/srv/db"); }) << false;
    }

    void everyTrackedValueMarksARestartAndIsRestored()
    {
        QFETCH(Change, change);
        QFETCH(bool, tracked);
        // No baseline yet: nothing is pending.
        QVERIFY(!m_common->updateRestartPending(m_settings->state()));
        // A copy rather than a reference, so that the comparison after the restore still has the
        // values from before the change.
        const SettingsState before = m_settings->state();
        m_common->captureBaseline(before);
        change(*m_settings);
        // checkSettingsChanged() gives the bare comparison with the baseline;
        // updateRestartPending() must agree with it and also keeps the result that
        // rcloneRestartPending() reports later.
        QCOMPARE(m_common->checkSettingsChanged(m_settings->state()), tracked);
        QCOMPARE(m_common->updateRestartPending(m_settings->state()), tracked);
        // An untracked value is no part of the baseline, so there is nothing to restore for it.
        if (!tracked)
            return;
        m_common->restoreSettingsForRclone();
        // The whole state is compared, so the restore must bring back the changed value and also
        // leave every other field as it was.
        QCOMPARE(m_settings->state(), before);
        QVERIFY(!m_common->updateRestartPending(m_settings->state()));
        m_common->clearBaseline();
        QVERIFY(!m_common->hasBaseline());
        QVERIFY(!m_common->rcloneRestartPending());
    }

    void restartsTakeTheRunningSettingsOrKeepTheBaseline()
    {
        bool succeed = false;
        SettingsController* settings = m_settings.get();
        SettingsActions::Services services;
        // `succeed` is captured by reference and read at each call, so the test can switch the
        // outcome between two restarts. The lambda is a plain function that forwards to the
        // coroutine, whose arguments then live in its own frame and not in the closure.
        services.restartRclone = [settings, &succeed](SettingsState state) {
            return restartWith(settings, succeed, std::move(state));
        };
        auto actions = makeActions(std::move(services));
        m_common->captureBaseline(m_settings->state());
        m_settings->updateRcloneGlobalFlags(QStringLiteral("--transfers=8"));
        QVERIFY(m_common->updateRestartPending(m_settings->state()));

        // After a failed restart the old process settings still count: the baseline keeps the
        // default flags, and the changed flags stay pending for the next attempt.
        QVERIFY(!awaitTask(actions->restartRclone(m_settings->state())).success);
        QVERIFY(m_common->updateRestartPending(m_settings->state()));
        QCOMPARE(m_common->rcloneBaseline().rcloneGlobalFlags, std::optional<QString>(QStringLiteral("--s3-directory-markers")));

        succeed = true;
        QVERIFY(awaitTask(actions->restartRclone(m_settings->state())).success);
        QVERIFY(!m_common->rcloneRestartPending());
        QCOMPARE(m_common->rcloneBaseline().rcloneGlobalFlags, std::optional<QString>(QStringLiteral("--transfers=8")));
        // The executable the running rclone uses, not the one asked for.
        QCOMPARE(m_common->rcloneBaseline().localRcloneLocation, std::optional<QString>(QStringLiteral("/usr/bin/rclone")));
        // The restart itself changed the executable from empty to /usr/bin/rclone. A baseline
        // taken from the state passed in would lack that path and report a pending restart
        // straight away.
        QVERIFY(!m_common->updateRestartPending(m_settings->state()));
    }

    void databaseMovesRunOneAtATime()
    {
        QStringList asked;
        SettingsActions::Services services;
        services.relocateDatabase = [&asked](QString folder) { return slowMove(&asked, std::move(folder)); };
        auto actions = makeActions(std::move(services));
        // A QCoro task starts running when it is called, so this move is already under way up to
        // its pause although nobody awaits it yet. The blanks around the path check that it is
        // trimmed.
        auto first = actions->moveDatabaseFolder(QStringLiteral("  /srv/first  "));
        QVERIFY(actions->databaseMoveRunning());
        // The second request must be refused at once instead of being queued, while the first is
        // still in its 100 ms pause.
        const DatabaseMoveResult second = awaitTask(actions->moveDatabaseFolder(QStringLiteral("/srv/second")));
        QVERIFY(second.busy);
        QVERIFY(!second.moved);
        const DatabaseMoveResult done = awaitTask(std::move(first));
        QVERIFY(done.moved);
        // One entry proves two things: the refused request never reached the relocation service,
        // and the service got the path without its blanks.
        QCOMPARE(asked, QStringList{QStringLiteral("/srv/first")});
        QCOMPARE(m_settings->state().databaseFolder, QStringLiteral("/srv/first"));
        QVERIFY(!actions->databaseMoveRunning());
    }

    void launchAtLoginReturnsToTheStoredValueOnFailure()
    {
        QList<bool> registrations;
        bool accept = true;
        SettingsActions::Services services;
        // Records every request before answering, so refused ones are counted too. `accept` is
        // read at each call, which lets the test make a later registration fail.
        services.registerLaunchAtLogin = [&](bool enabled) {
            registrations.append(enabled);
            return accept;
        };
        auto actions = makeActions(std::move(services));
        QVERIFY(actions->setLaunchAtLogin(true));
        QVERIFY(m_settings->state().launchAtLogin);
        accept = false;
        QVERIFY(!actions->setLaunchAtLogin(false));
        // The refused switch-off must leave the setting on, both in memory and in the store, so
        // that the settings keep showing what is really registered.
        QVERIFY(m_settings->state().launchAtLogin);
        QCOMPARE(Preferences::store().value(QStringLiteral("kvora.launchAtLogin")).toBool(), true);
        // Exactly two calls: returning to the stored value must not register a second time.
        QCOMPARE(registrations, (QList<bool>{true, false}));
    }

    // The lock goes on only with a password, and an empty one never replaces it.
    void theAppLockGoesOnOnlyWithAPassword()
    {
        auto actions = makeActions({});
        m_lock->start(true);
        QCOMPARE(actions->setAppLockEnabled(true), AppLockChange::needsPassword);
        QVERIFY(!actions->appLockFlag());
        // A new encrypted store is asked, so the check does not depend on the instance the actions
        // use: the refusal must not have written the flag, not even as false.
        QVERIFY(!SecureSharedPreferences().contains(QLatin1String(applocksettings::kEnabledKey)));
        QVERIFY(!m_lock->isEnabled());
        QCOMPARE(actions->setAppLockPassword(QString()), AppLockChange::needsPassword);

        // Storing a password alone does not switch the lock on; the flag needs its own call, which
        // is accepted now that a password exists.
        QCOMPARE(actions->setAppLockPassword(QStringLiteral("pw")), AppLockChange::stored);
        QVERIFY(!m_lock->isEnabled());
        QCOMPARE(actions->setAppLockEnabled(true), AppLockChange::stored);
        QVERIFY(m_lock->isEnabled());
        // Switched on while the app runs, the lock locks nothing until the app locks.
        QVERIFY(!m_lock->isLocked());
        // An empty password is refused while the lock is on. Accepting it would leave an enabled
        // lock without a password.
        QCOMPARE(actions->setAppLockPassword(QString()), AppLockChange::needsPassword);
        QCOMPARE(actions->appLockPassword(), QStringLiteral("pw"));
        QVERIFY(m_lock->isEnabled());

        // Switching the lock off changes the flag only; the password stays stored.
        QCOMPARE(actions->setAppLockEnabled(false), AppLockChange::stored);
        QVERIFY(!m_lock->isEnabled());
        QVERIFY(!m_lock->isLocked());
        QCOMPARE(actions->appLockPassword(), QStringLiteral("pw"));
        // Neither value is a plain preference.
        QVERIFY(!Preferences::store().contains(QLatin1String(applocksettings::kEnabledKey)));
        QVERIFY(!Preferences::store().contains(QLatin1String(applocksettings::kPasswordKey)));
    }
};

NIMBARA_TEST_MAIN(TestSettingsActions)
#include "tst_settingsactions.moc"
