// The connection controller against the real rclone, a real SQLite file and a temporary
// preference store with its encrypted store.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"
#include "temppreferences.h"

#include "rclone/api.h"
#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/databaseworker.h"
#include "db/job.h"
#include "util/applog.h"
#include "util/global.h"
#include "settings/securesharedpreferences.h"
#include "testmain.h"

#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// What the controller set in motion, as its services saw it.
struct Recorder {
    int reloads = 0;
    QStringList remotes;
    int reschedules = 0;
    int providerReloads = 0;
    int mountReloads = 0;
    QList<QPair<QString, UsageParameters>> events;
};

// A reload that ends after its test did records nothing.
QCoro::Task<bool> recordReload(std::weak_ptr<Recorder> recorder)
{
    auto fetch = API::fetchRemoteItems();
    QStringList remotes = co_await std::move(fetch);
    const std::shared_ptr<Recorder> alive = recorder.lock();
    if (!alive)
        co_return false;
    alive->remotes = std::move(remotes);
    ++alive->reloads;
    co_return true;
}

QCoro::Task<void> recordReschedule(Recorder* recorder)
{
    ++recorder->reschedules;
    co_return;
}

// The services keep the recorder alive only through the reload's weak reference: the test
// owns it.
ConnectionServices recordingServices(const std::shared_ptr<Recorder>& owner)
{
    Recorder* recorder = owner.get();
    const std::weak_ptr<Recorder> weak = owner;
    ConnectionServices services;
    services.reloadRemotes = [weak] { return recordReload(weak); };
    services.rescheduleTasks = [recorder] { return recordReschedule(recorder); };
    services.reloadProviders = [recorder] { ++recorder->providerReloads; };
    services.reloadMountOptions = [recorder] { ++recorder->mountReloads; };
    services.logUsageEvent = [recorder](QString event, UsageParameters parameters) {
        recorder->events.append({event, parameters});
    };
    return services;
}

ConnectionInfoPtr rcloneConnection(const QString& name)
{
    ConnectionInfo::Fields fields;
    fields.displayName = name;
    fields.remoteAddress = RcloneServer::shared().url().chopped(1);
    fields.userName = RcloneServer::shared().user();
    fields.password = RcloneServer::shared().password();
    return ConnectionInfo::create(fields);
}

ConnectionInfoPtr connectionAt(const QString& name, const QString& address, const QString& password)
{
    ConnectionInfo::Fields fields;
    fields.displayName = name;
    fields.remoteAddress = address;
    fields.userName = QStringLiteral("user");
    fields.password = password;
    return ConnectionInfo::create(fields);
}

QString deadAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

Job jobOf(const QString& title, const QString& connection)
{
    Job job;
    job.title = title;
    job.type = qint64(9);
    job.connectionName = connection;
    job.isChildJob = QStringLiteral("false");
    job.anotherAddTargetList = QStringLiteral("[]");
    return job;
}

QMap<QString, QStringList> jobsByConnection()
{
    QMap<QString, QStringList> result;
    for (const Job& job : awaitTask(Job::getAll()))
        result[job.connectionName.value()].append(job.title.value());
    for (QStringList& titles : result)
        titles.sort();
    return result;
}

} // namespace

