// The machine's drive list, SMB list and desktop cloud-sync folders: the parsers with the
// Windows and macOS outputs they read, the drive probe of another host, the folders found in
// a profile folder and the entries they add to its listing.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"

#include "explorer/localroots.h"
#include "platform/cloudfolder.h"
#include "platform/smbmountfinder.h"
#include "platform/windowsdrive.h"
#include "testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// QTest keeps column values in its data table through Qt's metatype system; this makes
// std::optional<qint64> known there, for the "free" column of dirFreeBytes_data.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// One string stands for the whole list, so a single comparison covers number, order and content,
// and a failure prints both sides readably. An empty list gives an empty string, which is what the
// rows without drives expect.
QString describe(const QList<WindowsDrive>& drives)
{
    QStringList parts;
    for (const WindowsDrive& drive : drives)
        parts.append(drive.toString());
    return parts.join(QStringLiteral(" | "));
}

QString describe(const QList<SmbMount>& mounts)
{
    QStringList parts;
    for (const SmbMount& mount : mounts)
        parts.append(mount.toString());
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// Slots ending in _data fill the rows for the slot of the same name, which then runs once per row.
// The tests that probe a host set their own connection source first, because the source belongs to
// API and not to a test.
class TestPlatformLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void driveReport_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("drives");
        const QString header = QStringLiteral("\"Caption\",\"FreeSpace\",\"Size\"\r\n");
        QTest::newRow("one drive") << header + "\"C:\",\"52882980864\",\"255369621504\"\r\n"
                                   << "DriveLetter: C:, FreeSpace: 52882980864";
        // Empty quoted fields keep the drive in the list, with a null free space rather than 0, so
        // "unknown" and "full" stay apart.
        QTest::newRow("drive without media") << header + "\"C:\",\"100\",\"200\"\r\n\"D:\",\"\",\"\"\r\n"
                                             << "DriveLetter: C:, FreeSpace: 100 | DriveLetter: D:, FreeSpace: null";
        // The C: line has two fields where the header names three and is dropped. Neither it nor
        // the blank line after it ends the parse: E: is still read.
        QTest::newRow("short line dropped") << header + "\"C:\",\"100\"\r\n\r\n\"E:\",\"7\",\"9\"\r\n"
                                            << "DriveLetter: E:, FreeSpace: 7";
        QTest::newRow("header only") << header << "";
        QTest::newRow("empty") << "" << "";
    }
    void driveReport()
    {
        QFETCH(QString, output);
        QFETCH(QString, drives);
        QCOMPARE(describe(WindowsDrive::parseReport(output)), drives);
    }

    void dirFreeBytes_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<qint64>>("free");
        // The listing already holds a byte count, "0 bytes" in the File(s) line, before the Dir(s)
        // line that each row appends. A parser taking the first number before "bytes" would answer
        // 0.
        const QString listing = QStringLiteral(
            " Volume in drive C has no label.\r\n"
            " Volume Serial Number is 1234-ABCD\r\n\r\n"
            " Directory of C:\\\r\n\r\n"
            "12/01/2024  09:00 AM    <DIR>          Users\r\n"
            "               0 File(s)              0 bytes\r\n");
        // The separators are removed before the conversion: 52,882,980,864 becomes 52882980864, a
        // value too large for 32 bits.
        QTest::newRow("thousands separators")
            << listing + "               5 Dir(s)  52,882,980,864 bytes free\r\n" << std::optional<qint64>(52882980864);
        QTest::newRow("plain count (/-c)")
            << listing + "               5 Dir(s)  52882980864 bytes free\r\n" << std::optional<qint64>(52882980864);
        // Other words and dots as separators give no value at all, not 0 and not a partly read
        // number such as 52.
        QTest::newRow("not in English") << listing + "               5 Verz.  52.882.980.864 Bytes frei\r\n"
                                        << std::optional<qint64>();
    }
    void dirFreeBytes()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<qint64>, free);
        QCOMPARE(WindowsDrive::parseDirFreeBytes(output), free);
    }

    // Another host is asked letter by letter; a letter refused is left out.
    void drivesOfAnotherHost()
    {
        StubHttpServer stub;
        QVERIFY(stub.listen());
        // This answers every letter that has no reply of its own below. The other replies are
        // chosen by the request path together with a piece of the request body.
        stub.setDefaultReply(StubReply::json(R"({"error":"directory not found","status":500})", 500));
        // Available and Free differ on purpose: the expected 6 shows that Free is the figure
        // taken, not the 5 of Available.
        stub.setReplyForBody("/core/du", R"("dir":"C:")",
                             StubReply::json(R"({"dir":"C:","info":{"Available":5,"Free":6,"Total":9}})"));
        // An answer without Free still proves that the drive exists, so E: is listed with a null
        // free space.
        stub.setReplyForBody("/core/du", R"("dir":"E:")",
                             StubReply::json(R"({"dir":"E:","info":{"Total":9}})"));
        ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        // The argument false asks the connected host; the next test also passes true, for this
        // machine. The result follows the alphabet.
        QCOMPARE(describe(awaitTask(WindowsDrive::getDrives(false))),
                 QStringLiteral("DriveLetter: C:, FreeSpace: 6 | DriveLetter: E:, FreeSpace: null"));
        // One request for each letter from A to Z. The status 500 for A: does not stop the probe,
        // otherwise C: and E: would not be reached.
        QCOMPARE(stub.requestCount(), 26);
    }

    // Debian's rclone has no core/du: its first answer ends the probe.
    void rcloneWithoutDiskUsageEndsTheProbe()
    {
        // The real server comes first, to show that a missing method does answer 404; the stub
        // afterwards can count the requests, which shows where the probe stopped.
        auto& rclone = RcloneServer::shared();
        QString error;
        QVERIFY2(rclone.start(&error), qPrintable(error));
        ConnectionInfoPtr connection = rcloneConnection();
        API::setConnectionSource([connection] { return connection; });
        QCOMPARE(awaitTask(WindowsDrive::getDrives(false)), QList<WindowsDrive>());
        // Asking directly confirms that the empty list came from the missing method and not from
        // letters refused one by one. Starting at 0 makes the comparison fail if the call sets no
        // status.
        int status = 0;
        rclone.call(QStringLiteral("core/du"), QJsonObject{{QStringLiteral("dir"), QStringLiteral("A:")}}, &status);
        QCOMPARE(status, 404);

        StubHttpServer stub;
        QVERIFY(stub.listen());
        // The escape \x27 is an apostrophe. It ends there because the "t" after it is not a
        // hexadecimal digit.
        stub.setReply("/core/du", StubReply::json("{\"error\":\"couldn\x27t find method \\\"core/du\\\"\",\"status\":404}", 404));
        ConnectionInfoPtr stubConnection = connectionTo(stub.url());
        API::setConnectionSource([stubConnection] { return stubConnection; });
        QCOMPARE(awaitTask(WindowsDrive::getDrives(false)), QList<WindowsDrive>());
        // The 404 for the first letter ends the probe after one request, whereas the 500 replies
        // in the test above let it go on to 26.
        QCOMPARE(stub.requestCount(), 1);
        // This machine has no drive letters.
        QCOMPARE(awaitTask(WindowsDrive::getDrives(true)), QList<WindowsDrive>());
    }

    void smbLines_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("mounts");
        QTest::newRow("empty") << "" << "";
        // The "mounted by" entry is taken out of the options and its name goes to mountedBy; the
        // other entries stay in their order. The user inside the remote is left where it is.
        QTest::newRow("user and two options")
            << "//ann@nas.local/share on /Volumes/share (smbfs, nodev, mounted by ann)\n"
            << "SmbMount(remote: //ann@nas.local/share, local: /Volumes/share, mountedBy: ann, options: [smbfs, nodev])";
        QTest::newRow("no user")
            << "//nas/share on /Volumes/share (smbfs, nosuid)"
            << "SmbMount(remote: //nas/share, local: /Volumes/share, mountedBy: , options: [smbfs, nosuid])";
        // The folder ends at the first " (", and the options run from there to the last ")". That
        // leaves "b) (smbfs", which has no comma and so counts as one option.
        QTest::newRow("folder holding \" (\" is cut there")
            << "//nas/a on /Volumes/a (b) (smbfs)"
            << "SmbMount(remote: //nas/a, local: /Volumes/a, mountedBy: , options: [b) (smbfs])";
        QTest::newRow("line without \" on \" skipped")
            << "garbage line\n//nas/s on /Volumes/s (smbfs)\n"
            << "SmbMount(remote: //nas/s, local: /Volumes/s, mountedBy: , options: [smbfs])";
        // The last ")" stands before the first " (", so there is no options text between them and
        // the line gives no mount.
        QTest::newRow("closing before opening skipped") << "//nas/s on /Volumes/s) x (smbfs" << "";
    }
    void smbLines()
    {
        QFETCH(QString, output);
        QFETCH(QString, mounts);
        QCOMPARE(describe(SmbMountFinder::parseOutput(output)), mounts);
    }

    void smbEqualityIgnoresOptions()
    {
        // Both lines name the same remote, folder and user; the second has nodev as an extra
        // option.
        const QList<SmbMount> first =
            SmbMountFinder::parseOutput(QStringLiteral("//nas/s on /Volumes/s (smbfs, mounted by ann)"));
        const QList<SmbMount> second =
            SmbMountFinder::parseOutput(QStringLiteral("//nas/s on /Volumes/s (smbfs, nodev, mounted by ann)"));
        QCOMPARE(first, second);
        // Equal values must have equal hashes, or QSet and QHash would treat them as different.
        // The hash therefore has to leave out the options just as the comparison does.
        QCOMPARE(qHash(first.first()), qHash(second.first()));
        QVERIFY(!(first.first() == SmbMountFinder::parseLine(QStringLiteral("//nas/s on /Volumes/t (smbfs)")).value()));
        QCOMPARE(awaitTask(SmbMountFinder::findAllMounts()), QList<SmbMount>());
    }

    // The folders found in a profile folder, their order and display names.
    void cloudFoldersInAProfile()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QDir dir(profile.path());
        // "dropbox-lower" checks that the match on the name is case-sensitive, and "Documents"
        // that unrelated folders are passed over.
        for (const char* name : {"Dropbox", "Dropbox (Work)", "OneDrive", "dropbox-lower", "Documents"})
            QVERIFY(dir.mkdir(QString::fromLatin1(name)));
        QList<CloudFolder> found = CloudFolder::getLocalCloudFolders(profile.path());
        // There is one entry per service in a fixed order, even for a service without a folder.
        // Callers tell the two cases apart by an empty path list.
        QCOMPARE(found.size(), 4);
        QCOMPARE(found.at(0).toString(), QStringLiteral("CloudFolder(type: CloudFolderType.googleDrive, displayName: [], path: [])"));
        // Several folders of one service share its entry. Paths and display names are parallel
        // lists: index 1 of both is "Dropbox (Work)".
        QCOMPARE(found.at(1).path, (QStringList{profile.path() + "/Dropbox", profile.path() + "/Dropbox (Work)"}));
        QCOMPARE(found.at(1).displayName, (QStringList{"Dropbox", "Dropbox (Work)"}));
        QCOMPARE(found.at(2).path, QStringList{profile.path() + "/OneDrive"});
        QCOMPARE(found.at(2).displayName, QStringList{"OneDrive"});
        QVERIFY(found.at(3).path.isEmpty());

        // The folder is made after the first search, so the list has to be fetched again. Its
        // display name is "iCloud", not the folder's own name.
        QVERIFY(dir.mkdir(QStringLiteral("iCloudDrive")));
        found = CloudFolder::getLocalCloudFolders(profile.path());
        QCOMPARE(found.at(3).displayName, QStringList{"iCloud"});
        QCOMPARE(CloudFolder::cloudFolderTypeRemoteType(found.at(3).type), QStringLiteral("iclouddrive"));
        // No profile folder, or one that does not exist: nothing.
        for (const QString& missing : QStringList{QString(), profile.path() + "/missing"}) {
            for (const CloudFolder& folder : CloudFolder::getLocalCloudFolders(missing))
                QVERIFY(folder.path.isEmpty());
        }
    }

    // A listing of the profile folder on the local root gains the cloud folders it lacks;
    // any other listing is left alone.
    void cloudFoldersJoinTheProfileListing()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        QVERIFY(QDir(profile.path()).mkdir(QStringLiteral("OneDrive")));
        QVERIFY(QDir(profile.path()).mkdir(QStringLiteral("Dropbox")));
        localroots::Sources sources;
        sources.profileFolder = [&profile] { return profile.path(); };
        // The search result is copied field by field into the plain type that localroots takes.
        // Both callables hold a reference to profile, so they must not be used after it is gone.
        sources.cloudFolders = [&profile] {
            QList<localroots::CloudFolderRoots> roots;
            for (const CloudFolder& found : CloudFolder::getLocalCloudFolders(profile.path())) {
                localroots::CloudFolderRoots service;
                service.label = CloudFolder::label(found.type);
                service.remoteType = CloudFolder::cloudFolderTypeRemoteType(found.type);
                service.paths = found.path;
                service.displayNames = found.displayName;
                roots.append(service);
            }
            return roots;
        };
        FileItem folder;
        folder.isDir = true;
        folder.setRemote(QStringLiteral("/"));
        // The remote "/" already stands for the root, so the path goes without its leading slash:
        // "/tmp/x" becomes "tmp/x".
        folder.setPath(profile.path().mid(1));
        QList<FileItem> entries;
        FileItem listed;
        listed.name = QStringLiteral("Dropbox");
        listed.setPath(folder.path() + QStringLiteral("/Dropbox"));
        entries.append(listed);
        localroots::injectLocalCloudFolders(entries, folder, sources);
        // Dropbox was listed already and is not added twice; OneDrive is appended after it, giving
        // 1 + 1 entries.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).name, QStringLiteral("OneDrive"));
        QCOMPARE(entries.at(1).path(), folder.path() + QStringLiteral("/OneDrive"));
        // For an added cloud folder this field holds the service's name instead of a real MIME
        // type.
        QCOMPARE(entries.at(1).mimeType, QStringLiteral("OneDrive"));
        QVERIFY(entries.at(1).isDir);

        // Another folder, a remote that is not local, or no profile folder: unchanged.
        FileItem other = folder;
        other.setPath(folder.path() + QStringLiteral("/Dropbox"));
        FileItem remote = folder;
        remote.setRemote(QStringLiteral("left"));
        localroots::Sources none = sources;
        // Here no callable is set at all, which differs from one that returns an empty path and
        // has to be checked before any call.
        none.profileFolder = {};
        for (const auto& [target, from] : {std::pair{other, sources}, std::pair{remote, sources}, std::pair{folder, none}}) {
            QList<FileItem> unchanged{listed};
            localroots::injectLocalCloudFolders(unchanged, target, from);
            QCOMPARE(unchanged.size(), 1);
        }
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestPlatformLists)
#include "tst_platformlists.moc"
