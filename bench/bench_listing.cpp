// Times a folder listing of 100,000 entries from request to sorted FileItem list (the
// folder listing of the explorer, then the file table's default order: folders first, then
// by name in character-code order), next to the time the real rclone takes to answer the
// same listing, and reports the listing's peak memory. The files are created once in a
// temporary folder behind an alias remote of a private rclone server.
#include "rclone/api.h"
#include "rclone/folderlisting.h"
#include "rclone/fileitem.h"
#include "rcloneserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void sortDefault(QList<FileItem>& items)
{
    std::sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) {
        if (a.isDir != b.isDir)
            return a.isDir;
        return a.name < b.name;
    });
}

// "VmRSS" or "VmHWM" of this process in kB.
long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Resets the peak resident size (VmHWM) to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QCoro::Task<QList<FileItem>> listAndSort(FolderListing* listing, FileItem folder)
{
    auto listed = listing->fetchChildFileItems(folder, false);
    QList<FileItem> items = co_await std::move(listed);
    sortDefault(items);
    co_return items;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = 3;

    RcloneServer rclone;
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir files;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        // Every tenth entry a folder, so the default order has two groups to sort.
        const QString name = files.path() + QStringLiteral("/entry%1").arg((i * 7919) % count, 6, 10, QLatin1Char('0'));
        if (i % 10 == 0) {
            QDir().mkdir(name);
        } else {
            QFile file(name + QStringLiteral(".txt"));
            file.open(QIODevice::WriteOnly);
        }
    }
    const qint64 createMs = timer.elapsed();
    int status = 0;
    rclone.call(QStringLiteral("config/create"),
                {{"name", "big"}, {"type", "alias"}, {"parameters", QJsonObject{{"remote", files.path()}}}}, &status);
    if (status != 200) {
        std::fprintf(stderr, "could not create the remote: %d\n", status);
        return 1;
    }

    ConnectionInfo::Fields fields;
    fields.remoteAddress = rclone.url().chopped(1);
    fields.userName = rclone.user();
    fields.password = rclone.password();
    const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    API::setConnectionSource([connection] { return connection; });
    FolderListing listing(nullptr);

    FileItem folder;
    folder.isDir = true;
    folder.remote = QStringLiteral("big");

    // rclone's own answer: the same request, the whole reply read, nothing parsed.
    qint64 rcloneMs = -1;
    qsizetype replyBytes = 0;
    QByteArray reply;
    for (int round = 0; round < rounds; ++round) {
        timer.restart();
        const HttpResponse r = QCoro::waitFor(API::listFolder(QStringLiteral("big"), QString(),
                                                              folderlisting::buildOptions(false, false)));
        const qint64 ms = timer.elapsed();
        if (r.statusCode != 200) {
            std::fprintf(stderr, "listing failed: %d %s\n", r.statusCode, qPrintable(r.errorText));
            return 1;
        }
        replyBytes = r.body.size();
        reply = r.body;
        rcloneMs = rcloneMs < 0 ? ms : std::min(rcloneMs, ms);
    }

    // The whole road: request, reply, parse, completion and the default order.
    qint64 fullMs = -1;
    long peakKb = 0;
    qsizetype listed = 0;
    bool ordered = true;
    for (int round = 0; round < rounds; ++round) {
        const long before = statusKb("VmRSS:");
        resetPeak();
        timer.restart();
        const QList<FileItem> items = QCoro::waitFor(listAndSort(&listing, folder));
        const qint64 ms = timer.elapsed();
        peakKb = std::max(peakKb, statusKb("VmHWM:") - before);
        fullMs = fullMs < 0 ? ms : std::min(fullMs, ms);
        listed = items.size();
        ordered = ordered && !items.isEmpty() && items.first().isDir && !items.last().isDir;
    }

    // The client's own work on the same reply, timed alone: parse, the listing's completion
    // of each entry and the default order.
    qint64 clientMs = -1;
    for (int round = 0; round < rounds; ++round) {
        timer.restart();
        QList<FileItem> items = FileItem::parseListReply(reply);
        const auto parent = std::make_shared<FileItem>(folder);
        for (FileItem& item : items) {
            if (!item.id)
                item.id = item.path;
            item.remote = folder.remote;
            item.parent = parent;
        }
        sortDefault(items);
        const qint64 ms = timer.elapsed();
        clientMs = clientMs < 0 ? ms : std::min(clientMs, ms);
    }
    const double share = rcloneMs > 0 ? 100.0 * double(clientMs) / double(rcloneMs) : 0.0;
    std::printf("entries:                              %lld (created in %lld ms)\n", (long long)listed, (long long)createMs);
    std::printf("reply size:                           %.1f MB\n", double(replyBytes) / 1e6);
    std::printf("rclone answers the listing:           %lld ms (best of %d)\n", (long long)rcloneMs, rounds);
    std::printf("request to sorted FileItem list:      %lld ms (best of %d)\n", (long long)fullMs, rounds);
    std::printf("client's share (parse, complete, sort): %lld ms = %.1f%% of rclone's answer time (target < 25%%)\n",
                (long long)clientMs, share);
    std::printf("peak memory of one listing:           %.1f MB above the resident size before it\n", double(peakKb) / 1024.0);
    rclone.stop();
    return listed == count && ordered ? 0 : 1;
}
