// The quit sequence of the main page on the offscreen platform: the question about running
// jobs across windows (every transfer the application started counts, from the moment its
// request is sent, also one kept out of the transfers list), the order of its steps, and the
// end of the embedded rclone, which stops rclone's jobs first so that no part of a file is
// left behind.
#include "awaittask.h"
#include "dialogs.h"
#include "freeports.h"
#include "logsearch.h"
#include "rcloneprocesses.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "connections/commclient.h"
#include "connections/commserver.h"
#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "context/corecontext.h"
#include "db/database.h"
#include "explorer/fileoperation.h"
#include "explorer/localfiledialogs.h"
#include "jobs/corestatsnotifier.h"
#include "jobs/jobgroupmanager.h"
#include "jobs/jobstatusnotifier.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/mainpage.h"
#include "shell/shellservices.h"
#include "shell/shellwindows.h"
#include "telemetry/usagedatacollector.h"
#include "util/global.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include <csignal>

using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 15000;

// The running-jobs question: the open dialog with a message (the page's start-up may show
// its no-connection dialog before or after it).
QDialog* quitQuestion()
{
    for (QDialog* dialog : dlgutil::openDialogs()) {
        if (dialog->findChild<QLabel*>(QStringLiteral("dialogMessage")))
            return dialog;
    }
    return nullptr;
}

// Answers the running-jobs question with OK or Cancel, with the question on top.
void answerQuitQuestion(bool ok)
{
    QDialog* asked = quitQuestion();
    for (QDialog* dialog : dlgutil::openDialogs()) {
        if (dialog != asked)
            dialog->reject();
    }
    QCOMPARE(topDialog(), asked);
    closeTopDialog(ok);
}

// The text of the busy indicator while it shows; empty without one.
QString busyText()
{
    for (QDialog* dialog : dlgutil::openDialogs()) {
        if (dialog->objectName() != QLatin1String("loadingDialog") || !dialog->isVisible())
            continue;
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("loadingText"));
        return label && label->isVisible() ? label->text() : QStringLiteral("(a bare indicator)");
    }
    return {};
}

FileItem fileItem(const QString& remote, const QString& path)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = QFileInfo(path).fileName();
    item.isDir = path.isEmpty();
    return item;
}

// The upload picker picks `files`.
class PickedFiles : public LocalFileDialogs {
public:
    QStringList files;
    QCoro::Task<QStringList> pickFiles(QString) override { co_return QStringList(files); }
    QCoro::Task<QString> pickFolder() override { co_return QString(); }
    void showMessage(const QString&, const QString&) override {}
};

} // namespace

