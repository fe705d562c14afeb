/*
 * Checks how the application's SQLite file is created, upgraded, replaced when unusable,
 * relocated, reset and shared between concurrent uses. Before a test runs, a fresh preferences
 * store, a temporary folder and a new DatabaseWorker are set up. Calls on Database and Job then
 * open nimbara.db on first use and share that one handle until the worker is destroyed. Tests that
 * need an old or damaged file write it before this first use, since the open is where upgrading or
 * moving aside happens. To look at the result from outside, they replace the worker, which closes
 * the file, and then read it with a connection of their own or through a new handle.
 */
#include "awaittask.h"
#include "temppreferences.h"
#include "logsearch.h"

#include "db/database.h"
#include "db/databaseworker.h"
#include "db/databaseschema.h"
#include "db/history.h"
#include "db/job.h"
#include "db/mount.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The tables as they stood at `version` (1 to 11), built from the schema history: version 1
// had job and history; 2 anotherAddTargetList; 3 isChildJob and parentId; 4 connectionName;
// 6 executionType and failureDetails; 7 mounts; 8 JobGroupInfo and TransferredItem; 9 bytes;
// 10 speed; 11 isCancelJob.
QStringList schemaOfVersion(int version)
{
    // These are the columns a version 1 file has; later ones are appended in version order.
    // Version 5 has no branch because it has the tables of version 4: that step only changes
    // stored connection names.
    QStringList job{"id INTEGER PRIMARY KEY AUTOINCREMENT", "title TEXT", "type INTEGER", "lastUpdated TEXT",
                    "lastExecution TEXT", "created TEXT", "srcRemote TEXT", "srcPath TEXT", "dstRemote TEXT",
                    "dstPath TEXT", "configJson TEXT"};
    if (version >= 2)
        job << "anotherAddTargetList TEXT";
    if (version >= 3)
        job << "isChildJob TEXT" << "parentId TEXT";
    if (version >= 4)
        job << "connectionName TEXT";
    QStringList history{"id INTEGER PRIMARY KEY AUTOINCREMENT", "jobId INTEGER", "startTime TEXT",
                        "elapsedTime INTEGER", "status TEXT", "numFiles INTEGER", "numBytes INTEGER"};
    if (version >= 6)
        history << "executionType INTEGER DEFAULT 0" << "failureDetails TEXT";
    // Up to version 6 the list holds exactly these two statements, job first and history last.
    // failedUpgradeLeavesTheOldVersion relies on this order when it drops the last one.
    QStringList statements{"CREATE TABLE job (" + job.join(", ") + ")",
                           "CREATE TABLE history (" + history.join(", ") + ")"};
    if (version >= 7)
        statements << databaseschema::createMountsTable();
    if (version >= 8) {
        QStringList group{"id INTEGER PRIMARY KEY AUTOINCREMENT", "sessionId TEXT NOT NULL",
                          "jobGroupIdString TEXT UNIQUE NOT NULL", "srcRemote TEXT", "srcPath TEXT", "dstRemote TEXT",
                          "dstPath TEXT", "jobGroupType TEXT", "startTime TEXT NOT NULL", "totalBytes INTEGER DEFAULT 0",
                          "transfers INTEGER DEFAULT 0", "totalTransfers INTEGER DEFAULT 0",
                          "transferTime REAL DEFAULT 0.0", "errors INTEGER DEFAULT 0", "visible INTEGER DEFAULT 1"};
        if (version >= 9)
            group << "bytes INTEGER DEFAULT 0";
        if (version >= 10)
            group << "speed REAL DEFAULT 0.0";
        if (version >= 11)
            group << "isCancelJob INTEGER DEFAULT 0";
        // The group table's columns depend on the version, so it is spelled out here, while
        // TransferredItem is taken from the current schema code.
        statements << "CREATE TABLE JobGroupInfo (" + group.join(", ") + ")"
                   << databaseschema::createTransferredItemTable();
    }
    return statements;
}

