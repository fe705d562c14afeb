// The file table on the offscreen platform, listing folders of the real rclone: rows, counts,
// sorting, selection gestures, the keys (focus, arrows, Enter, the clipboard keys between two
// tables), the sideways wheel, context menus, drops from other views and from the desktop, and
// the drag feedback.
#include "dialogs.h"
#include "rclone/apicalllognotifier.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "stubhttpserver.h"

#include "explorer/chosenitems.h"
#include "explorer/copycutpastestatenotifier.h"
#include "explorer/dragtargetnotifier.h"
#include "explorer/cutcopypaste.h"
#include "kit/dlgutil.h"
#include "explorer/dragfeedback.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorermenu.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/explorertableservices.h"
#include "explorer/fileitemsmimedata.h"
#include "shell/appcontext.h"
#include "testmain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <clocale>

namespace {

struct DropCall {
    QList<FileItem> items;
    FileItem target;
    bool ctrl = false;
    bool isCut = false;
    bool isKeyPaste = false;
};

// What the table handed to its explorer view.
struct Recorder {
    QList<FileItem> opened;
    QList<DropCall> drops;
    QList<FileItem> pastes;
    QList<QList<FileItem>> deletes;
    QList<FileItem> renames;
    QList<FileItem> reloads;

    ExplorerViewCallbacks callbacks()
    {
        ExplorerViewCallbacks c;
        c.onFolderSelected = [this](const FileItem& folder) { opened.append(folder); };
        c.onDrop = [this](const QList<FileItem>& items, const FileItem& target, bool ctrl, bool isCut,
                          bool isKeyPaste) { drops.append(DropCall{items, target, ctrl, isCut, isKeyPaste}); };
        c.onPaste = [this](QWidget*, const FileItem& target) { pastes.append(target); };
        c.onDelete = [this](QWidget*, const QList<FileItem>& items) { deletes.append(items); };
        c.onRename = [this](QWidget*, const FileItem& item) { renames.append(item); };
        c.onReload = [this](QWidget*, const FileItem& folder) { reloads.append(folder); };
        c.onCreateDirectory = [](QWidget*, const FileItem&) {};
        c.onGetSize = [](QWidget*, const FileItem&) {};
        c.onGetPublicLink = [](QWidget*, const FileItem&) {};
        return c;
    }
};

RemoteItem remoteOf(const QString& name)
{
    return RemoteItem(name, QStringLiteral("alias"));
}

FileItem folderOf(const QString& remote, const QString& path)
{
    FileItem folder;
    folder.setId(QString());
    folder.isDir = true;
    folder.name = path.section(u'/', -1);
    folder.setPath(path);
    folder.size = -1;
    folder.setRemote(remote);
    folder.setRemoteItem(std::make_shared<RemoteItem>(remoteOf(remote)));
    return folder;
}

QStringList names(const QList<FileItem>& items)
{
    QStringList result;
    for (const FileItem& item : items)
        result.append(item.name);
    return result;
}

QStringList rowNames(ExplorerListView& view)
{
    QStringList result;
    const ExplorerListTableModel* model = view.tableModel();
    for (int row = 0; row < model->rowCount(); ++row)
        result.append(model->row(row).name);
    return result;
}

int rowOf(ExplorerListView& view, const QString& name)
{
    return int(rowNames(view).indexOf(name));
}

QPoint cellCenter(ExplorerListView& view, int row, int column)
{
    return view.table()->visualRect(view.tableModel()->index(row, column)).center();
}

QWidget* viewport(ExplorerListView& view)
{
    return view.table()->viewport();
}

void clickRow(ExplorerListView& view, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(viewport(view), Qt::LeftButton, modifiers,
                      cellCenter(view, row, ExplorerListTableModel::TypeColumn));
}

void sendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

void pointerInto(QWidget* widget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &enter);
}

void pointerOutOf(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

QStringList menuEntries(QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->objectName());
    return entries;
}

QAction* entry(QMenu* menu, MenuAction action)
{
    return menu->findChild<QAction*>(explorermenu::objectNameFor(action));
}

// A drag event with `modifiers` held on the keyboard while it is delivered (the views ask the
// keyboard, not the event, which may carry a stale state).
bool sendDrag(QWidget* target, QEvent::Type type, const QPoint& pos, const QMimeData* data,
              Qt::KeyboardModifiers modifiers = {})
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (ctrl)
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    const auto release = qScopeGuard([&] {
        if (ctrl)
            QTest::keyRelease(target, Qt::Key_Control);
    });
    if (type == QEvent::Drop) {
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, modifiers, type);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

} // namespace

