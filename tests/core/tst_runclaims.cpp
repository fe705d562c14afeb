// Runs across the windows of the app, whichever process runs each window: the main window's
// context beside a secondary window's (joined by the real inter-window channel) or beside a
// second main window's, which shares only the database and rclone with it (as a second
// start with "--password-command" does). They run jobs on the real rclone, bandwidth-limited
// so that the first run is still going when the second is asked for. The claims in the way
// of a run are followed to rclone's jobs and their owners.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "storedruns.h"
#include "temppreferences.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "db/history.h"
#include "db/job.h"
#include "jobs/alertnotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobrunner.h"
#include "jobs/jobstatusnotifier.h"
#include "jobs/runclaims.h"
#include "l10n/applocalizations.h"
#include "platform/processidentity.h"
#include "testmain.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTcpServer>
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

QList<QVariantMap> claimRows()
{
    return awaitTask(Database::perform([](SqliteConnection& connection) {
        return connection.query(QStringLiteral("SELECT * FROM runClaim ORDER BY id"));
    }));
}

// The reason a run of `title` in another window gives.
std::optional<QString> inTheWayOf(const QString& title)
{
    return AppLocalizations::of().runOfAnotherWindowInTheWay(title);
}

} // namespace

class TestRunClaims : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CoreContext> m_main;
    // A secondary window, or a second main window of the same configuration.
    std::unique_ptr<CoreContext> m_other;
    const ViewHandle m_view = ViewHandle::alwaysShown();

    CoreContext& window(const QString& name) const { return name == QLatin1String("main") ? *m_main : *m_other; }

    // The second window: a secondary window connected to the main window's server, or a
    // main window of its own (its own inter-window server, nothing shared but the database).
    bool openOther(const QString& kind)
    {
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        if (kind == QLatin1String("second main")) {
            m_other = std::make_unique<CoreContext>(options);
            return m_other->commServer()->start();
        }
        options.process.windowId = 1;
        options.process.serverPort = m_main->commServer()->port();
        options.process.commClientAuthKey = m_main->windowProcess().commClientAuthKey;
        options.process.serverProcess = QCoreApplication::applicationPid();
        m_other = std::make_unique<CoreContext>(options);
        m_other->commClient()->setExitHandler([](int code) { qFatal("unexpected exit %d", code); });
        QSignalSpy authenticated(m_main->commServer(), &CommServer::clientAuthenticated);
        return QCoro::waitFor(m_other->commClient()->connect(options.process.commClientAuthKey))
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

    // An rclone job of the shared server: a slow copy that runs on, or one that has ended.
    static qint64 rcloneJob(bool running)
    {
        RcloneServer& rclone = RcloneServer::shared();
        if (!running) {
            const qint64 id = rclone.call(QStringLiteral("rc/noop"), {{QStringLiteral("_async"), true}})
                                  .value(QStringLiteral("jobid")).toInteger();
            const bool finished = QTest::qWaitFor([&] {
                return rclone.call(QStringLiteral("job/status"), {{QStringLiteral("jobid"), id}})
                    .value(QStringLiteral("finished")).toBool();
            }, kWaitMs);
            return finished ? id : -1;
        }
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("held/data.bin"), QByteArray(kSize, 'h'));
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("10k")}});
        const QString source = rclone.folder(QStringLiteral("left")) + QStringLiteral("/held");
        const QString destination = rclone.folder(QStringLiteral("right")) + QStringLiteral("/held");
        return rclone
            .call(QStringLiteral("sync/copy"), {{QStringLiteral("srcFs"), source},
                                                {QStringLiteral("dstFs"), destination},
                                                {QStringLiteral("_async"), true}})
            .value(QStringLiteral("jobid"))
            .toInteger();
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
    }

    void cleanup()
    {
        liftLimit();
        for (CoreContext* core : {m_other.get(), m_main.get()}) {
            if (core)
                QTRY_VERIFY_WITH_TIMEOUT(monitorIdle(*core), kWaitMs);
        }
        checkNoPasswordLogged();
        // Stops the jobs no window follows.
        RcloneServer::shared().reset();
        m_other.reset();
        m_main.reset();
        m_dir.reset();
        m_prefs.reset();
    }

    // A run asked for in one window while a run of another window on the same places (or of
    // the same job) is going does not start: the user is told why, the history says so, and
    // rclone gets no second job; a due run there is skipped for the same reason. Runs
    // elsewhere start.
    void runsOfOtherWindowsAreRespected_data()
    {
        QTest::addColumn<QString>("kind");    // the other window: "secondary" or "second main"
        QTest::addColumn<QString>("first");   // the window whose run goes first
        QTest::addColumn<QString>("next");    // the job the other one runs: the same, one reading the first's destination, one elsewhere
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same job, main window first") << "secondary" << "main" << "same" << true;
        QTest::newRow("the same job, secondary window first") << "secondary" << "other" << "same" << true;
        QTest::newRow("the same job, in a second main window") << "second main" << "main" << "same" << true;
        QTest::newRow("the same job, second main window first") << "second main" << "other" << "same" << true;
        QTest::newRow("reads the destination of the first") << "secondary" << "main" << "onward" << true;
        QTest::newRow("another window's run elsewhere") << "second main" << "other" << "elsewhere" << false;
    }
    void runsOfOtherWindowsAreRespected()
    {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, next);
        QFETCH(bool, refused);
        QVERIFY(openOther(kind));
        // Both windows send to the shared server.
        selectSharedRclone();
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

        CoreContext& asked = window(first == QLatin1String("main") ? QStringLiteral("other") : QStringLiteral("main"));
        // The scheduler of the other window learns of the run before a due run.
        QCOMPARE(awaitTask(asked.jobRunner().runInTheWay(nextJob)), refused ? inTheWayOf(QStringLiteral("Nightly")) : std::nullopt);
        QVERIFY(asked.jobRunner().runJob(nextJob, m_view));
        if (!refused) {
            QTRY_COMPARE_WITH_TIMEOUT(runsSent(asked), 1, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("other/a.txt")), kWaitMs);
            QVERIFY(!asked.alerts().state().visible);
            return;
        }
        const QString reason = *inTheWayOf(QStringLiteral("Nightly"));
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
        QTRY_VERIFY_WITH_TIMEOUT(claimRows().isEmpty(), kWaitMs);
        asked.alerts().clearAlert();
        QVERIFY(asked.jobRunner().runJob(nextJob, m_view));
        QTRY_COMPARE_WITH_TIMEOUT(runsSent(asked), 1, kWaitMs);
        QVERIFY(!asked.alerts().state().visible);
        if (next == QLatin1String("onward"))
            QTRY_VERIFY_WITH_TIMEOUT(RcloneServer::shared().exists(QStringLiteral("right"), QStringLiteral("far/data.bin")), kWaitMs);
    }

    // A window that goes away (closed or crashed) leaves its run going in rclone: the run
    // counts until rclone says it has ended.
    void runOfAWindowThatWentAwayCountsUntilItEnds()
    {
        QVERIFY(openOther(QStringLiteral("secondary")));
        const ConnectionInfoPtr shared = selectSharedRclone();
        slowSource(QStringLiteral("big"));
        const Job job = storedJob(QStringLiteral("Nightly"), JobRunner::kTypeSync, QStringLiteral("left"),
                                  QStringLiteral("big"), QStringLiteral("right"), QStringLiteral("big"));
        QVERIFY(m_other->jobRunner().runJob(job, m_view));
        QVERIFY(following(*m_other));
        QTRY_COMPARE_WITH_TIMEOUT(claimRows().value(0).value(QStringLiteral("rcloneJobId")).toLongLong() > 0, true, kWaitMs);
        m_other.reset();
        // Its context took the process-wide connection source with it.
        API::setConnectionSource([shared] { return shared; });

        // The main window asks rclone about the run while it copies a good part more.
        const auto copied = [] {
            return RcloneServer::shared().call(QStringLiteral("core/stats")).value(QStringLiteral("bytes")).toInteger();
        };
        const qint64 before = copied();
        QTRY_VERIFY_WITH_TIMEOUT(copied() >= before + 200 * 1024, kWaitMs);
        QCOMPARE(awaitTask(m_main->jobRunner().runInTheWay(job)), inTheWayOf(QStringLiteral("Nightly")));

        liftLimit();
        QTRY_VERIFY_WITH_TIMEOUT(!awaitTask(m_main->jobRunner().runInTheWay(job)), kWaitMs);
        QVERIFY(claimRows().isEmpty());
    }

    // A claim in the way of a run (held by another window that never tells its run's end) is
    // judged by rclone's job first, then by whether its window still runs; a claim that never
    // got its job goes once its window has ended or after a while. A run in the way is named.
    void claimsInTheWayAreFollowed_data()
    {
        QTest::addColumn<QString>("job");     // its rclone job: "runs", "ended", "unknown" to rclone, or "none" yet
        // Where: the "selected" one, one "elsewhere", an rclone here that has "ended", or one
        // here that still listens on another loopback address than 127.0.0.1 ("ipv6", "tunnel").
        QTest::addColumn<QString>("server");
        // What the windows know of a server other than the selected one: a saved connection
        // whose rclone runs on "this machine", one whose rclone reported "another host" (a
        // loopback tunnel to it), the "embedded" rclone, or "nothing" (no saved connection).
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("ownerRuns");  // its window's process still runs (else its id went to another process)
        QTest::addColumn<bool>("old");        // claimed longer ago than the limit for a run to start
        QTest::addColumn<bool>("granted");
        QTest::newRow("its job ended, its window runs") << "ended" << "selected" << "nothing" << true << false << true;
        QTest::newRow("rclone no longer knows its job") << "unknown" << "selected" << "nothing" << true << false << true;
        QTest::newRow("its job runs") << "runs" << "selected" << "nothing" << true << true << false;
        QTest::newRow("its job runs, its window has ended") << "runs" << "selected" << "nothing" << false << false << false;
        QTest::newRow("not started yet") << "none" << "selected" << "nothing" << true << false << false;
        QTest::newRow("not started within the limit") << "none" << "selected" << "nothing" << true << true << true;
        QTest::newRow("not started, its window has ended") << "none" << "selected" << "nothing" << false << false << true;
        QTest::newRow("its job elsewhere, its window runs") << "runs" << "elsewhere" << "nothing" << true << false << false;
        QTest::newRow("its job elsewhere, its window has ended") << "runs" << "elsewhere" << "nothing" << false << false << true;
        QTest::newRow("its rclone has ended, its window runs") << "unknown" << "ended" << "this machine" << true << false << true;
        QTest::newRow("its embedded rclone has ended") << "unknown" << "ended" << "embedded" << true << false << true;
        QTest::newRow("its rclone listens on ::1, its window runs") << "unknown" << "ipv6" << "this machine" << true << false << false;
        QTest::newRow("its rclone's tunnel listens on 127.0.0.2") << "unknown" << "tunnel" << "this machine" << true << false << false;
        QTest::newRow("its rclone on ::1 has ended") << "unknown" << "ipv6 ended" << "this machine" << true << false << true;
        // A loopback port that leads to another host says nothing of that host's rclone when
        // it closes: the claim is followed by its window.
        QTest::newRow("its tunnel to another host has closed") << "unknown" << "ended" << "another host" << true << false << false;
        QTest::newRow("its tunnel has closed, its window has ended") << "unknown" << "ended" << "another host" << false << false << true;
        // Where no connection is saved, the address is all there is to judge by.
        QTest::newRow("an rclone no connection names has ended") << "unknown" << "ended" << "nothing" << true << false << true;
    }
    void claimsInTheWayAreFollowed()
    {
        QFETCH(QString, job);
        QFETCH(QString, server);
        QFETCH(QString, saved);
        QFETCH(bool, ownerRuns);
        QFETCH(bool, old);
        QFETCH(bool, granted);
        const ConnectionInfoPtr shared = selectSharedRclone();
        JobRunner::RunPlaces places;
        places.jobId = 42;
        places.srcFs = QStringLiteral("left:Private/Photos");
        places.dstFs = QStringLiteral("right:Photos");
        places.title = QStringLiteral("Nightly");
        const JobRunner::RunPlaces stored = RunClaims::fingerprinted(places);
        const qint64 pid = processidentity::currentPid();
        const QString mark = ownerRuns ? processidentity::startMark(pid) : QStringLiteral("another-boot/1");
        const qint64 rcloneJobId = job == QLatin1String("none") ? -1
                                   : job == QLatin1String("unknown") ? 987654
                                                                     : rcloneJob(job == QLatin1String("runs"));
        // The listener of an rclone of this machine, closed once its address is known when
        // that rclone has ended.
        QTcpServer here;
        const bool ipv6 = server.startsWith(QLatin1String("ipv6"));
        const QHostAddress loopback = ipv6 ? QHostAddress(QHostAddress::LocalHostIPv6)
                                      : server == QLatin1String("tunnel") ? QHostAddress(QStringLiteral("127.0.0.2"))
                                                                          : QHostAddress(QHostAddress::LocalHost);
        QVERIFY(here.listen(loopback));
        const QString host = ipv6 ? QStringLiteral("[::1]") : loopback.toString();
        const QString address = server == QLatin1String("selected") ? RcloneServer::shared().url()
                                : server == QLatin1String("elsewhere")
                                    ? QStringLiteral("http://10.0.0.2:5572")
                                    : QStringLiteral("http://%1:%2").arg(host).arg(here.serverPort());
        if (saved == QLatin1String("this machine") || saved == QLatin1String("another host")) {
            // Saved beside the selection, as the window has it: not probed now.
            m_main->connections().setSelectedConnection(shared);
            ConnectionInfo::Fields fields;
            fields.displayName = QStringLiteral("Saved");
            fields.remoteAddress = address;
            const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
            connection->setOsDirect(saved == QLatin1String("this machine") ? ConnectionController::thisMachineOs()
                                                                          : QStringLiteral("windows"));
            awaitTask(m_main->connections().addConnection(connection));
        }
        if (server.endsWith(QLatin1String("ended")))
            here.close();
        const qint64 claimedAt = QDateTime::currentMSecsSinceEpoch() - (old ? 3 * 60 * 1000 : 0);
        awaitTask(Database::perform([&](SqliteConnection& connection) {
            connection.execute(QStringLiteral("INSERT INTO runClaim (jobId, srcFs, dstFs, bisync, title, ownerPid, ownerMark, "
                                              "ownerToken, server, rcloneJobId, claimedAt, embedded) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {stored.jobId, stored.srcFs, stored.dstFs, stored.title, pid, mark, QStringLiteral("hung"),
                                address, rcloneJobId, claimedAt, saved == QLatin1String("embedded") ? 1 : 0});
        }));

        RunClaims claims(m_main->connections());
        const std::optional<QString> reason = awaitTask(claims.claim(1, places));
        QCOMPARE(reason, granted ? std::nullopt : inTheWayOf(QStringLiteral("Nightly")));
        const QList<QVariantMap> rows = claimRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("ownerToken")).toString() == claims.owner().token, granted);
        QCOMPARE(claims.heldCount(), granted ? 1 : 0);
        // The table holds fingerprints of the places, never their text.
        for (const QVariant& value : rows.first())
            QVERIFY(!value.toString().contains(QLatin1String("Photos")));
        claims.ended(1);
        QTRY_COMPARE(claimRows().size(), granted ? 0 : 1);
    }

    // Claims that cannot be read refuse the run, saying why.
    void unreadableClaimsRefuseTheRun()
    {
        selectSharedRclone();
        awaitTask(Database::perform([](SqliteConnection& connection) { connection.exec(QStringLiteral("DROP TABLE runClaim")); }));
        RunClaims claims(m_main->connections());
        JobRunner::RunPlaces places;
        places.srcFs = QStringLiteral("left:a");
        places.dstFs = QStringLiteral("right:a");
        QCOMPARE(awaitTask(claims.claim(1, places)), std::optional<QString>(AppLocalizations::of().otherRunsNotChecked()));
        QCOMPARE(claims.heldCount(), 0);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRunClaims)
#include "tst_runclaims.moc"
