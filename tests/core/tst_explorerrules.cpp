// The explorer's shared rules: file types and glyphs, drop acceptance and the copy-or-move
// rule, the item clipboard and the keyboard clipboard state, and the local roots per host.
#include "rclone/api.h"
#include "explorer/copycutpastestatenotifier.h"
#include "explorer/dragtargetnotifier.h"
#include "explorer/cutcopypaste.h"
#include "explorer/droprule.h"
#include "explorer/filetypes.h"
#include "explorer/localroots.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

// Pins down the explorer's shared rules with Qt Test, mostly through data tables: a `_data` slot
// fills the rows and the slot of the same name reads one row at a time and compares it with what
// the rule returns. `entry` builds the file items that go into the rules, and `describe` flattens
// a list of roots into one string so that a table cell can hold the expected result. The clipboard
// and notifier tests are step sequences instead, where each check depends on the calls before it.
// The last test goes through the global connection source and the process environment, so it puts
// both back when it ends. The metatype declarations let the tables carry these types as column
// values.
Q_DECLARE_METATYPE(FileItem)
Q_DECLARE_METATYPE(localroots::HostInfo)

namespace {

// The name is the last path segment, so "a/b" gives "b"; an empty path stands for the root of the
// remote and leaves the name empty. Tests that need a name differing from the path, such as "..",
// overwrite it afterwards.
FileItem entry(const QString& remote, const QString& path, bool isDir = true)
{
    FileItem item;
    item.setRemote(remote);
    item.setPath(path);
    item.name = path.isEmpty() ? QString() : path.section(u'/', -1);
    item.isDir = isDir;
    return item;
}

// Writes each root as remoteName|path, then the display name and the cloud type if they are set.
// An empty path still leaves its place between the bars: "D:/||My Drive|drive" is remote "D:/", no
// path, display name "My Drive", type "drive".
QString describe(const QList<RemoteItem>& roots)
{
    QStringList parts;
    for (const RemoteItem& root : roots) {
        QString text = root.remoteName + u'|' + root.path;
        if (root.displayName)
            text += u'|' + *root.displayName;
        if (root.options)
            text += u'|' + root.options->value("_localCloudRemoteType").toString();
        // Adds text that no expected string contains, so a root that is not marked as local fails
        // the comparison without needing a column of its own.
        if (!root.isLocal || root.remoteType != QLatin1String("local"))
            text += QStringLiteral("|NOT LOCAL");
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Qt Test runs the private slots as tests and pairs `X_data` with `X` by name, so the two must be
// renamed together.
class TestExplorerRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("image") << "photo.jpg" << "image/jpeg" << "Image" << "image";
        // The extension table is matched case-sensitively: "JPG" is not found, so the type comes
        // from the MIME type's suffix, "jpg", rather than the category "Image", and the glyph is
        // the generic one.
        QTest::newRow("upper case falls through") << "PHOTO.JPG" << "image/jpeg" << "jpg" << "file_present";
        QTest::newRow("archive") << "a.7z" << "" << "Archive" << "archive_outlined";
        QTest::newRow("application") << "setup.exe" << "" << "Application" << "file_present_outlined";
        QTest::newRow("text") << "notes.txt" << "text/plain" << "Text Document" << "article";
        QTest::newRow("pdf") << "a.pdf" << "" << "PDF Document" << "picture_as_pdf";
        QTest::newRow("word") << "a.docx" << "" << "Word Document" << "article";
        QTest::newRow("excel") << "a.xls" << "" << "Excel Document" << "article";
        QTest::newRow("powerpoint") << "a.ppt" << "" << "PowerPoint Document" << "article";
        // An extension outside the table also falls back to the MIME type, which here yields the
        // same text as the extension itself.
        QTest::newRow("pptx is not in the table")
            << "slides.pptx" << "application/vnd.openxmlformats-officedocument.presentationml.presentation" << "pptx"
            << "file_present";
        QTest::newRow("audio") << "a.flac" << "" << "Audio" << "audiotrack";
        QTest::newRow("video") << "a.mkv" << "" << "Video" << "video_file";
        QTest::newRow("installer") << "a.pkg" << "" << "Installer" << "app_registration";
        QTest::newRow("no dot") << "README" << "text/markdown" << "md" << "file_present";
        // The MIME lookup, unlike the extension table, ignores case: "TEXT/PLAIN" still gives
        // "txt".
        QTest::newRow("MIME type in capitals") << "x.data" << "TEXT/PLAIN" << "txt" << "file_present";
        // With neither a known extension nor a known MIME type the display type is empty, yet the
        // file still gets the generic glyph.
        QTest::newRow("unknown MIME type") << "x.data" << "application/x-nothing-known" << "" << "file_present";
        QTest::newRow("no MIME type") << "x.data" << "" << "" << "file_present";
    }
    void fileTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QString, type);
        QFETCH(QString, glyph);
        QCOMPARE(filetypes::getDisplayFileType(filetypes::extensionOf(name), mimeType), type);
        FileItem item = entry("r", name, false);
        item.mimeType = mimeType;
        const filetypes::DisplayIcon icon = filetypes::getDisplayIcon(item);
        QCOMPARE(filetypes::glyphName(icon.glyph), glyph);
        // Files share one colour whatever their type; only the glyph tells them apart.
        QCOMPARE(icon.color, filetypes::kOtherColor);
    }

    void folderGlyphs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("color");
        // The name ends in an archive extension on purpose: being a directory outranks the
        // extension.
        QTest::newRow("folder") << "photos.zip" << true << "folder" << "#FBC02D";
        QTest::newRow("up") << ".." << true << "arrow_upward" << "#9E9E9E";
        QTest::newRow("here") << "." << true << "arrow_downward" << "#9E9E9E";
    }
    void folderGlyphs()
    {
        QFETCH(QString, name);
        QFETCH(bool, isDir);
        QFETCH(QString, glyph);
        QFETCH(QString, color);
        FileItem item = entry("r", name, isDir);
        item.name = name;
        const filetypes::DisplayIcon icon = filetypes::getDisplayIcon(item);
        QCOMPARE(filetypes::glyphName(icon.glyph), glyph);
        QCOMPARE(icon.color, color);
    }

    void dropAcceptance_data()
    {
        QTest::addColumn<QList<FileItem>>("dragged");
        QTest::addColumn<FileItem>("target");
        QTest::addColumn<bool>("accepted");
        // The dragged entry for most rows, so on remote A its own folder is "a" and its path has
        // two levels.
        const QList<FileItem> ab{entry("A", "a/b")};
        QTest::newRow("on itself") << ab << entry("A", "a/b") << false;
        QTest::newRow("on its own parent") << ab << entry("A", "a") << false;
        QTest::newRow("on a sibling") << ab << entry("A", "a/c") << true;
        QTest::newRow("into its subtree") << ab << entry("A", "a/b/c") << false;
        // Refused although "a/c/d" lies outside "a/b": within one remote a sibling such as "a/c"
        // is accepted, but not a folder below that sibling.
        QTest::newRow("two levels below its folder") << ab << entry("A", "a/c/d") << false;
        // "ab/c" starts with the text "a" without being inside folder "a", so a plain string
        // prefix must not make it count as a relative.
        QTest::newRow("text prefix") << ab << entry("A", "ab/c") << false;
        QTest::newRow("another first-level folder") << ab << entry("A", "b") << true;
        // Entries at the root have no parent folder in their path. A first-level folder accepts
        // them, "b/c" is too deep, and the root itself is where they already are.
        const QList<FileItem> rootEntries{entry("A", "x.txt", false), entry("A", "y")};
        QTest::newRow("root entries on a first-level folder") << rootEntries << entry("A", "b") << true;
        QTest::newRow("root entries deeper") << rootEntries << entry("A", "b/c") << false;
        QTest::newRow("root entry on the root") << rootEntries << entry("A", "") << false;
        // On a different remote the position in the tree no longer matters: its root and even an
        // identical path are accepted, as long as the target is a folder.
        QTest::newRow("another remote, its root") << ab << entry("B", "") << true;
        QTest::newRow("another remote, same path") << ab << entry("B", "a/b") << true;
        QTest::newRow("a file") << ab << entry("B", "f.txt", false) << false;
        FileItem up = entry("B", "x");
        // Path "x" on remote B would be an ordinary folder target; the name alone makes the rule
        // refuse it, which is why it is set apart from the path.
        up.name = QStringLiteral("..");
        QTest::newRow("the .. row") << ab << up << false;
        FileItem here = entry("B", "x");
        here.name = QStringLiteral(".");
        QTest::newRow("the . row") << ab << here << false;
        // The entry that causes the refusal comes second: "a" is the parent of "a/b" but not of
        // "c/d". Looking only at the first entry would accept the drop.
        const QList<FileItem> mixed{entry("A", "c/d"), entry("A", "a/b")};
        QTest::newRow("one entry refuses") << mixed << entry("A", "a") << false;
        QTest::newRow("nothing dragged") << QList<FileItem>() << entry("A", "a") << false;
    }
    void dropAcceptance()
    {
        QFETCH(QList<FileItem>, dragged);
        QFETCH(FileItem, target);
        QFETCH(bool, accepted);
        QCOMPARE(droprule::checkDropAcceptance(dragged, target), accepted);
    }

    void copyOrMove_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("move");
        QTest::newRow("same remote") << "A" << "A" << false << true;
        QTest::newRow("same remote, Ctrl") << "A" << "A" << true << false;
        QTest::newRow("other remote") << "A" << "B" << false << false;
        QTest::newRow("other remote, Ctrl") << "A" << "B" << true << true;
    }
    void copyOrMove()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, ctrl);
        QFETCH(bool, move);
        // Ctrl inverts the default, so the result is a move exactly when "same remote" and "Ctrl
        // held" differ: A to A without Ctrl moves, A to B with Ctrl moves, the other two copy.
        QCOMPARE(droprule::isMove(from, to, ctrl), move);
    }

    void itemClipboard()
    {
        CutCopyPaste clipboard;
        QVERIFY(!clipboard.hasItems());
        clipboard.cutItem(entry("A", "a"));
        QVERIFY(clipboard.isCut);
        // A copy after a cut replaces both the list and the flag; the cut entry is not kept beside
        // the new one.
        clipboard.copyItem(entry("A", "b"));
        QCOMPARE(clipboard.items.size(), 1);
        QCOMPARE(clipboard.items.first().path(), QStringLiteral("b"));
        QVERIFY(!clipboard.isCut);

        // The clipboard keeps its own list: a later change of the selection leaves it alone.
        QList<FileItem> selection{entry("A", "x"), entry("A", "y"), entry("A", "z")};
        clipboard.cutItems(selection);
        selection.clear();
        QCOMPARE(clipboard.items.size(), 3);
        QVERIFY(clipboard.isCut);

        // A paste took the list; clearing replaces the clipboard's list, not the taken one.
        const QList<FileItem> taken = clipboard.items;
        clipboard.clearItems();
        QCOMPARE(taken.size(), 3);
        QVERIFY(!clipboard.hasItems());
        QVERIFY(clipboard.isCut);  // unchanged by clearItems

        clipboard.copyItems({entry("A", "k")});
        // An empty selection is ignored rather than clearing the clipboard, so "k" stays. The same
        // holds for the cut below, which leaves `isCut` at the false set by copying "k".
        clipboard.copyItems({});
        QCOMPARE(clipboard.items.size(), 1);
        clipboard.cutItems({});
        QVERIFY(!clipboard.isCut);
        clipboard.clearItems();
    }

    void clipboardStateSequence()
    {
        CopyCutPasteStateNotifier state(CopyCutPasteState{});
        QSignalSpy changed(&state, &StateNotifierBase::changed);
        // Ctrl+C: reset, then copy; the focused view copies and marks items waiting.
        state.resetState();
        state.setCopyPressed();
        QCOMPARE(state.state(), (CopyCutPasteState{true, false, false, false}));
        state.resetState();
        state.setCopyWaiting();
        QCOMPARE(state.state(), (CopyCutPasteState{false, false, false, true}));
        // Ctrl+V: the paste clears every flag.
        state.resetState();
        state.setPastePressed();
        QCOMPARE(state.state(), (CopyCutPasteState{false, false, true, false}));
        state.resetState();
        QCOMPARE(state.state(), CopyCutPasteState{});
        // Seven calls were made but only six signals arrive: the first reset finds the state
        // already at its default, and an unchanged state is not announced.
        QCOMPARE(changed.size(), 6);
        state.setCutPressed();
        QVERIFY(state.state().isCutPressed);
        state.resetState();

        DragTargetNotifier target;
        QSignalSpy targetChanged(&target, &DragTargetNotifier::changed);
        target.setState(entry("A", "a"));
        target.setState(entry("A", "a"));
        target.setState(std::nullopt);
        // Unlike the clipboard state, the drag target signals on every set here, including the
        // second one with an equal entry.
        QCOMPARE(targetChanged.size(), 3);
        QVERIFY(!target.state());
    }

    void localRoots_data()
    {
        using localroots::CloudFolderRoots;
        QTest::addColumn<localroots::HostInfo>("host");
        QTest::addColumn<QString>("roots");  // "<none>" when no local tab is opened
        localroots::HostInfo host;
        host.home = QStringLiteral("/home/ann/");
        host.userProfile = QStringLiteral("C:\\Users\\ann");
        host.loginName = QStringLiteral("ann");
        host.driveLetters = QStringList{"C:", "D:"};
        const CloudFolderRoots dropbox{QStringLiteral("Dropbox"), QStringLiteral("Dropbox"), QStringLiteral("dropbox"),
                                       {QStringLiteral("C:\\Users\\ann\\Dropbox")}, {}};
        const CloudFolderRoots google{QStringLiteral("Google Drive"), QStringLiteral("Google Drive"),
                                      QStringLiteral("drive"), {QStringLiteral("D:\\")}, {QStringLiteral("My Drive")}};
        const CloudFolderRoots none{QStringLiteral("OneDrive"), QStringLiteral("OneDrive"), QStringLiteral("onedrive"), {}, {}};
        // The order matters, as cloud roots come out in list order: Google before Dropbox. The
        // entry without any folder yields no root.
        host.cloudFolders = {google, dropbox, none};

        // One host is changed step by step and copied into each row, so a row inherits what
        // earlier lines set. Moving rows around changes what they test.
        localroots::HostInfo h = host;
        h.os = std::nullopt;
        h.embedded = false;
        QTest::newRow("no connection: as Windows") << h << "C:/|, D:/|";
        h.os = QStringLiteral("windows");
        h.embedded = true;
        // An embedded Windows host opens the user profile, split into drive and path, instead of
        // listing its drives. The "D:/" here is the Google folder, labelled with its folder name
        // "My Drive", not the plain drive from the letters.
        QTest::newRow("embedded Windows")
            << h << "C:/|Users/ann, D:/||My Drive|drive, C:/|Users/ann/Dropbox|Dropbox|dropbox";
        h.embedded = false;
        QTest::newRow("remote Windows") << h << "C:/|, D:/|";
        h.os = QStringLiteral("linux");
        QTest::newRow("remote Linux") << h << "/|";
        h.embedded = true;
        // "/home/ann/" loses both outer slashes because the root "/" is already the remote name.
        // Cloud folders are not listed on Linux.
        QTest::newRow("embedded Linux: home without leading slash") << h << "/|home/ann";
        h.home.clear();
        QTest::newRow("embedded Linux without HOME") << h << "/|";
        h.os = QStringLiteral("macos");
        // The home directory was emptied for the row above, so "Users/ann" is formed without it.
        // Cloud roots follow here as on embedded Windows.
        QTest::newRow("embedded macOS") << h << "/|Users/ann, D:/||My Drive|drive, C:/|Users/ann/Dropbox|Dropbox|dropbox";
        h.embedded = false;
        QTest::newRow("remote macOS") << h << "/|";
        h.os = QStringLiteral("android");
        QTest::newRow("android") << h << "<none>";
        h.os = QStringLiteral("ios");
        QTest::newRow("ios") << h << "<none>";
        h.os = QStringLiteral("plan9");
        QTest::newRow("unknown") << h << "<none>";
    }
    void localRoots()
    {
        QFETCH(localroots::HostInfo, host);
        QFETCH(QString, roots);
        const auto built = localroots::buildLocalRoots(host);
        // Having no list at all is distinct from an empty list, which `describe` would turn into
        // an empty string.
        QCOMPARE(built ? describe(*built) : QStringLiteral("<none>"), roots);
    }

    void localRootsOfTheSelectedConnectionKeepTheHostsRule()
    {
        // A refresh after a mount builds through the same rule: a Linux host stays "/".
        auto connection = ConnectionInfo::create({});
        connection->setOs(QStringLiteral("linux"));
        connection->isInternal = true;
        API::setConnectionSource([connection] { return connection; });
        localroots::Sources sources;
        // Offers a Windows drive even while the host is Linux, so a build that ignored the host's
        // system would show "C:/" in the first comparison.
        sources.drives = [](bool) -> QCoro::Task<QStringList> { co_return QStringList{"C:"}; };
        const QByteArray home = qgetenv("HOME");
        // The home path is read from the environment of the whole process, hence the saved value
        // and the restore at the end.
        qputenv("HOME", "/home/tester");
        const auto roots = QCoro::waitFor(localroots::localRootsForSelectedConnection(sources));
        QVERIFY(roots);
        QCOMPARE(describe(*roots), QStringLiteral("/|home/tester"));
        // The same connection object is changed in place; the source set above hands it out again,
        // so the second build sees the new system.
        connection->setOs(QStringLiteral("windows"));
        connection->isInternal = false;
        const auto windows = QCoro::waitFor(localroots::localRootsForSelectedConnection(sources));
        QCOMPARE(describe(*windows), QStringLiteral("C:/|"));
        // The connection source is global and its lambda holds the connection, so it is reset to
        // keep later users from seeing this one.
        API::setConnectionSource({});
        qputenv("HOME", home);
    }
};

NIMBARA_TEST_GUILESS_MAIN(TestExplorerRules)
#include "tst_explorerrules.moc"
