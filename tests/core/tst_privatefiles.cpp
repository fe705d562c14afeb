#include "awaittask.h"

#include "context/corecontext.h"
#include "db/database.h"
#include "db/job.h"
#include "db/sqliteconnection.h"
#include "settings/preferences.h"
#include "settings/settingscontroller.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits of `path` (rwx for owner, group and others); -1 when it is missing.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

void makeFolder(const QString& path, int mode)
{
    QVERIFY(QDir().mkpath(path));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

void makeFile(const QString& path, const QByteArray& text, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
}

} // namespace

// The preference file holds the encrypted secrets and their salt, the database the jobs: other
// local users read neither. The application's own folder and the files are the owner's only;
// folders that serve the user otherwise keep their mode.
class TestPrivateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // What a desktop session usually has: new files readable by everyone.
        ::umask(022);
        m_previousPreferences = Preferences::filePath();
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + "/.config").toUtf8());
        // The standard location, under this test's home.
        Preferences::setFilePath(QString());
        QCOMPARE(Preferences::filePath(), m_home->path() + "/.config/nimbara/nimbara.ini");
    }

    void cleanup()
    {
        Preferences::setFilePath(m_previousPreferences);
        m_home.reset();
    }

    void modesAfterAStart_data()
    {
        QTest::addColumn<bool>("chosenFolder");
        QTest::addColumn<bool>("olderFiles");  // files an older version left: 0644 in 0755 folders
        QTest::addRow("first start, documents folder") << false << false;
        QTest::addRow("first start, chosen database folder") << true << false;
        QTest::addRow("older files, documents folder") << false << true;
        QTest::addRow("older files, chosen database folder") << true << true;
    }

    void modesAfterAStart()
    {
        QFETCH(bool, chosenFolder);
        QFETCH(bool, olderFiles);
        const QString config = m_home->path() + "/.config";
        const QString own = config + "/nimbara";
        const QString preferences = own + "/nimbara.ini";
        const QString databaseFolder = m_home->path() + (chosenFolder ? "/chosen" : "/Documents");
        const QString database = databaseFolder + "/nimbara.db";
        makeFolder(config, 0755);
        makeFolder(databaseFolder, 0755);
        if (olderFiles) {
            makeFolder(own, 0755);
            makeFile(preferences, "[General]\nkvora.databaseFolder=" + databaseFolder.toUtf8() + "\n", 0644);
            SqliteConnection older;
            older.open(database);
            older.exec("CREATE TABLE t (x)");
            older.close();
            QCOMPARE(modeOf(database), 0644);
        }

        // What a start builds: the preference store, the context, the database opened and
        // written, a secret saved.
        CoreContext context(CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        if (chosenFolder && !olderFiles)
            Preferences::store().setValue(Database::folderSettingKey(), databaseFolder);
        context.settings().saveSecureSetting(QStringLiteral("c0nf-pass"));
        Job job;
        job.title = QStringLiteral("Backup");
        QVERIFY(awaitTask(Job::insert(job)) > 0);

        QCOMPARE(modeOf(config), 0755);
        QCOMPARE(modeOf(own), 0700);
        QCOMPARE(modeOf(preferences), 0600);
        QCOMPARE(modeOf(databaseFolder), 0755);
        for (const QString& file : QStringList{database, database + "-wal", database + "-shm"})
            QVERIFY2(modeOf(file) == 0600, qPrintable(QString("%1: %2").arg(file).arg(modeOf(file), 0, 8)));
        QCOMPARE(awaitTask(Database::database())->filePath(), database);
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_previousPreferences;
};

NIMBARA_TEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
