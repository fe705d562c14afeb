// The job manager's export and import against a real database file and the real rclone: the
// round trip through a local-folder remote (imported jobs stored anew with scheduling off), a
// file that is no job list refused with the reason, a file of the export's name replaced only
// when the user says so, and both needing the rclone of this machine.
#include "jobmanagerfixture.h"

#include "jobs/jobmanagerlist.h"
#include "jobs/taskscheduler.h"
#include "l10n/applocalizations.h"
#include "testmain.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>

class TestJobManagerExport : public QObject, protected JobManagerFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSharedRclone()); }
    void init() { QVERIFY(setUpFixture()); }
    void cleanup() { tearDownFixture(); }

    // --- Export and import --------------------------------------------------------------------

    // Every stored job (of every connection) goes into the file in the chosen folder; imported
    // again they are stored anew with scheduling off, and the list shows this connection's.
    void exportAndImportRoundTrip()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("exports/keep.txt"), "k");
        JobConfig scheduled;
        scheduled.enableScheduling = true;
        scheduled.minutes = QStringLiteral("5");
        const Family family = storeFamily(QStringLiteral("Nightly"), {QStringLiteral("one"), QStringLiteral("two")},
                                          kHome, false, scheduled.toJson());
        awaitTask(Job::insert(makeJob(QStringLiteral("Foreign"), QStringLiteral("f"), false, QStringLiteral("Other"))));
        JobManager* manager = openManager();
        const AppLocalizations& texts = AppLocalizations::of();

        QSignalSpy finished(manager, &JobManager::actionFinished);
        manager->exportJobs();
        pickInBrowser(manager, QStringLiteral("right"), QStringLiteral("exports"));
        QDialog* nameDialog = nullptr;
        QTRY_VERIFY((nameDialog = manager->findChild<QDialog*>(QStringLiteral("exportFileNameDialog"))) &&
                    nameDialog->isVisible());
        QTest::keyClicks(nameDialog->findChild<QLineEdit*>(QStringLiteral("exportFileNameField")), QStringLiteral(" jobs "));
        nameDialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), texts.jobExportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("exports"),
                                                            QStringLiteral("right")));
        const QJsonArray exported =
            QJsonDocument::fromJson(rclone.readFile(QStringLiteral("right"), QStringLiteral("exports/jobs.json"))).array();
        QCOMPARE(exported.size(), 4);
        rejectOpenDialogs();

        manager->importJobs();
        pickInBrowser(manager, QStringLiteral("right"), QStringLiteral("exports"), QStringLiteral("jobs.json"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), texts.jobImportSuccessMsg(QStringLiteral("jobs.json"), QStringLiteral("exports"),
                                                            QStringLiteral("right")));
        QTRY_VERIFY(!manager->isLoading());
        const QList<Job> stored = awaitTask(Job::getAll());
        QCOMPARE(stored.size(), 8);
        QStringList parents;
        for (const Job& job : manager->filteredJobs())
            parents.append(job.title.value());
        QCOMPARE(parents, QStringList({QStringLiteral("Nightly"), QStringLiteral("Nightly (1)")}));
        const Job imported = manager->filteredJobs().last();
        QVERIFY(imported.id.value() != family.parent);
        QVERIFY(!jobmanagerlist::schedulingEnabled(imported.configJson.value()));
        QCOMPARE(jobmanagerlist::scheduleFields(imported.configJson.value()).minutes, QStringLiteral("5"));
        const QList<qint64> importedChildren = jobmanagerlist::childIds(imported);
        QCOMPARE(importedChildren.size(), 2);
        for (qint64 id : importedChildren) {
            const Job child = awaitTask(Job::get(id));
            QCOMPARE(child.parentId.value(), QString::number(imported.id.value()));
            QVERIFY(!jobmanagerlist::schedulingEnabled(child.configJson.value()));
        }
        // The stored job keeps its schedule; only it is registered.
        QVERIFY(jobmanagerlist::schedulingEnabled(awaitTask(Job::get(family.parent)).configJson.value()));
        QTRY_COMPARE(m_context->core().scheduler().jobs().size(), 2);
    }

    void importOfAFileThatIsNoJobList()
    {
        RcloneServer::shared().writeFile(QStringLiteral("right"), QStringLiteral("bad.json"), "{\"not\": \"a list\"}");
        JobManager* manager = openManager();
        QSignalSpy finished(manager, &JobManager::actionFinished);
        manager->importJobs();
        pickInBrowser(manager, QStringLiteral("right"), QString(), QStringLiteral("bad.json"));
        QVERIFY(finished.wait(20000));
        // The message says why.
        QVERIFY2(dialogMessage().startsWith(AppLocalizations::of().jobImportErrorMsg() + QStringLiteral("\n\n"))
                     && dialogMessage().contains(QStringLiteral("not a JSON array")),
                 qPrintable(dialogMessage()));
        QCOMPARE(awaitTask(Job::getAll()).size(), 0);
    }

    // The file passes through this computer's temporary folder: with an rclone elsewhere the
    // entries are off and say why.
    void exportAndImportNeedTheLocalRclone()
    {
        JobManager* manager = openManager();
        auto* menu = manager->findChild<QMenu*>(QStringLiteral("jobManagerGearMenu"));
        QVERIFY(menu);
        Q_EMIT menu->aboutToShow();
        auto* exportAction = manager->findChild<QAction*>(QStringLiteral("exportAction"));
        QVERIFY(exportAction->isEnabled());
        // No request goes to the other machine: only the address is looked at.
        ConnectionInfoPtr elsewhere = connectionTo(QStringLiteral("http://192.0.2.10:5572"));
        API::setConnectionSource([elsewhere] { return elsewhere; });
        Q_EMIT menu->aboutToShow();
        for (const QString& name : {QStringLiteral("exportAction"), QStringLiteral("importAction")}) {
            auto* action = manager->findChild<QAction*>(name);
            QVERIFY(!action->isEnabled());
            QCOMPARE(action->toolTip(), AppLocalizations::of().jobExportImportNeedThisMachine());
        }
    }

    // A file of the export's name in the chosen folder is replaced only when the user says so.
    void exportAsksBeforeReplacingAFile()
    {
        RcloneServer& rclone = RcloneServer::shared();
        rclone.writeFile(QStringLiteral("right"), QStringLiteral("exports/backup.json"), "the user's own file");
        awaitTask(Job::insert(makeJob(QStringLiteral("Nightly"), QStringLiteral("n"), false)));
        JobManager* manager = openManager();
        const AppLocalizations& texts = AppLocalizations::of();
        QSignalSpy finished(manager, &JobManager::actionFinished);
        const auto exportAs = [&](const QString& typed) {
            manager->exportJobs();
            pickInBrowser(manager, QStringLiteral("right"), QStringLiteral("exports"));
            QDialog* nameDialog = nullptr;
            QTRY_VERIFY((nameDialog = manager->findChild<QDialog*>(QStringLiteral("exportFileNameDialog")))
                        && nameDialog->isVisible());
            QTest::keyClicks(nameDialog->findChild<QLineEdit*>(QStringLiteral("exportFileNameField")), typed);
            nameDialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
            QTRY_COMPARE(dialogMessage(), texts.jobExportFileExists(QStringLiteral("backup.json")));
        };

        exportAs(QStringLiteral("backup"));
        QVERIFY(pressChoice(texts.cancel()));
        QVERIFY(finished.wait(20000));
        QCOMPARE(rclone.readFile(QStringLiteral("right"), QStringLiteral("exports/backup.json")),
                 QByteArray("the user's own file"));

        exportAs(QStringLiteral("backup.json"));
        QVERIFY(pressChoice(texts.replace()));
        QVERIFY(finished.wait(20000));
        QCOMPARE(dialogMessage(), texts.jobExportSuccessMsg(QStringLiteral("backup.json"), QStringLiteral("exports"),
                                                            QStringLiteral("right")));
        const QJsonArray exported =
            QJsonDocument::fromJson(rclone.readFile(QStringLiteral("right"), QStringLiteral("exports/backup.json"))).array();
        QCOMPARE(exported.size(), 1);
    }
};

NIMBARA_TEST_MAIN(TestJobManagerExport)
#include "tst_jobmanagerexport.moc"
