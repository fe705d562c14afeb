// The two folder pickers on the offscreen platform against the real rclone: opening at a
// path (found, missing on the way, the root), the file mode's extension filter and chosen
// file, and what OK, Cancel and the close button answer.
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"

#include "awaittask.h"
#include "explorer/explorertableservices.h"
#include "explorer/localroots.h"
#include "logsearch.h"
#include "mounts/browsefolderselectdialog.h"
#include "mounts/browseremotefolderdialog.h"
#include "mounts/folderpickertree.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

using Options = BrowseRemoteFolderDialog::Options;

// The fixed type "alias" goes with the name; the checks below compare only the remote's name,
// never its type.
RemoteItem remoteNamed(const QString& name)
{
    return RemoteItem(name, QStringLiteral("alias"));
}

// Keeps the order of the listing, so a comparison with this result checks the sort order as well
// as the set of names.
QStringList names(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

// Each key of the children cache is a folder whose listing is held, with "" for the root. The keys
// are sorted so that the expected lists don't depend on the cache's own order. A folder with a row
// in the tree but no listing of its own does not appear here.
QStringList cachedPaths(const FolderPickerTree* tree)
{
    QStringList paths = tree->childrenCache().keys();
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives the position that selectRemote() takes, or -1 when no remote has this name. The callers
// pass the result straight on, so they must name a remote that init() has made known.
int indexOfRemote(const BrowseRemoteFolderDialog& dialog, const QString& name)
{
    const QList<RemoteItem>& items = dialog.remoteItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).remoteName == name)
            return i;
    }
    return -1;
}

// Needs the row to exist already, so callers first wait for the listing of the parent folder. A
// failed check returns from this helper only; the calling test carries on to its next line.
void clickRow(FolderPickerTree* tree, const QString& path)
{
    QTreeWidgetItem* item = tree->rowOf(path);
    QVERIFY2(item, qPrintable(QStringLiteral("no row for ") + path));
    // The click is sent to viewport coordinates, and a row scrolled out of sight has its rectangle
    // outside the viewport. Scrolling must therefore come before the rectangle is read.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

} // namespace

