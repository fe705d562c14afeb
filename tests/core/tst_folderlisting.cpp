// Folder listing against the real rclone, and its retries, back-off, cache and final
// call-log entry against the stub.
#include "awaittask.h"
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The error a listing ends with; empty when it gave entries.
QString listingError(QCoro::Task<QList<FileItem>> task)
{
    // Awaiting rethrows what the listing threw, so the catch sees the original exception and its
    // message.
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Builds the least a listing needs to know about a folder. The name is the part after the last
// slash: "b" for "a/b", and "docs" for "docs", which has no slash.
FileItem folder(const QString& remote, const QString& path)
{
    FileItem item;
    item.isDir = true;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.section(u'/', -1);
    return item;
}

// Sorted, so the comparisons do not depend on the order in which the server lists a folder.
QStringList namesOf(const QList<FileItem>& items)
{
    QStringList names;
    for (const FileItem& item : items)
        names << item.name;
    names.sort();
    return names;
}

// The entry carries no ID, so the item made from it has to take its path, "docs/a.txt", as its ID.
const QByteArray kOneEntry = R"({"list":[{"Path":"docs/a.txt","Name":"a.txt","Size":5,"MimeType":"text/plain","ModTime":"2024-01-01T00:00:00Z","IsDir":false}]})";

// Counts entries of exactly this level whose message starts with the prefix. The log is shared by
// the whole process, so the counts hold because init clears it before each test.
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
    // Requests go wherever this points. A test moves from the real server to a stub by assigning a
    // new connection, before its first listing.
    ConnectionInfoPtr m_connection;
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<CoreContext> m_context;

    // Belongs to the current context, so neither this nor the log below may be kept beyond
    // cleanup.
    FolderListing& listing() { return m_context->folderListing(); }
    const QList<APICallLog>& callLog() { return m_context->callLog().state(); }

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
        // Set up before the context, so the context is built with temporary preferences in place
        // and not the user's own.
        m_prefs = std::make_unique<TempPreferences>();
        m_context = std::make_unique<CoreContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        // Reads m_connection through the captured object whenever it is asked, which is why
        // assigning the member later is enough and the source need not be set again.
        API::setConnectionSource([this] { return m_connection; });
        // A final failure is entered in the call log only while a view is shown, so without this
        // line the tests that expect an entry would find none.
        listing().setCallLogView(ViewHandle::alwaysShown());
        Global::logger()->clear();
    }
    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        // The context goes first, the reverse of the order in init, so the temporary preferences
        // are there for as long as it lives.
        m_context.reset();
        m_prefs.reset();
    }

    void listsAFolderOfTheRealServer()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a.txt", "hello");
        rclone.writeFile("left", "docs/b.bin", "12");
        rclone.writeFile("left", "docs/sub/c.txt", "x");
        // Held by pointer so the check below can show that the children share this very object and
        // not an equal copy.
        auto remoteItem = std::make_shared<RemoteItem>(QStringLiteral("left"), QStringLiteral("alias"));
        FileItem docs = folder("left", "docs");
        docs.setRemoteItem(remoteItem);

        // The second argument limits the listing to folders. With false, files and folders come
        // together; with true below, "sub" alone is left.
        const QList<FileItem> all = awaitTask(listing().fetchChildFileItems(docs, false));
        QCOMPARE(namesOf(all), QStringList({"a.txt", "b.bin", "sub"}));
        for (const FileItem& item : all) {
            QCOMPARE(item.remote(), std::optional<QString>(QStringLiteral("left")));
            QCOMPARE(item.id(), std::optional<QString>(item.path()));  // the local backend gives no ID
            QVERIFY(item.parent() && item.parent()->path() == QStringLiteral("docs"));
            QVERIFY(item.remoteItem() == remoteItem);
            QVERIFY(item.path().startsWith(QStringLiteral("docs/")));
        }
        QCOMPARE(namesOf(awaitTask(listing().fetchChildFileItems(docs, true))), QStringList({"sub"}));
        ListingOptions filesOnly;
        filesOnly.filesOnly = true;
        filesOnly.hashType = QStringLiteral("md5");
        const QList<FileItem> files = awaitTask(listing().fetchChildFileItems(docs, false, filesOnly));
        QCOMPARE(namesOf(files), QStringList({"a.txt", "b.bin"}));
        for (const FileItem& item : files) {
            // The other file has a hash as well, but this one has content whose MD5 is known.
            if (item.name == QLatin1String("a.txt"))
                QCOMPARE(item.hashes()->value("md5"), QStringLiteral("5d41402abc4b2a76b9719d911017c592"));
        }
        // The root of a local-disk root: "/" is sent as it is.
        const QList<FileItem> root = awaitTask(listing().fetchChildFileItems(folder("/", rclone.folder("left").mid(1)), true));
        // The leading slash was cut from the folder's path because the remote "/" already supplies
        // it: "/tmp/left" is asked for as "tmp/left" below "/".
        QCOMPARE(namesOf(root), QStringList({"docs"}));
        QVERIFY(callLog().isEmpty());
    }

    // A folder that is not there is an error with the folder and rclone's own message, never an
    // empty listing.
    void missingFolderGivesRclonesMessage()
    {
        ListingOptions once;
        once.maxRetries = 1;
        // One attempt keeps the test free of retry pauses. The message is built from the outside
        // in: remote and path, then the listing's own text, then what rclone reported.
        const QString error = listingError(listing().fetchChildFileItems(folder("left", "absent"), false, once));
        QVERIFY2(error.startsWith(QStringLiteral("left:absent: Failed to load file items: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("directory not found")), qPrintable(error));
    }

    void checksWhetherAFolderExists()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a.txt", "hello");
        const auto found = awaitTask(folderlisting::checkFolderExists(QStringLiteral("left"), QStringLiteral("docs")));
        QVERIFY(found);
        QVERIFY(found->isDir);
        QCOMPARE(found->remote(), std::optional<QString>(QStringLiteral("left")));
        QCOMPARE(found->id(), std::optional<QString>(QStringLiteral("docs")));
        // The item comes from a single lookup and not from a listing, so no parent is set.
        QVERIFY(!found->parent());
        // rclone answers a missing path with a null item.
        QVERIFY(!awaitTask(folderlisting::checkFolderExists(QStringLiteral("left"), QStringLiteral("nothing"))));
        // An unknown remote is answered like a missing folder: the result is empty and nothing is
        // thrown.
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
        awaitTask(listing().fetchChildFileItems(folder("gdrive", "a/b"), true, options));
        QCOMPARE(stub.lastRequest().path, QByteArray("/operations/list"));
        // Compared byte for byte, key order included. Naming a hash type sets showHash and adds
        // hashTypes, and the listing's folder flag appears as dirsOnly.
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"gdrive:","remote":"a/b","opt":{"showOrigIDs":true,"showHash":true,"dirsOnly":true,"hashTypes":["sha1"]},"_group":"nimbara/look"})"));
        QCOMPARE(stub.lastRequest().headers.value("content-type"), QByteArray("application/json"));
        ListingOptions files;
        files.filesOnly = true;
        awaitTask(listing().fetchChildFileItems(folder("C:/", ""), false, files));
        // "gdrive" became "gdrive:" above, while the drive root "C:/" is passed on unchanged.
        // Flags that are off are left out and not sent as false, so dirsOnly is absent here.
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"C:/","remote":"","opt":{"showOrigIDs":true,"showHash":false,"filesOnly":true},"_group":"nimbara/look"})"));
        stub.setDefaultReply(StubReply::json(R"({"item":null})"));
        QVERIFY(!awaitTask(folderlisting::checkFolderExists(QStringLiteral("gdrive"), QStringLiteral("x"))));
        QCOMPARE(stub.lastRequest().body,
                 QByteArray(R"({"fs":"gdrive:","remote":"x","opt":{"showOrigIDs":true,"showHash":false,"dirsOnly":true},"_group":"nimbara/look"})"));

        // A folder without a remote asks nothing.
        const int before = stub.requestCount();
        FileItem noRemote;
        noRemote.setPath(QStringLiteral("x"));
        QVERIFY(awaitTask(listing().fetchChildFileItems(noRemote, false)).isEmpty());
        QCOMPARE(stub.requestCount(), before);
    }

    void retriesWithBackOffUntilAnAnswer()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        // Queued replies are used up before the standing one: requests 1 to 3 get the 500 and
        // request 4 the entry.
        for (int i = 0; i < 3; ++i)
            stub.enqueueReply("/operations/list", StubReply::json(R"({"error":"busy"})", 500));
        stub.setReply("/operations/list", StubReply::json(kOneEntry));
        QList<qint64> arrivals;
        QElapsedTimer clock;
        clock.start();
        connect(&stub, &StubHttpServer::requestReceived, this, [&] { arrivals << clock.elapsed(); });

        ListingOptions options;
        // Counts attempts, the first one included: three failures and one success use up exactly
        // four.
        options.maxRetries = 4;
        const QList<FileItem> items = awaitTask(listing().fetchChildFileItems(folder("stub", "docs"), false, options));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().id(), std::optional<QString>(QStringLiteral("docs/a.txt")));
        // Pauses of 1 s, 2 s and 4 s (timers may fire a little early).
        QCOMPARE(arrivals.size(), 4);
        // The gaps are measured between arrivals at the stub, so each holds the pause plus a round
        // trip. The first may last 900 to 1799 ms, the second 1800 to 2799 ms and the third 3600
        // to 4799 ms. The ranges do not overlap, so a pause that fails to double is noticed.
        const QList<qint64> pauses{1000, 2000, 4000};
        for (int i = 0; i < 3; ++i) {
            const qint64 gap = arrivals.at(i + 1) - arrivals.at(i);
            QVERIFY2(gap >= pauses.at(i) * 9 / 10 && gap < pauses.at(i) + 800,
                     qPrintable(QStringLiteral("pause %1 lasted %2 ms").arg(i).arg(gap)));
        }
        // Each failed attempt writes the reply's body as a debug line and the failure as an error
        // line, so three of each are expected and none for the fourth.
        QCOMPARE(countLines(LogLevel::Debug, QStringLiteral("responseString: {\"error\":\"busy\"}")), 3);
        QCOMPARE(countLines(LogLevel::Error, QStringLiteral("fetchChildFileItems - An error occurred: Failed to load file items: 500, docs")), 3);
        // The failures stay in the application log because an answer came in the end; the call log
        // is for listings that give up.
        QVERIFY(callLog().isEmpty());
    }

    void finalFailureGoesToTheCallLog_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        // Takes about three seconds, with pauses of 1 s and 2 s between the attempts.
        QTest::newRow("three 500s") << 3 << QByteArray("{}") << 500;
        // The status is fine but the name is a number, so reading the entry fails, and that counts
        // as a failed attempt just like an HTTP error.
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
        // The caller learns why instead of an empty folder.
        const QString error = listingError(listing().fetchChildFileItems(folder("stub", "a/b"), false, options));
        QVERIFY2(error.startsWith(QStringLiteral("stub:a/b: ")), qPrintable(error));
        // No request is made beyond the allowed attempts.
        QCOMPARE(stub.requestCount(), maxRetries);
        QCOMPARE(countLines(LogLevel::Error, QStringLiteral("fetchChildFileItems - An error occurred: ")), maxRetries);
        const QList<APICallLog> log = callLog();
        // Every attempt left a line in the application log, yet the listing as a whole adds a
        // single entry here, whose message gives the number of attempts.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().eventType, QStringLiteral("ERROR"));
        QCOMPARE(log.first().name, QStringLiteral("File List"));
        QCOMPARE(log.first().status, OperationStatus::failed);
        QCOMPARE(log.first().message, QStringLiteral("Failed to fetch file items after %1 attempts: stub:a/b").arg(maxRetries));

        // Without a shown view (before the main page exists) the entry is skipped.
        listing().setCallLogView(ViewHandle());
        // The entry checked above has to go, or the final check could not tell that no new one was
        // added.
        m_context->callLog().clearLogs();
        options.maxRetries = 1;
        // Skipping the log entry does not hide the failure: the caller still gets the error.
        QVERIFY(!listingError(listing().fetchChildFileItems(folder("stub", "a/b"), false, options)).isEmpty());
        QVERIFY(callLog().isEmpty());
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
        QCOMPARE(awaitTask(listing().fetchChildFileItems(docs, true, popup)).size(), 1);
        QCOMPARE(awaitTask(listing().fetchChildFileItems(docs, true, popup)).size(), 1);
        // The first listing filled the cache and the second was answered from it.
        QCOMPARE(stub.requestCount(), 1);
        // Another flag is another key; a listing without the cache always asks.
        awaitTask(listing().fetchChildFileItems(docs, false, popup));
        QCOMPARE(stub.requestCount(), 2);
        awaitTask(listing().fetchChildFileItems(docs, true));
        // The cached answer for this very folder and flag is still fresh, but useCache is off by
        // default, so it is not looked at.
        QCOMPARE(stub.requestCount(), 3);
        // The key joins remote, path and the two flags with colons, so listings that differ in one
        // of them never share an answer.
        QCOMPARE(folderlisting::cacheKey(docs, true, false), QStringLiteral("stub:docs:true:false"));
        // The cache is the listing's own: another listing asks again.
        FolderListing other(&m_context->callLog());
        QCOMPARE(awaitTask(other.fetchChildFileItems(docs, true, popup)).size(), 1);
        // Also the baseline for the polling below. Each poll lists the folder again and then reads
        // the count, which stays at 4 while the cached entry answers and passes 4 once it has
        // expired.
        QCOMPARE(stub.requestCount(), 4);
        // The entry is gone after its 3 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (awaitTask(listing().fetchChildFileItems(docs, true, popup)), stub.requestCount() > 4), 5000);
    }

    // A listing destroyed while it waits to retry ends with an empty list and touches
    // nothing of it any more.
    void listingGoneDuringItsPause()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        // Every reply is a failure, so the first attempt leads into the pause before the second.
        stub.setDefaultReply(StubReply::json("{}", 500));
        // A separate listing the test can destroy while the context and its call log live on.
        auto doomed = std::make_unique<FolderListing>(&m_context->callLog());
        // With a view shown, a final failure would be logged, so the empty log at the end really
        // says something.
        doomed->setCallLogView(ViewHandle::alwaysShown());
        ListingOptions options;
        options.maxRetries = 2;
        // Starts with one item, so finding the list empty later proves that a result was assigned.
        QList<FileItem> items{FileItem()};
        bool done = false;
        // A coroutine lambda without captures: captures live in the closure, which may be gone
        // when the coroutine resumes, while parameters by value are kept in its frame. The two
        // pointers lead to locals of this test.
        auto run = [](FolderListing* listing, FileItem folder, ListingOptions options, QList<FileItem>* items,
                      bool* done) -> QCoro::Task<> {
            *items = co_await listing->fetchChildFileItems(folder, false, options);
            *done = true;
        };
        // A QCoro task starts running at once, so the request goes out without awaiting; the
        // waiting macros below then run the event loop.
        auto task = run(doomed.get(), folder("stub", "a"), options, &items, &done);
        // The first request has arrived and the second is due after a pause of 1 s, so destroying
        // the listing now falls between the two.
        QTRY_COMPARE(stub.requestCount(), 1);
        doomed.reset();
        // The task still has to finish after the listing is gone; three seconds leave room for the
        // 1 s pause to run out.
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        QVERIFY(items.isEmpty());
        // No second request: the retry was given up although one of the two attempts was left.
        QCOMPARE(stub.requestCount(), 1);
        QVERIFY(callLog().isEmpty());
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