class TestQuitSequence : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    QList<int> m_exitCodes;
    QStringList m_order;  // the quit sequence's observable steps

    CoreContext& core() const { return m_context->core(); }

    // A fresh context of the main window, its server on a free port; `embeddedPorts` is where
    // its embedded rclone would start.
    void buildContext(int embeddedPorts = 0, std::chrono::milliseconds jobStopWait = 10s)
    {
        m_context.reset();
        CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
        options.process.serverPort = 0;
        options.embeddedRclone.jobStopWait = jobStopWait;
        if (embeddedPorts > 0)
            options.embeddedRclone.startingPort = embeddedPorts;
        m_context = std::make_unique<AppContext>(options);
        m_context->core().localization().apply(UILanguage::english);
        m_context->windows().setExitHandler([this](int code) {
            m_exitCodes.append(code);
            m_order.append(QStringLiteral("exit %1").arg(code));
        });
    }

    // A page inside a shown frame; its delayed steps wait an hour.
    std::unique_ptr<QWidget> makePage(MainPage** page)
    {
        auto frame = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        *page = new MainPage(*m_context);
        MainPage::Timing timing;
        timing.trayMs = timing.autoMountMs = timing.nasOfferMs = timing.updateCheckMs = 3600 * 1000;
        (*page)->setTiming(timing);
        layout->addWidget(*page);
        frame->resize(1000, 800);
        frame->show();
        return frame;
    }

    // The main window's embedded rclone, on the shared server's config with `globalFlags`,
    // started and registered as the application starts it.
    void startEmbedded(const QString& globalFlags)
    {
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), RcloneServer::shared().configPath());
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), globalFlags);
        buildContext(freshPortRange());
        compositionroot::wireServices(*m_context);
        const EmbeddedRcloneStart started = awaitTask(m_context->shellServices().startEmbeddedRclone());
        QVERIFY2(started.success, qPrintable(started.message));
        awaitTask(core().embeddedRclone().registerInternalConnection());
    }

    bool usageRecorded(const QString& name) const
    {
        for (const OrderedJson& event : core().usage().events()) {
            if (QString::fromStdString(event.value("event", std::string())) == name)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QVERIFY(startSharedRclone());
    }

    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        Global::logger()->clear();
        m_exitCodes.clear();
        m_order.clear();
        buildContext();
    }

    void cleanup()
    {
        closeAllDialogs();
        if (m_context)
            awaitTask(core().embeddedRclone().kill());
        m_context.reset();
        RcloneServer::shared().reset();
        m_dbDir.reset();
        m_prefs.reset();
    }

    void quitSequence_data()
    {
        QTest::addColumn<bool>("jobRunning");
        QTest::addColumn<QVariant>("killSetting");
        QTest::addColumn<QString>("answer");  // the button pressed, or empty when no question
        QTest::addColumn<QStringList>("order");
        const QStringList quits{QStringLiteral("question"), QStringLiteral("terminate"), QStringLiteral("kill"),
                                QStringLiteral("exit 0")};
        QTest::newRow("no job: no question")
            << false << QVariant() << QString()
            << QStringList{QStringLiteral("terminate"), QStringLiteral("kill"), QStringLiteral("exit 0")};
        QTest::newRow("job running, OK") << true << QVariant(true) << QStringLiteral("OK") << quits;
        QTest::newRow("job running, Cancel") << true << QVariant() << QStringLiteral("Cancel")
                                             << QStringList{QStringLiteral("question")};
        // Without a kill nothing waits between the broadcast and the exit: the window reads its
        // "terminate" only afterwards.
        QTest::newRow("job running, rclone kept")
            << true << QVariant(false) << QStringLiteral("OK")
            << QStringList{QStringLiteral("question"), QStringLiteral("exit 0"), QStringLiteral("terminate")};
    }
    void quitSequence()
    {
        QFETCH(bool, jobRunning);
        QFETCH(QVariant, killSetting);
        QFETCH(QString, answer);
        QFETCH(QStringList, order);
        if (killSetting.isValid())
            Preferences::store().setValue(QStringLiteral("kvora.killRcloneWithApp"), killSetting);

        // One secondary window (the real client of the channel) without jobs of its own.
        CommServer* server = core().commServer();
        QVERIFY(server->start());
        const QString key = core().windowProcess().commClientAuthKey;
        CommClient window(1, QHostAddress(QHostAddress::LocalHost), server->port(), QCoreApplication::applicationPid());
        window.setJobsRunningQuery([] { return false; });
        window.setExitHandler([this](int) { m_order.append(QStringLiteral("terminate")); });
        QSignalSpy authenticated(server, &CommServer::clientAuthenticated);
        QVERIFY(awaitTask(window.connect(key)));
        QVERIFY(authenticated.wait(kWaitMs));

        if (jobRunning)
            core().coreStats().setState({JobStatsItemJobId{7, StatsItem(), true}});
        bool flushedBeforeKill = false;
        m_context->shellServices().killEmbeddedRclone = [this, &flushedBeforeKill]() -> QCoro::Task<void> {
            // The windows were told before rclone goes.
            [[maybe_unused]] const bool told =
                QTest::qWaitFor([this] { return m_order.contains(QStringLiteral("terminate")); }, kWaitMs);
            flushedBeforeKill = !core().usage().timerActive();
            m_order.append(QStringLiteral("kill"));
            co_return;
        };

        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QPointer<MainPage> alive(page);
        auto quit = page->processMainAppQuit();
        if (!answer.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(quitQuestion() != nullptr, kWaitMs);
            m_order.append(QStringLiteral("question"));
            const QString expected = killSetting.isValid() && !killSetting.toBool()
                                         ? AppLocalizations::of().confirmCloseAppWhenJobsRunning()
                                         : AppLocalizations::of().confirmQuitAppAndCancelAllActiveTransfers();
            QCOMPARE(quitQuestion()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(), expected);
            // Nothing has gone before the answer.
            QVERIFY(m_exitCodes.isEmpty());
            QVERIFY(!m_order.contains(QStringLiteral("terminate")));
            answerQuitQuestion(answer == QStringLiteral("OK"));
        }
        awaitTask(std::move(quit));
        QTRY_COMPARE(m_order, order);
        QVERIFY(usageRecorded(QStringLiteral("on_process_main_app_quit")));
        QVERIFY(logContains(QStringLiteral("jobsRunning = ") + (jobRunning ? QStringLiteral("true") : QStringLiteral("false"))));
        if (order.contains(QStringLiteral("kill")))
            QVERIFY(flushedBeforeKill);
        if (answer == QStringLiteral("Cancel"))
            QVERIFY(alive);
    }

    void quitWhileATransferRunsAsks_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<bool>("atOnce");  // quit before the request has been answered
        QTest::newRow("paste, before any statistics poll") << "paste" << true;
        QTest::newRow("download kept out of the transfers list") << "download" << false;
        QTest::newRow("upload kept out of the transfers list") << "upload" << false;
    }

    // Every transfer the application started counts as running from the moment its request
    // is sent until its end is known: a paste a moment before the quit, and an upload or a
    // download while the settings keep them out of the transfers list. The question appears,
    // and Cancel keeps the transfer going to its end.
    void quitWhileATransferRunsAsks()
    {
        QFETCH(QString, transfer);
        QFETCH(bool, atOnce);
        constexpr qint64 kSize = 3 * 1024 * 1024;
        core().connections().setSelectedConnection(rcloneConnection());
        RcloneServer& rclone = RcloneServer::shared();
        rclone.call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("1M")}});
        bool killed = false;
        m_context->shellServices().killEmbeddedRclone = [&killed]() -> QCoro::Task<void> {
            killed = true;
            co_return;
        };
        SettingsController& settings = core().settings();
        settings.updateShowUploadJobs(false);
        settings.updateShowDownloadJobs(false);
        QTemporaryDir local;
        settings.updateDefaultDownloadFolder(local.path());
        PickedFiles picker;
        core().fileOperations().setLocalFileDialogs(&picker);
        const auto noPicker = qScopeGuard([this] { core().fileOperations().setLocalFileDialogs(nullptr); });
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        // Where the transfer writes, and how to read its size there.
        std::function<qint64()> written;
        const ViewHandle view = ViewHandle::alwaysShown();
        std::optional<QCoro::Task<qint64>> paste;
        if (transfer == QLatin1String("upload")) {
            QFile file(local.filePath(QStringLiteral("big.bin")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(kSize, 'u'));
            file.close();
            picker.files = {file.fileName()};
            awaitTask(core().fileOperations().uploadFilesLocalRclone(view, fileItem(QStringLiteral("right"), QString())));
            written = [&rclone] { return QFileInfo(rclone.folder(QStringLiteral("right")) + QStringLiteral("/big.bin")).size(); };
        } else {
            rclone.writeFile(QStringLiteral("left"), QStringLiteral("big.bin"), QByteArray(kSize, 'p'));
            const FileItem file = fileItem(QStringLiteral("left"), QStringLiteral("big.bin"));
            if (transfer == QLatin1String("paste")) {
                paste.emplace(core().fileOperations().copyFileItems(view, {file}, fileItem(QStringLiteral("right"), QString())));
                written = [&rclone] { return QFileInfo(rclone.folder(QStringLiteral("right")) + QStringLiteral("/big.bin")).size(); };
            } else {
                core().fileOperations().downloadFilesLocalRclone(view, {file});
                written = [&local] { return QFileInfo(local.filePath(QStringLiteral("big.bin"))).size(); };
            }
        }
        if (atOnce) {
            // The request is on its way; no statistics poll has seen the job.
            QVERIFY(core().coreStats().state().isEmpty());
        } else {
            // rclone has answered the request (its call-log entry is there) and writes.
            const QString name = transfer == QLatin1String("upload") ? QStringLiteral("Upload") : QStringLiteral("Download");
            const auto answered = [this, &name] {
                for (const APICallLog& entry : core().callLog().state()) {
                    if (entry.name == name)
                        return true;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(answered() && written() > 0, kWaitMs);
        }
        auto quit = page->processMainAppQuit();
        QTRY_VERIFY_WITH_TIMEOUT(quitQuestion(), kWaitMs);
        QCOMPARE(quitQuestion()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text(),
                 AppLocalizations::of().confirmQuitAppAndCancelAllActiveTransfers());
        answerQuitQuestion(false);
        awaitTask(std::move(quit));
        QVERIFY(!killed);
        QVERIFY(m_exitCodes.isEmpty());

        // The transfer goes on to its end, and then nothing counts as running.
        if (paste)
            QVERIFY(awaitTask(std::move(*paste)) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(written(), kSize, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!core().jobStatus().workRunning(), kWaitMs);
        for (const JobGroupInfoPtr& group : core().jobGroups().jobGroupInfosNoWait()) {
            QVERIFY(!group->jobFailed());
            QCOMPARE(group->visible(), transfer == QLatin1String("paste"));
        }
    }

    void silentWindowDoesNotHoldTheQuit()
    {
        CommServer* server = core().commServer();
        // Short against the default 5 s, and long enough for the busy window's answer on a
        // loaded machine (an answer after it counts that window as gone: no question).
        server->setResponseTimeout(1500ms);
        QVERIFY(server->start());

        // The first window authenticates and then never answers.
        QTcpSocket silent;
        silent.connectToHost(QHostAddress::LocalHost, quint16(server->port()));
        QVERIFY(silent.waitForConnected(kWaitMs));
        QSignalSpy authenticated(server, &CommServer::clientAuthenticated);
        const QString key = core().windowProcess().commClientAuthKey;
        silent.write("auth_key:1:" + key.toLatin1() + '\n');
        QVERIFY(authenticated.wait(kWaitMs));
        // The second one has a job running.
        CommClient busy(2, QHostAddress(QHostAddress::LocalHost), server->port(), QCoreApplication::applicationPid());
        busy.setJobsRunningQuery([] { return true; });
        busy.setExitHandler([](int) {});
        QVERIFY(awaitTask(busy.connect(key)));
        QVERIFY(authenticated.wait(kWaitMs));
        QCOMPARE(server->clientCount(), 2);

        MainPage* page = nullptr;
        auto frame = makePage(&page);
        QElapsedTimer clock;
        clock.start();
        auto quit = page->processMainAppQuit();
        QTRY_VERIFY_WITH_TIMEOUT(quitQuestion(), kWaitMs);
        QVERIFY(clock.elapsed() < 5000);
        answerQuitQuestion(false);
        awaitTask(std::move(quit));
        QVERIFY(m_exitCodes.isEmpty());
    }

    // A copy that the embedded rclone runs for a window closed since (no list of a window
    // still open holds it): the quit asks rclone's own job list, and the question appears.
    void quitAsksAboutTheJobsOfAClosedWindow()
    {
        startEmbedded(QStringLiteral("--bwlimit=100k"));
        if (QTest::currentTestFailed())
            return;
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("big.bin"), QByteArray(2 * 1024 * 1024, 'c'));
        const qint64 job = awaitTask(API::syncCopyJob(rclone.folder(QStringLiteral("left")),
                                                      rclone.folder(QStringLiteral("right")), JobGroupType::copy,
                                                      ViewHandle::alwaysShown()));
        QVERIFY(job > 0);
        QVERIFY(!core().jobStatus().workRunning());
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        auto quit = page->processMainAppQuit();
        QTRY_VERIFY_WITH_TIMEOUT(quitQuestion(), kWaitMs);
        answerQuitQuestion(false);
        awaitTask(std::move(quit));
        QVERIFY(m_exitCodes.isEmpty());
    }

    // rclone runs every request as a job, also a listing this window still waits for (here of
    // a site that holds its reply): it is in rclone's job list while it runs, but it is no
    // transfer. Whether the site holds the reply past the question's bound or gives it within
    // it, nothing is asked and the quit ends at once. A copy rclone runs beside it for a
    // window closed since is still asked about.
    void quitDropsItsOwnRequestsUnderWay_data()
    {
        QTest::addColumn<int>("replyDelayMs");  // -1: the site never replies
        QTest::addColumn<bool>("closedWindowsCopy");
        QTest::newRow("a listing held open past the bound") << -1 << false;
        QTest::newRow("a listing that ends within the bound") << 4500 << false;
        QTest::newRow("a listing held open beside a closed window's copy") << -1 << true;
    }
    void quitDropsItsOwnRequestsUnderWay()
    {
        QFETCH(int, replyDelayMs);
        QFETCH(bool, closedWindowsCopy);
        startEmbedded(QStringLiteral("--bwlimit=100k"));
        if (QTest::currentTestFailed())
            return;
        RcloneServer& rclone = RcloneServer::shared();
        if (closedWindowsCopy) {
            rclone.writeFile(QStringLiteral("left"), QStringLiteral("big.bin"), QByteArray(2 * 1024 * 1024, 'c'));
            QVERIFY(awaitTask(API::syncCopyJob(rclone.folder(QStringLiteral("left")),
                                               rclone.folder(QStringLiteral("right")), JobGroupType::copy,
                                               ViewHandle::alwaysShown()))
                    > 0);
        }
        StubHttpServer site;
        QVERIFY(site.listen());
        StubReply emptyFolder = StubReply::json("<html><body></body></html>");
        emptyFolder.contentType = "text/html";
        emptyFolder.hang = replyDelayMs < 0;
        emptyFolder.delayMs = std::max(replyDelayMs, 0);
        site.setDefaultReply(emptyFolder);
        auto listing = API::listFolder(QStringLiteral(":http,url='%1':").arg(site.url()), QString(),
                                       OrderedJson::object());
        // rclone asks the site: the listing runs as rclone's job, and waits.
        QVERIFY(site.waitForRequests(1, kWaitMs));
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        QElapsedTimer clock;
        clock.start();
        auto quit = page->processMainAppQuit();
        QTRY_VERIFY_WITH_TIMEOUT(!m_exitCodes.isEmpty() || quitQuestion(), kWaitMs);
        if (closedWindowsCopy) {
            QVERIFY2(quitQuestion(), "the quit did not ask about the copy rclone runs");
            answerQuitQuestion(false);
            awaitTask(std::move(quit));
            QVERIFY(m_exitCodes.isEmpty());
            awaitTask(core().embeddedRclone().kill());
            awaitTask(std::move(listing));
            return;
        }
        QVERIFY2(!quitQuestion(), "the quit asked about a request of its own");
        QCOMPARE(m_exitCodes, QList<int>{0});
        // About a second: neither the question's bound nor the listing's end was waited for.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        awaitTask(std::move(quit));
        awaitTask(std::move(listing));
    }

    // rclone reports a listing's job finished a while before the listing's reply arrives
    // (a huge folder). Here a stub stands for the embedded rclone taken over from an earlier
    // start: the app's listing is under way while its job reads finished, and a copy another
    // client started (sync/copy with "_async") runs. The question is asked, and after OK the
    // stop reports the copy ended only once rclone does: the quit waits for it.
    void quitTellsJobsByWhatTheyAre()
    {
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), RcloneServer::shared().configPath());
        StubHttpServer rclone;
        QVERIFY(rclone.listen());
        const QByteArray credential = QByteArrayLiteral("Basic ") + QByteArray("embedded:s3cret").toBase64();
        rclone.setRequiredAuthorization(credential);
        rclone.setReply("/core/version", StubReply::json(R"({"version":"v1.60.1","os":"linux","decomposed":[1,60,1]})"));
        rclone.setReply("/job/list", StubReply::json(R"({"jobids":[7,8]})"));
        rclone.setReplyForBody("/job/status", R"("jobid":7)",
                               StubReply::json(R"({"id":7,"finished":true,"success":true,"error":"","group":")"
                                               + QByteArray(API::kOwnRequestGroup) + R"("})"));
        const StubReply copying = StubReply::json(R"({"id":8,"finished":false,"success":false,"error":"","group":"job/8"})");
        rclone.setReplyForBody("/job/status", R"("jobid":8)", copying);
        rclone.setReply("/job/stop", StubReply::json("{}"));
        rclone.setReply("/operations/list", StubReply::hanging());
        buildContext(0, 10s);
        compositionroot::wireServices(*m_context);
        ConnectionInfo::Fields fields;
        fields.isInternal = true;
        fields.remoteAddress = rclone.url().chopped(1);
        fields.userName = QStringLiteral("embedded");
        fields.password = QStringLiteral("s3cret");
        awaitTask(core().connections().init());
        awaitTask(core().connections().setInternalConnection(ConnectionInfo::create(fields)));
        const EmbeddedRcloneStart started = awaitTask(m_context->shellServices().startEmbeddedRclone());
        QVERIFY2(started.success, qPrintable(started.message));
        QVERIFY(core().embeddedRclone().reused());
        awaitTask(core().embeddedRclone().registerInternalConnection());
        auto listing = API::listFolder(QStringLiteral("left"), QString(), OrderedJson::object());
        QVERIFY(rclone.waitForRequests(1, kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(rclone.requests().cbegin(), rclone.requests().cend(),
                        [](const RecordedRequest& request) { return request.path == "/operations/list"; }),
            kWaitMs);
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        const auto requested = [&rclone](const QByteArray& path) {
            return std::any_of(rclone.requests().cbegin(), rclone.requests().cend(),
                               [&path](const RecordedRequest& request) { return request.path == path; });
        };
        const auto stopSent = [&requested] { return requested("/job/stop"); };
        // rclone's end frees its port.
        connect(&rclone, &StubHttpServer::requestReceived, &rclone, [&rclone](const RecordedRequest& request) {
            if (request.path == "/core/quit")
                QTimer::singleShot(0, &rclone, [&rclone] { rclone.stopListening(); });
        });
        auto quit = page->processMainAppQuit();
        QTRY_VERIFY_WITH_TIMEOUT(stopSent() || quitQuestion(), kWaitMs);
        const bool asked = quitQuestion();
        if (asked)
            answerQuitQuestion(true);
        QTRY_VERIFY_WITH_TIMEOUT(stopSent(), kWaitMs);
        // rclone still reports the copy running: the quit waits for it, and does not end rclone.
        QTest::qWait(1500);
        QVERIFY2(!requested("/core/quit"), "the stop took the copy for ended while rclone runs it");
        QVERIFY(m_exitCodes.isEmpty());
        for (const RecordedRequest& request : rclone.requests()) {
            if (request.path == "/job/stop")
                QCOMPARE(request.body, QByteArray(R"({"jobid":8,"_group":")") + API::kOwnRequestGroup + "\"}");
        }
        // Once rclone reports it ended, the quit goes on, and ends the server.
        rclone.setReplyForBody("/job/status", R"("jobid":8)",
                               StubReply::json(R"({"id":8,"finished":true,"success":false,"error":"context canceled"})"));
        awaitTask(std::move(quit));
        QCOMPARE(m_exitCodes, QList<int>{0});
        // The listing's reply never comes: its connection ends.
        rclone.closeConnections();
        awaitTask(std::move(listing));
        QVERIFY2(asked, "the quit took the copy for a request of its own");
    }

    void quitWithOKLeavesNoPartOfACopy_data()
    {
        QTest::addColumn<bool>("copiedFirst");  // the copy had finished before the quit
        QTest::newRow("copying") << false;
        QTest::newRow("copied") << true;
    }

    // A paste on the embedded rclone, slowed by a bandwidth limit in the global flags, then
    // the tray's Exit with OK: the copy is stopped through rclone before rclone ends, so the
    // destination holds no part of the file. A copy that had finished keeps its whole file
    // (and nothing is asked).
    void quitWithOKLeavesNoPartOfACopy()
    {
        QFETCH(bool, copiedFirst);
        startEmbedded(QStringLiteral("--bwlimit=1M"));
        if (QTest::currentTestFailed())
            return;
        RcloneServer& rclone = RcloneServer::shared();
        QVERIFY(core().connections().selectedConnection()->isInternal);
        const int port = core().embeddedRclone().port();
        QVERIFY(core().embeddedRclone().processId() > 0);
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        const qint64 size = copiedFirst ? 32 * 1024 : 4 * 1024 * 1024;
        rclone.writeFile(QStringLiteral("left"), QStringLiteral("big.bin"), QByteArray(size, 'c'));
        const QString target = rclone.folder(QStringLiteral("right")) + QStringLiteral("/big.bin");
        const qint64 jobId = awaitTask(core().fileOperations().copyFileItems(
            ViewHandle::alwaysShown(), {fileItem(QStringLiteral("left"), QStringLiteral("big.bin"))},
            fileItem(QStringLiteral("right"), QString())));
        QVERIFY(jobId > 0);
        if (copiedFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), size, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!core().jobStatus().workRunning(), kWaitMs);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, kWaitMs);
            QVERIFY(QFileInfo(target).size() < size);
        }

        auto quit = page->processMainAppQuit();
        if (!copiedFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(quitQuestion(), kWaitMs);
            answerQuitQuestion(true);
        }
        awaitTask(std::move(quit));
        QCOMPARE(m_exitCodes, QList<int>{0});
        QCOMPARE(core().embeddedRclone().processId(), 0);
        QVERIFY(!EmbeddedRcloneLauncher::isPortInUse(port));
        if (copiedFirst)
            QCOMPARE(QFileInfo(target).size(), size);
        else
            QVERIFY2(!QFileInfo::exists(target), qPrintable(QString::number(QFileInfo(target).size())));
    }

    // rclone stops answering (SIGSTOP) when the tray's Exit ends it: the busy indicator says
    // what the quit waits for, the stop of the transfers and then rclone's own end. rclone
    // killed meanwhile is not started again: no rclone of this run is left after the quit.
    void quitSaysWhatItWaitsForAndLeavesNoRclone_data()
    {
        QTest::addColumn<bool>("killedWhileWaiting");
        QTest::newRow("rclone stopped") << false;
        QTest::newRow("rclone killed while its jobs are stopped") << true;
    }
    void quitSaysWhatItWaitsForAndLeavesNoRclone()
    {
        QFETCH(bool, killedWhileWaiting);
        Preferences::store().setValue(QStringLiteral("kvora.rcloneConfigLocation"), RcloneServer::shared().configPath());
        Preferences::store().setValue(QStringLiteral("kvora.rcloneGlobalFlags"), QString());
        const QList<qint64> before = rcloneprocesses::children();
        buildContext(freshPortRange(), 1500ms);
        compositionroot::wireServices(*m_context);
        const EmbeddedRcloneStart started = awaitTask(m_context->shellServices().startEmbeddedRclone());
        QVERIFY2(started.success, qPrintable(started.message));
        awaitTask(core().embeddedRclone().registerInternalConnection());
        const qint64 pid = core().embeddedRclone().processId();
        QVERIFY(pid > 0);
        const auto noLeftover = qScopeGuard([pid] { ::kill(pid_t(pid), SIGKILL); });
        MainPage* page = nullptr;
        auto frame = makePage(&page);

        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        auto quit = page->processMainAppQuit();
        const AppLocalizations& texts = AppLocalizations::of();
        QTRY_COMPARE_WITH_TIMEOUT(busyText(), texts.quitStoppingTransfers(), kWaitMs);
        if (killedWhileWaiting)
            QVERIFY(::kill(pid_t(pid), SIGKILL) == 0);
        else
            QTRY_COMPARE_WITH_TIMEOUT(busyText(), texts.quitEndingRclone(), kWaitMs);
        awaitTask(std::move(quit));
        QCOMPARE(m_exitCodes, QList<int>{0});
        QCOMPARE(busyText(), QString());
        QCOMPARE(core().embeddedRclone().processId(), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(rcloneprocesses::children(), before, kWaitMs);
        // Nothing starts it afterwards either.
        QVERIFY(!awaitTask(m_context->shellServices().startEmbeddedRclone()).success);
        QCOMPARE(rcloneprocesses::children(), before);
    }
};

NIMBARA_TEST_MAIN(TestQuitSequence)
#include "tst_quitsequence.moc"
