// Runs across the windows of the app: the main window's context and a secondary window's
// context in this process, joined by the real inter-window channel, run jobs on the real
// rclone (bandwidth-limited, so the first run is still going when the second is asked for).
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "temppreferences.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/alertnotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/windowrunregistry.h"
#include "l10n/applocalizations.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;
constexpr qint64 kSize = 1024 * 1024;

// The runs a window's job monitor has been handed: the requests rclone accepted from it.
qsizetype runsSent(const CoreContext& window)
{
    return window.jobGroups().jobGroupInfosNoWait().size();
}

bool monitorIdle(const CoreContext& core)
{
    return core.jobStatus().activeCount() == 0 && core.jobStatus().queuedCount() == 0;
}

} // namespace

class TestWindowRunRegistry : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreContext> m_main;
    std::unique_ptr<CoreContext> m_secondary;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    CoreContext& window(const QString& name) const { return name == QLatin1String("main") ? *m_main : *m_secondary; }

    // The secondary window's context, connected to the main window's server.
    bool connectSecondary()
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.windowId = 1;
        options.process.serverPort = m_main->commServer()->port();
        options.process.commClientAuthKey = m_main->windowProcess().commClientAuthKey;
        options.process.serverProcess = QCoreApplication::applicationPid();
        m_secondary = std::make_unique<CoreContext>(options);
        m_secondary->commClient()->setExitHandler([](int code) { qFatal("unexpected exit %d", code); });
        QSignalSpy authenticated(m_main->commServer(), &CommServer::clientAuthenticated);
        return QCoro::waitFor(m_secondary->commClient()->connect(options.process.commClientAuthKey))
               && authenticated.wait(kWaitMs);
    }

    // A file that takes rclone about ten seconds to copy until the limit is lifted.
    void slowSource(const QString& folder)
    {
        RcloneServer::shared().writeFile(QStringLiteral("left"), folder + QStringLiteral("/data.bin"), QByteArray(kSize, 'd'));
        RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("100k")}});
    }

    void liftLimit() { RcloneServer::shared().call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}}); }

    // Waits until `window` follows a run of its own (the monitor has it).
    static bool following(const CoreContext& window)
    {
        return QTest::qWaitFor([&] { return window.jobStatus().activeCount() > 0; }, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSharedRclone()); }

    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        m_main = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        QVERIFY(m_main->commServer()->start());
        m_main->windowRuns()->setFollowInterval(std::chrono::milliseconds(100));
        QVERIFY(connectSecondary());
        // Both windows send to the shared server.
        selectSharedRclone();
    }

    void cleanup()
    {
        liftLimit();
        for (CoreContext* core : {m_secondary.get(), m_main.get()}) {
            if (core)
                QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(*core), kWaitMs);
        }
        checkNoPasswordLogged();
        m_secondary.reset();
        m_main.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    // A run asked for in one window while a run of another window on the same places (or of
    // the same job) is going does not start: the user is told why, the history says so, and
    // rclone gets no second job. Runs elsewhere start.
    void runsOfOtherWindowsAreRespected_data()
    {
        QTest::addColumn<QString>("first");   // the window whose run goes first
        QTest::addColumn<QString>("second");  // the window asked to run next
        QTest::addColumn<QString>("next");    // the job it runs: the same, one reading the first's destination, one elsewhere
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same job, main window first") << "main" << "secondary" << "same" << true;
        QTest::newRow("the same job, secondary window first") << "secondary" << "main" << "same" << true;
        QTest::newRow("reads the destination of the first") << "main" << "secondary" << "onward" << true;
        QTest::newRow("another window's run elsewhere") << "secondary" << "main" << "elsewhere" << false;
    }
    void runsOfOtherWindowsAreRespected()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, next);
        QFETCH(bool, refused);
        slowSource(QStringLiteral("big"));
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("other/a.txt"), "a");
        const Job job = storedJob(QStringLiteral("Nightly"), JobRunner::kTypeSync, QStringLiteral("left"),
                                  QStringLiteral("big"), QStringLiteral("right"), QStringLiteral("big"));
        Job nextJob = job;
        if (next == QLatin1String("onward"))
            nextJob = storedJob(QStringLiteral("Onward"), JobRunner::kTypeCopy, QStringLiteral("right"),
                                QStringLiteral("big"), QStringLiteral("right"), QStringLiteral("far"));
        else if (next == QLatin1String("elsewhere"))
            nextJob = storedJob(QStringLiteral("Elsewhere"), JobRunner::kTypeCopy, QStringLiteral("left"),
                                QStringLiteral("other"), QStringLiteral("right"), QStringLiteral("other"));
        QVERIFY(window(first).jobRunner().runJob(job, m_view));
        QVERIFY(following(window(first)));
        // The main window's scheduler learns of the run without asking.
        QCOMPARE(m_main->jobRunner().runningOverlap(nextJob),
                 refused ? std::optional<QString>(QStringLiteral("Nightly")) : std::nullopt);

        CoreContext& asked = window(second);
        QVERIFY(asked.jobRunner().runJob(nextJob, m_view));
        if (!refused) {
            QTRY_COMPARE_WITH_TIMEOUT(runsSent(asked), 1, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("other/a.txt")), kWaitMs);
            QVERIFY(!asked.alerts().state().visible);
            return;
        }
        const QString reason = AppLocalizations::of().runOfAnotherWindowInTheWay(QStringLiteral("Nightly"));
        QTRY_VERIFY_WITH_TIMEOUT(asked.alerts().state().visible, kWaitMs);
        QVERIFY2(asked.alerts().state().message.endsWith(reason), qPrintable(asked.alerts().state().message));
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(History::getHistoryOfJob(nextJob.id.value())).isEmpty(), kWaitMs);
        const QList<History> runs = awaitTask(History::getHistoryOfJob(nextJob.id.value()));
        const auto refusal = std::find_if(runs.cbegin(), runs.cend(), [](const History& run) {
            return run.status.value() == QLatin1String("error");
        });
        QVERIFY(refusal != runs.cend());
        QVERIFY2(refusal->failureDetails.value().endsWith(reason), qPrintable(refusal->failureDetails.value()));
        QCOMPARE(runsSent(asked), 0);

        // Once the first run has ended, the job runs from either window.
        liftLimit();
        QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(window(first)), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_main->windowRuns()->claimCount(), 0, kWaitMs);
        asked.alerts().clearAlert();
        QVERIFY(asked.jobRunner().runJob(nextJob, m_view));
        QTRY_COMPARE_WITH_TIMEOUT(runsSent(asked), 1, kWaitMs);
        QVERIFY(!asked.alerts().state().visible);
        if (next == QLatin1String("onward"))
            QTRY_VERIFY_WITH_TIMEOUT(RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("far/data.bin")), kWaitMs);
    }

    // A secondary window that goes away (closed or crashed) leaves its run going in rclone:
    // the run counts until rclone says it has ended.
    void runOfAWindowThatWentAwayCountsUntilItEnds()
    {
        slowSource(QStringLiteral("big"));
        const Job job = storedJob(QStringLiteral("Nightly"), JobRunner::kTypeSync, QStringLiteral("left"),
                                  QStringLiteral("big"), QStringLiteral("right"), QStringLiteral("big"));
        QVERIFY(m_secondary->jobRunner().runJob(job, m_view));
        QVERIFY(following(*m_secondary));
        QTRY_COMPARE_WITH_TIMEOUT(m_main->windowRuns()->claimCount(), 1, kWaitMs);

        QSignalSpy removed(m_main->commServer(), &CommServer::clientRemoved);
        m_secondary->commClient()->disconnect();
        QVERIFY(removed.wait(kWaitMs));
        // The main window asks rclone about the run many times while it copies a good part more.
        const auto copied = [] {
            return RcloneServer::shared().call(QStringLiteral("core/stats")).value(QStringLiteral("bytes")).toInteger();
        };
        const qint64 before = copied();
        QTRY_VERIFY_WITH_TIMEOUT(copied() >= before + 200 * 1024, kWaitMs);
        QCOMPARE(m_main->jobRunner().runningOverlap(job), std::optional<QString>(QStringLiteral("Nightly")));

        liftLimit();
        QTRY_VERIFY_WITH_TIMEOUT(!m_main->jobRunner().runningOverlap(job), kWaitMs);
        QCOMPARE(m_main->windowRuns()->claimCount(), 0);
    }

    // A secondary window that cannot ask the main window does not start the run.
    void runWithoutTheMainWindowIsRefused()
    {
        const Job job = storedJob(QStringLiteral("Nightly"), JobRunner::kTypeCopy, QStringLiteral("left"),
                                  QStringLiteral("big"), QStringLiteral("right"), QStringLiteral("big"));
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("big/a.txt"), "a");
        m_secondary->commClient()->disconnect();
        QVERIFY(m_secondary->jobRunner().runJob(job, m_view));
        QTRY_VERIFY_WITH_TIMEOUT(m_secondary->alerts().state().visible, kWaitMs);
        QVERIFY(m_secondary->alerts().state().message.endsWith(AppLocalizations::of().otherWindowsNotAsked()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_secondary->jobRunner().runningOverlap(job), kWaitMs);
        QCOMPARE(runsSent(*m_secondary), 0);
        QVERIFY(!RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("big/a.txt")));
    }

    // What a claim carries: fingerprints of the places, not their text, and a cut title.
    void claimsTravelAsFingerprints()
    {
        JobRunner::RunPlaces places;
        places.jobId = 42;
        places.srcFs = QStringLiteral("secret-remote:Private/Photos");
        places.dstFs = QStringLiteral("/home/user/Ünïcode");
        places.bisync = true;
        places.title = QString(500, u'T');
        const QString payload = WindowRunRegistry::encodeClaim(7, places);
        QVERIFY(!QByteArray::fromBase64(payload.toLatin1()).contains("Private"));
        const auto decoded = WindowRunRegistry::decodeClaim(payload);
        QVERIFY(decoded);
        QCOMPARE(decoded->first, quint64(7));
        const JobRunner::RunPlaces sent = decoded->second;
        QCOMPARE(sent.jobId, qint64(42));
        QVERIFY(sent.bisync);
        QCOMPARE(sent.title.size(), WindowRunRegistry::kMaxTitleLength);
        QVERIFY(JobRunner::runsOverlap(sent, WindowRunRegistry::fingerprinted(places)));
        for (const QString& malformed : {QStringLiteral("not base64 !"), QString::fromLatin1(QByteArray("[1]").toBase64()),
                                         QString::fromLatin1(QByteArray("{\"run\":1}").toBase64())})
            QVERIFY(!WindowRunRegistry::decodeClaim(malformed));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestWindowRunRegistry)
#include "tst_windowrunregistry.moc"