class TestConnectionController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<SecureSharedPreferences> m_secure;
    std::unique_ptr<QTemporaryDir> m_databaseDir;
    std::unique_ptr<DatabaseWorker> m_database;
    std::shared_ptr<Recorder> m_recorder;
    std::unique_ptr<ConnectionController> m_controller;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
    }

    void init()
    {
        RcloneServer::shared().reset();
        m_prefs = std::make_unique<TempPreferences>();
        m_secure = std::make_unique<SecureSharedPreferences>();
        m_databaseDir = std::make_unique<QTemporaryDir>();
        m_database = std::make_unique<DatabaseWorker>();
        Preferences::store().setValue(Database::folderSettingKey(), m_databaseDir->path());
        m_recorder = std::make_shared<Recorder>();
        m_controller = std::make_unique<ConnectionController>(*m_secure, 0, recordingServices(m_recorder));
        m_controller->installAsConnectionSource();
        Global::logger()->clear();
    }

    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        // Neither a password nor the rclone credential ever reaches the log or the preference file.
        const QByteArray raw = m_prefs->rawContent();
        for (const QString& secret : {RcloneServer::shared().password(), QStringLiteral("s3cret-old-form")}) {
            QVERIFY2(!raw.contains(secret.toUtf8()), raw.constData());
            for (const LogEntry& entry : Global::logger()->entries())
                QVERIFY2(!entry.message.contains(secret), qPrintable(entry.message));
        }
        m_controller.reset();
        API::setConnectionSource({});
        m_database.reset();
        m_secure.reset();
        m_databaseDir.reset();
        m_prefs.reset();
    }

    void selectionProbesStoresAndReloads()
    {
        QSignalSpy notified(m_controller.get(), &StateNotifierBase::changed);
        const ConnectionInfoPtr nas = rcloneConnection(QStringLiteral("NAS"));
        awaitTask(m_controller->addConnection(nas));

        // Nothing was selected: the new connection is, and every request now goes to it.
        QCOMPARE(m_controller->selectedConnection(), nas);
        QCOMPARE(API::selectedConnection(), nas);
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 1, 10000);
        QTRY_VERIFY(nas->connected);
        QCOMPARE(nas->os(), QStringLiteral("linux"));
        QCOMPARE(m_recorder->remotes, QStringList({"left", "right"}));
        QCOMPARE(m_recorder->reschedules, 1);
        QCOMPARE(m_recorder->providerReloads, 1);
        QCOMPARE(m_recorder->mountReloads, 1);
        QCOMPARE(m_recorder->events.size(), 1);
        QCOMPARE(m_recorder->events.first().first, QStringLiteral("connection_selected"));
        QCOMPARE(std::get<bool>(m_recorder->events.first().second.value(0).second), false);
        QCOMPARE(m_controller->selectedConnectionInfo(), nas->remoteAddress + QStringLiteral("_(linux)"));
        QVERIFY(m_controller->isLinux() && !m_controller->isWindows());

        // Stored without the password, which sits encrypted under the display name.
        const QString stored = Preferences::store().value(QStringLiteral("selectedConnection")).toString();
        QVERIFY(stored.startsWith(QStringLiteral("{\"isInternal\":false,")));
        QVERIFY(stored.contains(QStringLiteral("\"password\":\"\"")));
        QCOMPARE(m_secure->getString(QStringLiteral("connectionPassword.NAS")), RcloneServer::shared().password());
        // One JSON text (commas and all) reads back from the file as a list of one.
        m_prefs->rawContent();
        const QSettings fromFile(m_prefs->filePath(), QSettings::IniFormat);
        const QStringList storedList = fromFile.value(QStringLiteral("connections")).toStringList();
        QCOMPARE(storedList.size(), 1);
        QCOMPARE(ConnectionInfo::fromJson(QJsonDocument::fromJson(storedList.first().toUtf8()).object())->displayName,
                 QStringLiteral("NAS"));

        // Selecting it again runs everything again; a second connection added leaves the selection.
        m_controller->setSelectedConnection(nas);
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 2, 10000);
        QCOMPARE(m_recorder->reloads, 2);
        awaitTask(m_controller->addConnection(connectionAt("Other", deadAddress(), "pw")));
        QCOMPARE(m_controller->selectedConnection(), nas);
    }

    // A secondary window keeps its selection under its own key, apart from the main window's.
    void secondaryWindowKeepsItsOwnSelection()
    {
        Preferences::store().setValue(QStringLiteral("selectedConnection"), QStringLiteral("main window's"));
        ConnectionController secondary(*m_secure, 2, recordingServices(m_recorder));
        const ConnectionInfoPtr other = connectionAt("Other", deadAddress(), "pw");
        secondary.setSelectedConnection(other);
        QCOMPARE(Preferences::store().value(QStringLiteral("selectedConnection")).toString(),
                 QStringLiteral("main window's"));
        QVERIFY(Preferences::store().value(QStringLiteral("selectedConnection_0")).toString().contains(
            QStringLiteral("\"displayName\":\"Other\"")));

        ConnectionController reread(*m_secure, 3, recordingServices(m_recorder));
        awaitTask(reread.init());
        QVERIFY(reread.selectedConnection());
        QCOMPARE(reread.selectedConnection()->displayName, QStringLiteral("Other"));
        QCOMPARE(reread.selectedConnection()->password, QStringLiteral("pw"));
    }

    void deadConnectionCompletesWithAnEmptyRegistry()
    {
        QSignalSpy notified(m_controller.get(), &StateNotifierBase::changed);
        const ConnectionInfoPtr live = rcloneConnection(QStringLiteral("NAS"));
        awaitTask(m_controller->addConnection(live));
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 1, 10000);
        QTRY_VERIFY(live->connected);

        const ConnectionInfoPtr dead = connectionAt(QStringLiteral("Gone"), deadAddress(), QStringLiteral("pw"));
        m_controller->setSelectedConnection(dead);
        // The other entry loses its flag at once.
        QVERIFY(!live->connected);
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 2, 10000);
        QCOMPARE(m_recorder->reloads, 2);
        QVERIFY(m_recorder->remotes.isEmpty());
        QTRY_COMPARE(dead->os(), QStringLiteral("N/A"));
        QVERIFY(!dead->connected);
    }

    void aLateProbeAnswerMarksOnlyItsOwnConnection()
    {
        // The first selection answers (with a failure) after the second one has been probed.
        StubHttpServer slow;
        QVERIFY(slow.listen());
        StubReply failing = StubReply::json("{}", 500);
        failing.delayMs = 600;
        slow.setReply("/core/version", failing);
        const ConnectionInfoPtr first = connectionAt(QStringLiteral("Slow"), slow.url().chopped(1), QStringLiteral("pw"));
        const ConnectionInfoPtr second = rcloneConnection(QStringLiteral("NAS"));
        m_controller->setSelectedConnection(first);
        m_controller->setSelectedConnection(second);
        QTRY_VERIFY(second->connected);
        QTRY_COMPARE_WITH_TIMEOUT(first->os(), QStringLiteral("N/A"), 5000);
        QVERIFY(second->connected);
        QVERIFY(!first->connected);
    }

    void renameAndRemovalUpdateTheJobs()
    {
        awaitTask(Job::insert(jobOf("Photos", "NAS")));
        awaitTask(Job::insert(jobOf("Music", "NAS")));
        awaitTask(Job::insert(jobOf("Docs", "Office")));
        awaitTask(Job::insert(jobOf("Local", "Embedded Rclone")));

        QSignalSpy notified(m_controller.get(), &StateNotifierBase::changed);
        const ConnectionInfoPtr nas = rcloneConnection(QStringLiteral("NAS"));
        const ConnectionInfoPtr office = connectionAt(QStringLiteral("Office"), deadAddress(), QStringLiteral("pw2"));
        awaitTask(m_controller->addConnection(nas));
        awaitTask(m_controller->addConnection(office));
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 1, 10000);

        // The dialog edits a copy through its editable texts.
        const ConnectionInfoPtr renamed = ConnectionInfo::copy(*nas);
        renamed->displayNameController()->setText(QStringLiteral("NAS2"));
        awaitTask(m_controller->editConnection(nas, renamed));
        QCOMPARE(jobsByConnection().value("NAS2"), QStringList({"Music", "Photos"}));
        QVERIFY(!jobsByConnection().contains("NAS"));
        QCOMPARE(m_controller->selectedConnection(), renamed);
        QCOMPARE(m_controller->connections().first(), renamed);
        QVERIFY(!m_secure->getString(QStringLiteral("connectionPassword.NAS")).has_value());
        QCOMPARE(m_secure->getString(QStringLiteral("connectionPassword.NAS2")), RcloneServer::shared().password());

        // Removing a connection that is not selected still deletes its jobs.
        awaitTask(m_controller->removeConnection(office));
        QVERIFY(!jobsByConnection().contains("Office"));
        QCOMPARE(m_controller->connections().size(), 1);
        QVERIFY(!m_secure->getString(QStringLiteral("connectionPassword.Office")).has_value());
        QCOMPARE(m_controller->selectedConnection(), renamed);

        // Removing the selected one clears the selection and its stored key.
        const int before = int(notified.size());
        awaitTask(m_controller->removeConnection(renamed));
        QVERIFY(!m_controller->selectedConnection());
        QVERIFY(!Preferences::store().contains(QStringLiteral("selectedConnection")));
        QVERIFY(notified.size() > before);
        QCOMPARE(jobsByConnection(), (QMap<QString, QStringList>{{"Embedded Rclone", {"Local"}}}));

        // A new controller reads the same store.
        ConnectionController reread(*m_secure, 0, recordingServices(m_recorder));
        awaitTask(reread.init());
        QVERIFY(reread.connections().isEmpty());
        QVERIFY(!reread.selectedConnection());
    }

    void initReloadsStoredRecordsAndRewritesOldOnes()
    {
        QSignalSpy notified(m_controller.get(), &StateNotifierBase::changed);
        const ConnectionInfoPtr nas = rcloneConnection(QStringLiteral("NAS"));
        awaitTask(m_controller->addConnection(nas));
        QTRY_VERIFY_WITH_TIMEOUT(notified.size() >= 1, 10000);
        // An entry written by an earlier version, with its password inside.
        QStringList texts = Preferences::store().value(QStringLiteral("connections")).toStringList();
        texts.append(QStringLiteral("{\"isInternal\":false,\"displayName\":\"Old, Box\",\"remoteAddress\":\"%1\","
                                    "\"userName\":\"u\",\"password\":\"s3cret-old-form\"}")
                         .arg(deadAddress()));
        Preferences::store().setValue(QStringLiteral("connections"), texts);

        const auto recorder = std::make_shared<Recorder>();
        ConnectionController reread(*m_secure, 0, recordingServices(recorder));
        QSignalSpy rereadNotified(&reread, &StateNotifierBase::changed);
        awaitTask(reread.init());
        QCOMPARE(reread.connections().size(), 2);
        QCOMPARE(reread.connections().at(0)->password, RcloneServer::shared().password());
        QCOMPARE(reread.connections().at(0)->passwordController()->text(), RcloneServer::shared().password());
        QCOMPARE(reread.connections().at(1)->displayName, QStringLiteral("Old, Box"));
        QCOMPARE(reread.connections().at(1)->password, QStringLiteral("s3cret-old-form"));
        QCOMPARE(m_secure->getString(QStringLiteral("connectionPassword.Old, Box")), QStringLiteral("s3cret-old-form"));
        // The selection is a record of its own, selected again (probed, reloaded).
        QVERIFY(reread.selectedConnection());
        QCOMPARE(*reread.selectedConnection(), *reread.connections().at(0));
        QVERIFY(reread.selectedConnection() != reread.connections().at(0));
        QTRY_VERIFY_WITH_TIMEOUT(rereadNotified.size() >= 1, 10000);
        QTRY_VERIFY(reread.selectedConnection()->connected);
        QCOMPARE(recorder->remotes, QStringList({"left", "right"}));
        // cleanup() checks that the old password left the preference file.
    }

    void unreadableStoredRecordsAreLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << QStringLiteral("{\"displayName\": \"Broken");
        QTest::newRow("not an object") << QStringLiteral("[1, 2]");
        QTest::newRow("wrong type") << QStringLiteral("{\"displayName\": 5}");
    }

    void unreadableStoredRecordsAreLeftOut()
    {
        QFETCH(QString, text);
        const QString good = QStringLiteral("{\"displayName\":\"NAS\",\"remoteAddress\":\"%1\"}").arg(deadAddress());
        Preferences::store().setValue(QStringLiteral("connections"), QStringList{text, good});
        Preferences::store().setValue(QStringLiteral("internalConnection"), text);
        Preferences::store().setValue(QStringLiteral("selectedConnection"), text);

        awaitTask(m_controller->init());
        QCOMPARE(m_controller->connections().size(), 1);
        QCOMPARE(m_controller->connections().first()->displayName, QStringLiteral("NAS"));
        QVERIFY(!m_controller->internalConnection());
        QVERIFY(!m_controller->selectedConnection());
        int ignored = 0;
        for (const LogEntry& entry : Global::logger()->entries())
            ignored += entry.message.startsWith(QStringLiteral("Ignoring the unreadable stored connection")) ? 1 : 0;
        QCOMPARE(ignored, 3);
    }

    // A request that finds no server marks the selected connection unreachable (the status
    // bar shows it); an answer, or another selection, clears it. Requests to a connection
    // that is not selected say nothing about the selection.
    void failedRequestsMarkTheSelectionUnreachable()
    {
        QSignalSpy changed(m_controller.get(), &ConnectionController::reachabilityChanged);
        const ConnectionInfoPtr dead = connectionAt(QStringLiteral("Gone"), deadAddress(), QStringLiteral("pw"));
        m_controller->setSelectedConnection(dead);
        awaitTask(API::fetchRemoteItems());
        QVERIFY(m_controller->selectionUnreachable());
        awaitTask(API::fetchRemoteItems());
        QCOMPARE(changed.size(), 1);
        awaitTask(API::getVersion(rcloneConnection(QStringLiteral("Other"))));
        QVERIFY(m_controller->selectionUnreachable());

        const ConnectionInfoPtr live = rcloneConnection(QStringLiteral("NAS"));
        m_controller->setSelectedConnection(live);
        QVERIFY(!m_controller->selectionUnreachable());
        awaitTask(API::fetchRemoteItems());
        QVERIFY(!m_controller->selectionUnreachable());
        // Nothing selected: nothing is sent, and nothing is told.
        m_controller->setSelectedConnection(nullptr);
        const qsizetype before = changed.size();
        QVERIFY(awaitTask(API::fetchRemoteItems()).isEmpty());
        QCOMPARE(changed.size(), before);
    }

    // What the selection's server is now is what the latest request sent to it found: a reply
    // to an earlier request read after a later one found the server gone (a long reply still
    // being read when the server went) does not make it reachable again.
    void aReplyReadLateToAnEarlierRequestIsOlderNews()
    {
        StubHttpServer going;
        QVERIFY(going.listen());
        going.setReply("/core/version", StubReply::json(R"({"os":"linux","version":"v1.60.1"})"));
        StubReply late = StubReply::json(R"({"remotes":["left"]})");
        late.delayMs = 800;
        going.setReply("/config/listremotes", late);
        m_controller->setSelectedConnection(connectionAt(QStringLiteral("Going"), going.url().chopped(1), QStringLiteral("pw")));
        QTRY_VERIFY(m_controller->selectionConnected());

        QCoro::Task<QStringList> earlier = API::fetchRemoteItems();
        const auto asked = [&going] {
            const QList<RecordedRequest> requests = going.requests();
            return std::any_of(requests.cbegin(), requests.cend(),
                               [](const RecordedRequest& request) { return request.path == "/config/listremotes"; });
        };
        QTRY_VERIFY(asked());
        // The server goes: the next request finds its connection closed without a word.
        going.enqueueReply("/core/version", StubReply::rawReply(QByteArray()));
        awaitTask(API::getVersion(m_controller->selectedConnection()));
        QVERIFY(m_controller->selectionUnreachable());
        QCOMPARE(awaitTask(std::move(earlier)), QStringList{QStringLiteral("left")});
        QVERIFY(m_controller->selectionUnreachable());
        QVERIFY(!m_controller->selectionConnected());
    }

    // The window is connected to a selection only once the probe of that selection has
    // answered: not while a server holds the probe, not for a copy of a connection that was
    // connected before, and no more once the embedded rclone has ended, whatever reply the
    // ended server gave before it ended and is read only now.
    void connectedOnlyAfterTheSelectionsOwnProbe()
    {
        StubHttpServer holding;
        QVERIFY(holding.listen());
        holding.setDefaultReply(StubReply::hanging());
        m_controller->setSelectedConnection(connectionAt(QStringLiteral("Held"), holding.url().chopped(1), QStringLiteral("pw")));
        QVERIFY(holding.waitForRequests(1));
        QVERIFY(m_controller->selectionProbing());
        QVERIFY(!m_controller->selectionConnected());

        ConnectionInfo::Fields fields = rcloneConnection(QStringLiteral("Embedded Rclone"))->fields();
        fields.isInternal = true;
        const ConnectionInfoPtr embedded = ConnectionInfo::create(fields);
        QSignalSpy probed(m_controller.get(), &ConnectionController::selectionProbed);
        m_controller->setSelectedConnection(embedded);
        QVERIFY(!m_controller->selectionConnected());
        QVERIFY(probed.wait());
        QVERIFY(m_controller->selectionConnected());
        // Selected again as a copy (a restart): connected once its own probe has answered.
        m_controller->setSelectedConnection(ConnectionInfo::copy(*embedded));
        QVERIFY(!m_controller->selectionConnected());
        QVERIFY(probed.wait());
        QVERIFY(m_controller->selectionConnected());

        m_controller->reportEmbeddedServerEnded();
        QVERIFY(m_controller->selectionUnreachable());
        QVERIFY(!m_controller->selectionConnected());
        // The server here still answers, as a reply sent before the end would.
        QCOMPARE(awaitTask(API::fetchRemoteItems()).isEmpty(), false);
        QVERIFY(m_controller->selectionUnreachable());
        QVERIFY(!m_controller->selectionConnected());
        // The same record selected again (stored anew by a probe that answered before the
        // end): what is known of its server stays, and its probe connects nothing.
        m_controller->setSelectedConnection(m_controller->selectedConnection());
        QVERIFY(m_controller->selectionUnreachable());
        QVERIFY(probed.wait());
        QVERIFY(m_controller->selectionUnreachable());
        QVERIFY(!m_controller->selectionConnected());
        // Its next start selects it anew.
        m_controller->setSelectedConnection(ConnectionInfo::copy(*embedded));
        QVERIFY(!m_controller->selectionUnreachable());
        QVERIFY(probed.wait());
        QVERIFY(m_controller->selectionConnected());
    }

    // The stored embedded connection is neither asked nor selected by init: until the embedded
    // rclone of this run is known, whatever listens at its address may be anyone's.
    void initAsksNothingOfTheStoredEmbeddedAddress()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(listener.serverPort());
        const ConnectionInfoPtr stored = connectionAt(ConnectionInfo::kEmbeddedName, address, QStringLiteral("pw"));
        stored->isInternal = true;
        const QString text = m_controller->saveRecord(stored);
        Preferences::store().setValue(QStringLiteral("internalConnection"), text);
        Preferences::store().setValue(QStringLiteral("selectedConnection"), text);

        awaitTask(m_controller->init());
        QVERIFY(m_controller->internalConnection());
        QVERIFY(!m_controller->selectedConnection());
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(m_recorder->events.isEmpty());

        // Once this run's embedded connection is known, it is selected, and a second init
        // (the connection manager) selects it again.
        const ConnectionInfoPtr current = rcloneConnection(ConnectionInfo::kEmbeddedName);
        current->isInternal = true;
        awaitTask(m_controller->setInternalConnection(current));
        QCOMPARE(m_controller->selectedConnection(), current);
        awaitTask(m_controller->init());
        QVERIFY(m_controller->selectedConnection());
        QCOMPARE(m_controller->selectedConnection()->remoteAddress, current->remoteAddress);
    }

    // Which records are one connection: the embedded rclone whatever its port and credential
    // (each start gives new ones), a connection of the user's by its name and address.
    void sameConnection_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("same");
        QTest::newRow("embedded: new credential and port") << "password,port,user" << true << true;
        QTest::newRow("embedded: newly probed") << "version" << true << true;
        QTest::newRow("user's: new password") << "password" << false << true;
        QTest::newRow("user's: newly probed") << "version" << false << true;
        QTest::newRow("user's: another address") << "port" << false << false;
        QTest::newRow("user's: another name") << "name" << false << false;
        QTest::newRow("embedded and a user's at its address") << "internal" << true << false;
    }
    void sameConnection()
    {
        QFETCH(QString, change);
        QFETCH(bool, internal);
        QFETCH(bool, same);
        ConnectionInfo::Fields fields;
        fields.isInternal = internal;
        fields.displayName = internal ? ConnectionInfo::kEmbeddedName : QStringLiteral("NAS");
        fields.remoteAddress = QStringLiteral("http://127.0.0.1:5572");
        fields.userName = QStringLiteral("u1");
        fields.password = QStringLiteral("p1");
        const ConnectionInfoPtr before = ConnectionInfo::create(fields);
        for (const QString& what : change.split(u',')) {
            if (what == QLatin1String("password"))
                fields.password = QStringLiteral("p2");
            else if (what == QLatin1String("port"))
                fields.remoteAddress = QStringLiteral("http://127.0.0.1:5573");
            else if (what == QLatin1String("user"))
                fields.userName = QStringLiteral("u2");
            else if (what == QLatin1String("version"))
                fields.rcloneVersion = QStringLiteral("v1.60.1");
            else if (what == QLatin1String("name"))
                fields.displayName = QStringLiteral("Other");
            else if (what == QLatin1String("internal"))
                fields.isInternal = false;
        }
        const ConnectionInfoPtr after = ConnectionInfo::create(fields);
        QCOMPARE(after->isSameConnection(*before), same);
        QCOMPARE(before->isSameConnection(*after), same);
    }

    void internalConnectionTakesTheSelectionUnlessAUserConnectionHasIt_data()
    {
        QTest::addColumn<QString>("selectedName");
        QTest::addColumn<bool>("selectedIsInternal");
        QTest::addColumn<bool>("takesSelection");
        QTest::newRow("nothing selected") << QString() << false << true;
        QTest::newRow("unnamed connection") << QStringLiteral("") << false << true;
        QTest::newRow("user connection") << QStringLiteral("NAS") << false << false;
        QTest::newRow("earlier embedded") << ConnectionInfo::kEmbeddedName << true << true;
    }

    void internalConnectionTakesTheSelectionUnlessAUserConnectionHasIt()
    {
        QFETCH(QString, selectedName);
        QFETCH(bool, selectedIsInternal);
        QFETCH(bool, takesSelection);
        ConnectionInfoPtr earlier;
        if (!selectedName.isNull()) {
            earlier = connectionAt(selectedName, deadAddress(), QStringLiteral("pw"));
            earlier->isInternal = selectedIsInternal;
            m_controller->setSelectedConnection(earlier);
        }
        const ConnectionInfoPtr internal = rcloneConnection(ConnectionInfo::kEmbeddedName);
        internal->isInternal = true;
        awaitTask(m_controller->setInternalConnection(internal));
        QCOMPARE(m_controller->internalConnection(), internal);
        QCOMPARE(m_controller->selectedConnection(), takesSelection ? internal : earlier);
        const QString stored = Preferences::store().value(QStringLiteral("internalConnection")).toString();
        QVERIFY(stored.contains(QStringLiteral("\"displayName\":\"Embedded Rclone\"")));
        QCOMPARE(m_secure->getString(QStringLiteral("connectionPassword.Embedded Rclone")),
                 RcloneServer::shared().password());

        // After a self-update the internal connection is probed afresh and re-selected when it was.
        awaitTask(m_controller->updateInternalConnectionInfo());
        QVERIFY(m_controller->internalConnection() != internal);
        QVERIFY(m_controller->internalConnection()->rcloneVersion.startsWith(QStringLiteral("v1.")));
        QCOMPARE(m_controller->selectedConnection() == m_controller->internalConnection(), takesSelection);
    }

    // One rule says whether a connection's rclone runs on this machine (its paths, links and
    // mounts are this machine's): the embedded rclone, or a loopback address as requests
    // reach it whose host has not reported another system.
    void runsOnThisMachine_data()
    {
        const QString here = ConnectionController::thisMachineOs();
        QTest::addColumn<bool>("internal");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("thisMachine");
        QTest::newRow("embedded") << true << "http://127.0.0.1:5590" << here << true;
        QTest::newRow("embedded, not yet probed") << true << "http://127.0.0.1:5590" << "" << true;
        QTest::newRow("127.0.0.1") << false << "http://127.0.0.1:5572" << here << true;
        QTest::newRow("127.x, https") << false << "https://127.1.2.3:5572" << here << true;
        QTest::newRow("localhost") << false << "http://LOCALHOST:5572/" << here << true;
        QTest::newRow("::1") << false << "http://[::1]:5572" << here << true;
        QTest::newRow("loopback, system not reported yet") << false << "http://127.0.0.1:5572" << "" << true;
        // A loopback port that leads to another system: a tunnel, a virtual machine.
        QTest::newRow("loopback, another system") << false << "http://127.0.0.1:5572" << "windows" << false;
        QTest::newRow("localhost, another system") << false << "http://localhost:5572" << "macos" << false;
        QTest::newRow("loopback, probe failed") << false << "http://127.0.0.1:5572" << "N/A" << false;
        // Requests reach no server without a scheme.
        QTest::newRow("no scheme") << false << "127.0.0.1:5572" << here << false;
        QTest::newRow("no scheme, localhost") << false << "localhost:5572" << here << false;
        QTest::newRow("named host") << false << "http://nas.invalid:5572" << here << false;
        QTest::newRow("private address") << false << "http://192.168.1.20:5572" << here << false;
        QTest::newRow("loopback-looking name") << false << "http://127.0.0.1.nas.invalid:5572" << here << false;
    }
    void runsOnThisMachine()
    {
        QFETCH(bool, internal);
        QFETCH(QString, address);
        QFETCH(QString, os);
        QFETCH(bool, thisMachine);
        QCOMPARE(ConnectionController::runsOnThisMachine(connectionRecord(address, os, internal)), thisMachine);
    }

    // A saved mount's key names its connection ("<address>_(<system>)", or the embedded key):
    // the same rule answers for it.
    void savedKeysRunOnThisMachine()
    {
        const QString here = ConnectionController::thisMachineOs();
        QVERIFY(!ConnectionController::runsOnThisMachine(ConnectionInfoPtr()));
        QVERIFY(m_controller->runsOnThisMachine(ConnectionController::embeddedConnectionKey()));
        // The embedded connection's key of an earlier version: its loopback address.
        QVERIFY(m_controller->runsOnThisMachine(QStringLiteral("http://127.0.0.1:5583_(windows)")));
        QVERIFY(m_controller->runsOnThisMachine("http://localhost:5572_(" + here + ')'));
        QVERIFY(m_controller->runsOnThisMachine(QStringLiteral("http://localhost:5572_()")));
        QVERIFY(!m_controller->runsOnThisMachine(QStringLiteral("http://localhost:5572_(windows)")));
        QVERIFY(!m_controller->runsOnThisMachine("http://10.0.0.2:5572_(" + here + ')'));
        QVERIFY(!m_controller->runsOnThisMachine(QStringLiteral("N/A")));
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestConnectionController)
#include "tst_connectioncontroller.moc"
