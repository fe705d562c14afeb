// Times the file table's work for a folder of 100,000 entries (or the count given): the
// default order and orders by name and date, the duplicate scan, handing the rows to the
// table, selecting every row and copying the selection, and painting the visible rows at the
// top, in the middle and at the end of the table.
#include "explorer/explorerlisttable.h"
#include "explorer/explorerlisttablemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    std::mt19937 random(7);
    QList<FileItem> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        FileItem item;
        item.isDir = i % 10 == 0;
        item.name = QStringLiteral("entry%1.txt").arg(random() % 1000000);
        item.setPath(item.name);
        item.size = item.isDir ? -1 : qint64(random() % 100000000);
        item.modTime = QStringLiteral("2024-05-06T07:08:09.123456789Z");
        item.mimeType = item.isDir ? QStringLiteral("inode/directory") : QStringLiteral("text/plain");
        item.setRemote(QStringLiteral("remote"));
        entries.append(std::move(item));
    }

    QElapsedTimer timer;
    auto report = [&](const char* what) {
        std::printf("%-28s %8.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
    };

    timer.start();
    const QList<int> order = ExplorerListTableModel::orderOf(entries, std::nullopt);
    report("default order");
    ExplorerListTableModel::orderOf(entries, ExplorerListTableModel::SortColumn{ColumnId::name, Qt::DescendingOrder});
    report("order by name");
    ExplorerListTableModel::orderOf(entries, ExplorerListTableModel::SortColumn{ColumnId::dateModified, Qt::AscendingOrder});
    report("order by date");
    ExplorerListTableModel::findDuplicateNames(entries);
    report("duplicate names");

    ExplorerListTableModel model;
    ExplorerListTable table;
    table.setModel(&model);
    table.resize(900, 700);
    table.fitColumns();
    timer.restart();
    model.setListing(std::nullopt, entries, order);
    report("rows to the table");
    model.selectAll();
    report("select every row");
    model.selectedItems();
    report("copies of the selection");

    QPixmap canvas(table.size());
    for (const double position : {0.0, 0.5, 1.0}) {
        table.verticalScrollBar()->setValue(int(table.verticalScrollBar()->maximum() * position));
        timer.restart();
        table.render(&canvas);
        report(position == 0.0 ? "paint at the top" : position == 0.5 ? "paint in the middle" : "paint at the end");
    }
    return 0;
}
