// Times the file table's work for a folder of 100,000 entries (or the count given): the
// default sort and a sort by name, handing the rows to the table, selecting every row, and
// painting the visible rows at the top, in the middle and at the end of the table.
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
        item.path = item.name;
        item.size = item.isDir ? -1 : qint64(random() % 100000000);
        item.modTime = QStringLiteral("2024-05-06T07:08:09.123456789Z");
        item.mimeType = item.isDir ? QStringLiteral("inode/directory") : QStringLiteral("text/plain");
        item.remote = QStringLiteral("remote");
        entries.append(std::move(item));
    }

    QElapsedTimer timer;
    auto report = [&](const char* what) {
        std::printf("%-28s %8.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
    };

    QList<FileItem> byName = entries;
    timer.start();
    ExplorerListTableModel::sortEntries(entries, std::nullopt);
    report("default sort");
    ExplorerListTableModel::sortEntries(byName, ExplorerListTableModel::SortColumn{ColumnId::name, Qt::DescendingOrder});
    report("sort by name");
    ExplorerListTableModel::findDuplicateNames(entries);
    report("duplicate names");

    ExplorerListTableModel model;
    ExplorerListTable table;
    table.setModel(&model);
    table.resize(900, 700);
    table.fitColumns();
    timer.restart();
    model.setRows(entries);
    report("rows to the table");
    QList<int> all;
    all.reserve(count);
    for (int i = 0; i < count; ++i)
        all.append(i);
    model.selectRows(all);
    report("select every row");

    QPixmap canvas(table.size());
    for (const double position : {0.0, 0.5, 1.0}) {
        table.verticalScrollBar()->setValue(int(table.verticalScrollBar()->maximum() * position));
        timer.restart();
        table.render(&canvas);
        report(position == 0.0 ? "paint at the top" : position == 0.5 ? "paint in the middle" : "paint at the end");
    }
    return 0;
}
