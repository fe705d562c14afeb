// The mount form's rules without a window: mount points from the target row and back, the
// drive letters of a Windows host, the texts beside the cache fields, the FUSE check, the
// record the form builds, and saving it into a real database (duplicates, edits keeping their
// status, a missing id), plus the check of a mount folder on this machine.
#include "awaittask.h"
#include "temppreferences.h"

#include "db/database.h"
#include "db/databaseworker.h"
#include "db/mount.h"
#include "mounts/mountdriver.h"
#include "mounts/mountform.h"
#include "settings/preferences.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mountform;

namespace {

// Only what the drive letter and row title tests need is filled in: the caller's key goes into
// rcloneInfo, and the mount type is fixed to "mount". Everything else stays as a default Mount has
// it, so no id and no status is set here.
Mount savedMount(const QString& key, const QString& remote, const QString& path, const QString& mountPoint)
{
    Mount mount;
    mount.rcloneInfo = key;
    mount.remoteName = remote;
    mount.remotePath = path;
    mount.mountPoint = mountPoint;
    mount.mountCmdType = QStringLiteral("mount");
    return mount;
}

// Form content shared by the record and database tests. The mount point is not part of it, as
// createMountConfig takes that as its second argument. The volume name "Vol" matters later: the
// duplicate test looks for it to prove that a refused save left the row untouched.
FormValues formValues(bool windowsHost)
{
    FormValues values;
    values.connectionKey = QStringLiteral("http://127.0.0.1:5572_(linux)");
    values.remoteName = QStringLiteral("gdrive");
    values.remotePath = QStringLiteral("/Photos");
    values.mountType = QStringLiteral("mount");
    values.volumeName = QStringLiteral("Vol");
    values.networkMode = true;
    values.readOnly = true;
    values.cacheMode = kDefaultCacheMode;
    values.cacheMaxSize = kDefaultCacheMaxSize;
    values.cacheMaxAge = kDefaultCacheMaxAge;
    values.dirCacheTime = kDefaultDirCacheTime;
    values.filePerms = kDefaultFilePerms;
    values.dirPerms = kDefaultDirPerms;
    values.autoMount = true;
    // The only value that varies, so a difference between the Linux and the Windows record can
    // come from nothing but the host kind.
    values.windowsHost = windowsHost;
    return values;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. init() and cleanup() run around each test and around each row of a table,
// so no test sees preferences or database rows left by another.
class TestMountForm : public QObject {
    Q_OBJECT
private:
    // The order of these members matters too: C++ destroys them in reverse, so the worker still
    // goes before its folder, and the folder before the preferences, if cleanup() has not run.
    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<DatabaseWorker> m_worker;

private Q_SLOTS:
    // The order is needed. The temporary preferences come first because the database folder is
    // written through Preferences::store(), and that setting is in place before the worker exists,
    // so the worker cannot find an earlier folder in it.
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_worker = std::make_unique<DatabaseWorker>();
    }

    // Undoes init() backwards. QTemporaryDir deletes its folder when destroyed, so the worker has
    // to be gone before the database folder is removed from under it.
    void cleanup()
    {
        m_worker.reset();
        m_dbDir.reset();
        m_prefs.reset();
    }

    // A typed folder name never leaves its parent folder.
    void unixMountPoint_data()
    {
        // QFETCH finds a column by this text and by its type, so a renamed or retyped column
        // breaks the test when it runs, not when it compiles.
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/mnt" << "gdrive" << "/mnt/gdrive";
        QTest::newRow("parent with slash") << "/mnt/" << "gdrive" << "/mnt/gdrive";
        QTest::newRow("root parent") << "/" << "gdrive" << "/gdrive";
        QTest::newRow("absolute name stays under the parent") << "/mnt" << "/etc" << "/mnt/etc";
        // Only the last piece of the typed name is used: "../../../etc/cron.d" is cut down to
        // "cron.d" and then joined to the parent.
        QTest::newRow("climbing name") << "/home/ann/mnt" << "../../../etc/cron.d" << "/home/ann/mnt/cron.d";
        // A backslash separates folders here as well, although Unix would allow it inside a name,
        // so "a\b" leaves just "b".
        QTest::newRow("backslashes") << "/mnt" << "a\\b" << "/mnt/b";
        QTest::newRow("dot dot alone adds nothing") << "/mnt" << ".." << "/mnt";
        // The result is absolute even when the parent was typed without its leading slash.
        QTest::newRow("relative parent") << "mnt" << "x" << "/mnt/x";
        QTest::newRow("blanks trimmed") << "/mnt" << "  photos " << "/mnt/photos";
    }

    void unixMountPoint()
    {
        QFETCH(QString, parent);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The namespace must be spelled out: inside the class the plain name finds this test slot,
        // which takes no arguments, and hides the function under test.
        QCOMPARE(mountform::unixMountPoint(parent, name), expected);
    }

    void windowsFolderMountPoint_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path and name") << "C:" << "/Users/ann" << "Cloud" << "C:/Users/ann/Cloud";
        // The drive may come with or without its slash, and an empty path must not leave a double
        // one: "C:/" with "" and "Cloud" gives "C:/Cloud".
        QTest::newRow("empty path") << "C:/" << "" << "Cloud" << "C:/Cloud";
        QTest::newRow("slashes around the path") << "D:" << "/a/b/" << "Cloud" << "D:/a/b/Cloud";
        // Same rule as on Unix: the last piece, "Windows", is kept and lands below the chosen
        // path, not on the root of the drive.
        QTest::newRow("climbing name") << "C:" << "/Users" << "..\\..\\Windows" << "C:/Users/Windows";
    }

