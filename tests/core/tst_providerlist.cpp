// rclone's provider list: loaded from the selected connection, replaced only by a good reply.
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"

#include "rclone/api.h"
#include "connections/providers.h"
#include "connections/connectioninfo.h"
#include "testmain.h"

#include <QTest>

namespace {
// Pulls out just the names, in list order, so a failed comparison prints readable strings.
QStringList names(const Providers& providers)
{
    QStringList result;
    for (const ProviderItem& item : providers.providers())
        result.append(item.name);
    return result;
}
} // namespace

class TestProviderList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The source is set through a static call and outlives the test that set it. Clearing it after
    // each test keeps the next one from using a connection to a stub that is already destroyed.
    void cleanup() { API::setConnectionSource({}); }

    void loadsTheRealServersBackends()
    {
        auto& rclone = RcloneServer::shared();
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        const ConnectionInfoPtr connection = connectionTo(rclone);
        API::setConnectionSource([connection] { return connection; });
        Providers providers;
        QCoro::waitFor(providers.init());
        QVERIFY(!providers.isLoading());
        QVERIFY(names(providers).contains(QStringLiteral("local")));
        QVERIFY(names(providers).contains(QStringLiteral("alias")));
        // A lower bound, not an exact count, so the check holds whichever backends the installed
        // rclone adds.
        QVERIFY(providers.providers().size() > 30);
        rclone.printOutputIfFailed();
    }

    void replacedOnlyByAGoodReply()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        Providers providers;
        stub.setReply("/config/providers",
                      StubReply::json(R"({"providers":[{"Name":"alias","Description":"Alias","Prefix":"alias","Options":[]}]})"));
        // The first good reply gives the list a known entry, "alias"; a bad reply that replaced or
        // cleared the list would show up against it.
        QCoro::waitFor(providers.fetchProviders());
        QCOMPARE(names(providers), QStringList{"alias"});
        QCOMPARE(stub.lastRequest().body, QByteArray(R"({"_group":"nimbara/look"})"));

        // One case per way to fail: no "providers" key, an array at the top, an entry that is not
        // an object, and text that is not JSON.
        for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1]"), QByteArray("{\"providers\":[1]}"),
                                      QByteArray("not json")}) {
            stub.setReply("/config/providers", StubReply::json(bad));
            QCoro::waitFor(providers.fetchProviders());
            QCOMPARE(names(providers), QStringList{"alias"});
        }
        stub.setReply("/config/providers", StubReply::json("{}", 500));
        QCoro::waitFor(providers.fetchProviders());
        QCOMPARE(names(providers), QStringList{"alias"});

        // An empty array is still a good reply, so the list goes from one entry to none, unlike
        // with "{}", where the key is absent.
        stub.setReply("/config/providers", StubReply::json(R"({"providers":[]})"));
        QCoro::waitFor(providers.fetchProviders());
        QVERIFY(providers.providers().isEmpty());
    }

    void oneLoadAtATime()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        StubReply slow = StubReply::json(R"({"providers":[]})");
        // Keeps the first request open long enough for the second call to overlap it.
        slow.delayMs = 300;
        stub.setReply("/config/providers", slow);
        Providers providers;
        // The task is held, not awaited: the call has already marked the list as loading when it
        // returns.
        auto first = providers.fetchProviders();
        QVERIFY(providers.isLoading());
        QCoro::waitFor(providers.fetchProviders());  // returns at once
        // Still loading, so the second call neither waited for the first nor reset its flag.
        QVERIFY(providers.isLoading());
        QCoro::waitFor(std::move(first));
        QVERIFY(!providers.isLoading());
        // The second call sent no request of its own.
        QCOMPARE(stub.requestCount(), 1);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestProviderList)
#include "tst_providerlist.moc"