class TestExplorerListView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
        m_window.resize(1000, 700);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void init()
    {
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        m_panel = std::make_unique<ExplorerPanelView>(*m_context, false, 0, nullptr);
        m_context->explorerSession().panels()[0] = m_panel.get();
    }

    void cleanup()
    {
        m_views.clear();
        rejectOpenDialogs();
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        m_panel.reset();
        checkNoPasswordLogged();
        m_context.reset();
    }

    void listingShowsTopRowCountsAndDefaultOrder()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "b", QByteArray(1024, 'b'));
        rclone.writeFile("left", "A", QByteArray(1024, 'A'));
        rclone.writeFile("left", "a", QByteArray());
        rclone.writeFile("left", "z/inner.txt", "x");

        ExplorerListView& view = open(folderOf("left", QString()));
        // Folders first, then character-code order: upper case before lower case.
        QCOMPARE(rowNames(view), (QStringList{".", "z", "A", "a", "b"}));
        QCOMPARE(view.summaryText(), QStringLiteral("3 files, 1 folder, Total file size: 2 KB"));
        auto* model = view.tableModel();
        QCOMPARE(model->typeText(model->row(0)), QStringLiteral("Folder"));
        QCOMPARE(model->sizeText(model->row(rowOf(view, "z"))), QString());
        QCOMPARE(model->sizeText(model->row(rowOf(view, "b"))), QStringLiteral("1 KB"));
        QVERIFY(!model->dateText(model->row(rowOf(view, "b"))).isEmpty());

        // A first-level folder shows ".." with the root's (empty) path, and only its entries.
        view.setSelectedFolder(folderOf("left", "z"), remoteOf("left"));
        QVERIFY(waitListed(view));
        QCOMPARE(rowNames(view), (QStringList{"..", "inner.txt"}));
        QCOMPARE(model->row(0).path(), QString());
        QCOMPARE(model->typeText(model->row(0)), QString());
        QCOMPARE(model->typeText(model->row(1)), QStringLiteral("Text Document"));

        // An empty folder: only the top row and the empty summary.
        QDir().mkpath(rclone.folder("left") + "/z/empty");
        view.setSelectedFolder(folderOf("left", "z/empty"), remoteOf("left"));
        QVERIFY(waitListed(view));
        QCOMPARE(rowNames(view), (QStringList{".."}));
        QCOMPARE(view.summaryText(), QStringLiteral("No files, No folders, Total file size: 0 B"));
        QVERIFY(!view.findChild<QPushButton*>("explorerDuplicateNamesButton")->isVisibleTo(&view));

        // A folder that cannot be listed never reads as empty: the panel names it and gives
        // rclone's own message.
        view.setSelectedFolder(folderOf("left", "gone"), remoteOf("left"));
        QVERIFY(waitListed(view));
        auto* empty = view.findChild<QLabel*>("explorerListEmpty");
        QVERIFY(empty->isVisibleTo(&view));
        QVERIFY2(empty->text().contains(QStringLiteral("left:gone")) && empty->text().contains(QStringLiteral("directory not found")),
                 qPrintable(empty->text()));
        QVERIFY(view.findChild<QLabel*>("explorerListSummary")->text().isEmpty());
    }

    void sortingIsByCharacterCodeUnderCLocale()
    {
        QCOMPARE(QString::fromLatin1(std::setlocale(LC_COLLATE, nullptr)), QStringLiteral("C.UTF-8"));
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "b", QByteArray(10, 'b'));
        rclone.writeFile("left", "A", QByteArray(9, 'A'));
        rclone.writeFile("left", "a", QByteArray(100, 'a'));
        rclone.writeFile("left", "a10", QByteArray(1, 'x'));
        rclone.writeFile("left", "a9", QByteArray(2, 'x'));
        QDir().mkpath(rclone.folder("left") + "/z");

        ExplorerListView& view = open(folderOf("left", QString()));
        view.setRelistAfter(std::chrono::hours(1));
        view.resize(800, 600);  // every column in sight
        QHeaderView* header = view.table()->horizontalHeader();
        // The rows are sorted at once (as the header's own signal: two quick clicks would make
        // a double click); rows listed moments ago are not listed again.
        auto clickHeader = [&](int section) {
            Q_EMIT header->sectionClicked(section);
            return !view.isLoading() && !view.isRefreshing();
        };
        // Name, ascending: character codes, folders not first, "a10" before "a9".
        QVERIFY(clickHeader(ExplorerListTableModel::NameColumn));
        QCOMPARE(rowNames(view), (QStringList{".", "A", "a", "a10", "a9", "b", "z"}));
        QVERIFY(clickHeader(ExplorerListTableModel::NameColumn));
        QCOMPARE(rowNames(view), (QStringList{".", "z", "b", "a9", "a10", "a", "A"}));
        // Size: numeric, 9 before 10; the folder's size (-1) first.
        QVERIFY(clickHeader(ExplorerListTableModel::SizeColumn));
        QCOMPARE(rowNames(view), (QStringList{".", "z", "a10", "a9", "A", "b", "a"}));
        // Type: the folder first in both directions.
        QVERIFY(clickHeader(ExplorerListTableModel::TypeColumn));
        QCOMPARE(rowNames(view).at(1), QStringLiteral("z"));
        QVERIFY(clickHeader(ExplorerListTableModel::TypeColumn));
        QCOMPARE(rowNames(view).at(1), QStringLiteral("z"));

        // The same order whatever the application's locale says.
        QList<FileItem> entries;
        for (const char* name : {"b", "\xc3\xa9", "B", "a"}) {
            FileItem item;
            item.name = QString::fromUtf8(name);
            entries.append(item);
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ExplorerListTableModel::sortEntries(entries, std::nullopt);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(names(entries), (QStringList{"B", "a", "b", QString::fromUtf8("\xc3\xa9")}));
    }

    // The orders come from index arrays (and from a one-pass check when the listing arrives
    // in name order); they must be exactly those of a plain stable sort of the entries.
    void ordersMatchAStableSortOfTheEntries_data()
    {
        QTest::addColumn<int>("column");  // -1: the default order
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("listedByName");
        const QList<std::pair<const char*, int>> columns = {{"default", -1},
                                                            {"name", int(ColumnId::name)},
                                                            {"date", int(ColumnId::dateModified)},
                                                            {"size", int(ColumnId::size)},
                                                            {"type", int(ColumnId::type)}};
        for (const auto& [title, column] : columns) {
            for (const bool byName : {true, false}) {
                for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                    if (column < 0 && order == Qt::DescendingOrder)
                        continue;
                    QTest::addRow("%s %s, %s", title, order == Qt::AscendingOrder ? "up" : "down",
                                  byName ? "listed by name" : "listed unordered")
                        << column << int(order) << byName;
                }
            }
        }
    }

    void ordersMatchAStableSortOfTheEntries()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(bool, listedByName);
        // Few distinct values, so that every key has ties; a file and a folder may share a name.
        QList<FileItem> entries;
        quint32 seed = 12345;
        auto next = [&seed](quint32 range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        const QStringList nameSet = {"a", "B", "b", "a10", "a9", ".", "..", "z", "\xc3\xa9", "Z"};
        const QStringList times = {"2024-01-01T10:00:00+02:00", "2024-01-01T09:00:00Z", "2024-01-01T10:00:00.5Z", ""};
        const QStringList types = {"text/plain", "image/png", "inode/directory", ""};
        for (int i = 0; i < 400; ++i) {
            FileItem item;
            item.name = nameSet.at(int(next(quint32(nameSet.size()))));
            item.setPath(QStringLiteral("p%1").arg(i));  // tells equal names apart
            item.isDir = next(4) == 0;
            item.size = item.isDir ? -1 : qint64(next(5));
            item.modTime = times.at(int(next(quint32(times.size()))));
            item.mimeType = types.at(int(next(quint32(types.size()))));
            entries.append(item);
        }
        if (listedByName) {
            std::stable_sort(entries.begin(), entries.end(), [](const FileItem& x, const FileItem& y) {
                return QString::compare(x.name, y.name, Qt::CaseSensitive) < 0;
            });
        }

        std::optional<ExplorerListTableModel::SortColumn> sortColumn;
        if (column >= 0)
            sortColumn = ExplorerListTableModel::SortColumn{ColumnId(column), Qt::SortOrder(order)};
        // The reference: whole entries, one stable sort, top names left out for a column.
        QList<FileItem> expected = entries;
        const bool up = order == Qt::AscendingOrder;
        auto ordered = [up](int comparison) { return up ? comparison < 0 : comparison > 0; };
        auto text = [](const QString& x, const QString& y) { return QString::compare(x, y, Qt::CaseSensitive); };
        if (!sortColumn) {
            std::stable_sort(expected.begin(), expected.end(), [&](const FileItem& x, const FileItem& y) {
                if (x.isDir != y.isDir)
                    return x.isDir;
                return text(x.name, y.name) < 0;
            });
        } else {
            expected.removeIf([](const FileItem& item) { return item.name == "." || item.name == ".."; });
            std::stable_sort(expected.begin(), expected.end(), [&](const FileItem& x, const FileItem& y) {
                switch (sortColumn->id) {
                case ColumnId::name: return ordered(text(x.name, y.name));
                case ColumnId::dateModified: return ordered(text(x.modTime, y.modTime));
                case ColumnId::size: return ordered(x.size < y.size ? -1 : (x.size > y.size ? 1 : 0));
                case ColumnId::type:
                    if (x.isDir != y.isDir)
                        return x.isDir;
                    return ordered(text(x.mimeType, y.mimeType));
                default: return false;
                }
            });
        }
        QStringList expectedPaths;
        for (const FileItem& item : std::as_const(expected))
            expectedPaths.append(item.path());

        const ExplorerListTableModel::PreparedListing prepared = ExplorerListTableModel::prepare(entries, sortColumn);
        QStringList paths;
        for (int entry : prepared.order)
            paths.append(prepared.entries.at(entry).path());
        QCOMPARE(paths, expectedPaths);
        QCOMPARE(prepared.files + prepared.folders, int(expected.size()));

        // The duplicate scan agrees with counting the names.
        QStringList firsts;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString& name = entries.at(i).name;
            const bool first = std::none_of(entries.cbegin(), entries.cbegin() + i,
                                            [&](const FileItem& other) { return other.name == name; });
            const bool repeated = std::count_if(entries.cbegin(), entries.cend(),
                                                [&](const FileItem& other) { return other.name == name; }) > 1;
            if (first && repeated)
                firsts.append(entries.at(i).path());
        }
        QStringList duplicates;
        for (const FileItem& item : prepared.duplicates)
            duplicates.append(item.path());
        QCOMPARE(duplicates, firsts);
    }

    // Every header click sorts the rows held at once. A fresh listing follows behind the first
    // one and arrives in the order of the last click, with new entries, keeping the scroll
    // position and the selected entries: two clicks, one listing. Rows listed moments ago are
    // only sorted.
    void headerClicksSortAtOnceAndOneListingFollows()
    {
        auto& rclone = RcloneServer::shared();
        // Sizes run against the names: by size the rows turn around.
        for (int i = 0; i < 120; ++i)
            rclone.writeFile("left", QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray(200 - i, 'x'));
        ExplorerListView& view = open(folderOf("left", QString()));
        view.setRelistAfter(std::chrono::milliseconds(0));  // every click lists again
        view.resize(800, 600);  // every column in sight
        auto* model = view.tableModel();
        QCOMPARE(model->rowCount(), 121);
        QScrollBar* scroll = view.table()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 20);
        scroll->setValue(20);
        model->select(rowOf(view, "f050"));
        model->select(rowOf(view, "f051"));
        rclone.writeFile("left", "f200", QByteArray(300, 'x'));

        QSignalSpy listed(&view, &ExplorerListView::listingFinished);
        // Clicks sent as the header's own signal: two quick clicks would make a double click.
        QHeaderView* header = view.table()->horizontalHeader();
        Q_EMIT header->sectionClicked(ExplorerListTableModel::SizeColumn);
        QVERIFY(view.isRefreshing());
        QVERIFY(!view.isLoading());
        QCOMPARE(rowNames(view).mid(0, 3), (QStringList{".", "f119", "f118"}));
        // The second click, while the first one's listing runs, turns the order around at once.
        Q_EMIT header->sectionClicked(ExplorerListTableModel::SizeColumn);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(rowNames(view).mid(0, 3), (QStringList{".", "f000", "f001"}));
        QVERIFY(!rowNames(view).contains("f200"));
        QCOMPARE(scroll->value(), 20);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f050", "f051"}));

        // The fresh listing: the new file in the second click's order, the view and the
        // selection kept.
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 15000);
        QVERIFY(!view.isRefreshing());
        QCOMPARE(rowNames(view).mid(0, 3), (QStringList{".", "f200", "f000"}));
        QCOMPARE(rowNames(view).size(), 122);
        QCOMPARE(scroll->value(), 20);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f050", "f051"}));
        QVERIFY(model->isSelected(rowOf(view, "f050")) && model->isSelected(rowOf(view, "f051")));
        QCOMPARE(header->sortIndicatorSection(), int(ExplorerListTableModel::SizeColumn));
        QVERIFY2(view.summaryText().startsWith(QStringLiteral("121 files, No folders")), qPrintable(view.summaryText()));

        // Rows listed moments ago are only sorted again.
        view.setRelistAfter(std::chrono::hours(1));
        Q_EMIT header->sectionClicked(ExplorerListTableModel::NameColumn);
        QVERIFY(!view.isRefreshing());
        QCOMPARE(rowNames(view).mid(0, 3), (QStringList{".", "f000", "f001"}));
        QCOMPARE(rowNames(view).size(), 122);

        // A listing started any other way is in the default order, and the header says so.
        view.reloadRequired(QString());
        QVERIFY(waitListed(view));
        QCOMPARE(header->sortIndicatorSection(), -1);
        QVERIFY(!view.sortColumn());
        QCOMPARE(listed.size(), 2);
    }

    // The fresh listing of a large folder lets go of the rows held once its reply has arrived,
    // before it makes the new ones; the scroll position and the selection come back with them.
    void headerClickOnALargeFolderHoldsOneListingAtATime()
    {
        const QString folder = RcloneServer::shared().folder("left") + "/many";
        QDir().mkpath(folder);
        constexpr int count = 12000;
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QStringLiteral("/e%1").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ExplorerListView& view = open(folderOf("left", "many"));
        view.setRelistAfter(std::chrono::milliseconds(0));
        auto* model = view.tableModel();
        QCOMPARE(model->rowCount(), count + 1);
        QScrollBar* scroll = view.table()->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 500);
        scroll->setValue(500);
        model->select(rowOf(view, "e00007"));

        QList<int> rowCounts;
        connect(model, &QAbstractItemModel::modelReset, this, [&] { rowCounts.append(model->rowCount()); });
        QSignalSpy listed(&view, &ExplorerListView::listingFinished);
        Q_EMIT view.table()->horizontalHeader()->sectionClicked(ExplorerListTableModel::NameColumn);
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 30000);
        // No rows while the new ones are made, then the new ones.
        QVERIFY(rowCounts.contains(0));
        QCOMPARE(rowCounts.last(), count + 1);
        QVERIFY(!view.isLoading());
        QCOMPARE(scroll->value(), 500);
        QCOMPARE(names(view.selectedItems()), QStringList{"e00007"});
        QVERIFY(model->isSelected(rowOf(view, "e00007")));
    }

    // Select all holds the rows, not copies of their entries; copies are made when asked.
    void selectionFollowsEntriesAcrossOrders()
    {
        ExplorerListTableModel model;
        QList<FileItem> entries;
        for (const char* name : {"c", "a", "b"}) {
            FileItem item;
            item.name = QString::fromLatin1(name);
            item.setPath(item.name);
            item.size = item.name == "a" ? 3 : 1;
            entries.append(item);
        }
        FileItem top;
        top.name = QStringLiteral(".");
        top.isDir = true;
        model.setListing(top, entries, ExplorerListTableModel::orderOf(entries, std::nullopt));
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(model.isTopRow(0));
        QCOMPARE(model.row(1).name, QStringLiteral("a"));
        model.selectAll();
        QCOMPARE(model.headerCheckState(), Qt::Checked);
        QCOMPARE(names(model.selectedItems()), (QStringList{"a", "b", "c"}));
        model.deselect(2);  // "b"
        const quint64 generation = model.generation();
        // By size, descending: a, then c and b in listing order.
        model.setOrder(ExplorerListTableModel::orderOf(
            entries, ExplorerListTableModel::SortColumn{ColumnId::size, Qt::DescendingOrder}));
        QVERIFY(model.generation() != generation);
        QCOMPARE(model.row(1).name, QStringLiteral("a"));
        QCOMPARE(model.row(2).name, QStringLiteral("c"));
        QVERIFY(model.isSelected(1) && model.isSelected(2) && !model.isSelected(3));
        QCOMPARE(model.headerCheckState(), Qt::PartiallyChecked);
        // A new listing shows no row selected; the entries selected before still count.
        model.setListing(top, entries, ExplorerListTableModel::orderOf(entries, std::nullopt));
        QVERIFY(!model.isSelected(1) && !model.isSelected(3));
        QCOMPARE(names(model.selectedItems()), (QStringList{"a", "c"}));
        model.select(2);
        QCOMPARE(names(model.selectedItems()), (QStringList{"a", "c", "b"}));
        model.clearSelection();
        QCOMPARE(model.selectedCount(), 0);
    }

    void rowClicksShiftCtrlAndHeaderBox()
    {
        auto& rclone = RcloneServer::shared();
        for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6", "f7"})
            rclone.writeFile("left", QStringLiteral("sub/") + name, "x");
        ExplorerListView& view = open(folderOf("left", "sub"));
        QCOMPARE(rowNames(view).first(), QStringLiteral(".."));

        // Shift-click before any plain click selects nothing.
        clickRow(view, 2, Qt::ShiftModifier);
        QVERIFY(view.selectedItems().isEmpty());

        clickRow(view, 3);
        clickRow(view, 6, Qt::ShiftModifier);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f3", "f4", "f5", "f6"}));
        clickRow(view, 4, Qt::ControlModifier);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f3", "f5", "f6"}));
        QCOMPARE(view.anchorIndex(), std::optional<int>(3));
        clickRow(view, 5);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f5"}));
        clickRow(view, 5);
        QVERIFY(view.selectedItems().isEmpty());

        // The header box on the top row: none -> every row but the top; some or all -> none.
        const QRect top = view.table()->visualRect(view.tableModel()->index(0, 0));
        const QPoint box(top.left() + 14, top.center().y());
        QTest::mouseClick(viewport(view), Qt::LeftButton, {}, box);
        QCOMPARE(view.selectedItems().size(), 7);
        QCOMPARE(view.tableModel()->headerCheckState(), Qt::Checked);
        QTest::mouseClick(viewport(view), Qt::LeftButton, {}, box);
        QVERIFY(view.selectedItems().isEmpty());
        clickRow(view, 2);
        QCOMPARE(view.tableModel()->headerCheckState(), Qt::PartiallyChecked);
        QTest::mouseClick(viewport(view), Qt::LeftButton, {}, box);
        QVERIFY(view.selectedItems().isEmpty());

        // A row's own box adds and removes it, like Ctrl.
        const QRect cell = view.table()->visualRect(view.tableModel()->index(4, 0));
        QTest::mouseClick(viewport(view), Qt::LeftButton, {}, QPoint(cell.left() + 14, cell.center().y()));
        QCOMPARE(names(view.selectedItems()), (QStringList{"f4"}));

        // ".." opens the parent, named by its last segment (the root: empty).
        clickRow(view, 0);
        QCOMPARE(m_recorder.opened.size(), 1);
        QCOMPARE(m_recorder.opened.first().path(), QString());
        QCOMPARE(m_recorder.opened.first().name, QString());

        // A double click on a folder opens it.
        rclone.writeFile("left", "sub/inner/x", "x");
        view.reloadRequired(QStringLiteral("sub"));
        QVERIFY(waitListed(view));
        QVERIFY(view.selectedItems().isEmpty());
        const QPoint inner = cellCenter(view, rowOf(view, "inner"), ExplorerListTableModel::TypeColumn);
        sendMouse(viewport(view), QEvent::MouseButtonPress, inner, Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewport(view), QEvent::MouseButtonRelease, inner, Qt::LeftButton, {});
        sendMouse(viewport(view), QEvent::MouseButtonDblClick, inner, Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewport(view), QEvent::MouseButtonRelease, inner, Qt::LeftButton, {});
        QCOMPARE(m_recorder.opened.last().path(), QStringLiteral("sub/inner"));
    }

    void rubberBandSelectsOverlappedRows()
    {
        auto& rclone = RcloneServer::shared();
        for (const char* name : {"r1", "r2", "r3", "r4", "r5"})
            rclone.writeFile("left", name, "x");
        ExplorerListView& view = open(folderOf("left", QString()));
        QWidget* port = viewport(view);
        const int column = ExplorerListTableModel::DateModifiedColumn;

        // A press does not clear the selection before the band has measured the rows.
        clickRow(view, 1);
        sendMouse(port, QEvent::MouseButtonPress, QPoint(20, port->height() - 5), Qt::LeftButton, Qt::LeftButton);
        sendMouse(port, QEvent::MouseButtonRelease, QPoint(20, port->height() - 5), Qt::LeftButton, {});
        QCOMPARE(names(view.selectedItems()), (QStringList{"r1"}));

        const QPoint start = cellCenter(view, 2, column);
        sendMouse(port, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(port, QEvent::MouseMove, start + QPoint(0, 10), Qt::NoButton, Qt::LeftButton);
        QVERIFY(view.table()->hasBand());
        sendMouse(port, QEvent::MouseMove, cellCenter(view, 4, column), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(names(view.selectedItems()), (QStringList{"r2", "r3", "r4"}));
        // Dragging back shrinks it; the top row is never taken.
        sendMouse(port, QEvent::MouseMove, cellCenter(view, 0, column), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(names(view.selectedItems()), (QStringList{"r1", "r2"}));
        sendMouse(port, QEvent::MouseButtonRelease, cellCenter(view, 0, column), Qt::LeftButton, {});
        QVERIFY(!view.table()->hasBand());

        // Now a press with Ctrl below the rows keeps the selection; without Ctrl it clears it.
        const QPoint below(20, port->height() - 5);
        sendMouse(port, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        sendMouse(port, QEvent::MouseButtonRelease, below, Qt::LeftButton, {}, Qt::ControlModifier);
        QCOMPARE(view.selectedItems().size(), 2);
        sendMouse(port, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
        sendMouse(port, QEvent::MouseButtonRelease, below, Qt::LeftButton, {});
        QVERIFY(view.selectedItems().isEmpty());
    }

    void contextMenuEntriesPerRowKind()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "A.txt", "a");
        rclone.writeFile("left", "B.txt", "b");
        rclone.writeFile("left", "C.txt", "c");
        rclone.writeFile("left", "dir/x", "x");
        ExplorerListView& view = open(folderOf("left", QString()));
        using explorermenu::objectNameFor;
        auto namesOf = [](std::initializer_list<MenuAction> actions) {
            QStringList list;
            for (MenuAction action : actions)
                list.append(objectNameFor(action));
            return list;
        };
        const QPoint at = view.mapToGlobal(QPoint(50, 50));

        // The empty area without a selection or clipboard.
        QMenu* menu = view.showPopupMenu(at, std::nullopt);
        QCOMPARE(menuEntries(menu), namesOf({MenuAction::upload, MenuAction::newFolder, MenuAction::reload}));
        menu->close();

        // A file row, and a folder row (Get Size), with items on the clipboard (Paste).
        m_context->core().clipboard().copyItem(folderOf("right", "x"));
        menu = view.showPopupMenu(at, rowOf(view, "A.txt"));
        QCOMPARE(menuEntries(menu),
                 namesOf({MenuAction::download, MenuAction::upload, MenuAction::cut, MenuAction::copy,
                          MenuAction::paste, MenuAction::deleteItem, MenuAction::rename, MenuAction::newFolder,
                          MenuAction::reload}));
        QCOMPARE(entry(menu, MenuAction::paste)->text(), QStringLiteral("Paste 1 item(s)"));
        menu->close();
        menu = view.showPopupMenu(at, rowOf(view, "dir"));
        QVERIFY(entry(menu, MenuAction::getSize));
        menu->close();

        // Three selected and the empty area: counted titles and no Rename.
        clickRow(view, rowOf(view, "A.txt"));
        clickRow(view, rowOf(view, "C.txt"), Qt::ShiftModifier);
        menu = view.showPopupMenu(at, std::nullopt);
        QCOMPARE(entry(menu, MenuAction::cut)->text(), QStringLiteral("Cut 3 item(s)"));
        QCOMPARE(entry(menu, MenuAction::copy)->text(), QStringLiteral("Copy 3 item(s)"));
        QCOMPARE(entry(menu, MenuAction::deleteItem)->text(), QStringLiteral("Delete 3 item(s)"));
        QVERIFY(!entry(menu, MenuAction::rename));
        menu->close();

        // Delete from a right-clicked row acts on the selection, not on the row.
        clickRow(view, rowOf(view, "A.txt"));
        clickRow(view, rowOf(view, "B.txt"), Qt::ControlModifier);
        menu = view.showPopupMenu(at, rowOf(view, "C.txt"));
        entry(menu, MenuAction::deleteItem)->trigger();
        menu->close();
        QTRY_COMPARE(m_recorder.deletes.size(), 1);
        QCOMPARE(names(m_recorder.deletes.first()), (QStringList{"A.txt", "B.txt"}));

        // With one selected item, Rename from the empty area renames it.
        clickRow(view, rowOf(view, "C.txt"));
        menu = view.showPopupMenu(at, std::nullopt);
        entry(menu, MenuAction::rename)->trigger();
        menu->close();
        QTRY_COMPARE(m_recorder.renames.size(), 1);
        QCOMPARE(m_recorder.renames.first().name, QStringLiteral("C.txt"));

        // Right clicks: on ".." no menu at all; on the empty area one after 400 ms; on a row at once.
        QWidget* port = viewport(view);
        QTest::mouseClick(port, Qt::RightButton, {}, cellCenter(view, 0, ExplorerListTableModel::TypeColumn));
        QTest::qWait(600);
        QVERIFY(!QApplication::activePopupWidget());
        QTest::mouseClick(port, Qt::RightButton, {}, QPoint(20, port->height() - 5));
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QApplication::activePopupWidget()->close();
        QTest::mouseClick(port, Qt::RightButton, {}, cellCenter(view, rowOf(view, "B.txt"), 3));
        QVERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QVERIFY(entry(qobject_cast<QMenu*>(QApplication::activePopupWidget()), MenuAction::rename));
        QApplication::activePopupWidget()->close();
        QTest::qWait(500);
        QVERIFY(!QApplication::activePopupWidget());

        // Upload and download need rclone on this machine; otherwise they say why.
        m_context->explorerTableServices().rcloneHostIsThisMachine = [] { return false; };
        menu = view.showPopupMenu(at, rowOf(view, "A.txt"));
        QVERIFY(!entry(menu, MenuAction::download)->isEnabled());
        QVERIFY(!entry(menu, MenuAction::upload)->isEnabled());
        QVERIFY(!entry(menu, MenuAction::download)->toolTip().isEmpty());
        menu->close();
    }

    // The clipboard keys are the actions of the table with the focus, wherever the pointer is.
    void clipboardKeysBetweenTwoTables()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "A", "a");
        rclone.writeFile("left", "B", "b");
        rclone.writeFile("right", "F/x", "x");
        rclone.writeFile("right", "g", "g");
        ExplorerListView& left = open(folderOf("left", QString()), 0);
        ExplorerListView& right = open(folderOf("right", QString()), 1);
        activateWindow();
        auto& state = m_context->core().copyCutPaste();
        QSignalSpy leftCopies(left.input()->keyAction(MenuAction::copy), &QAction::triggered);
        QSignalSpy rightCopies(right.input()->keyAction(MenuAction::copy), &QAction::triggered);
        QCOMPARE(left.input()->keyAction(MenuAction::copy)->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(left.input()->keyAction(MenuAction::copy)->shortcutContext(), Qt::WidgetWithChildrenShortcut);

        // Copy in the left table with the pointer over the right one: the focused table copies.
        clickRow(left, rowOf(left, "A"));
        clickRow(left, rowOf(left, "B"), Qt::ControlModifier);
        QVERIFY(left.table()->hasFocus());
        pointerOutOf(&left);
        pointerInto(&right);
        state.resetState();
        QTest::keyClick(left.table(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(leftCopies.size(), 1);
        QCOMPARE(rightCopies.size(), 0);
        QCOMPARE(state.state(), CopyCutPasteState{}.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
        QCOMPARE(names(m_context->core().clipboard().items), (QStringList{"A", "B"}));
        QVERIFY(!m_context->core().clipboard().isCut);
        // The green frame marks the table under the pointer while items wait.
        QCOMPARE(right.borderState(), QStringLiteral("accept"));
        QCOMPARE(left.borderState(), QStringLiteral("none"));
        // Later selection changes do not change what was copied.
        clickRow(left, rowOf(left, "A"));
        QCOMPARE(m_context->core().clipboard().items.size(), 2);

        // Paste in the other table once it has the focus: into its shown folder, as a key paste.
        clickRow(right, rowOf(right, "g"));
        clickRow(right, rowOf(right, "g"));
        QVERIFY(right.table()->hasFocus() && right.selectedItems().isEmpty());
        QTest::keyClick(right.table(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_recorder.drops.size(), 1);
        DropCall paste = m_recorder.drops.takeFirst();
        QCOMPARE(names(paste.items), (QStringList{"A", "B"}));
        QCOMPARE(paste.target.remote(), std::optional<QString>(QStringLiteral("right")));
        QCOMPARE(paste.target.path(), QString());
        QVERIFY(paste.isKeyPaste);
        QVERIFY(!paste.isCut);
        QVERIFY(!m_context->core().clipboard().hasItems());
        QCOMPARE(state.state(), CopyCutPasteState{});

        // Cut, then paste with a folder selected in the other table: into that folder.
        clickRow(left, rowOf(left, "B"));
        QTest::keyClick(left.table(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(m_context->core().clipboard().isCut);
        QCOMPARE(names(m_context->core().clipboard().items), (QStringList{"B"}));
        clickRow(right, rowOf(right, "F"));
        QTest::keyClick(right.table(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_recorder.drops.size(), 1);
        paste = m_recorder.drops.takeFirst();
        QCOMPARE(paste.target.path(), QStringLiteral("F"));
        QVERIFY(paste.isCut);
        QVERIFY(paste.isKeyPaste);

        // Copy with nothing selected only resets the flags.
        clickRow(right, rowOf(right, "F"));
        QVERIFY(right.selectedItems().isEmpty());
        state.setCopyWaiting();
        QTest::keyClick(right.table(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(state.state(), CopyCutPasteState{});
        QVERIFY(!m_context->core().clipboard().hasItems());
    }

    // Delete, F2 and F5 on the focused table: the selection, the one selected entry, the folder.
    void deleteRenameAndReloadKeys()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "k/a", "a");
        rclone.writeFile("left", "k/b", "b");
        ExplorerListView& view = open(folderOf("left", "k"));
        activateWindow();
        clickRow(view, rowOf(view, "a"));
        QTest::keyClick(view.table(), Qt::Key_F2);
        QCOMPARE(names(m_recorder.renames), QStringList{"a"});
        clickRow(view, rowOf(view, "b"), Qt::ShiftModifier);
        QTest::keyClick(view.table(), Qt::Key_F2);
        QCOMPARE(m_recorder.renames.size(), 1);  // two entries have no one name
        QTest::keyClick(view.table(), Qt::Key_Delete);
        QCOMPARE(m_recorder.deletes.size(), 1);
        QCOMPARE(names(m_recorder.deletes.first()), (QStringList{"a", "b"}));
        QTest::keyClick(view.table(), Qt::Key_F5);
        QCOMPARE(m_recorder.reloads.size(), 1);
        QCOMPARE(m_recorder.reloads.first().path(), QStringLiteral("k"));
    }

    // Many selected entries are made into records on a worker thread when a command runs; a
    // paste given meanwhile waits for the copy before it and pastes what was copied. The menu
    // and F2 only count them.
    void commandsOnManySelectedEntries()
    {
        ExplorerListView& view = open(folderOf("left", QString()));
        activateWindow();
        QList<FileItem> entries;
        for (int i = 0; i < ChosenItems::kMakeOnWorker + 5; ++i) {
            FileItem item;
            item.name = QStringLiteral("e%1").arg(i, 5, 10, QLatin1Char('0'));
            item.setPath(item.name);
            item.setRemote(QStringLiteral("left"));
            entries.append(item);
        }
        auto* model = view.tableModel();
        model->setListing(ExplorerListTableModel::topRow(view.currentFolder(), QString()), entries,
                          ExplorerListTableModel::orderOf(entries, std::nullopt));
        clickRow(view, 1);  // the focus
        model->selectAll();

        QTest::keyClick(view.table(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(view.table(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(m_recorder.drops.size(), 1);
        const DropCall paste = m_recorder.drops.first();
        QCOMPARE(paste.items.size(), entries.size());
        QCOMPARE(paste.items.first().name, QStringLiteral("e00000"));
        QCOMPARE(paste.items.last().name, entries.last().name);
        QVERIFY(paste.isKeyPaste && !paste.isCut);
        QVERIFY(!m_context->core().clipboard().hasItems());

        // F2 renames nothing when many are selected, and the one when one is.
        QTest::keyClick(view.table(), Qt::Key_F2);
        QVERIFY(m_recorder.renames.isEmpty());
        model->selectRows({rowOf(view, "e00042")});
        QTest::keyClick(view.table(), Qt::Key_F2);
        QCOMPARE(names(m_recorder.renames), QStringList{"e00042"});

        // The menu counts them and deletes them all.
        model->selectAll();
        QMenu* menu = view.showPopupMenu(view.mapToGlobal(QPoint(50, 50)), std::nullopt);
        QCOMPARE(entry(menu, MenuAction::copy)->text(), QStringLiteral("Copy %1 item(s)").arg(entries.size()));
        QVERIFY(!entry(menu, MenuAction::rename));
        entry(menu, MenuAction::deleteItem)->trigger();
        menu->close();
        QTRY_COMPARE(m_recorder.deletes.size(), 1);
        QCOMPARE(m_recorder.deletes.first().size(), entries.size());
    }

    // A click gives the table the focus; arrows move the current row and select as clicks do;
    // Enter opens it as a double click does.
    void arrowsAndEnter()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "m/dir/x", "x");
        for (const char* name : {"f1", "f2", "f3"})
            rclone.writeFile("left", QStringLiteral("m/") + name, "x");
        ExplorerListView& view = open(folderOf("left", "m"));
        QCOMPARE(rowNames(view), (QStringList{"..", "dir", "f1", "f2", "f3"}));
        activateWindow();
        // Activating the window hands the focus to its first table when nothing held it.
        view.table()->clearFocus();
        QVERIFY(!view.table()->hasFocus());
        clickRow(view, rowOf(view, "f1"));
        QVERIFY(view.table()->hasFocus());
        QCOMPARE(view.table()->currentIndex().row(), rowOf(view, "f1"));

        QTest::keyClick(view.table(), Qt::Key_Down);
        QCOMPARE(view.table()->currentIndex().row(), rowOf(view, "f2"));
        QCOMPARE(names(view.selectedItems()), QStringList{"f2"});
        QTest::keyClick(view.table(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(names(view.selectedItems()), (QStringList{"f2", "f3"}));
        // Ctrl moves the current row and keeps the selection.
        QTest::keyClick(view.table(), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(view.table(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(view.table()->currentIndex().row(), rowOf(view, "f1"));
        QCOMPARE(names(view.selectedItems()), (QStringList{"f2", "f3"}));
        QTest::keyClick(view.table(), Qt::Key_Up);
        QCOMPARE(names(view.selectedItems()), QStringList{"dir"});

        // Enter opens the folder, and ".." the parent.
        QTest::keyClick(view.table(), Qt::Key_Return);
        QCOMPARE(m_recorder.opened.size(), 1);
        QCOMPARE(m_recorder.opened.last().path(), QStringLiteral("m/dir"));
        QTest::keyClick(view.table(), Qt::Key_Home);
        QTest::keyClick(view.table(), Qt::Key_Enter);
        QCOMPARE(m_recorder.opened.size(), 2);
        QCOMPARE(m_recorder.opened.last().path(), QString());

        // On a file Enter does what a double click does: here, rclone on another machine, it
        // says why the file cannot be fetched.
        m_context->explorerTableServices().rcloneHostIsThisMachine = [] { return false; };
        QTest::keyClick(view.table(), Qt::Key_End);
        QCOMPARE(view.table()->currentIndex().row(), rowOf(view, "f3"));
        QTest::keyClick(view.table(), Qt::Key_Return);
        QTRY_VERIFY(topDialog());
        QCOMPARE(m_recorder.opened.size(), 2);
    }

    void sidewaysWheel_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("Shift and the wheel") << QPoint(0, -120) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("sideways wheel") << QPoint(-120, 0) << Qt::KeyboardModifiers() << true;
        QTest::newRow("plain wheel") << QPoint(0, -120) << Qt::KeyboardModifiers() << false;
    }

    // The fixed columns are wider than a narrow table; the wheel scrolls them sideways.
    void sidewaysWheel()
    {
        QFETCH(QPoint, angle);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, sideways);
        for (int i = 0; i < 40; ++i)
            RcloneServer::shared().writeFile("left", QStringLiteral("w/file%1").arg(i), "x");
        ExplorerListView& view = open(folderOf("left", "w"));
        view.resize(420, 300);
        QScrollBar* across = view.table()->horizontalScrollBar();
        QScrollBar* down = view.table()->verticalScrollBar();
        QTRY_VERIFY(across->maximum() > 0);
        QVERIFY(down->maximum() > 0);
        const int middle = across->maximum() / 2;
        across->setValue(middle);
        down->setValue(0);
        const QPointF at(50, 50);
        QWheelEvent wheel(at, viewport(view)->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(view), &wheel);
        QCOMPARE(across->value() != middle, sideways);
        QCOMPARE(down->value() > 0, !sideways);
        // The wheel turned towards the user goes to the right, as it goes down the rows.
        if (sideways && modifiers)
            QVERIFY(across->value() > middle);
    }

    void dropsFromOtherViewsAndFeedback()
    {
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "Work/x", "x");
        rclone.writeFile("left", "note.txt", "n");
        rclone.writeFile("right", "r.txt", "r");
        ExplorerListView& left = open(folderOf("left", QString()), 0);
        QWidget* port = viewport(left);
        const FileItem dragged = [] {
            FileItem item;
            item.name = QStringLiteral("r.txt");
            item.setPath(QStringLiteral("r.txt"));
            item.setRemote(QStringLiteral("right"));
            return item;
        }();
        FileItemsMimeData data({dragged});
        DragFeedback feedback(m_context->core().dragTarget(), dragged, std::nullopt, false);
        m_context->explorerSession().setDragFeedback(&feedback);

        // Over a folder row's name: that folder takes it; the feedback names it.
        const QPoint work = cellCenter(left, rowOf(left, "Work"), ExplorerListTableModel::NameColumn);
        QVERIFY(sendDrag(port, QEvent::DragEnter, work, &data));
        QVERIFY(sendDrag(port, QEvent::DragMove, work, &data));
        QCOMPARE(m_context->core().dragTarget().state()->path(), QStringLiteral("Work"));
        QCOMPARE(left.borderState(), QStringLiteral("accept"));
        QCOMPARE(feedback.text(), QStringLiteral("Copy to Work"));
        QVERIFY(sendDrag(port, QEvent::DragMove, work, &data, Qt::ControlModifier));
        QCOMPARE(feedback.text(), QStringLiteral("Move to Work"));
        QVERIFY(sendDrag(port, QEvent::Drop, work, &data, Qt::ControlModifier));
        QTRY_COMPARE(m_recorder.drops.size(), 1);
        DropCall drop = m_recorder.drops.takeFirst();
        QCOMPARE(drop.target.path(), QStringLiteral("Work"));
        QVERIFY(drop.ctrl);
        QVERIFY(!drop.isKeyPaste);
        QCOMPARE(names(drop.items), (QStringList{"r.txt"}));
        QVERIFY(!m_context->core().dragTarget().state());

        // Over a file's name it is refused (red), and nothing drops. (A drop ends a drag: each
        // new one enters first.)
        const QPoint note = cellCenter(left, rowOf(left, "note.txt"), ExplorerListTableModel::NameColumn);
        QVERIFY(sendDrag(port, QEvent::DragEnter, note, &data));
        QVERIFY(!sendDrag(port, QEvent::DragMove, note, &data));
        QCOMPARE(left.borderState(), QStringLiteral("refuse"));
        QVERIFY(!m_context->core().dragTarget().state());
        QCOMPARE(feedback.text(), QStringLiteral("Cannot drop here"));
        QVERIFY(!sendDrag(port, QEvent::Drop, note, &data));

        // Elsewhere on the table the shown folder takes it.
        const QPoint size = cellCenter(left, rowOf(left, "note.txt"), ExplorerListTableModel::SizeColumn);
        QVERIFY(sendDrag(port, QEvent::DragEnter, size, &data));
        QVERIFY(sendDrag(port, QEvent::DragMove, size, &data));
        QVERIFY(sendDrag(port, QEvent::Drop, size, &data));
        QTRY_COMPARE(m_recorder.drops.size(), 1);
        QCOMPARE(m_recorder.drops.first().target.path(), QString());
        QCOMPARE(m_recorder.drops.first().target.remote(), std::optional<QString>(QStringLiteral("left")));

        // A drag within the remote onto the folder the entry is already in is refused.
        FileItemsMimeData own({left.tableModel()->row(rowOf(left, "note.txt"))});
        QVERIFY(sendDrag(port, QEvent::DragEnter, size, &own));
        QVERIFY(!sendDrag(port, QEvent::DragMove, size, &own));
        QCOMPARE(left.borderState(), QStringLiteral("refuse"));
        QDragLeaveEvent leave;
        QApplication::sendEvent(port, &leave);
        QCOMPARE(left.borderState(), QStringLiteral("none"));

        // What a drag of a row carries: the selection when there is one.
        clickRow(left, rowOf(left, "Work"));
        QCOMPARE(names(left.dragItemsForRow(rowOf(left, "note.txt")).make()), (QStringList{"Work"}));
        clickRow(left, rowOf(left, "Work"));
        QCOMPARE(names(left.dragItemsForRow(rowOf(left, "note.txt")).make()), (QStringList{"note.txt"}));
    }

    void dragFeedbackTexts_data()
    {
        QTest::addColumn<QString>("targetRemote");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QString>("text");
        QTest::newRow("same remote") << "left" << false << "Move to Work";
        QTest::newRow("same remote, Ctrl") << "left" << true << "Copy to Work";
        QTest::newRow("other remote") << "right" << false << "Copy to Work";
        QTest::newRow("other remote, Ctrl") << "right" << true << "Move to Work";
        QTest::newRow("no target") << QString() << false << "Cannot drop here";
    }

    void dragFeedbackTexts()
    {
        QFETCH(QString, targetRemote);
        QFETCH(bool, ctrl);
        QFETCH(QString, text);
        DragTargetNotifier& dragTarget = m_context->core().dragTarget();
        DragFeedback feedback(dragTarget, folderOf("left", "a/b"), folderOf("left", QString()), false);
        QCOMPARE(feedback.text(), QStringLiteral("Move to left"));
        dragTarget.setState(targetRemote.isEmpty() ? std::nullopt
                                                   : std::optional<FileItem>(folderOf(targetRemote, "Work")));
        feedback.setControlKeyPressed(ctrl);
        QCOMPARE(feedback.text(), text);
    }

    void desktopDropReachesOnDrop()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.filePath("one"));
        QDir().mkpath(dir.filePath("two/sub"));
        QFile first(dir.filePath("one/report.pdf"));
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write(QByteArray(5, 'x'));
        first.close();
        RcloneServer::shared().writeFile("left", "in/x", "x");
        ExplorerListView& view = open(folderOf("left", "in"), 0);
        QWidget* port = viewport(view);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dir.filePath("one/report.pdf")), QUrl::fromLocalFile(dir.filePath("two/sub"))});
        const QPoint at = cellCenter(view, 0, ExplorerListTableModel::TypeColumn);

        QVERIFY(sendDrag(port, QEvent::DragEnter, at, &data));
        QCOMPARE(view.borderState(), QStringLiteral("accept"));
        QVERIFY(sendDrag(port, QEvent::Drop, at, &data, Qt::ControlModifier));
        QTRY_COMPARE(m_recorder.drops.size(), 1);
        const DropCall drop = m_recorder.drops.takeFirst();
        QCOMPARE(drop.target.path(), QStringLiteral("in"));
        QVERIFY(!drop.ctrl);
        QCOMPARE(drop.items.size(), 2);
        const QString base = QDir(dir.path()).absolutePath().mid(1);  // inside "/"
        const FileItem& file = drop.items.at(0);
        QCOMPARE(file.name, QStringLiteral("report.pdf"));
        QCOMPARE(file.remote(), std::optional<QString>(QStringLiteral("/")));
        QCOMPARE(file.path(), base + "/one/report.pdf");
        QCOMPARE(file.id(), std::optional<QString>(file.path()));
        QCOMPARE(file.size, 5);
        QVERIFY(!file.isDir);
        QVERIFY(file.modTime.toString().contains(u' '));
        QCOMPARE(file.parent()->path(), base + "/one");
        QCOMPARE(file.parent()->remote(), std::optional<QString>(QStringLiteral("/")));
        const FileItem& folder = drop.items.at(1);
        QVERIFY(folder.isDir);
        QCOMPARE(folder.size, 0);
        QVERIFY(folder.modTime.isEmpty());
        QCOMPARE(folder.parent()->path(), base + "/two");
        QCOMPARE(view.borderState(), QStringLiteral("none"));

        // rclone on another machine cannot read these files: the user is told, nothing drops.
        m_context->explorerTableServices().rcloneHostIsThisMachine = [] { return false; };
        QVERIFY(sendDrag(port, QEvent::DragEnter, at, &data));
        QVERIFY(sendDrag(port, QEvent::Drop, at, &data));
        QTRY_VERIFY(topDialog());
        QTest::qWait(20);
        QVERIFY(m_recorder.drops.isEmpty());
    }

    void desktopDropOnHiddenTabDoesNothing()
    {
        RcloneServer::shared().writeFile("left", "x", "x");
        ExplorerListView& view = open(folderOf("left", QString()), 0, /*tabIndex=*/1);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QDir::tempPath())});
        const QPoint at = cellCenter(view, 0, ExplorerListTableModel::TypeColumn);
        QVERIFY(!sendDrag(viewport(view), QEvent::DragEnter, at, &data));
        QVERIFY(!sendDrag(viewport(view), QEvent::Drop, at, &data));
        QTest::qWait(20);
        QVERIFY(m_recorder.drops.isEmpty());
    }

    void sameInputsKeepListingAndSelection()
    {
        RcloneServer::shared().writeFile("left", "d/a", "a");
        RcloneServer::shared().writeFile("left", "d/b", "b");
        ExplorerListView& view = open(folderOf("left", "d"));
        clickRow(view, 1);
        QSignalSpy listed(&view, &ExplorerListView::listingFinished);
        view.setSelectedFolder(folderOf("left", "d"), remoteOf("left"));
        QTest::qWait(100);
        QCOMPARE(listed.size(), 0);
        QCOMPARE(view.selectedItems().size(), 1);
        view.setSelectedFolder(folderOf("left", QString()), remoteOf("left"));
        QVERIFY(listed.wait());
        QVERIFY(view.selectedItems().isEmpty());
        QCOMPARE(rowNames(view), (QStringList{".", "d"}));
    }

    void duplicateNames()
    {
        QList<FileItem> entries;
        for (const char* name : {"x.txt", "y", "x.txt", "X.txt", "y", "x.txt"}) {
            FileItem item;
            item.name = QString::fromLatin1(name);
            entries.append(item);
        }
        QCOMPARE(names(ExplorerListTableModel::findDuplicateNames(entries)), (QStringList{"x.txt", "y"}));

        RcloneServer::shared().writeFile("left", "k", "k");
        ExplorerListView& view = open(folderOf("left", QString()));
        view.showDuplicateNameDialog(ExplorerListTableModel::findDuplicateNames(entries));
        auto* dialog = view.findChild<QDialog*>("duplicateNamesDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QListWidget*>("duplicateNamesList")->count(), 2);
        dialog->findChild<QPushButton*>("duplicateNamesCancel")->click();
        QTRY_VERIFY(!view.findChild<QDialog*>("duplicateNamesDialog"));
    }

    void renameDuplicatesShowsTheOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("done") << 200 << QByteArray("{\"level\":\"info\",\"msg\":\"Looking for duplicates\"}\n{}\n")
                              << "Rename duplicates action executed";
        QTest::newRow("refused")
            << 500 << QByteArray(R"({"error":"unknown flag","input":{},"path":"core/command","status":500})")
            << "Renaming the duplicates failed: unknown flag";
        QTest::newRow("run failed, error object at the end")
            << 200
            << QByteArray("{\"level\":\"error\",\"msg\":\"x\"}\n"
                          "{\"error\":\"exit status 1\",\"input\":{},\"path\":\"core/command\",\"status\":500}\n")
            << "Renaming the duplicates failed: exit status 1";
    }

    // Renaming duplicates works on the shown folder alone and tells what rclone answered.
    void renameDuplicatesShowsTheOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        RcloneServer::shared().writeFile("left", "dd/k", "k");
        ExplorerListView& view = open(folderOf("left", "dd"));
        StubHttpServer stub;
        QVERIFY(stub.listen());
        stub.setReply("/core/command", StubReply::json(reply, status));
        stub.setReply("/operations/list", StubReply::json(R"({"list":[]})"));
        const ConnectionInfoPtr connection = connectionTo(stub.url());
        API::setConnectionSource([connection] { return connection; });
        QStringList messages;
        m_context->explorerTableServices().showTransientMessage = [&messages](QWidget*, const QString& text,
                                                                              const QColor&, int) {
            messages.append(text);
        };

        view.showDuplicateNameDialog({});
        view.findChild<QDialog*>("duplicateNamesDialog")->findChild<QPushButton*>("duplicateNamesRename")->click();
        QTRY_COMPARE(messages, QStringList{shown});
        QCOMPARE(stub.requests().first().path, QByteArray("/core/command"));
        QCOMPARE(stub.requests().first().body,
                 QByteArray(R"({"command":"dedupe","arg":["left:dd","--dedupe-mode=rename","--max-depth=1",)"
                            R"("--use-json-log=true","--log-level=DEBUG"],"_async":false,"returnType":"STREAM"})"));
        // The folder is listed again whatever the outcome: a failed run may have renamed some.
        QTRY_COMPARE(stub.requests().last().path, QByteArray("/operations/list"));
    }

private:
    // Keys and shortcuts reach only the active window's focused widget.
    void activateWindow()
    {
        m_window.activateWindow();
        QApplication::setActiveWindow(&m_window);
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    bool waitListed(ExplorerListView& view)
    {
        QSignalSpy listed(&view, &ExplorerListView::listingFinished);
        return listed.wait(15000) && !view.isLoading();
    }

    ExplorerListView& open(const FileItem& folder, int panelSlot = 0, int tabIndex = 0)
    {
        m_recorder = Recorder{};
        auto view = std::make_unique<ExplorerListView>(*m_context, QList<RemoteItem>{remoteOf(*folder.remote())},
                                                       remoteOf(*folder.remote()), folder, 0, tabIndex,
                                                       m_recorder.callbacks(), &m_window);
        view->setGeometry(panelSlot * 500, 0, 500, 600);
        view->show();
        ExplorerListView& ref = *view;
        m_views.push_back(std::move(view));
        if (!waitListed(ref))
            qWarning("listing did not finish");
        return ref;
    }

    QWidget m_window;
    Recorder m_recorder;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<ExplorerPanelView> m_panel;
    std::vector<std::unique_ptr<ExplorerListView>> m_views;
};

int main(int argc, char** argv)
{
    // Sorting must not depend on the process locale: run under the C locale CI uses.
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    int result = 0;
    {
        TestExplorerListView test;
        result = QTest::qExec(&test, argc, argv);
    }
    testmain::finishPendingWork();
    return result;
}

#include "tst_explorerlistview.moc"