// Builds a database file without the worker. The version is stamped separately from the
// statements, so a test can make the two disagree: tables of version 11 stamped 9, or stamped 12
// to look newer than the application. The connection is closed at the end so that the code under
// test finds a file nobody holds open.
void writeFile(const QString& path, const QStringList& statements, int version)
{
    SqliteConnection connection;
    connection.open(path);
    for (const QString& statement : statements)
        connection.exec(statement);
    connection.setUserVersion(version);
    connection.close();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Fills the buffer in 32-bit words, so size must be a multiple of 4: 8192 bytes are 2048 words.
// With any other size the last one to three bytes would stay uninitialised.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Columns added by an upgrade stand at the end of their table, whereas a new file may declare them
// elsewhere. Sorting the names lets the two be compared as sets.
QStringList sortedColumns(SqliteConnection& connection, const QString& table)
{
    QStringList columns = connection.columnNames(table);
    columns.sort();
    return columns;
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The documents folder, the fallback location, lives in a temporary home.
        QVERIFY(m_home.isValid());
        // Both variables must be set before the documents folder is asked for. On Linux Qt finds
        // that folder through the home directory and the user-dirs.dirs file in the configuration
        // directory, so leaving either at its real value could lead outside the temporary home.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/.config").toUtf8());
        m_documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // This check guards real data: cleanup() and folderSetting() remove m_documents
        // recursively, so it must lie inside the temporary home before any test runs.
        QVERIFY(m_documents.startsWith(m_home.path()));
    }

    // The order matters: the preferences are replaced before the folder setting is written, so the
    // setting lands in the temporary store. The log is emptied so that logContains() finds only
    // messages of the current test. The worker comes last, and no file is opened until a test
    // first uses the database.
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dir->path());
        Global::logger()->clear();
        m_worker = std::make_unique<DatabaseWorker>();
    }

    // The worker goes first so that the file is closed before its folder is deleted. The
    // preferences go last, after everything that may read them.
    void cleanup()
    {
        m_worker.reset();
        m_dir.reset();
        m_prefs.reset();
        QDir(m_documents).removeRecursively();
    }

    void newFileHasCurrentSchema()
    {
        auto db = awaitTask(Database::database());
        QCOMPARE(db->filePath(), m_dir->filePath("nimbara.db"));
        // Runs on the worker's own connection. That matters for foreign_keys, which SQLite keeps
        // per connection and not in the file, so a separately opened connection would say nothing
        // about the one the application uses.
        const auto check = [](SqliteConnection& c) {
            QCOMPARE(c.userVersion(), 11);
            QCOMPARE(c.query("PRAGMA foreign_keys").first().value("foreign_keys").toInt(), 1);
            QCOMPARE(c.query("PRAGMA journal_mode").first().value("journal_mode").toString(), QString("wal"));
            QCOMPARE(c.columnNames("job").size(), 15);
            QCOMPARE(c.columnNames("history").size(), 9);
            QCOMPARE(c.columnNames("mounts").size(), 20);
            QCOMPARE(c.columnNames("JobGroupInfo").size(), 18);
            QCOMPARE(c.columnNames("TransferredItem").size(), 10);
        };
        awaitTask(db->run(check));
        QVERIFY(logContains("database onCreate: Tables created successfully."));
        // The same handle for every later use.
        QCOMPARE(awaitTask(Database::database()).get(), db.get());
    }

    void concurrentFirstUsesShareOneOpen()
    {
        // Both calls are made before either is awaited. A QCoro task starts running when it is
        // called, so the second one asks for the database while the first is still opening it.
        // Equal pointers show that they ended up with one handle.
        auto first = Database::database();
        auto second = Database::database();
        QCOMPARE(awaitTask(std::move(first)).get(), awaitTask(std::move(second)).get());
    }

    void upgradesEveryOlderVersion_data()
    {
        QTest::addColumn<int>("version");
        // Stops at 10 because 11 is the current version and has nothing to upgrade.
        for (int v = 1; v <= 10; ++v)
            QTest::addRow("version %d", v) << v;
    }

    void upgradesEveryOlderVersion()
    {
        QFETCH(int, version);
        const QString path = m_dir->filePath("nimbara.db");
        QStringList statements = schemaOfVersion(version);
        QStringList jobColumns{"title", "type"};
        QStringList jobValues{"'Backup'", "7"};
        // The column exists only from version 4 on, so older files get a job without it and the
        // upgrade has to supply the value.
        if (version >= 4) {
            // An old internal connection name is moved to the embedded connection from version 5 on.
            jobColumns << "connectionName";
            jobValues << "'Internal Rclone'";
        }
        statements << "INSERT INTO job (" + jobColumns.join(", ") + ") VALUES (" + jobValues.join(", ") + ")"
                   << "INSERT INTO history (jobId, startTime, status) VALUES (1, '2025-03-01T09:00:00.000', 'completed')";
        if (version >= 8)
            statements << "INSERT INTO JobGroupInfo (sessionId, jobGroupIdString, startTime) VALUES ('abc', 'job/1', 'x')";
        // The file must be complete before the first Database::database() call, which finds it at
        // the configured path and upgrades it in place.
        writeFile(path, statements, version);

        awaitTask(Database::database());
        // Closes the upgraded file, so that what is checked below is what was really stored in it.
        restartWorker();

        SqliteConnection reference;
        const QString referencePath = m_dir->filePath("reference.db");
        // The yardstick is a file made from the script for new databases, so an upgraded file has
        // to end with the same columns as a fresh one.
        writeFile(referencePath, databaseschema::initialScript(), 11);
        reference.open(referencePath);
        SqliteConnection upgraded;
        upgraded.open(path);
        QCOMPARE(upgraded.userVersion(), 11);
        for (const QString table : {"job", "history", "mounts", "JobGroupInfo", "TransferredItem"})
            QCOMPARE(sortedColumns(upgraded, table), sortedColumns(reference, table));

        const QVariantMap job = upgraded.query("SELECT * FROM job").first();
        QCOMPARE(job.value("title").toString(), QString("Backup"));
        // Versions 1 to 3 had no such column and get the embedded name when it is added; version 4
        // has its old name rewritten by the step to 5. A file already at 5 or later is past that
        // step and keeps the stored name: version 4 gives "Embedded Rclone", version 5 "Internal
        // Rclone".
        QCOMPARE(job.value("connectionName").toString(),
                 QString(version < 5 ? "Embedded Rclone" : "Internal Rclone"));
        if (version < 2)
            QCOMPARE(job.value("anotherAddTargetList").toString(), QString("[]"));
        // parentId must come out as a real NULL, not as an empty string, while isChildJob gets the
        // text "false".
        if (version < 3) {
            QCOMPARE(job.value("isChildJob").toString(), QString("false"));
            QVERIFY(job.value("parentId").isNull());
        }
        const QVariantMap run = upgraded.query("SELECT * FROM history").first();
        QCOMPARE(run.value("status").toString(), QString("completed"));
        if (version < 6)
            QCOMPARE(run.value("executionType").toInt(), 0);
        // Files older than version 8 get this table during the upgrade, without rows, so there is
        // no first row to read. For the others the inserted row named none of these three columns,
        // so it must show their defaults whether a column was there before (bytes in version 9) or
        // was just added.
        if (version >= 8) {
            const QVariantMap group = upgraded.query("SELECT * FROM JobGroupInfo").first();
            QCOMPARE(group.value("bytes").toInt(), 0);
            QCOMPARE(group.value("speed").toDouble(), 0.0);
            QCOMPARE(group.value("isCancelJob").toInt(), 0);
        }
        QVERIFY(logContains(QString("database onUpgrade: Upgrading from version %1 to 11").arg(version)));
        QVERIFY(logContains("database onUpgrade: Upgrade process completed."));
    }

    void version9WithLaterColumnsUpgradesWithoutError()
    {
        // All the columns of version 11 are present but the file claims to be version 9, so the
        // steps to 10 and 11 both meet a column that already exists. SQLite rejects adding a
        // column twice, so these steps must look first and skip.
        writeFile(m_dir->filePath("nimbara.db"), schemaOfVersion(11), 9);
        auto db = awaitTask(Database::database());
        awaitTask(db->run([](SqliteConnection& c) { QCOMPARE(c.userVersion(), 11); }));
        QVERIFY(logContains("database onUpgrade: JobGroupInfo.speed already exists, skip"));
        QVERIFY(logContains("database onUpgrade: JobGroupInfo.isCancelJob already exists, skip"));
    }

    void failedUpgradeLeavesTheOldVersion()
    {
        // A version-5 file without its history table: adding executionType fails.
        const QString path = m_dir->filePath("nimbara.db");
        QStringList statements = schemaOfVersion(5);
        // For version 5 the last statement creates history; only the job table remains.
        statements.removeLast();
        writeFile(path, statements, 5);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(Database::database()));
        // A failed open must not leave a handle behind that later uses would take for a working
        // one.
        QVERIFY(!Database::current());
        SqliteConnection file;
        file.open(path);
        // The step to 6 is the one that fails, so the file must still say 5. The mounts table
        // belongs to version 7 and must not have appeared either.
        QCOMPARE(file.userVersion(), 5);
        QVERIFY(!file.columnNames("job").isEmpty());
        QVERIFY(!file.columnNames("mounts").size());
    }

    // A file that cannot be used as it is (written by a newer version, or damaged) is renamed
    // aside byte for byte, with its journal, and a new database takes its place; the worker
    // tells where the old file went.
    void unusableFileIsMovedAsideNotDeleted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("withJournal");
        QTest::addRow("newer schema") << "newer" << "newer" << false;
        QTest::addRow("random bytes") << "random" << "damaged" << false;
        QTest::addRow("random bytes with a journal") << "random" << "damaged" << true;
        QTest::addRow("truncated") << "truncated" << "damaged" << false;
        QTest::addRow("header only") << "header" << "damaged" << false;
    }

    void unusableFileIsMovedAsideNotDeleted()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(bool, withJournal);
        const QString path = m_dir->filePath("nimbara.db");
        // A valid file of many pages, from which the damaged ones are cut.
        const QString valid = m_dir->filePath("valid.db");
        QStringList statements = schemaOfVersion(11);
        // A hundred titles of 1000 characters come to about 100,000 bytes, more than the 81,920
        // (20 pages of 4096) required below. Half of such a file still has a valid header but
        // lacks many of the pages it refers to.
        for (int i = 0; i < 100; ++i)
            statements << QString("INSERT INTO job (title) VALUES ('%1')").arg(QString(1000, QChar('a' + i % 26)));
        // Version 12 is one above the current 11, which is enough to count as newer. The other
        // kinds are damaged by their bytes, not by their version.
        writeFile(valid, statements, kind == "newer" ? 12 : 11);
        QFile validFile(valid);
        QVERIFY(validFile.open(QIODevice::ReadOnly));
        const QByteArray validBytes = validFile.readAll();
        QVERIFY(validBytes.size() > 20 * 4096);
        QByteArray bytes;
        // The last case keeps 100 bytes, which is exactly the SQLite file header with no complete
        // page behind it.
        if (kind == "newer")
            bytes = validBytes;
        else if (kind == "random")
            bytes = randomBytes(8192);
        else if (kind == "truncated")
            bytes = validBytes.left(validBytes.size() / 2);
        else
            bytes = validBytes.left(100);
        writeBytes(path, bytes);
        const QByteArray journal = randomBytes(4096);
        if (withJournal)
            writeBytes(path + "-wal", journal);
        // The spy must be in place before the first use, because the file is moved and the signal
        // emitted while the database is being opened.
        QSignalSpy announced(m_worker.get(), &DatabaseWorker::fileMovedAside);

        auto db = awaitTask(Database::database());
        Job job;
        job.title = QStringLiteral("after the move");
        // Writing and reading a row shows that the replacement is usable. The count of one shows
        // that none of the hundred old jobs came along.
        const qint64 id = awaitTask(Job::insert(job));
        QCOMPARE(awaitTask(Job::get(id)).title.value(), QString("after the move"));
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);

        QStringList aside = QDir(m_dir->path()).entryList({"nimbara.db." + suffix + "-*"}, QDir::Files);
        // The wildcard also matches the journal files that were moved along with the database, and
        // these would upset the count of one.
        aside.removeIf([](const QString& name) { return name.endsWith("-wal") || name.endsWith("-shm"); });
        QCOMPARE(aside.size(), 1);
        const QString asidePath = m_dir->filePath(aside.first());
        QCOMPARE(readBytes(asidePath), bytes);
        // The journal must keep the name SQLite expects, the database's new name plus "-wal", so
        // that the pair still belongs together.
        if (withJournal)
            QCOMPARE(readBytes(asidePath + "-wal"), journal);
        QVERIFY(logContains("moved it to '" + asidePath + "'"));

        QCOMPARE(announced.size(), 1);
        QCOMPARE(m_worker->movedAside().size(), 1);
        const DatabaseMovedAside move = m_worker->movedAside().first();
        QVERIFY(move.reason == (suffix == "newer" ? DatabaseMovedAside::Reason::NewerVersion
                                                  : DatabaseMovedAside::Reason::Damaged));
        QCOMPARE(move.path, path);
        QCOMPARE(move.asidePath, asidePath);

        // The next start finds the new file in order and moves nothing.
        restartWorker();
        QCOMPARE(awaitTask(Job::getAll()).size(), 1);
        // The list belongs to a worker, so the new one starts with none and would only have an
        // entry if this open had moved a file.
        QVERIFY(m_worker->movedAside().isEmpty());
    }

    void folderSetting_data()
    {
        // Qt calls the data function before init(), so the temporary folder of the row does not
        // exist yet. The rows therefore carry the placeholders <tmp> and <documents>, which the
        // test replaces.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("usesDocuments");
        QTest::addColumn<QString>("storedAfter");
        QTest::addRow("absent: documents, stored") << QString() << true << QString("<documents>");
        QTest::addRow("missing folder: created") << QString("<tmp>/a/b") << false << QString("<tmp>/a/b");
        // Folders cannot be created under /proc, whatever the user's rights, which makes this
        // failure reproducible.
        QTest::addRow("cannot be created: documents for this run") << QString("/proc/nimbara/db") << true
                                                                  << QString("/proc/nimbara/db");
        QTest::addRow("a file, not a folder") << QString("<tmp>/file") << true << QString("<tmp>/file");
    }

    void folderSetting()
    {
        QFETCH(QString, stored);
        QFETCH(bool, usesDocuments);
        QFETCH(QString, storedAfter);
        const auto expand = [this](QString text) {
            return text.replace("<tmp>", m_dir->path()).replace("<documents>", m_documents);
        };
        QFile file(m_dir->filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // An empty value stands for an absent key. It has to be removed explicitly because init()
        // has already stored a folder.
        if (stored.isEmpty())
            Preferences::store().remove(Database::folderSettingKey());
        else
            Preferences::store().setValue(Database::folderSettingKey(), expand(stored));
        // Makes the fallback start without its folder, so that opening the database has to create
        // it.
        QDir(m_documents).removeRecursively();

        auto db = awaitTask(Database::database());
        const QString folder = usesDocuments ? m_documents : expand(stored);
        QCOMPARE(db->filePath(), QDir(folder).filePath("nimbara.db"));
        QVERIFY(QFileInfo::exists(db->filePath()));
        // Only an absent setting is filled in. A folder that cannot be used stays stored although
        // this run works in the documents folder, so it can be tried again at a later start.
        QCOMPARE(Preferences::store().value(Database::folderSettingKey()).toString(), expand(storedAfter));
    }

    void relocationMovesTheFileAndTheSetting()
    {
        Job job;
        job.title = QStringLiteral("Backup");
        const qint64 id = awaitTask(Job::insert(job));
        const QString target = m_dir->filePath("moved/here");

        // The blanks around the path must be trimmed, and the two missing levels "moved/here"
        // created. The checks below use the trimmed path, also for the stored setting.
        QVERIFY(awaitTask(Database::relocateDatabaseTo("  " + target + " ")));
        QVERIFY(!QFileInfo::exists(m_dir->filePath("nimbara.db")));
        QVERIFY(!QFileInfo::exists(m_dir->filePath("nimbara.db-wal")));
        QVERIFY(QFileInfo::exists(target + "/nimbara.db"));
        // Testing whether the folder is writable must leave no probe file behind. The name starts
        // with a dot, so the listing has to ask for hidden files.
        QVERIFY(QDir(target).entryList({".nimbara_write_test_*"}, QDir::Hidden | QDir::Files).isEmpty());
        QCOMPARE(Preferences::store().value(Database::folderSettingKey()).toString(), target);
        QCOMPARE(awaitTask(Database::database())->filePath(), target + "/nimbara.db");
        QCOMPARE(awaitTask(Job::get(id)).title.value(), QString("Backup"));
        QVERIFY(logContains("Database relocated to '" + target + "'"));
        QVERIFY(Database::lastRelocationErrorCode().isEmpty());
    }

    void relocationToTheSameFolderOrNothingChangesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addRow("empty") << QString("  ");
        QTest::addRow("same folder") << QString("<tmp>");
        QTest::addRow("same folder, other spelling") << QString("<tmp>/./sub/..");
    }

    void relocationToTheSameFolderOrNothingChangesNothing()
    {
        QFETCH(QString, target);
        // The row "<tmp>/./sub/.." passes through this folder, so it must exist for the path to
        // lead back to the same place.
        QDir(m_dir->path()).mkdir("sub");
        auto before = awaitTask(Database::database());
        QVERIFY(awaitTask(Database::relocateDatabaseTo(target.replace("<tmp>", m_dir->path()))));
        // The same pointer means that the database was not even closed and reopened.
        QCOMPARE(awaitTask(Database::database()).get(), before.get());
        QCOMPARE(Preferences::store().value(Database::folderSettingKey()).toString(), m_dir->path());
    }

    void relocationToAFolderWithADatabaseSwitchesToIt()
    {
        QTemporaryDir other;
        {
            Job job;
            job.title = QStringLiteral("Theirs");
            awaitTask(Job::insert(job));
        }
        // Closing the last connection makes SQLite write its journal back into the main file.
        // After that, renaming nimbara.db alone takes the job with it.
        restartWorker();
        QVERIFY(QFile::rename(m_dir->filePath("nimbara.db"), other.filePath("nimbara.db")));
        Job mine;
        mine.title = QStringLiteral("Mine");
        // This insert creates a second nimbara.db in the original folder, so both folders now hold
        // a database with one job and the title tells them apart.
        awaitTask(Job::insert(mine));

        QVERIFY(awaitTask(Database::relocateDatabaseTo(other.path())));
        const QList<Job> jobs = awaitTask(Job::getAll());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().title.value(), QString("Theirs"));
        // Switching must neither overwrite the destination's file nor delete the one left behind.
        QVERIFY(QFileInfo::exists(m_dir->filePath("nimbara.db")));
        QVERIFY(logContains("Destination DB already exists; skipping file move."));
    }

    void relocationToAnUnwritableFolderFails()
    {
        auto before = awaitTask(Database::database());
        QVERIFY(!awaitTask(Database::relocateDatabaseTo("/proc")));
        QCOMPARE(Database::lastRelocationErrorCode(), QString("permission_denied"));
        QCOMPARE(Database::lastRelocationErrorMessage(), QString("Destination folder is not writable: /proc"));
        QVERIFY(logContains("Destination folder is not writable: /proc"));
        // Nothing moved: the same file stays open and the setting is unchanged.
        QCOMPARE(awaitTask(Database::database()).get(), before.get());
        QVERIFY(QFileInfo::exists(m_dir->filePath("nimbara.db")));
        QCOMPARE(Preferences::store().value(Database::folderSettingKey()).toString(), m_dir->path());
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

    void resetEmptiesAndRemovesTheFile()
    {
        Job job;
        job.title = QStringLiteral("Backup");
        awaitTask(Job::insert(job));
        const QString path = m_dir->filePath("nimbara.db");
        awaitTask(Database::deleteDatabase());
        QVERIFY(!Database::current());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + "-wal"));
        QVERIFY(!QFileInfo::exists(path + "-shm"));
        QVERIFY(logContains("Database reset: removed " + path));

        // The next use creates an empty file.
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
        QVERIFY(QFileInfo::exists(path));

        // The new worker has opened nothing yet, so the file can be removed from under it. The
        // reset then meets a missing file and must report that instead of failing.
        restartWorker();
        QFile::remove(path);
        awaitTask(Database::deleteDatabase());
        QVERIFY(logContains("Database reset skipped: no file at " + path));
    }

    // The worker owns the handle: while it lives every use shares one open handle; when it
    // goes the file is closed at once, and a handle kept from before reaches it no more.
    void theWorkerOwnsTheHandle()
    {
        auto first = awaitTask(Database::database());
        QCOMPARE(awaitTask(Database::database()).get(), first.get());
        QCOMPARE(Database::current().get(), first.get());
        QCOMPARE(m_worker->handle().get(), first.get());
        restartWorker();
        QVERIFY(!Database::current());
        // The shared pointer keeps the Database object alive but not its connection, so using it
        // gives an error and does not reopen the file.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(first->run([](SqliteConnection& c) { return c.userVersion(); })));
        auto second = awaitTask(Database::database());
        // The comparison is meaningful because first still holds the old object, so the new one
        // cannot have been given the same address.
        QVERIFY(second.get() != first.get());
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

    // The worker goes while one use opens the database and another waits for that open (as
    // when the application ends during a read): once the open comes back, both end with an
    // error; none waits for ever.
    void usesUnderWayWhenTheWorkerGoesEnd()
    {
        restartWorker();
        // capture() turns the way a task ends into a value, so an exception can be inspected later
        // instead of being thrown here. The event loop has not run since the two calls, so both
        // are still pending at the check below.
        auto opening = awaittask::capture(Job::getAll());
        auto waiting = awaittask::capture(Job::getAll());
        QVERIFY(!opening.isReady() && !waiting.isReady());
        m_worker.reset();
        QVERIFY(QTest::qWaitFor([&] { return opening.isReady() && waiting.isReady(); }, 10000));
        // The ended tasks do not need this worker; the last check does, which shows that the
        // database can be used again.
        m_worker = std::make_unique<DatabaseWorker>();
        QVERIFY(QCoro::waitFor(std::move(opening)).error);
        QVERIFY(QCoro::waitFor(std::move(waiting)).error);
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

    // With no worker alive (a task that outlived its core context), every use of the database
    // fails as a failing statement does, with DatabaseError for its caller: the process goes on.
    void aUseWithNoWorkerAliveFails()
    {
        const std::shared_ptr<Database> kept = awaitTask(Database::database());
        m_worker.reset();
        // Waits for a task and reduces its ending to a text: the message of a DatabaseError, or a
        // fixed text for another exception or for success. Comparing with the expected message
        // thus also checks the type of the error.
        auto failure = [](auto task) {
            auto outcome = QCoro::waitFor(awaittask::capture(std::move(task)));
            try {
                if (outcome.error)
                    std::rethrow_exception(outcome.error);
            } catch (const DatabaseError& error) {
                return error.message();
            } catch (...) {
                return QStringLiteral("another error");
            }
            return QStringLiteral("no error");
        };
        const QString expected = QStringLiteral("The database was used with no DatabaseWorker alive");
        QCOMPARE(failure(Job::getAll()), expected);
        // The mounts table gives its neutral result for a failing statement only.
        QCOMPARE(failure(Mount::getAll()), expected);
        QCOMPARE(failure(Database::transaction([](SqliteConnection& c) { c.exec("DELETE FROM job"); })), expected);
        QCOMPARE(failure(kept->run([](SqliteConnection& c) { return c.userVersion(); })), expected);
        QCOMPARE(failure(Database::deleteDatabase()), expected);
        QCOMPARE(failure(Database::relocateDatabaseTo(m_dir->filePath("elsewhere"))), expected);
        // Neither the reset nor the relocation may have touched the file before failing.
        QVERIFY(QFileInfo::exists(m_dir->filePath("nimbara.db")));
    }

    void openFailureReachesTheCallerAndIsRetried()
    {
        // A folder with the database's name makes the open fail without damaging anything. Once it
        // is gone the same worker must succeed, so a failed open must not be remembered.
        QVERIFY(QDir(m_dir->path()).mkdir("nimbara.db"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(Job::getAll()));
        QVERIFY(!Database::current());
        QVERIFY(QDir(m_dir->path()).rmdir("nimbara.db"));
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

    void eventLoopKeepsRunningDuringASlowBatch()
    {
        auto db = awaitTask(Database::database());
        int ticks = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        QElapsedTimer clock;
        clock.start();
        const int rows = awaitTask(Database::transaction([](SqliteConnection& c) {
            // The recursive query generates the numbers 1 to 400000 inside SQLite, so one
            // statement keeps the worker busy for a noticeable time.
            c.exec("INSERT INTO history (jobId, startTime, status) "
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000) "
                   "SELECT i % 7, 'x', 'completed' FROM n");
            return int(c.query("SELECT count(*) AS n FROM history").first().value("n").toInt());
        }));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(rows, 400000);
        qDebug() << "batch took" << elapsed << "ms;" << ticks << "timer ticks meanwhile";
        // The timer fires all along (at least a third of its possible ticks).
        QVERIFY2(ticks >= elapsed / 5 / 3, qPrintable(QString("%1 ticks in %2 ms").arg(ticks).arg(elapsed)));
    }

    void aWriterInAnotherProcessIsWaitedFor()
    {
        // Opens the file first so that the job table exists for the second connection, which plays
        // the other process.
        awaitTask(Database::database());
        SqliteConnection other;
        other.open(m_dir->filePath("nimbara.db"));
        // IMMEDIATE takes the write lock at once, so the insert below meets a locked database
        // until the commit.
        other.exec("BEGIN IMMEDIATE");
        other.exec("INSERT INTO job (title) VALUES ('other window')");
        // The commit runs from this thread's event loop, which keeps turning while awaitTask()
        // waits. If the insert blocked this thread, the lock could not be released.
        QTimer::singleShot(300, [&other] { other.exec("COMMIT"); });
        Job job;
        job.title = QStringLiteral("this window");
        QVERIFY(awaitTask(Job::insert(job)) > 0);
        QCOMPARE(awaitTask(Job::getAll()).size(), 2);
    }

    void transactionIsAllOrNothing()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, awaitTask(Database::transaction([](SqliteConnection& c) {
            Job job;
            job.title = QStringLiteral("half");
            // This insert is valid by itself. Only the unknown table in the next statement fails,
            // so an empty job list proves that the first one was rolled back.
            Job::insert(c, job);
            c.exec("INSERT INTO nowhere VALUES (1)");
        })));
        QVERIFY(awaitTask(Job::getAll()).isEmpty());
    }

private:
    // As at the next start of the application: the handle is closed and forgotten.
    void restartWorker()
    {
        // The reset is needed: a plain assignment would construct the new worker while the old one
        // was still alive.
        m_worker.reset();
        m_worker = std::make_unique<DatabaseWorker>();
    }

    // Lives as long as the test object, since the environment points to it throughout, while the
    // three pointers below are renewed for each test.
    QTemporaryDir m_home;
    QString m_documents;
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseWorker> m_worker;
};

NIMBARA_TEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
