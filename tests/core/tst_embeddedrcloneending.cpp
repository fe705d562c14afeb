// The end of the embedded rclone with the real rclone: the jobs it runs are stopped first,
// asking only about those that may still run, and the busy indicator says what is awaited.
// Every test starts from its own port range and kills what it started.
#include "embeddedrclonefixture.h"

#include "connections/connectioncontroller.h"
#include "connections/embeddedrclonemanager.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "rclone/endedjobs.h"
#include "rclone/httpclient.h"
#include "settings/settingsstate.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

namespace {

using namespace embeddedtest;

// The jobs rclone was asked about with job/status, in the log it wrote from `from` on.
QSet<qint64> statusAskedIn(const QString& logPath, qint64 from)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    static const QRegularExpression asked(QStringLiteral("rc: \"job/status\": with parameters map\\[[^\\]]*\\bjobid:(\\d+)\\]"));
    QSet<qint64> ids;
    auto matches = asked.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        ids.insert(matches.next().captured(1).toLongLong());
    return ids;
}

} // namespace

class TestEmbeddedRcloneEnding : public QObject, protected EmbeddedRcloneFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void endingStopsItsJobsFirst_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("copiedFirst");  // the copies had finished before the end
        QTest::newRow("quit") << "kill" << false;
        QTest::newRow("restart from the settings") << "settings restart" << false;
        QTest::newRow("quit of a reused server") << "kill reused" << false;
        QTest::newRow("quit after the copies") << "kill" << true;
    }

    // Two bandwidth-limited copies (a job, and a request that waits for its own end) when the
    // server is ended: rclone is told to stop both first and removes what they had written,
    // so the destination holds no part of a file; copies that had finished keep their whole
    // files. The busy indicator shows while the ends are awaited, saying so.
    void endingStopsItsJobsFirst()
    {
        QFETCH(QString, ending);
        QFETCH(bool, copiedFirst);
        QStringList shown;
        EmbeddedRcloneOptions options;
        options.showLoadingDialog = [&shown](QString text) { shown << (text.isEmpty() ? QStringLiteral("busy") : text); };
        options.hideLoadingDialog = [&shown] { shown << QStringLiteral("idle"); };
        options.showMessageDialog = [&shown](QString title, QString) { shown << title; };
        EmbeddedRcloneManager* manager = newManager(newController(), options);
        QVERIFY(startDefault(manager, QStringLiteral("--bwlimit=1M")).success);
        const qint64 pid = manager->processId();
        EmbeddedRcloneManager* ender = manager;
        if (ending == QLatin1String("kill reused")) {
            awaitTask(manager->registerInternalConnection());
            ConnectionController* second = newController();
            awaitTask(second->init());
            ender = newManager(second, options);
            QVERIFY(startDefault(ender).success);
            QVERIFY(ender->reused());
        }

        const qint64 size = copiedFirst ? 64 * 1024 : 4 * 1024 * 1024;
        const QString source = m_dir->filePath(QStringLiteral("source"));
        const QString target = m_dir->filePath(QStringLiteral("target"));
        QDir().mkpath(source);
        QFile file(source + QStringLiteral("/big.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(size, 'b')) == size);
        file.close();
        const QJsonObject copy{{"srcFs", source}, {"srcRemote", "big.bin"}, {"dstFs", target}};
        QJsonObject job = copy;
        job.insert(QStringLiteral("dstRemote"), QStringLiteral("job.bin"));
        job.insert(QStringLiteral("_async"), true);
        QCOMPARE(rc(manager, "operations/copyfile", job), 200);
        QJsonObject waiting = copy;
        waiting.insert(QStringLiteral("dstRemote"), QStringLiteral("waiting.bin"));
        HttpClient client(false, nullptr);
        const QByteArray credential = (manager->rcUserName() + u':' + manager->rcPassword()).toUtf8().toBase64();
        auto answer = client.send(QByteArrayLiteral("POST"),
                                  QStringLiteral("http://127.0.0.1:%1/operations/copyfile").arg(manager->port()),
                                  {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + credential},
                                   {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                                  QJsonDocument(waiting).toJson(QJsonDocument::Compact), std::chrono::milliseconds(60000));
        const QStringList names{QStringLiteral("job.bin"), QStringLiteral("waiting.bin")};
        for (const QString& name : names) {
            const QFileInfo written(target + u'/' + name);
            if (copiedFirst)
                QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(written.filePath()).size(), size, 10000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(written.filePath()).size() > 0, 10000);
        }
        if (!copiedFirst)
            QVERIFY(QFileInfo(target + QStringLiteral("/job.bin")).size() < size);

        if (ending == QLatin1String("settings restart")) {
            SettingsState state;
            state.rcloneGlobalFlags = QStringLiteral("--bwlimit=1M");
            state.localRcloneConfigLocation = m_config;
            QVERIFY(awaitTask(manager->handleProceedRestart(state)).success);
            m_pids.append(manager->processId());
        } else {
            awaitTask(ender->kill());
        }
        QVERIFY(!isAlive(pid));
        const HttpResponse answered = awaitTask(std::move(answer));
        QVERIFY(answered.responded);
        if (copiedFirst) {
            QCOMPARE(answered.statusCode, 200);
            for (const QString& name : names)
                QCOMPARE(QFileInfo(target + u'/' + name).size(), size);
            return;
        }
        // The waiting request learnt that it was stopped, and nothing of either copy is left.
        QCOMPARE(answered.statusCode, 500);
        QVERIFY2(answered.body.contains("context canceled"), answered.body.constData());
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList());
        // The busy indicator said what was awaited: the stop of the copies, then rclone's end.
        const QString stopping = AppLocalizations::of().quitStoppingTransfers();
        const qsizetype said = shown.indexOf(stopping);
        QVERIFY2(said >= 0, qPrintable(shown.join(u'|')));
        QCOMPARE(shown.mid(said, 3), (QStringList{stopping, AppLocalizations::of().quitEndingRclone(),
                                                  ending == QLatin1String("settings restart") ? "busy" : "idle"}));
        QCOMPARE(shown.count(stopping), 1);
    }

    // rclone lists every request of the last minute among its jobs. Before its end the server
    // is asked only about the jobs that may still run: not the requests this process had
    // answered, nor a job job/status had reported finished; the copies still running (this
    // process's and another window's) are asked about and stopped.
    void endingAsksOnlyAboutJobsThatMayRun()
    {
        API::setEndedJobs(std::make_shared<EndedJobs>());
        const auto noRecord = qScopeGuard([] { API::setEndedJobs({}); });
        const QString log = m_dir->filePath(QStringLiteral("rclone.log"));
        ConnectionController* controller = newController();
        controller->installAsConnectionSource();
        EmbeddedRcloneManager* manager = newManager(controller);
        QVERIFY(awaitTask(manager->start(m_config, QStringLiteral("--bwlimit=1M"), log, QString(), true,
                                         QStringLiteral("DEBUG")))
                    .success);
        m_pids.append(manager->processId());
        awaitTask(manager->registerInternalConnection());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(awaitTask(API::fetchRemoteItems()), QStringList{QStringLiteral("left")});

        const QString source = m_dir->filePath(QStringLiteral("source"));
        QDir().mkpath(source);
        QFile big(source + QStringLiteral("/big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(4 * 1024 * 1024, 'b'));
        big.close();
        const QString target = m_dir->filePath(QStringLiteral("target"));
        // A job that ended, which the job monitor followed to its end.
        const QString root = QStringLiteral("/");
        const qint64 ended = awaitTask(API::copyFileJob(root, source + QStringLiteral("/missing.bin"), root,
                                                        target + QStringLiteral("/missing.bin"), true, JobGroupType::copy, {}));
        QVERIFY(ended > 0);
        QTRY_VERIFY_WITH_TIMEOUT(awaitTask(API::getJobStatus(ended)).finished().value_or(false), 10000);
        // A copy this process started, still running; and one another window started.
        const qint64 copying = awaitTask(API::copyFileJob(root, source + QStringLiteral("/big.bin"), root,
                                                          target + QStringLiteral("/big.bin"), true, JobGroupType::copy, {}));
        QVERIFY(copying > 0);
        const qint64 other = rcJob(manager, "operations/copyfile",
                                   {{"srcFs", source}, {"srcRemote", "big.bin"}, {"dstFs", target}, {"dstRemote", "other.bin"}});
        QVERIFY(other > 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target + QStringLiteral("/big.bin")).size() > 0, 10000);

        const qint64 before = QFileInfo(log).size();
        awaitTask(manager->kill());
        QCOMPARE(statusAskedIn(log, before), (QSet<qint64>{copying, other}));
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestEmbeddedRcloneEnding)
#include "tst_embeddedrcloneending.moc"