    void windowsFolderMountPoint()
    {
        QFETCH(QString, drive);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(mountform::windowsFolderMountPoint(drive, path, name), expected);
    }

    // A saved mount point back into the target row.
    void targetFields_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QStringList>("localDrives");
        QTest::addColumn<bool>("folderMode");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folderName");
        // Local drives carry a trailing slash and are compared with folder mounts, while letter
        // mounts are written "X:" without one. The expected drive column follows the same split.
        const QStringList drives{"C:/", "D:/"};
        QTest::newRow("letter") << true << "X:" << drives << false << "X:" << "" << "";
        QTest::newRow("auto") << true << "Auto:" << drives << false << "Auto:" << "" << "";
        // A two-character value is accepted as a letter only if driveLetters() holds it; anything
        // else falls back to "Auto:".
        QTest::newRow("not a letter") << true << "1:" << drives << false << "Auto:" << "" << "";
        QTest::newRow("folder") << true << "C:/Users/ann/Cloud" << drives << true << "C:/" << "Users/ann" << "Cloud";
        QTest::newRow("folder with backslashes") << true << "D:\\a\\Cloud" << drives << true << "D:/" << "a" << "Cloud";
        QTest::newRow("folder on the root") << true << "C:/Cloud" << drives << true << "C:/" << "" << "Cloud";
        // E: is not among the local drives, so the first one takes its place, while path "x" and
        // name "Cloud" are still read from the saved mount point.
        QTest::newRow("unknown drive: the first") << true << "E:/x/Cloud" << drives << true << "C:/" << "x" << "Cloud";
        // A bare drive root has no folder name to split off, so it is not treated as a folder
        // mount and ends as "Auto:".
        QTest::newRow("too short") << true << "C:/" << drives << false << "Auto:" << "" << "";
        // On Unix folderMode stays false and the drive empty although the target is a folder. The
        // path keeps its leading slash, unlike the Windows rows, where "Users/ann" has none.
        QTest::newRow("unix") << false << "/mnt/gdrive" << QStringList() << false << "" << "/mnt" << "gdrive";
        QTest::newRow("unix on the root") << false << "/gdrive" << QStringList() << false << "" << "/" << "gdrive";
        QTest::newRow("unix trailing slash") << false << "/home/ann/mnt/x/" << QStringList() << false << ""
                                             << "/home/ann/mnt" << "x";
        QTest::newRow("unix empty") << false << "" << QStringList() << false << "" << "" << "";
    }

    void targetFields()
    {
        QFETCH(bool, windows);
        QFETCH(QString, mountPoint);
        QFETCH(QStringList, localDrives);
        QFETCH(bool, folderMode);
        QFETCH(QString, drive);
        QFETCH(QString, path);
        QFETCH(QString, folderName);
        const TargetFields fields = windows ? windowsTargetFields(mountPoint, driveLetters(), localDrives)
                                            : unixTargetFields(mountPoint);
        QCOMPARE(fields.folderMode, folderMode);
        QCOMPARE(fields.drive, drive);
        QCOMPARE(fields.path, path);
        QCOMPARE(fields.folderName, folderName);
    }

    // Disks C: and D:, a saved mount on Z: that is mounted (so Z: is a disk too) and one on X:.
    void driveLettersOfAWindowsHost()
    {
        // 26 letters plus the "Auto:" entry, which stands first.
        QCOMPARE(driveLetters().size(), 27);
        QCOMPARE(driveLetters().first(), QStringLiteral("Auto:"));
        QCOMPARE(driveLetters().last(), QStringLiteral("Z:"));
        // The third mount sits on a Unix path, so it takes no letter and adds no status. That is
        // why the status map ends with four entries: C:, D:, X: and Z:.
        const QList<Mount> saved{savedMount("k", "photos", "/", "Z:"), savedMount("k", "docs", "/", "X:"),
                                 savedMount("k", "music", "/", "/mnt/music")};
        const DriveListing listing = listDrives(saved, {"C:", "D:", "Z:"});
        QStringList free{"A:", "B:"};
        // E to W are 19 letters; with A:, B: and Y: that makes 22 free ones, which is 26 less the
        // four in use. X: is taken by a saved mount even though no disk shows there.
        for (char letter = 'E'; letter <= 'W'; ++letter)
            free.append(QString(QChar::fromLatin1(letter)) + u':');
        free.append(QStringLiteral("Y:"));
        QCOMPARE(listing.freeLetters, free);
        QCOMPARE(listing.status.value("C:"), QStringLiteral("local drive"));
        QCOMPARE(listing.status.value("D:"), QStringLiteral("local drive"));
        QCOMPARE(listing.status.value("X:"), QStringLiteral("docs"));
        // Z: is both a disk and a saved mount. The saved mount wins the text, and the disk only
        // adds "(mounted)" to it.
        QCOMPARE(listing.status.value("Z:"), QStringLiteral("photos (mounted)"));
        QCOMPARE(listing.status.size(), 4);
        // The last free letter is picked, here Y:. With a single letter left, or none, there is no
        // automatic choice, as the two empty results below show.
        QCOMPARE(autoDriveLetter(listing.freeLetters), std::optional<QString>(QStringLiteral("Y:")));
        QCOMPARE(autoDriveLetter({"A:", "Q:"}), std::optional<QString>(QStringLiteral("Q:")));
        QCOMPARE(autoDriveLetter({"Q:"}), std::optional<QString>());
        QCOMPARE(autoDriveLetter({}), std::optional<QString>());
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("nanoseconds");
        QTest::addColumn<QString>("minutes");
        // 1073741824 bytes are 1024 MB and so shown as 1.00 GB, while 536870912 stay below that as
        // 512.00 MB. 3600000000000 ns divided by 60000000000 ns per minute gives 60.00.
        QTest::newRow("defaults") << "1073741824" << "1.00 GB" << "3600000000000" << "60.00";
        QTest::newRow("half a gigabyte") << "536870912" << "512.00 MB" << "300000000000" << "5.00";
        // Text that is no number counts as zero and keeps its unit; an empty field, in the last
        // row, gives an empty text instead.
        QTest::newRow("not a number") << "x" << "0.00 MB" << "abc" << "0.00";
        QTest::newRow("fraction of a minute") << "1048576" << "1.00 MB" << "90000000000" << "1.50";
        QTest::newRow("empty") << "" << "" << "" << "";
    }

    void descriptions()
    {
        QFETCH(QString, bytes);
        QFETCH(QString, size);
        QFETCH(QString, nanoseconds);
        QFETCH(QString, minutes);
        QCOMPARE(formatBytesToMegabytes(bytes), size);
        QCOMPARE(formatNanosecondsToMinutes(nanoseconds), minutes);
    }

    void defaultParentFolder()
    {
        // The home folder is used only when both flags are true; if either is false, the parent is
        // "/mnt".
        QCOMPARE(defaultUnixParent(true, true, "/home/ann"), QStringLiteral("/home/ann/mnt"));
        QCOMPARE(defaultUnixParent(false, true, "/home/ann"), QStringLiteral("/mnt"));
        QCOMPARE(defaultUnixParent(true, false, "/home/ann"), QStringLiteral("/mnt"));
    }

    // fusermount3 or fusermount where the helpers are looked up; nothing there: missing.
    void fuseCheck()
    {
        QTemporaryDir empty;
        QTemporaryDir withHelper;
        QVERIFY(empty.isValid() && withHelper.isValid());
        QCOMPARE(mountdriver::checkDriver("linux", {empty.path()}), mountdriver::Check::fuseMissing);
        // Each helper name is tried alone: the file is removed at the end of the round, so the
        // second name cannot pass because of the first.
        for (const QString& helper : {QStringLiteral("fusermount"), QStringLiteral("fusermount3")}) {
            QFile file(withHelper.path() + u'/' + helper);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // A newly written file has no execute permission on Unix, so it is set here to make
            // the file look like a program that can be run.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
            QCOMPARE(mountdriver::checkDriver("linux", {withHelper.path()}), mountdriver::Check::installed);
            QVERIFY(file.remove());
        }
        // This machine has no WinFsp; "android" cannot mount.
        QCOMPARE(mountdriver::checkDriver("windows"), mountdriver::Check::winFspMissing);
        QCOMPARE(mountdriver::checkDriver("android"), mountdriver::Check::unsupported);
    }

    // A Linux host keeps the permissions and mounts over non-empty folders; a Windows host not.
    void recordTheFormBuilds()
    {
        const Mount onLinux = createMountConfig(formValues(false), "/mnt/gdrive");
        QCOMPARE(onLinux.mountPoint.value(), QStringLiteral("/mnt/gdrive"));
        QCOMPARE(onLinux.allowNonEmpty.value(), 1);
        QCOMPARE(onLinux.vfsFilePerms.value(), QStringLiteral("666"));
        QCOMPARE(onLinux.vfsDirPerms.value(), QStringLiteral("777"));
        QCOMPARE(onLinux.networkMode.value(), 1);
        // formValues() never sets this option, so the 0 comes from the default of the form values.
        QCOMPARE(onLinux.allowOther.value(), 0);
        QCOMPARE(onLinux.readOnly.value(), 1);
        QCOMPARE(onLinux.autoMount.value(), 1);
        QCOMPARE(onLinux.status.value(), QStringLiteral("configured"));
        QCOMPARE(onLinux.lastError.value(), QString());
        // A built record has no id yet; the save test below reads it from the stored rows.
        QVERIFY(!onLinux.id.hasValue());
        const Mount windows = createMountConfig(formValues(true), "Y:");
        QCOMPARE(windows.allowNonEmpty.value(), 0);
        QCOMPARE(windows.vfsFilePerms.value(), QString());
        QCOMPARE(windows.vfsDirPerms.value(), QString());
    }

    // A second save of the same place writes nothing: with the same options it counts as
    // saved, with other options it names the saved mount, which a replace then takes the new
    // options over (keeping its id and status). An edit keeps status and last error; an edit
    // without a loaded record fails with its reason.
    void savingIntoTheDatabase()
    {
        Mount first = createMountConfig(formValues(false), "/mnt/gdrive");
        // awaitTask turns the asynchronous save into a plain result, so each step sees what the
        // step before it has written.
        SaveOutcome outcome = awaitTask(saveMountConfig(first, std::nullopt, false));
        QCOMPARE(outcome.result, SaveOutcome::Result::inserted);
        outcome = awaitTask(saveMountConfig(first, std::nullopt, false));
        QCOMPARE(outcome.result, SaveOutcome::Result::alreadySaved);
        QVERIFY(outcome.ok());
        // Only the volume name differs. Connection, remote and mount point stay the same, so this
        // is still the same place with other options.
        Mount again = first;
        again.volumeName = QStringLiteral("Other");
        outcome = awaitTask(saveMountConfig(again, std::nullopt, false));
        QCOMPARE(outcome.result, SaveOutcome::Result::savedWithOtherOptions);
        QVERIFY(!outcome.ok());
        QList<Mount> all = awaitTask(Mount::getAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().volumeName.value(), QStringLiteral("Vol"));
        // QVERIFY leaves the test when it fails, so the next line never reads an empty optional.
        QVERIFY(outcome.saved);
        QCOMPARE(outcome.saved->id.value(), all.first().id.value());

        // The status changes after outcome.saved was handed out, and "again" was built as
        // "configured". The row must still say "mounted" after the replace, so neither record's
        // older status may be written back.
        awaitTask(Mount::updateStatus(all.first().id.value(), QStringLiteral("mounted")));
        outcome = awaitTask(replaceMountConfig(again, *outcome.saved));
        QCOMPARE(outcome.result, SaveOutcome::Result::updated);
        all = awaitTask(Mount::getAll());
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().volumeName.value(), QStringLiteral("Other"));
        QCOMPARE(all.first().status.value(), QStringLiteral("mounted"));
        // The stored row is "mounted" and the form's record "configured", yet they count as the
        // same: sameOptions does not look at the status.
        QVERIFY(sameOptions(all.first(), again));
        QVERIFY(!sameOptions(all.first(), first));

        const qint64 id = all.first().id.value();
        awaitTask(Mount::updateStatus(id, QStringLiteral("error"), QStringLiteral("Mount command failed")));
        // Loaded after the status update, so the record handed to the edit already carries the
        // error and its text.
        const std::optional<Mount> existing = awaitTask(Mount::getMount(id));
        QVERIFY(existing);
        // A fresh record with status "configured" and an empty last error, so an "error" found
        // after the save can only have been kept from before.
        Mount edited = createMountConfig(formValues(false), "/mnt/elsewhere");
        edited.volumeName = QStringLiteral("Edited");
        outcome = awaitTask(saveMountConfig(edited, existing, true));
        QCOMPARE(outcome.result, SaveOutcome::Result::updated);
        const std::optional<Mount> stored = awaitTask(Mount::getMount(id));
        QCOMPARE(stored->status.value(), QStringLiteral("error"));
        QCOMPARE(stored->lastError.value(), QStringLiteral("Mount command failed"));
        QCOMPARE(stored->volumeName.value(), QStringLiteral("Edited"));
        QCOMPARE(stored->mountPoint.value(), QStringLiteral("/mnt/elsewhere"));
        // The edit moved the mount to another folder, and still one row remains: it was updated by
        // id, not inserted as a new place.
        QCOMPARE(awaitTask(Mount::getAll()).size(), 1);

        outcome = awaitTask(saveMountConfig(edited, std::nullopt, true));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error, QStringLiteral("Cannot update mount with null ID."));
    }

    // On this machine: absent and empty folders may be mounted over; a folder with a file, or
    // a file, may not.
    void mountFolderOnThisMachine()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(awaitTask(isDirectoryEmpty(true, dir.path() + "/absent", nullptr)));
        QVERIFY(awaitTask(isDirectoryEmpty(true, dir.path(), nullptr)));
        // The file name starts with a dot on purpose: hidden entries make a folder non-empty too,
        // and a plain listing would pass over them.
        QFile file(dir.path() + "/.hidden");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!awaitTask(isDirectoryEmpty(true, dir.path(), nullptr)));
        QVERIFY(!awaitTask(isDirectoryEmpty(true, file.fileName(), nullptr)));
    }

    // Open shows existing folders of this machine only.
    void openableFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(openableMountFolder(dir.path(), true), std::optional<QString>(dir.path()));
        // The folder exists, but the flag saying it belongs to this machine is false, so nothing
        // is offered.
        QCOMPARE(openableMountFolder(dir.path(), false), std::optional<QString>());
        QCOMPARE(openableMountFolder(dir.path() + "/absent", true), std::optional<QString>());
        QFile file(dir.path() + "/file.sh");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(openableMountFolder(file.fileName(), true), std::optional<QString>());
        QCOMPARE(openableMountFolder("Z:", true), std::optional<QString>());
        QCOMPARE(openableMountFolder("", true), std::optional<QString>());
    }

    void rowTitles()
    {
        Mount mount = savedMount("k", "gdrive", "/Photos", "/mnt/gdrive");
        QCOMPARE(rowTitle(mount), QStringLiteral("gdrive:/Photos -> /mnt/gdrive"));
        // With the remote name null the title starts with "Unknown" alone, without colon or path,
        // and a null mount point reads "N/A".
        mount.remotePath = QString();
        mount.remoteName.setNull();
        mount.mountPoint.setNull();
        QCOMPARE(rowTitle(mount), QStringLiteral("Unknown -> N/A"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included after it; without
// that the class has no meta-object code and the program does not link.
NIMBARA_TEST_GUILESS_MAIN(TestMountForm)
#include "tst_mountform.moc"
