// The remote registry and the remote controller against the real rclone (remotes "left" and
// "right" are aliases of local folders), and the reload guard and failures against the stub.
#include "awaittask.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remotecontroller.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Keeps the registry's own order, so comparing the result with a list also checks the sorting.
QStringList names(const FetchRemoteList& registry)
{
    QStringList result;
    for (const auto& item : registry.remoteItemList())
        result << item->remoteName;
    return result;
}

// Asks the running server on each call, so it works only after initTestCase(). A reply without
// "providers" gives an empty list.
QList<ProviderItem> rcloneBackends()
{
    QList<ProviderItem> backends;
    const QJsonObject reply = RcloneServer::shared().call(QStringLiteral("config/providers"));
    for (const QJsonValue& value : reply.value(QStringLiteral("providers")).toArray())
        backends << ProviderItem::fromJson(value.toObject());
    return backends;
}

// A name that is not found gives a default item and no failure here; a wrong name shows up later,
// in the calling test.
ProviderItem backend(const QString& name)
{
    for (const ProviderItem& item : rcloneBackends()) {
        if (item.name == name)
            return ProviderItem::copy(item);
    }
    return {};
}

// Imitates a user's edit: the modified flag matters as much as the text, because getParameters
// leaves out options without it. An unknown name marks the test as failed, but QFAIL normally
// returns from this helper alone and the caller goes on.
void setOption(ProviderItem& item, const QString& name, const QString& text)
{
    for (Option& option : *item.options) {
        if (option.name == name) {
            option.value = text;
            option.modified = true;
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no option ") + name));
}

// Turns a missing type into a visible text, so that QCOMPARE can tell it from an empty type and
// print it.
QString typeOf(const FetchRemoteList& registry, const QString& name)
{
    return registry.getRemoteType(name).value_or(QStringLiteral("<null>"));
}

// Builds one row for providerFilter(); a provider of nullopt means that the option has no provider
// filter.
Option option(const QString& name, std::optional<QString> provider, const QString& text, bool modified)
{
    Option o;
    o.name = name;
    o.provider = std::move(provider);
    o.value = text;
    o.modified = modified;
    return o;
}

} // namespace

// Drives the registry and the controller through the API layer, which asks this class for its
// connection. One rclone process serves the whole run and is reset before each test; tests that
// need slow, failing or made-up answers point the connection at a stub or at a closed port. The
// usual path is a change sent by the controller, a reload of the registry, then checks on the
// registry and on rclone's own configuration. After each test the log is searched for secrets and
// the global hooks are taken off.
class TestRemoteRegistry : public QObject {
    Q_OBJECT
private:
    // Read anew at each request through the source set in init(), so a test can redirect the API
    // in the middle by assigning another connection.
    ConnectionInfoPtr m_connection;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // Started once, since a process per test would be slow; the error text becomes the failure
        // message.
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init()
    {
        auto& rclone = RcloneServer::shared();
        // Reset comes first, so remotes created by an earlier test are gone before this one reads
        // the configuration.
        rclone.reset();
        m_connection = connectionTo(rclone.url(), rclone.user(), rclone.password());
        // Captures this and not the pointer's present value; a copy would keep sending requests to
        // rclone after a test has switched to its stub.
        API::setConnectionSource([this] { return m_connection; });
        // Cleared last, so that cleanup() and the checks on the last entry see messages of this
        // test and not of an earlier one.
        Global::logger()->clear();
    }
    // Qt Test runs this after a failed test as well, so the log check covers the error paths too.
    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        for (const LogEntry& entry : Global::logger()->entries()) {
            QVERIFY2(!entry.message.contains(QStringLiteral("s3cretValue")), qPrintable(entry.message));
            QVERIFY2(!entry.message.contains(RcloneServer::shared().password()), qPrintable(entry.message));
        }
        // Both hooks are global and hold references: the source to this object, the Dropbox check
        // to a registry on the stack of its test. That registry is already gone here, so the check
        // must not stay in place for the next test.
        API::setConnectionSource({});
        API::setDropboxBusinessCheck({});
    }

    void listsAndResolvesTheFixtureRemotes()
    {
        FetchRemoteList registry;
        QSignalSpy changed(&registry, &FetchRemoteList::changed);
        QVERIFY(registry.state() == RemoteListState::initial);
        QVERIFY(awaitTask(registry.fetchAllRemoteDetails()));
        QVERIFY(registry.state() == RemoteListState::success);
        QCOMPARE(changed.size(), 2);  // loading, success
        QCOMPARE(names(registry), QStringList({"left", "right"}));

        // One trailing colon is accepted in a lookup: "left:" finds "left", but "left::" leaves
        // "left:" and finds nothing. Case has to match.
        const auto left = registry.getRemoteItem(QStringLiteral("left:"));
        QVERIFY(left);
        QCOMPARE(left->remoteType, QStringLiteral("alias"));
        QCOMPARE(left->provider.value_or(QStringLiteral("<none>")), QString());
        QCOMPARE(left->options->value("remoteName").toString(), QStringLiteral("left"));
        QVERIFY(!registry.getRemoteItem(QStringLiteral("Left")));
        QVERIFY(!registry.getRemoteItem(QString()));
        QVERIFY(!registry.getRemoteItem(QStringLiteral("left::")));

        // An alias of an absolute local folder resolves to a local item outside the registry.
        const QString folder = RcloneServer::shared().folder("left");
        const auto resolved = registry.resolveRemoteItem(QStringLiteral("left"));
        QVERIFY(resolved);
        QCOMPARE(resolved->remoteName, folder);
        QCOMPARE(resolved->remoteType, QStringLiteral("local"));
        QVERIFY(resolved->isLocal);
        // The path is stored without its leading slash, so mid(1) turns a folder such as
        // "/tmp/left" into "tmp/left".
        QCOMPARE(resolved->options->value("path").toString(), folder.mid(1));
        // getRemoteType follows the alias, whereas remoteType on the registry's own item stays
        // "alias" as checked above.
        QCOMPARE(typeOf(registry, QStringLiteral("left")), QStringLiteral("local"));
        QCOMPARE(typeOf(registry, QStringLiteral("nothing")), QStringLiteral("<null>"));

        // The features arrive in the background on the shared items.
        QTRY_VERIFY_WITH_TIMEOUT(left->fsInfo.has_value(), 10000);
        // The item was fetched before its features came in, so finding them on it shows that it is
        // filled in place and not replaced.
        QVERIFY(left->getHashes().contains(QStringLiteral("md5")));
    }

    // The registry is never fetched by hand here: each successful change by the controller reloads
    // it, and the checks rely on that.
    void createsUpdatesAndDeletesRemotes()
    {
        FetchRemoteList registry;
        RemoteController controller(registry);
        auto& rclone = RcloneServer::shared();

        ProviderItem memory = backend(QStringLiteral("memory"));
        QVERIFY(awaitTask(controller.createRemote(QStringLiteral("mem"), memory)));
        // The reload is awaited: the new remote is there at once.
        QCOMPARE(typeOf(registry, QStringLiteral("mem")), QStringLiteral("memory"));

        ProviderItem local = backend(QStringLiteral("local"));
        // The spaces are there on purpose: the value has to reach rclone trimmed, as "true".
        setOption(local, QStringLiteral("copy_links"), QStringLiteral("  true "));
        QVERIFY(awaitTask(controller.createRemote(QStringLiteral("Disk"), local)));
        QJsonObject config = rclone.call(QStringLiteral("config/get"), {{"name", "Disk"}});
        QCOMPARE(config.value("copy_links").toString(), QStringLiteral("true"));
        // Options the user did not touch are not sent, whatever their default.
        QCOMPARE(config.keys(), QStringList({"copy_links", "type"}));

        ProviderItem alias = backend(QStringLiteral("alias"));
        setOption(alias, QStringLiteral("remote"), QStringLiteral("mem:photos"));
        QVERIFY(awaitTask(controller.createRemote(QStringLiteral("z"), alias)));

        // Aliases first, then by character code (capitals before small letters).
        QCOMPARE(names(registry), QStringList({"left", "right", "z", "Disk", "mem"}));
        // Compares pointers: the alias leads to the very item the registry holds for "mem", and
        // the folder "photos" in its target plays no part.
        QVERIFY(registry.resolveRemoteItem(QStringLiteral("z")) == registry.getRemoteItem(QStringLiteral("mem")));
        QCOMPARE(typeOf(registry, QStringLiteral("z")), QStringLiteral("memory"));
        QVERIFY(controller.remoteNameExists(QStringLiteral("Disk")));
        QVERIFY(!controller.remoteNameExists(QStringLiteral("disk")));

        ProviderItem update = backend(QStringLiteral("alias"));
        setOption(update, QStringLiteral("remote"), QStringLiteral("Disk:/tmp"));
        QString buffer;
        QVERIFY(awaitTask(controller.updateRemote(QStringLiteral("z"), update, &buffer)));
        // The buffer is for error text, so a successful update leaves it empty.
        QCOMPARE(buffer, QString());
        // The type is found over two steps: "z" points to "Disk:/tmp", and "Disk" is of type
        // local.
        QCOMPARE(typeOf(registry, QStringLiteral("z")), QStringLiteral("local"));
        QCOMPARE(registry.getRemoteItem("z")->options->value("remote").toString(), QStringLiteral("Disk:/tmp"));

        // Once the target is gone, the alias resolves to nothing.
        QVERIFY(awaitTask(controller.deleteRemote(QStringLiteral("Disk"))));
        QVERIFY(!registry.getRemoteItem(QStringLiteral("Disk")));
        QVERIFY(!registry.resolveRemoteItem(QStringLiteral("z")));
        QCOMPARE(typeOf(registry, QStringLiteral("z")), QStringLiteral("<null>"));
        // Asks rclone itself, as the registry alone could have dropped the item while the
        // configuration still held it.
        QVERIFY(!rclone.call(QStringLiteral("config/dump")).contains(QStringLiteral("Disk")));
    }

    void secretsStayOutOfTheLog()
    {
        FetchRemoteList registry;
        RemoteController controller(registry);
        ProviderItem crypt = backend(QStringLiteral("crypt"));
        setOption(crypt, QStringLiteral("remote"), QStringLiteral("left:vault"));
        // The same text is searched for in cleanup(); change it in both places, or the log check
        // no longer looks for this password.
        setOption(crypt, QStringLiteral("password"), QStringLiteral("s3cretValue"));
        QVERIFY(awaitTask(controller.createRemote(QStringLiteral("box"), crypt)));
        QCOMPARE(typeOf(registry, QStringLiteral("box")), QStringLiteral("crypt"));
        // The option must still be present in the item, otherwise the check on toString() below
        // would pass for no reason.
        QVERIFY(registry.getRemoteItem("box")->options->contains(QStringLiteral("password")));
        // Not even the key name may appear in the text form, which is stricter than hiding the
        // value.
        for (const auto& item : registry.remoteItemList())
            QVERIFY(!item->toString().contains(QStringLiteral("password")));
        // cleanup() checks every log line.
    }

    void refusedChangesReportRclonesError()
    {
        FetchRemoteList registry;
        RemoteController controller(registry);
        ProviderItem unknown;
        // The name reaches rclone unchecked by the controller, so the refusal and its text come
        // from the server.
        unknown.name = QStringLiteral("nosuchbackend");
        QString buffer;
        QVERIFY(!awaitTask(controller.createRemote(QStringLiteral("bad"), unknown, &buffer)));
        QVERIFY2(buffer.contains(QStringLiteral("nosuchbackend")), qPrintable(buffer));
        QVERIFY(registry.state() == RemoteListState::initial);  // no reload after a failure
        QVERIFY(Global::logger()->entries().last().message.startsWith(
            QStringLiteral("Failed to create new remote. Status Code: ")));

        // No connection at all: the exception text reaches the buffer.
        QTcpServer probe;
        // The system picks a free port; after close() nothing listens there, so a request to the
        // remembered number is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_connection = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        // Emptied so that the text found below must come from the second failure.
        buffer.clear();
        QVERIFY(!awaitTask(controller.updateRemote(QStringLiteral("left"), backend(QStringLiteral("alias")), &buffer)));
        QVERIFY(!buffer.isEmpty());
        // Called without a buffer, so the log is where this error can be seen.
        QVERIFY(!awaitTask(controller.deleteRemote(QStringLiteral("left"))));
        QVERIFY(Global::logger()->entries().last().message.startsWith(QStringLiteral("Error during remote delete: ")));
    }

    void createsAliasesOfFolders()
    {
        FetchRemoteList registry;
        const QList<ProviderItem> backends = rcloneBackends();
        // The controller gets its backends through a function; the lambda owns a copy of the list,
        // fetched once.
        RemoteController controller(registry, [backends] { return backends; });
        QVERIFY(awaitTask(registry.fetchAllRemoteDetails()));

        // The space in the name becomes an underscore, giving "my_docs", and the target is joined
        // as "right:photos/2024".
        QVERIFY(awaitTask(controller.createAlias(QStringLiteral("my docs"), QStringLiteral("photos/2024"),
                                                 QStringLiteral("right"))));
        QCOMPARE(registry.getRemoteItem("my_docs")->options->value("remote").toString(),
                 QStringLiteral("right:photos/2024"));
        // The name is taken now: nothing is sent.
        QVERIFY(!awaitTask(controller.createAlias(QStringLiteral("my docs"), QStringLiteral("x"), QStringLiteral("right"))));

        // With "/" as the base the target has no colon: "/" and "tmp" give "/tmp", which then
        // resolves to a local folder.
        QVERIFY(awaitTask(controller.createAlias(QStringLiteral("tmp"), QStringLiteral("tmp"), QStringLiteral("/"))));
        QCOMPARE(registry.getRemoteItem("tmp")->options->value("remote").toString(), QStringLiteral("/tmp"));
        QCOMPARE(typeOf(registry, QStringLiteral("tmp")), QStringLiteral("local"));

        // Without the second argument the controller knows no backends, so it cannot find "alias"
        // and gives up with a log entry.
        RemoteController withoutProviders(registry);
        QVERIFY(!awaitTask(withoutProviders.createAlias(QStringLiteral("other"), QStringLiteral("a"), QStringLiteral("left"))));
        QCOMPARE(Global::logger()->entries().last().message, QStringLiteral("Provider for alias 'alias' not found."));
    }

    // The path is the same for each row, so the rows show the joint alone: none after a local
    // root, ":" after a remote and ":/" for Dropbox business.
    void aliasTargets_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("business");
        QTest::addColumn<QString>("target");
        QTest::newRow("drive") << "C:/" << false << "C:/photos/2024";
        QTest::newRow("root") << "/" << false << "/photos/2024";
        QTest::newRow("empty") << "" << false << "photos/2024";
        QTest::newRow("remote") << "gdrive" << false << "gdrive:photos/2024";
        QTest::newRow("dropbox business") << "work" << true << "work:/photos/2024";
    }
    void aliasTargets()
    {
        QFETCH(QString, remote);
        QFETCH(bool, business);
        QFETCH(QString, target);
        QCOMPARE(RemoteController::aliasTarget(remote, QStringLiteral("photos/2024"), business), target);
    }

    // The second column lists what is expected besides "provider", in the order in which it must
    // be sent.
    void providerFilter_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("AWS") << "AWS" << R"({"region":"eu","acl":"private","plain":"x","blank":""})";
        QTest::newRow("Minio") << "Minio" << R"({"region":"eu","acl":"private","plain":"x","blank":""})";
        // "!AWS,Minio" excludes both names, so endpoint applies to Ceph, while region and acl drop
        // out.
        QTest::newRow("Ceph") << "Ceph" << R"({"endpoint":"e","plain":"x","blank":""})";
    }
    void providerFilter()
    {
        QFETCH(QString, selected);
        QFETCH(QString, parameters);
        // The options cover one rule each: " eu " is trimmed to "eu", "AWS, Minio" matches Minio
        // despite the space after the comma, "untouched" is left out because it was not modified,
        // and "blank" is still sent although it holds nothing but spaces.
        ProviderItem item;
        item.name = QStringLiteral("s3");
        *item.options = {
            option("provider", std::nullopt, selected, true),
            option("region", QStringLiteral("AWS,Minio"), QStringLiteral(" eu "), true),
            option("endpoint", QStringLiteral("!AWS,Minio"), QStringLiteral("e"), true),
            option("acl", QStringLiteral("AWS, Minio"), QStringLiteral("private"), true),
            option("untouched", std::nullopt, QStringLiteral("default"), false),
            option("plain", QStringLiteral(""), QStringLiteral("x"), true),
            option("blank", std::nullopt, QStringLiteral("   "), true),
        };
        QCOMPARE(RemoteController::getSelectedProvider(item), selected);
        // The "provider" option itself applies to every provider and comes first.
        OrderedJson expected = OrderedJson::object();
        // Inserted before the rest because the object keeps insertion order.
        expected["provider"] = orderedjson::str(selected);
        const OrderedJson rest = orderedjson::parse(parameters.toUtf8());
        for (auto it = rest.begin(); it != rest.end(); ++it)
            expected[it.key()] = it.value();
        // Comparing the compact text checks the order of the keys as well as their values.
        QCOMPARE(orderedjson::compactString(RemoteController::getParameters(item, selected)),
                 orderedjson::compactString(expected));
    }

    void serverWithoutAnswerGivesAnEmptyRegistry()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        m_connection = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        FetchRemoteList registry;
        // A refused connection is not reported as a failure: the task yields true and the state
        // ends as success with an empty list.
        QVERIFY(awaitTask(registry.fetchAllRemoteDetails()));
        QVERIFY(registry.state() == RemoteListState::success);
        QVERIFY(registry.remoteItemList().isEmpty());
    }

    void reloadGuardAndFailedConfigs()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        StubReply listing = StubReply::json(R"({"remotes":["a","b","c"]})");
        // The delay keeps the first load running while the second is requested; with an instant
        // answer the guard might not be tested.
        listing.delayMs = 300;
        stub.setReply("/config/listremotes", listing);
        // The queued replies are used up first, one good and one with status 500; the third
        // request gets the standing reply. Which remote meets the failure is left open, so the
        // checks below look at count and order and not at names.
        stub.enqueueReply("/config/get", StubReply::json(R"({"type":"drive"})"));
        stub.enqueueReply("/config/get", StubReply::json(R"({"error":"boom"})", 500));
        stub.setReply("/config/get", StubReply::json(R"({"type":"drive"})"));

        FetchRemoteList registry;
        const QList<FetchRemoteList::RemoteItemPtr> before = registry.remoteItemList();
        auto first = registry.fetchAllRemoteDetails();
        // Started while the first is still loading: it must succeed as well, yet send no second
        // listing.
        auto second = registry.fetchAllRemoteDetails();
        QVERIFY(registry.state() == RemoteListState::loading);
        // Awaited before the first, so the joined call has to finish without anyone waiting for
        // the original one.
        QVERIFY(awaitTask(std::move(second)));
        QVERIFY(awaitTask(std::move(first)));
        int listings = 0;
        for (const RecordedRequest& request : stub.requests())
            listings += request.path == "/config/listremotes" ? 1 : 0;
        QCOMPARE(listings, 1);
        // One configuration failed: that remote only is missing, the rest sorted.
        const QStringList got = names(registry);
        QCOMPARE(got.size(), 2);
        // The strict comparison also rules out the same name twice.
        QVERIFY(got.at(0) < got.at(1));
        QVERIFY(before.isEmpty());  // a copy handed out earlier is left alone
    }

    void dropboxBusinessAndTheRequestLayer()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        m_connection = connectionTo(stub.url());
        stub.setReply("/config/listremotes", StubReply::json(R"({"remotes":["work"]})"));
        stub.setReply("/config/get", StubReply::json(R"({"type":"dropbox","dropbox_business":"true"})"));
        FetchRemoteList registry;
        QVERIFY(awaitTask(registry.fetchAllRemoteDetails()));
        // The flag arrives as the text "true" in the configuration, and an unknown name counts as
        // not business.
        QVERIFY(registry.isDropboxBusiness(QStringLiteral("work")));
        QVERIFY(!registry.isDropboxBusiness(QStringLiteral("other")));
        // Holds a reference to the local registry, so cleanup() has to remove it.
        API::setDropboxBusinessCheck([&registry](const QString& name) { return registry.isDropboxBusiness(name); });
        // A business account gets its root with a slash, "work:/"; the same remote without the
        // flag becomes "work:" below.
        QCOMPARE(API::prepareFs(QStringLiteral("work")), QStringLiteral("work:/"));

        // The hook is not set again: it asks the registry at each call, so the new answer counts
        // as soon as the reload is done.
        stub.setReply("/config/get", StubReply::json(R"({"type":"dropbox","dropbox_business":"false"})"));
        QVERIFY(awaitTask(registry.fetchAllRemoteDetails()));
        QVERIFY(!registry.isDropboxBusiness(QStringLiteral("work")));
        QCOMPARE(API::prepareFs(QStringLiteral("work")), QStringLiteral("work:"));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestRemoteRegistry)
#include "tst_remoteregistry.moc"
