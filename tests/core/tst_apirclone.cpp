// The information and configuration requests against the real rclone, and the version
// probe's three outcomes.
#include "context/corecontext.h"
#include "rclone/api.h"
#include "rclone/apicalllognotifier.h"
#include "mounts/mountoptions.h"
#include "logsearch.h"
#include "peakmemory.h"
#include "rcloneconnection.h"
#include "sharedrclonecore.h"
#include "rcloneserver.h"
#include "temppreferences.h"
#include "util/applog.h"
#include "util/boundedprocess.h"
#include "util/global.h"
#include "testmain.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace {
// Turns a coroutine request into an ordinary call for the tests: the task is moved in, and its
// result comes back as the return value.
template <typename T>
T run(QCoro::Task<T> task)
{
    // waitFor runs a nested event loop until the task finishes, so network replies and timers are
    // handled while the test line waits. It needs the application object of the test main.
    return QCoro::waitFor(std::move(task));
}
} // namespace

// Runs the requests against the shared rclone server. The server is started once, while m_core is
// started and ended around each test function and data row, so the call log a test reads belongs
// to that test.
class TestApiRclone : public QObject {
    Q_OBJECT
private:
    SharedRcloneCore m_core;

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, and the error text tells why
        // rclone did not start.
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }
    void init()
    {
        m_core.start();
    }
    // Qt Test calls this after a failed test too, so the end() that pairs with the start() in
    // init() is not missed.
    void cleanup()
    {
        m_core.end();
    }

    void listsRemotesAndReadsTheirConfig()
    {
        // The order counts in this comparison: left comes before right.
        QCOMPARE(run(API::fetchRemoteItems()), QStringList({"left", "right"}));
        const QJsonObject details = run(API::fetchRemoteDetails(QStringLiteral("left")));
        QCOMPARE(details.value("type").toString(), QStringLiteral("alias"));
        QCOMPARE(details.value("remoteName").toString(), QStringLiteral("left"));
        // The remote left is an alias, and its target is the folder the server keeps for it. Files
        // written there with writeFile are therefore what the requests see through left.
        QCOMPARE(details.value("remote").toString(), RcloneServer::shared().folder("left"));
    }

    void providersAnswer()
    {
        // config/providers has no request of its own here; the provider list builds on this frame.
        int status = 0;
        const QJsonObject providers = RcloneServer::shared().call(QStringLiteral("config/providers"), {}, &status);
        QCOMPARE(status, 200);
        // A loose lower bound, because the number of providers depends on the rclone build.
        QVERIFY(providers.value("providers").toArray().size() > 10);
    }

    void configPathIsMissingInThisRclone()
    {
        // Debian's 1.60.1 has no config/paths: neutral result and a line.
        QCOMPARE(run(API::getConfigPath()), QString());
        // No value stands for unknown usage here, which a caller can tell apart from a usage of
        // zero.
        QCOMPARE(run(API::getDiskUsage(QStringLiteral("/"))), std::nullopt);
    }

    void versionProbeAnswers()
    {
        // The probe has two outputs: the returned result, and the os and version it stores on the
        // connection passed in.
        const GetVersionResult result = run(API::getVersion(m_core.connection, ViewHandle::alwaysShown()));
        QCOMPARE(result, (GetVersionResult{true, 200, std::nullopt, std::nullopt}));
        QCOMPARE(m_core.connection->os(), QStringLiteral("linux"));
        QVERIFY(m_core.connection->rcloneVersion.startsWith(QStringLiteral("v1.")));
        const QList<APICallLog> log = m_core.callLog();
        // The size is checked before first() is used, since first() must not be called on an empty
        // list.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().name, QStringLiteral("getVersion"));
        QCOMPARE(log.first().status, OperationStatus::success);
        QVERIFY(log.first().message.contains(QStringLiteral("\"version\"")));
    }

    void versionProbeWithAWrongPassword()
    {
        // The probe reads the editable texts, so a connection is probed as typed.
        m_core.connection->passwordController()->setText(QStringLiteral("wrong"));
        const GetVersionResult result = run(API::getVersion(m_core.connection, ViewHandle::alwaysShown()));
        // A refusal still counts as an answer: responded is true and the status is 401. With
        // nothing listening, responded is false and the status is 0.
        QVERIFY(result.responded);
        QCOMPARE(result.statusCode, 401);
        QVERIFY(result.message->startsWith(QStringLiteral("Failed to getVersion. Response: ")));
        QCOMPARE(m_core.connection->os(), QStringLiteral("N/A"));
        QCOMPARE(m_core.connection->rcloneVersion, QStringLiteral("N/A"));
        QCOMPARE(m_core.callLog().first().message, QStringLiteral("Status Code: 401"));
    }

    void versionProbeWithNothingListening()
    {
        // Listening without a port number lets the system pick a free one. Once the server is
        // closed, that port refuses connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Read before close(), because serverPort() returns 0 when the server is not listening.
        const quint16 port = probe.serverPort();
        probe.close();
        ConnectionInfo::Fields fields;
        fields.remoteAddress = QStringLiteral("http://127.0.0.1:%1").arg(port);
        auto connection = ConnectionInfo::create(fields);
        const GetVersionResult result = run(API::getVersion(connection, ViewHandle::alwaysShown()));
        QVERIFY(!result.responded);
        QCOMPARE(result.statusCode, 0);
        QVERIFY(result.message.has_value() && !result.message->isEmpty());
        QCOMPARE(connection->os(), QStringLiteral("N/A"));
        QCOMPARE(m_core.callLog().first().status, OperationStatus::exception);
        QVERIFY(Global::logger()->entries().last().message.startsWith(QStringLiteral("❌ getVersion - Error: SocketException: ")));
    }

    void mountOptionsParse()
    {
        const QJsonObject merged = run(API::fetchMountOptions());
        QVERIFY(merged.contains("mount"));
        QVERIFY(merged.contains("vfs"));
        // A missing key gives an undefined value, for which isArray() is false, so this covers
        // absence as well.
        QVERIFY(merged.value("mountTypes").isArray());
        MountOptions options = MountOptions::fromJson(merged);
        QVERIFY(!options.mountTypes.isEmpty());
        QCOMPARE(options.vfs.cacheMode, QStringLiteral("off"));
    }

    void fsInfoAboutAndSize()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/a.txt", "hello");
        rclone.writeFile("left", "docs/b.txt", "hi!");
        const auto info = run(API::getFsInfo(QStringLiteral("left")));
        QVERIFY(info.has_value());
        QVERIFY(info->features->contains(QStringLiteral("About")));
        QVERIFY(info->hashes->contains(QStringLiteral("md5")));

        const RemoteAbout about = run(API::fetchRemoteAbout(QStringLiteral("left")));
        QVERIFY(about.free > 0);

        const auto size = run(API::getSize(QStringLiteral("left"), QStringLiteral("/docs")));
        QVERIFY(size.has_value());
        // "hello" has 5 bytes and "hi!" has 3, which makes 8 bytes in 2 files.
        QCOMPARE(size->value("bytes"), 8);
        QCOMPARE(size->value("count"), 2);

        // The same folder is measured through the local disk. The remote is "/", so mid(1) drops
        // the leading slash of the folder: /tmp/x would become tmp/x.
        const auto local = run(API::getSize(QStringLiteral("/"), rclone.folder("left").mid(1) + QStringLiteral("/docs")));
        QVERIFY(local.has_value());
        QCOMPARE(local->value("count"), 2);

        // A remote that does not exist: fsinfo fails, about is not asked.
        QCOMPARE(run(API::getFsInfo(QStringLiteral("nosuch"))), std::nullopt);
        QCOMPARE(run(API::fetchRemoteAbout(QStringLiteral("nosuch"))), RemoteAbout::empty());
    }

    void publicLinkOfABackendWithoutIt()
    {
        // The local backend has no public links: rclone refuses and the result is the empty text.
        RcloneServer::shared().writeFile("left", "a.txt", "x");
        // The expected value is an optional that holds an empty text, which differs from an
        // optional without a value.
        QCOMPARE(run(API::getPublicLink(QStringLiteral("left"), QStringLiteral("a.txt"))), std::optional<QString>(QString()));
        QVERIFY(Global::logger()->entries().last().message.startsWith(QStringLiteral("Failed to fetch public link for left. Status Code: ")));
    }

    void rcloneHelpLists()
    {
        const QList<RcloneCommand> commands = run(API::getRcloneCommands());
        QVERIFY(commands.size() > 20);
        QVERIFY(std::any_of(commands.begin(), commands.end(), [](const RcloneCommand& c) {
            return c.name == QLatin1String("copy") && !c.description.isEmpty();
        }));
        QVERIFY(run(API::getCommandHelp(QStringLiteral("copy"))).contains(QStringLiteral("rclone copy")));
        // An unknown command gives the empty text, the same result as a run whose output passes
        // the bound.
        QCOMPARE(run(API::getCommandHelp(QStringLiteral("no-such-command"))), QString());
    }

    // The terminal's help runs read what rclone prints up to a bound: a program in rclone's
    // place that prints 64 MiB gives the empty result with the bound's error, and the
    // process never holds much more than the bound.
    void helpRunsReadUpToTheBound_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("the command list") << QStringLiteral("getRcloneCommands");
        QTest::newRow("a command's help") << QStringLiteral("getCommandHelp");
    }
    void helpRunsReadUpToTheBound()
    {
        QFETCH(QString, operation);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("rclone"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // exec replaces the shell with head, so the output comes from the process that was
        // started. 67108864 bytes are 64 MiB.
        script.write("#!/bin/sh\nexec head -c 67108864 /dev/zero\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The path is captured by value, so the resolver does not refer to a local variable of
        // this test.
        API::setRcloneExecutableResolver([program] { return program; });

        // The peak is reset before the resident size is read, so that grown covers the run below
        // and not earlier tests.
        QVERIFY(peakmemory::reset());
        const qint64 before = peakmemory::resident();
        if (operation == QLatin1String("getRcloneCommands"))
            QVERIFY(run(API::getRcloneCommands()).isEmpty());
        else
            QCOMPARE(run(API::getCommandHelp(QStringLiteral("copy"))), QString());
        const qint64 grown = peakmemory::peak() - before;

        // The error is looked for anywhere in the log, and the failure message prints the whole
        // log.
        QVERIFY2(logContains(operation + QStringLiteral(" - Error: ")
                             + boundedprocess::tooLargeText(boundedprocess::kDefaultOutputLimit)),
                 qPrintable(allLogText()));
        // 32 << 20 is 33554432 bytes, half of what the program prints. Holding the full output in
        // memory would exceed it.
        QVERIFY2(grown < qint64(32) << 20, qPrintable(QString::number(grown)));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestApiRclone)
#include "tst_apirclone.moc"
