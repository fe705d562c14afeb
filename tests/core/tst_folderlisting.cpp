// Folder listing against the real rclone, and its retries, back-off, cache and final
// call-log entry against the stub.
#include "awaittask.h"
#include "controller/api.h"
#include "controller/folderlisting.h"
#include "controller/provider/apicalllognotifier.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "util/applog.h"
#include "util/global.h"
#include "util/mainpagecontext.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

ConnectionInfoPtr connectionTo(const QString& url, const QString& user = {}, const QString& password = {})
{
    ConnectionInfo::Fields fields;
    fields.remoteAddress = url.chopped(1);
    fields.userName = user;
    fields.password = password;
    return ConnectionInfo::create(fields);
}

FileItem folder(const QString& remote, const QString& path)
{
    FileItem item;
    item.isDir = true;
    item.remote = remote;
    item.path = path;
    item.name = path.section(u'/', -1);
    return item;
}

QStringList namesOf(const QList<FileItem>& items)
{
    QStringList names;
    for (const FileItem& item : items)
        names << item.name;
    names.sort();
    return names;
}

const QByteArray kOneEntry = R"({"list":[{"Path":"docs/a.txt","Name":"a.txt","Size":5,"MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z","IsDir":false}]})";

int countLines(LogLevel level, const QString& prefix)
{
    int count = 0;
    for (const LogEntry& entry : Global::logger()->entries())
        count += entry.level == level && entry.message.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

class TestFolderListing : public QObject {
    Q_OBJECT
private:
    ConnectionInfoPtr m_connection;
    QObject m_mainPage;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init()
    {
        auto& rclone = RcloneServer::shared();
        rclone.reset();
        m_connection = connectionTo(rclone.url(), rclone.user(), rclone.password());
        API::resetSeams();
        API::setConnectionSource([this] { return m_connection; });
        MainPageContext::set(&m_mainPage);
        apiCallLogProvider().clearLogs();
        Global::logger()->clear();
        folderlisting::clearCache();
    }
    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        MainPageContext::set(nullptr);
        API::resetSeams();
    }

    void listsAFolderOfTheRealServer()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a.txt", "hello");
        rclone.writeFile("left", "docs/b.bin", "12");
        rclone.writeFile("left", "docs/sub/c.txt", "x");
        auto remoteItem = std::make_shared<RemoteItem>(QStringLiteral("left"), QStringLiteral("alias"));
        FileItem docs = folder("left", "docs");
        docs.remoteItem = remoteItem;

        const QList<FileItem> all = awaitTask(folderlisting::fetchChildFileItems(docs, false));
        QCOMPARE(namesOf(all), QStringList({"a.txt", "b.bin", "sub"}));
        for (const FileItem& item : all) {
            QCOMPARE(item.remote, std::optional<QString>(QStringLiteral("left")));
            QCOMPARE(item.id, std::optional<QString>(item.path));  // the local backend gives no ID
            QVERIFY(item.parent && item.parent->path == QStringLiteral("docs"));
            QVERIFY(item.remoteItem == remoteItem);
            QVERIFY(item.path.startsWith(QStringLiteral("docs/")));
        }
        QCOMPARE(namesOf(awaitTask(folderlisting::fetchChildFileItems(docs, true))), QStringList({"sub"}));
        ListingOptions filesOnly;
        filesOnly.filesOnly = true;
        filesOnly.hashType = QStringLiteral("md5");
        const QList<FileItem> files = awaitTask(folderlisting::fetchChildFileItems(docs, false, filesOnly));
        QCOMPARE(namesOf(files), QStringList({"a.txt", "b.bin"}));
        for (const FileItem& item : files) {
            if (item.name == QLatin1String("a.txt"))
                QCOMPARE(item.hashes->value("md5"), QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
        }
        // The root of a local-disk root: "/" is sent as it is.
        const QList<FileItem> root = awaitTask(folderlisting::fetchChildFileItems(folder("/", rclone.folder("left").mid(1)), true));
        QCOMPARE(namesOf(root), QStringList({"docs"}));
        QVERIFY(apiCallLogProvider().state().isEmpty());
    }

    void checksWhetherAFolderExists()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a.txt", "hello");
        const auto found = awaitTask(folderlisting::checkFolderExists(QStringLiteral("left"), QStringLiteral("docs")));
        QVERIFY(found);
        QVERIFY(found->isDir);
        QCOMPARE(found->remote, std::optional<QString>(QStringLiteral("left")));
        QCOMPARE(found->id, std::optional<QString>(QStringLiteral("docs")));
        QVERIFY(!found->parent);
        // rclone answers a missing path with a null item.
        QVERIFY(!awaitTask(folderlisting::checkFolderExists(QStringLiteral("left"), QStringLiteral("nothing"))));
        QVERIFY(!awaitTask(folderlisting::checkFolderExists(QStringLiteral("noremote"), QStringLiteral("docs"))));
    }

    void requestBodies()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        stub.setDefaultReply(StubReply::json(R"({"list":[]})"));
        ListingOptions options;
        options.hashType = QStringLiteral("sha1");
        awaitTask(folderlisting::fetchChildFileItems(folder("gdrive", "a/b"), true, options));
        QCOMPARE(stub.lastRequest().path, QByteArray("/operations/list"));
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"gdrive:","remote":"a/b","opt":{"showOrigIDs":true,"showHash":true,"dirsOnly":true,"hashTypes":["sha1"]}})"));
        QCOMPARE(stub.lastRequest().headers.value("content-type"), QByteArray("application/json"));
        ListingOptions files;
        files.filesOnly = true;
        awaitTask(folderlisting::fetchChildFileItems(folder("C:/", ""), false, files));
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"C:/","remote":"","opt":{"showOrigIDs":true,"showHash":false,"filesOnly":true}})"));
        stub.setDefaultReply(StubReply::json(R"({"item":null})"));
        QVERIFY(!awaitTask(folderlisting::checkFolderExists(QStringLiteral("gdrive"), QStringLiteral("x"))));
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"gdrive:","remote":"x","opt":{"showOrigIDs":true,"showHash":false,"dirsOnly":true}})"));

        // A folder without a remote asks nothing.
        const int before = stub.requestCount();
        FileItem noRemote;
        noRemote.path = QStringLiteral("x");
        QVERIFY(awaitTask(folderlisting::fetchChildFileItems(noRemote, false)).isEmpty());
        QCOMPARE(stub.requestCount(), before);
    }

    void retriesWithBackOffUntilAnAnswer()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        for (int i = 0; i < 3; ++i)
            stub.enqueueReply("/operations/list", StubReply::json(R"({"error":"busy"})", 500));
        stub.setReply("/operations/list", StubReply::json(kOneEntry));
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        connect(&stub, &StubHttpServer::requestReceived, this, [&] { arrivals << clock.elapsed(); });

        ListingOptions options;
        options.maxRetries = 4;
        const QList<FileItem> items = awaitTask(folderlisting::fetchChildFileItems(folder("stub", "docs"), false, options));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().id, std::optional<QString>(QStringLiteral("docs/a.txt")));
        // Pauses of 1 s, 2 s and 4 s (timers may fire a little early).
        QCOMPARE(arrivals.size(), 4);
        const QList<qint64> pauses{1000, 2000, 4000};
        for (int i = 0; i < 3; ++i) {
            const qint64 gap = arrivals.at(i + 1) - arrivals.at(i);
            QVERIFY2(gap >= pauses.at(i) * 9 / 10 && gap < pauses.at(i) + 800,
                     qPrintable(QStringLiteral("pause %1 lasted %2 ms").arg(i).arg(gap)));
        }
        QCOMPARE(countLines(LogLevel::Debug, QStringLiteral("responseString: {\"error\":\"busy\"}")), 3);
        QCOMPARE(countLines(LogLevel::Error, QStringLiteral("fetchChildFileItems - An error occurred: Failed to load file items: 500, docs")), 3);
        QVERIFY(apiCallLogProvider().state().isEmpty());
    }

    void finalFailureGoesToTheCallLog_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("three 500s") << 3 << QByteArray("{}") << 500;
        QTest::newRow("one malformed reply") << 1 << QByteArray("{\"list\":[{\"Name\":1}]}") << 200;
    }
    void finalFailureGoesToTheCallLog()
    {
        QFETCH(int, maxRetries);
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        stub.setDefaultReply(StubReply::json(reply, status));
        ListingOptions options;
        options.maxRetries = maxRetries;
        QVERIFY(awaitTask(folderlisting::fetchChildFileItems(folder("stub", "a/b"), false, options)).isEmpty());
        QCOMPARE(stub.requestCount(), maxRetries);
        QCOMPARE(countLines(LogLevel::Error, QStringLiteral("fetchChildFileItems - An error occurred: ")), maxRetries);
        const QList<APICallLog> log = apiCallLogProvider().state();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().eventType, QStringLiteral("ERROR"));
        QCOMPARE(log.first().name, QStringLiteral("File List"));
        QCOMPARE(log.first().status, OperationStatus::failed);
        QCOMPARE(log.first().message, QStringLiteral("Failed to fetch file items after %1 attempts: stub:a/b").arg(maxRetries));

        // Before the main page exists the entry is skipped.
        MainPageContext::set(nullptr);
        apiCallLogProvider().clearLogs();
        options.maxRetries = 1;
        QVERIFY(awaitTask(folderlisting::fetchChildFileItems(folder("stub", "a/b"), false, options)).isEmpty());
        QVERIFY(apiCallLogProvider().state().isEmpty());
    }

    void cacheServesRepeatedPopupListings()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        stub.setDefaultReply(StubReply::json(kOneEntry));
        ListingOptions popup;
        popup.maxRetries = 1;
        popup.useCache = true;
        const FileItem docs = folder("stub", "docs");
        QCOMPARE(awaitTask(folderlisting::fetchChildFileItems(docs, true, popup)).size(), 1);
        QCOMPARE(awaitTask(folderlisting::fetchChildFileItems(docs, true, popup)).size(), 1);
        QCOMPARE(stub.requestCount(), 1);
        // Another flag is another key; a listing without the cache always asks.
        awaitTask(folderlisting::fetchChildFileItems(docs, false, popup));
        QCOMPARE(stub.requestCount(), 2);
        awaitTask(folderlisting::fetchChildFileItems(docs, true));
        QCOMPARE(stub.requestCount(), 3);
        QCOMPARE(folderlisting::cacheKey(docs, true, false), QStringLiteral("stub:docs:true:false"));
        // The entry is gone after its 3 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (awaitTask(folderlisting::fetchChildFileItems(docs, true, popup)), stub.requestCount() > 3), 5000);
    }
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
