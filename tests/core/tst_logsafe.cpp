// Secrets stay out of what the application writes and shows: the fs strings and reply bodies
// of rclone's requests lose their inline options in the application log and the call log,
// rclone's job errors and command logs lose them before history, transfer rows and
// notifications see them, and the embedded rclone's flags are logged with their values masked.
#include "awaittask.h"
#include "logsearch.h"
#include "stubservercore.h"

#include "connections/embeddedrclonemanager.h"
#include "l10n/applocalizations.h"
#include "rclone/folderlisting.h"
#include "util/logsafe.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kLeftFs = QStringLiteral("left,password=hunter2:path");
const QString kS3Remote = QStringLiteral(":s3,secret_access_key=s3cr3tK3y,session_token='T0k:3n'");
const QString kS3Fs = kS3Remote + QStringLiteral(":bucket");
const QStringList kSecrets{"hunter2", "s3cr3tK3y", "T0k:3n", "F1agS3cret", "F1agT0ken"};

// rclone's error reply, which names the fs in its message and echoes the request.
StubReply echoed(const QString& fs, const QString& path, int status)
{
    const QJsonObject reply{{"error", QStringLiteral("failed to create file system for \"%1\": boom").arg(fs)},
                            {"input", QJsonObject{{"fs", fs}}},
                            {"path", path},
                            {"status", status}};
    return StubReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact), status);
}

enum Scenario {
    fsInfoRefused,
    fsInfoError,
    aboutRefused,
    aboutTimedOut,
    sizeRefused,
    publicLinkRefused,
    listingRefused,
    jobErrors,
    commandLog,
    embeddedFlags,
};

} // namespace

class TestLogSafe : public QObject {
    Q_OBJECT
private:
    StubServerCore m_core;