// The rclone server is shared by the whole run, while init() and cleanup() surround each test
// function and each data row with a new AppContext. A test may therefore change hooks and sources
// on m_context without undoing it.
class TestFolderPickers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first init(). If the server does not start, Qt Test runs none of the
    // test functions.
    void initTestCase() { QVERIFY(RcloneServer::shared().start()); }

    void init()
    {
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        m_notices.clear();
        // Collects the notices instead of showing them, so that tests can count them. A notice in
        // a colour other than red fails the test and, because the comparison returns early, is not
        // recorded.
        m_context->explorerTableServices().showTransientMessage = [this](QWidget*, const QString& text,
                                                                         const QColor& colour, int) {
            QCOMPARE(colour, QColor(Qt::red));
            m_notices.append(text);
        };
        auto& rclone = RcloneServer::shared();
        // The tests rely on this exact layout. The root of "left" holds the folders "a" and "z",
        // that of "right" only "a", so a root listing tells which remote it came from. In "left",
        // "a" mixes two JSON files of different case with two names the extension filter must
        // drop.
        rclone.writeFile("left", "a/b/c/deep.txt", "d");
        rclone.writeFile("left", "a/conf.json", "{}");
        rclone.writeFile("left", "a/UPPER.JSON", "{}");
        rclone.writeFile("left", "a/data.json.bak", "x");
        rclone.writeFile("left", "a/notes.txt", "n");
        rclone.writeFile("left", "z/other.json", "{}");
        rclone.writeFile("right", "a/b/r.txt", "r");
        // The dialogs offer the remotes the context already knows: openedWithoutRemoteAsksForOne
        // reads both without waiting. The fetch must therefore finish before a dialog is built.
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
    }

    // Qt Test calls this after a failed row too, which is when the server's output is of use.
    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        checkNoPasswordLogged();
        m_context.reset();
    }

    // The walk to the opening path: every folder on the way is listed once and expanded; a
    // name that its parent's listing lacks ends the walk without another request.
    void remoteBrowserOpensAtPath_data()
    {
        // Separates a path that is not given from an empty one. Both list just the root, but an
        // empty path selects it and a missing path selects nothing.
        QTest::addColumn<bool>("hasPath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("selected");  // "-" for nothing selected
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("expanded");
        QTest::newRow("leading slash") << true << "/a/b" << "a/b" << QStringList{"", "a", "a/b"}
                                       << QStringList{"", "a", "a/b"};
        QTest::newRow("relative") << true << "a/b" << "a/b" << QStringList{"", "a", "a/b"}
                                  << QStringList{"", "a", "a/b"};
        QTest::newRow("missing first") << true << "/nope/b" << "-" << QStringList{""} << QStringList{""};
        // The root's listing has "a", so "a" is listed and expanded; that listing lacks "nope", so
        // the walk stops there. "c" is never asked for, and "a", though reached, is not selected.
        QTest::newRow("missing second") << true << "a/nope/c" << "-" << QStringList{"", "a"}
                                        << QStringList{"", "a"};
        QTest::newRow("empty: the root") << true << "" << "" << QStringList{""} << QStringList{""};
        QTest::newRow("slash: the root") << true << "/" << "" << QStringList{""} << QStringList{""};
        QTest::newRow("absent") << false << "" << "-" << QStringList{""} << QStringList{""};
    }

    void remoteBrowserOpensAtPath()
    {
        QFETCH(bool, hasPath);
        QFETCH(QString, path);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expanded);
        Options options;
        options.remoteItem = remoteNamed("left");
        if (hasPath)
            options.initPath = path;
        BrowseRemoteFolderDialog dialog(*m_context, options);
        // wait() counts only signals that arrive while it waits. The dialog must therefore send
        // pathLoaded from the event loop after show(), not from inside the constructor or show()
        // itself.
        QSignalSpy loaded(&dialog, &BrowseRemoteFolderDialog::pathLoaded);
        dialog.show();
        QVERIFY(loaded.wait());

        FolderPickerTree* tree = dialog.folderTree();
        QCOMPARE(cachedPaths(tree), listed);
        for (const QString& folder : listed)
            QCOMPARE(tree->isFolderExpanded(folder), expanded.contains(folder));
        auto* ok = dialog.findChild<QAbstractButton*>("okButton");
        // The root's own path is the empty string, so "" in this column means that the root is
        // selected and a separate mark is needed for no selection.
        if (selected == QLatin1String("-")) {
            QVERIFY(!dialog.selectedFolder());
            QVERIFY(!tree->selectedPath());
            QVERIFY(!ok->isEnabled());
        } else {
            QVERIFY(dialog.selectedFolder());
            QCOMPARE(dialog.selectedFolder()->path(), selected);
            QCOMPARE(tree->selectedPath(), std::optional<QString>(selected));
            QVERIFY(tree->rowOf(selected)->isSelected());
            QVERIFY(ok->isEnabled());
        }
        // A folder that is not there costs no failed request: no retries, no error.
        QVERIFY(m_context->core().callLog().state().isEmpty());
        QVERIFY(!logContains("fetchChildFileItems - An error occurred"));
        QVERIFY(m_notices.isEmpty());
    }

    void folderSelectDialogOpensAtPath_data()
    {
        // No row needs a mark for "nothing selected": this dialog falls back to the root.
        // "/a/nope" lists the root and "a", then selects "" rather than "a", the last folder
        // found.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("expanded");
        // The folder reached is selected but not listed, so it shows collapsed.
        QTest::newRow("two folders") << "/a/b" << "a/b" << QStringList{"", "a"} << QStringList{"", "a"};
        QTest::newRow("missing second") << "/a/nope" << "" << QStringList{"", "a"} << QStringList{"", "a"};
        QTest::newRow("missing first") << "nope" << "" << QStringList{""} << QStringList{""};
        // An empty path selects the root without listing it, while "/" selects the same root and
        // lists it. pathLoaded is expected in both cases, even when no listing was requested.
        QTest::newRow("empty") << "" << "" << QStringList{} << QStringList{};
        QTest::newRow("slash") << "/" << "" << QStringList{""} << QStringList{""};
    }

    void folderSelectDialogOpensAtPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, selected);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expanded);
        BrowseFolderSelectDialog dialog(*m_context, QStringLiteral("left"), path);
        QSignalSpy loaded(&dialog, &BrowseFolderSelectDialog::pathLoaded);
        dialog.show();
        QVERIFY(loaded.wait());

        FolderPickerTree* tree = dialog.folderTree();
        QCOMPARE(cachedPaths(tree), listed);
        for (const QString& folder : listed)
            QCOMPARE(tree->isFolderExpanded(folder), expanded.contains(folder));
        // For "/a/b" the selected "a/b" is not among the listed folders, so it must be collapsed.
        // For "nope" the selection is the root, which is listed, and the loop above has already
        // checked it.
        QVERIFY(!tree->isFolderExpanded(selected) || listed.contains(selected));
        QCOMPARE(dialog.selectedFolder().path(), selected);
        QCOMPARE(dialog.chosenResult(), selected);
        QCOMPARE(tree->selectedPath(), std::optional<QString>(selected));
        QVERIFY(m_context->core().callLog().state().isEmpty());
        QVERIFY(m_notices.isEmpty());
    }

    // What each way of closing answers, through the awaitable entry points.
    void closingAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answers");
        QTest::newRow("ok") << "okButton" << true;
        QTest::newRow("cancel") << "cancelButton" << false;
        QTest::newRow("close") << "closeButton" << false;
    }

    void closingAnswers()
    {
        QFETCH(QString, button);
        QFETCH(bool, answers);
        QWidget window;
        window.resize(1100, 800);
        window.show();

        // The remote browser in folder mode answers the folder with its remote.
        auto folder = std::make_shared<std::optional<std::optional<FileItem>>>();
        Options options;
        options.remoteItem = remoteNamed("left");
        options.initPath = QStringLiteral("a/b");
        // The outer optional tells whether the dialog has answered, the inner one what it
        // answered; Cancel gives a set outer value with an empty inner one. The callback holds its
        // own shared pointer, so an answer that arrives after a failed check has left this
        // function still writes to live memory.
        QCoro::connect(BrowseRemoteFolderDialog::showDialog(&window, *m_context, options), this,
                       [folder](std::optional<FileItem> result) { *folder = std::move(result); });
        // The dialog must exist below the window as soon as showDialog() returns, since it is
        // looked up here without waiting.
        auto* browser = window.findChild<BrowseRemoteFolderDialog*>();
        QVERIFY(browser);
        // The selection appears once the opening walk is done. By then the row for "a", clicked
        // next, is in the tree.
        QTRY_VERIFY(browser->selectedFolder());
        // The user picks another folder before closing.
        clickRow(browser->folderTree(), "a");
        QCOMPARE(browser->selectedFolder()->path(), QStringLiteral("a"));
        browser->findChild<QAbstractButton*>(button)->click();
        QTRY_VERIFY(folder->has_value());
        const std::optional<FileItem>& chosen = **folder;
        // "a" is selected whichever button is pressed, so an empty answer comes from the button
        // and not from a missing selection.
        QCOMPARE(chosen.has_value(), answers);
        if (answers) {
            QCOMPARE(chosen->remote(), std::optional<QString>("left"));
            QCOMPARE(chosen->path(), QStringLiteral("a"));
            QVERIFY(chosen->remoteItem());
            QCOMPARE(chosen->remoteItem()->remoteName, QStringLiteral("left"));
        }

        // The folder select dialog answers the path below its root, without a leading "/".
        auto path = std::make_shared<std::optional<std::optional<QString>>>();
        QCoro::connect(BrowseFolderSelectDialog::showDialog(&window, *m_context, "left", "/a/b"), this,
                       [path](std::optional<QString> result) { *path = std::move(result); });
        auto* select = window.findChild<BrowseFolderSelectDialog*>();
        QVERIFY(select);
        // selectedFolder() of this dialog is not an optional, so having a value proves nothing;
        // the wait is for the path itself to become "a/b".
        QTRY_COMPARE(select->selectedFolder().path(), QStringLiteral("a/b"));
        clickRow(select->folderTree(), "a");
        select->findChild<QAbstractButton*>(button)->click();
        QTRY_VERIFY(path->has_value());
        QCOMPARE(**path, answers ? std::optional<QString>("a") : std::nullopt);
    }

    // File mode: a click on a folder lists its files with the extension filter; a chosen
    // file is what OK answers, and it is forgotten when the folder or the remote changes.
    void fileModeListsAndForgetsTheChosenFile()
    {
        QWidget window;
        window.resize(1400, 800);
        window.show();
        auto answer = std::make_shared<std::optional<std::optional<FileItem>>>();
        Options options;
        options.remoteItem = remoteNamed("left");
        options.initPath = QStringLiteral("a");
        options.selectFile = true;
        options.fileExtension = QStringLiteral(".json");
        QCoro::connect(BrowseRemoteFolderDialog::showDialog(&window, *m_context, options), this,
                       [answer](std::optional<FileItem> result) { *answer = std::move(result); });
        auto* dialog = window.findChild<BrowseRemoteFolderDialog*>();
        QVERIFY(dialog);
        auto* fileColumn = dialog->findChild<QWidget*>("fileColumn");
        auto* table = dialog->findChild<QTableWidget*>("fileTable");
        auto* ok = dialog->findChild<QAbstractButton*>("okButton");
        QTRY_VERIFY(dialog->selectedFolder());
        // Selected by the opening path, not by the user: no file column yet.
        QVERIFY(!fileColumn->isVisible());

        QSignalSpy listed(dialog, &BrowseRemoteFolderDialog::fileListLoaded);
        // "a" is already selected by the opening path, so this click does not change the
        // selection. It must load the file list all the same.
        clickRow(dialog->folderTree(), "a");
        QVERIFY(listed.wait());
        QVERIFY(fileColumn->isVisible());
        // Only files ending in ".json" in any case; no folder, no ".json.bak".
        QCOMPARE(names(dialog->fileList()), (QStringList{"UPPER.JSON", "conf.json"}));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("conf.json"));
        // The file was written as "{}", which is two bytes.
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("2 B"));
        // A folder without a file: OK is enabled and answers nothing.
        QVERIFY(ok->isEnabled());
        QVERIFY(!dialog->chosenResult());

        // Sorting reorders the rows already listed.
        Q_EMIT table->horizontalHeader()->sectionClicked(0);
        // The second signal for the same column leaves the reverse of the listed order, with
        // "conf.json" first. The order after a single signal is not checked.
        Q_EMIT table->horizontalHeader()->sectionClicked(0);
        QTRY_COMPARE(names(dialog->fileList()), (QStringList{"conf.json", "UPPER.JSON"}));

        // The index counts in the current order of fileList(). After the sorting above, 0 is
        // "conf.json"; before it, 0 was "UPPER.JSON".
        dialog->chooseFile(0);
        QCOMPARE(dialog->chosenFile()->name, QStringLiteral("conf.json"));
        // Another folder: the file chosen in "a" is forgotten.
        clickRow(dialog->folderTree(), "a/b");
        // "a/b" holds only the folder "c", so its file list is empty, and fileListLoaded must come
        // for an empty list too.
        QVERIFY(listed.wait());
        QVERIFY(!dialog->chosenFile());
        QCOMPARE(dialog->fileList().size(), 0);
        // Another remote: forgotten too, and its tree is listed afresh.
        clickRow(dialog->folderTree(), "z");
        QVERIFY(listed.wait());
        dialog->chooseFile(0);
        QCOMPARE(dialog->chosenFile()->path(), QStringLiteral("z/other.json"));
        QSignalSpy loaded(dialog, &BrowseRemoteFolderDialog::pathLoaded);
        dialog->selectRemote(indexOfRemote(*dialog, "right"));
        // Checked before waiting for the new listing: the chosen file and the file column must go
        // at once, or OK could answer a file of the remote just left.
        QVERIFY(!dialog->chosenFile());
        QVERIFY(!fileColumn->isVisible());
        QVERIFY(loaded.wait());
        // Nothing of "left" stays in the cache. "right" has a folder "a" as well, yet only its
        // root is listed, so the opening path "a" is not walked again for the new remote.
        QCOMPARE(cachedPaths(dialog->folderTree()), QStringList{""});
        QCOMPARE(names(dialog->folderTree()->childrenCache().value("")), QStringList{"a"});

        // Back on "left": the chosen file is what OK answers.
        dialog->selectRemote(indexOfRemote(*dialog, "left"));
        QVERIFY(loaded.wait());
        clickRow(dialog->folderTree(), "a");
        QVERIFY(listed.wait());
        // "a" has been listed afresh and is back in its first order, where 1 is "conf.json", as
        // the path of the answer confirms.
        dialog->chooseFile(1);
        ok->click();
        QTRY_VERIFY(answer->has_value());
        const std::optional<FileItem>& file = **answer;
        QVERIFY(file);
        QCOMPARE(file->remote(), std::optional<QString>("left"));
        QCOMPARE(file->path(), QStringLiteral("a/conf.json"));
        QVERIFY(!file->isDir);
    }

    void openedWithoutRemoteAsksForOne()
    {
        BrowseRemoteFolderDialog dialog(*m_context, Options{});
        dialog.show();
        auto* ok = dialog.findChild<QAbstractButton*>("okButton");
        auto* please = dialog.findChild<QLabel*>("pleaseSelectARemote");
        QVERIFY(please->isVisible());
        QVERIFY(!ok->isEnabled());
        QCOMPARE(dialog.remoteItems().size(), 2);
        QSignalSpy loaded(&dialog, &BrowseRemoteFolderDialog::pathLoaded);
        dialog.selectRemote(0);
        QVERIFY(loaded.wait());
        QVERIFY(!please->isVisible());
        // Picking a remote selects its root and enables OK. This differs from opening with a
        // remote but no path, which leaves nothing selected.
        QCOMPARE(dialog.selectedFolder()->path(), QString());
        QVERIFY(ok->isEnabled());
    }

    // A listing that fails is tried once and reported; the folder keeps its chevron.
    void failedListingIsTriedOnceAndReported()
    {
        // Declared before the dialog, so it is destroyed after it and can answer for as long as
        // the dialog lives.
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/operations/list", StubReply::json(R"({"error":"permission denied","status":500})", 500));
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        // Requests now go to the stub. init() calls selectSharedRclone() again before the next
        // test.
        API::setConnectionSource([connection] { return connection; });

        BrowseFolderSelectDialog dialog(*m_context, QStringLiteral("left"), QStringLiteral("/a"));
        QSignalSpy loaded(&dialog, &BrowseFolderSelectDialog::pathLoaded);
        dialog.show();
        QVERIFY(loaded.wait());
        // One request in total: the failed listing of the root is not repeated, and the walk does
        // not go on to "a". pathLoaded still arrives, so whoever waits for the opening is not left
        // hanging.
        QCOMPARE(stub.requestCount(), 1);
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().startsWith("Failed to load data: ") && m_notices.first().contains("permission denied"),
                 qPrintable(m_notices.first()));
        // A failed listing leaves no cache entry, which keeps it distinct from a folder that was
        // listed and found empty.
        QVERIFY(!dialog.folderTree()->cachedChildren(QString()));
        QCOMPARE(dialog.folderTree()->rowOf(QString())->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(dialog.chosenResult(), QString());
    }

    // A listing of the user's profile folder on the local disk gains the desktop cloud-sync
    // folders that rclone did not list.
    void profileFolderListingGainsCloudFolders()
    {
        const QString profile = RcloneServer::shared().root() + QStringLiteral("/profile");
        // Only "Documents" is created on disk. "Dropbox (Personal)" does not exist there, so it
        // can enter the listing only through the cloudFolders source below.
        QVERIFY(QDir().mkpath(profile + QStringLiteral("/Documents")));
        localroots::Sources& sources = m_context->core().localRootSources();
        sources.profileFolder = [profile] { return profile; };
        sources.cloudFolders = [profile] {
            localroots::CloudFolderRoots dropbox;
            dropbox.service = dropbox.label = QStringLiteral("Dropbox");
            dropbox.remoteType = QStringLiteral("dropbox");
            // "Documents" is named here although rclone lists it too. The result below has it
            // once, so a cloud folder already in the listing is not added again.
            dropbox.paths = {profile + QStringLiteral("/Dropbox (Personal)"), profile + QStringLiteral("/Documents")};
            return QList<localroots::CloudFolderRoots>{dropbox};
        };

        BrowseFolderSelectDialog dialog(*m_context, QStringLiteral("/"), profile);
        QSignalSpy loaded(&dialog, &BrowseFolderSelectDialog::pathLoaded);
        dialog.show();
        QVERIFY(loaded.wait());
        // With "/" as the remote, paths are relative to the root of the disk. A profile at
        // "/x/profile" is answered as "x/profile", hence mid(1) here and in the cache lookups.
        QCOMPARE(dialog.chosenResult(), profile.mid(1));
        // Opening at a path selects the last folder without listing it, so its children have to be
        // loaded explicitly.
        QVERIFY(awaitTask(dialog.folderTree()->loadChildren(dialog.selectedFolder())));
        const QList<FileItem> children = *dialog.folderTree()->cachedChildren(profile.mid(1));
        QCOMPARE(names(children), (QStringList{"Documents", "Dropbox (Personal)"}));
        QVERIFY(dialog.folderTree()->rowOf(profile.mid(1) + QStringLiteral("/Dropbox (Personal)")));
        // Another folder's listing is left alone.
        QVERIFY(awaitTask(dialog.folderTree()->loadChildren(children.first())));
        // The first child is "Documents", which was created empty. Its entry must exist and stay
        // empty, with no cloud folder added.
        QVERIFY(dialog.folderTree()->cachedChildren(profile.mid(1) + QStringLiteral("/Documents"))->isEmpty());
    }

private:
    // Made in init() and released in cleanup(). Its notice hook writes to m_notices through this
    // object, so it must not outlive the test.
    std::unique_ptr<AppContext> m_context;
    // Texts of the red notices of the current row, in the order they came.
    QStringList m_notices;
};

NIMBARA_TEST_MAIN(TestFolderPickers)
#include "tst_folderpickers.moc"
