// Times the parse of a folder listing of 100,000 entries into FileItems next to the time
// the real rclone takes to answer that listing.
#include "rclone/api.h"
#include "rclone/fileitem.h"
#include "rcloneserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <qcoro/qcorotask.h>

#include <cstdio>

// Fills a folder with empty files, has rclone list it once over HTTP, then parses that one reply
// body repeatedly with two parsers. Both parsers work on the same bytes in memory, so their times
// exclude the network and can be compared directly. The server has to be running before its
// folder, URL and credentials are used. The exit code is 0 only when the listing succeeded and the
// parsed entry count matches the number of files requested.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    RcloneServer& rclone = RcloneServer::shared();
    QString error;
    if (!rclone.start(&error)) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString folder = rclone.folder(QStringLiteral("left")) + QStringLiteral("/big");
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        // Pads the index with zeros to six digits, so 42 gives file000042.txt; the names stay
        // equally long up to index 999999.
        QFile file(folder + QStringLiteral("/file%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        // Opening for writing is enough to create the empty file; the destructor closes it at the
        // end of each pass.
        file.open(QIODevice::WriteOnly);
    }

    ConnectionInfo::Fields fields;
    fields.remoteAddress = rclone.url().chopped(1);
    fields.userName = rclone.user();
    fields.password = rclone.password();
    const ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    API::setConnectionSource([connection] { return connection; });

    OrderedJson body = OrderedJson::object();
    body["fs"] = "left:";
    body["remote"] = "big";
    body["opt"] = {{"showOrigIDs", true}, {"showHash", false}};
    auto client = API::getHttpClient();
    QElapsedTimer timer;
    timer.start();
    const HttpResponse response = QCoro::waitFor(client->send(QByteArrayLiteral("POST"), API::serverURL() + QStringLiteral("/operations/list"),
                                                              API::httpHeader(), orderedjson::compact(body), std::nullopt));
    // Covers the whole round trip as the client sees it, not just rclone's own work.
    const qint64 rcloneMs = timer.elapsed();
    if (response.statusCode != 200) {
        std::fprintf(stderr, "listing failed: %d %s\n", response.statusCode, qPrintable(response.errorText));
        return 1;
    }

    // Best of three for each parser.
    qint64 simdMs = -1;
    // -1 marks "no round yet", since 0 ms is a possible result.
    qint64 qtMs = -1;
    qsizetype parsed = 0;
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        const QList<FileItem> items = FileItem::parseListReply(response.body);
        // Read while the items are still alive, so freeing them is not counted.
        const qint64 ms = timer.elapsed();
        // Rounds of 90, 80 and 85 ms leave 90, 80 and 80 here.
        simdMs = simdMs < 0 ? ms : std::min(simdMs, ms);
        parsed = items.size();

        timer.restart();
        // The timed span includes building the JSON tree as well as the conversion below, so both
        // measurements run from raw bytes to FileItems.
        const QJsonArray list = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("list")).toArray();
        QList<FileItem> viaQt;
        viaQt.reserve(list.size());
        for (const QJsonValue& entry : list)
            viaQt.append(FileItem::fromJson(entry.toObject()));
        const qint64 qms = timer.elapsed();
        qtMs = qtMs < 0 ? qms : std::min(qtMs, qms);
    }

    std::printf("entries:                      %lld\n", (long long)parsed);
    std::printf("reply size:                   %.1f MB\n", double(response.body.size()) / 1e6);
    std::printf("rclone answers the listing:   %lld ms\n", (long long)rcloneMs);
    std::printf("parse into FileItems (simdjson): %lld ms\n", (long long)simdMs);
    std::printf("parse into FileItems (QJsonDocument, for comparison): %lld ms\n", (long long)qtMs);
    rclone.stop();
    return parsed == count ? 0 : 1;
}