    // Runs the scenario; gives the texts it hands to the caller for the screen.
    QStringList run(Scenario scenario)
    {
        StubHttpServer& stub = *m_core.stub;
        switch (scenario) {
        case fsInfoRefused:
            stub.setReply("/operations/fsinfo", echoed(kLeftFs, "operations/fsinfo", 500));
            awaitTask(API::getFsInfo(kLeftFs));
            return {};
        case fsInfoError:
            stub.setReply("/operations/fsinfo", StubReply::json(QJsonDocument(QJsonObject{{"error", QString("bad remote \"" + kLeftFs + "\"")}})
                                                                     .toJson(QJsonDocument::Compact)));
            awaitTask(API::getFsInfo(kLeftFs));
            return {};
        case aboutRefused:
        case aboutTimedOut:
            stub.setReply("/operations/fsinfo", StubReply::json(R"({"Features":{"About":true}})"));
            stub.setReply("/operations/about",
                          scenario == aboutRefused ? echoed(kS3Fs, "operations/about", 500) : StubReply::hanging());
            try {
                awaitTask(API::fetchRemoteAbout(kS3Fs));
            } catch (const ApiTimeoutError& error) {
                return {error.message()};
            }
            return {};
        case sizeRefused:
            stub.setReply("/operations/size", echoed(kLeftFs, "operations/size", 500));
            awaitTask(API::getSize(QStringLiteral("left,password=hunter2"), QStringLiteral("path")));
            return {};
        case publicLinkRefused:
            stub.setReply("/operations/publiclink", echoed(kS3Fs, "operations/publiclink", 500));
            awaitTask(API::getPublicLink(kS3Fs, QStringLiteral("a.txt")));
            return {};
        case listingRefused: {
            stub.setReply("/operations/list", echoed(kS3Fs + QStringLiteral("/docs"), "operations/list", 404));
            FileItem folder;
            folder.isDir = true;
            folder.setRemote(kS3Remote);
            folder.setPath(QStringLiteral("bucket/docs"));
            FolderListing& listing = m_core.context->folderListing();
            listing.setCallLogView(ViewHandle::alwaysShown());
            ListingOptions once;
            once.maxRetries = 1;
            // A listing that failed throws: its message is what the views show.
            try {
                awaitTask(listing.fetchChildFileItems(folder, false, once));
            } catch (const std::runtime_error& error) {
                return {QString::fromStdString(error.what())};
            }
            return {};
        }
        case jobErrors: {
            const QString error = QStringLiteral("failed to create file system for \"%1\": boom").arg(kS3Fs);
            stub.setReply("/job/status", StubReply::json(QJsonDocument(QJsonObject{{"id", 4}, {"finished", true},
                                                                                    {"success", false}, {"error", error}})
                                                             .toJson(QJsonDocument::Compact)));
            stub.setReply("/core/stats", StubReply::json(QJsonDocument(QJsonObject{{"errors", 1}, {"lastError", error}})
                                                             .toJson(QJsonDocument::Compact)));
            const QJsonObject file{{"name", "a.txt"}, {"size", 1}, {"bytes", 0}, {"checked", false}, {"error", error}};
            stub.setReply("/core/transferred",
                          StubReply::json(QJsonDocument(QJsonObject{{"transferred", QJsonArray{file}}})
                                              .toJson(QJsonDocument::Compact)));
            const JobStatus status = awaitTask(API::getJobStatus(4));
            const StatsItem stats = awaitTask(API::coreStatsJob(4)).value_or(StatsItem());
            const QList<TransferredItem> files = awaitTask(API::fetchTransferredJob(4));
            if (files.size() != 1)
                return {QStringLiteral("no transferred file")};
            return {status.error().value_or(QString()), stats.lastError().value_or(QString()),
                    files.first().error().value_or(QString())};
        }
        case commandLog:
            // Refused before anything is sent: rclone would put the place on a command line.
            return {awaitTask(API::runSyncCommandOutcome(kS3Fs, QStringLiteral("right:b"), JobGroupType::sync,
                                                         ViewHandle::alwaysShown(), SyncOptions(), true, QString()))
                        .error.value_or(QString())};
        case embeddedFlags: {
            QTemporaryDir folder;
            const QString config = folder.filePath(QStringLiteral("rclone.conf"));
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly))
                return {QStringLiteral("no config file")};
            file.close();
            EmbeddedRcloneOptions options;
            options.startingPort = 20000 + int(QRandomGenerator::system()->bounded(30000));
            options.applicationDir = folder.path();
            EmbeddedRcloneManager manager(&m_core.context->connections(), nullptr, options);
            const RcloneStartResponse started = awaitTask(manager.start(
                config, QStringLiteral("--s3-secret-access-key=F1agS3cret --s3-session-token F1agT0ken"), QString(),
                QString()));
            awaitTask(manager.kill());
            return {started.message};
        }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The flags scenario starts the real rclone.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty());
    }
    void init() { QVERIFY(m_core.start()); }
    void cleanup() { m_core.end(); }

    void textsLoseFsOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain message") << "copied 3 files: done, 0 errors" << "copied 3 files: done, 0 errors";
        QTest::newRow("quoted fs") << "failed for \"left,password=hunter2:path\": boom" << "failed for \"left:path\": boom";
        QTest::newRow("two fs strings") << "copy a,k=1:x to b,k=2:y" << "copy a:x to b:y";
        QTest::newRow("switches among values") << ":s3,env_auth,secret=k,v2_auth:bucket" << ":s3:bucket";
        QTest::newRow("quoted values hold , and :") << "x,pass='a:b,c',user=\"d\"\"e\":p" << "x:p";
        QTest::newRow("JSON escaped quotes") << "{\"fs\":\"s3,endpoint=\\\"http://h:1\\\":b\"}" << "{\"fs\":\"s3:b\"}";
        QTest::newRow("switches alone stay") << "s3,env_auth:bucket" << "s3,env_auth:bucket";
        QTest::newRow("local path with a comma") << "/home/a,b/c:d" << "/home/a,b/c:d";
        QTest::newRow("JSON object") << R"({"a":1,"b":[1,2],"c":"x"})" << R"({"a":1,"b":[1,2],"c":"x"})";
    }
    void textsLoseFsOptions()
    {
        QFETCH(QString, text);
        QFETCH(QString, safe);
        QCOMPARE(logsafe::text(text), safe);
    }

    void flagValuesAreMasked()
    {
        QCOMPARE(logsafe::flags({"--s3-secret-access-key=F1agS3cret", "--s3-session-token", "F1agT0ken", "--fast-list", ""}),
                 QStringList({"--s3-secret-access-key=***", "--s3-session-token", "***", "--fast-list", ""}));
    }

    // Each case leaves no option value or flag value in the application log, the call log or
    // what it hands on for the screen, and says instead what it is about without them.
    void secretsStayOutOfLogs_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("fsinfo refused") << int(fsInfoRefused)
                                        << QStringList{"Failed to fetch fsinfo for left:path. Status Code: 500",
                                                       R"("input":{"fs":"left:path"})"};
        QTest::newRow("fsinfo error") << int(fsInfoError)
                                      << QStringList{"Error fetching fsinfo for left:path: bad remote \"left:path\""};
        QTest::newRow("about refused") << int(aboutRefused)
                                       << QStringList{"Failed to fetch about for :s3:bucket. Status Code: 500"};
        QTest::newRow("about timed out") << int(aboutTimedOut)
                                         << QStringList{"Failed to fetch data for :s3:bucket within the given time"};
        QTest::newRow("size refused") << int(sizeRefused)
                                      << QStringList{">>> API: getSize: left, path: path",
                                                     R"(>>> API: getSize: body = {"fs":"left:path"})",
                                                     "Failed to get size. Status Code: 500"};
        QTest::newRow("public link refused") << int(publicLinkRefused)
                                             << QStringList{">>> API: getPublicLink for remote: :s3:bucket, path: a.txt",
                                                            "Failed to fetch public link for :s3:bucket. Status Code: 500"};
        QTest::newRow("listing refused") << int(listingRefused)
                                         << QStringList{"responseString: {\"error\":\"failed to create file system for \\\":s3:bucket/docs\\\": boom\"",
                                                        "Failed to fetch file items after 1 attempts: :s3:bucket/docs",
                                                        ":s3:bucket/docs: Failed to load file items: 404, bucket/docs: failed to create file system"};
        QTest::newRow("job errors") << int(jobErrors)
                                    << QStringList{"failed to create file system for \":s3:bucket\": boom"};
        QTest::newRow("command refused")
            << int(commandLog) << QStringList{AppLocalizations::of().placeOptionsKeptOffCommandLines(QStringLiteral(":s3:bucket"))};
        QTest::newRow("embedded rclone flags")
            << int(embeddedFlags)
            << QStringList{"globalFlags = from the environment: RCLONE_S3_SECRET_ACCESS_KEY=*** RCLONE_S3_SESSION_TOKEN=***",
                           "rclone args: rcd --config "};
    }
    void secretsStayOutOfLogs()
    {
        QFETCH(int, scenario);
        QFETCH(QStringList, said);
        const QStringList shown = run(Scenario(scenario));
        QStringList texts{allLogText()};
        for (const APICallLog& entry : m_core.context->callLog().state())
            texts << entry.name << entry.message;
        texts << shown;
        const QString all = texts.join(u'\n');
        for (const QString& secret : kSecrets)
            QVERIFY2(!all.contains(secret), qPrintable(all));
        for (const QString& text : said)
            QVERIFY2(all.contains(text), qPrintable(text + QStringLiteral("\nnot in\n") + all));
        if (scenario == jobErrors) {
            // The status, the statistics and the file each carry the error without the options.
            QCOMPARE(shown.size(), 3);
            for (const QString& error : shown)
                QCOMPARE(error, said.first());
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestLogSafe)
#include "tst_logsafe.moc"
