// The requests that mount and unmount remotes and list rclone's mounts.
#include "rclone/api.h"

#include "rclone/apicalllognotifier.h"
#include "util/jsonread.h"
#include "util/applog.h"
#include "util/logsafe.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// rclone's error reply echoes the request; the fs it names loses its options.
QString replyForLog(const QByteArray& body, const QString& fs)
{
    // A body that does not parse gives a null document, so isObject() fails and the raw text takes
    // the last return instead.
    QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        QJsonObject reply = document.object();
        QJsonObject input = reply.value(QStringLiteral("input")).toObject();
        if (input.value(QStringLiteral("fs")).isString()) {
            input.insert(QStringLiteral("fs"), logsafe::fs(input.value(QStringLiteral("fs")).toString()));
            // Qt hands out JSON objects by value: `input` and `reply` are copies. Each has to be
            // put back into its holder, or the text written out would still carry the original fs.
            reply.insert(QStringLiteral("input"), input);
        }
        document.setObject(reply);
        return logsafe::text(QString::fromUtf8(document.toJson(QJsonDocument::Compact)), {fs});
    }
    return logsafe::text(QString::fromUtf8(body), {fs});
}

// What a mount, unmount or unmount-all reply means, with its log lines and call-log entry.
struct MountChange {
    QString operation;  // names the exception line
    // Both the endpoint that is posted to and the name that the rejected-status log line shows.
    QString path;
    QString name;       // call-log name
    QString fs;         // mount only: kept out of the logs with its options
    bool bareStatus = false;  // the failed entry's message is the status number alone
    bool logBody = false;     // a rejected request also logs rclone's reply
};

// rclone's error text of a refused request, the status alone when the reply has none.
QString refusalText(const HttpResponse& r)
{
    // An unreadable body, or one without a text "error", ends up as an empty string here: a 500
    // with the body "oops" gives "Status Code: 500".
    const QJsonDocument document = QJsonDocument::fromJson(r.body);
    const QString error = document.object().value(QStringLiteral("error")).toString();
    return error.isEmpty() ? QStringLiteral("Status Code: ") + QString::number(r.statusCode) : error;
}

// Turns the reply into one of three outcomes: no reply, a status other than 200, or success. Each
// adds one call-log entry, and only the last returns true. `failure` may be null; it is written on
// the two failing paths only, so after a success it still holds whatever the caller put there.
bool reportMountChange(const HttpResponse& r, const MountChange& change, const ViewHandle& ref,
                       const std::shared_ptr<QString>& failure = {})
{
    // Has to come first: without a reply there is no status to judge, only the transport's error
    // text.
    if (!r.responded) {
        const QString text = logsafe::text(r.errorText, {change.fs});
        if (failure)
            *failure = text;
        appLogError(change.operation + QStringLiteral(" - Error: ") + text);
        API::addCallLog(ref, QStringLiteral("ERROR"), change.name, OperationStatus::exception, text, true);
        return false;
    }
    if (r.statusCode != 200) {
        const QString status = QString::number(r.statusCode);
        appLogError(QStringLiteral("Failed to ") + change.path + QStringLiteral(". Status Code: ") + status);
        // For a 500 the entry reads "500" with bareStatus and "Status Code: 500" without it.
        API::addCallLog(ref, QStringLiteral("ERROR"), change.name, OperationStatus::failed,
                      change.bareStatus ? status : QStringLiteral("Status Code: ") + status);
        if (change.logBody)
            appLogError(QStringLiteral("body: ") + replyForLog(r.body, change.fs));
        // The caller gets more than the call log does: for a 500 with {"error": "busy"} the entry
        // holds the status, while `failure` becomes "busy".
        if (failure)
            *failure = logsafe::text(refusalText(r), {change.fs});
        return false;
    }
    API::addCallLog(ref, QStringLiteral("INFO"), change.name, OperationStatus::success, QString());
    return true;
}

} // namespace

// The parameters are taken by value because the coroutine goes on after the caller's expression
// has ended; references could dangle once it is suspended. `failure` is shared for the same
// reason, and is filled before the task completes.
QCoro::Task<bool> API::mount(QString fs, QString mountPoint, QString mountType, OrderedJson mountOpt,
                             OrderedJson vfsOpt, ViewHandle ref, std::shared_ptr<QString> failure)
{
    // The fields are set by position, so a new field in MountChange must not shift them. The last
    // two say that the status is spelled out in the call log and that rclone's reply is logged as
    // well.
    const MountChange change{QStringLiteral("mount"), QStringLiteral("mount/mount"), QStringLiteral("Mount"), fs, false, true};
    OrderedJson body = OrderedJson::object();
    body["fs"] = orderedjson::str(fs);
    body["mountPoint"] = orderedjson::str(mountPoint);
    body["mountType"] = orderedjson::str(mountType);
    body["mountOpt"] = std::move(mountOpt);
    body["vfsOpt"] = std::move(vfsOpt);
    auto sent = post(change.path, orderedjson::compact(body), true);
    const HttpResponse r = co_await std::move(sent);
    co_return reportMountChange(r, change, ref, failure);
}

// Only the mount point identifies the mount, so there is no fs to keep out of the logs and the
// change carries an empty one.
QCoro::Task<bool> API::unmount(QString mountPoint, ViewHandle ref, std::shared_ptr<QString> failure)
{
    const MountChange change{QStringLiteral("unmount"), QStringLiteral("mount/unmount"), QStringLiteral("Unmount"),
                             QString(), true, false};
    OrderedJson body = OrderedJson::object();
    body["mountPoint"] = orderedjson::str(mountPoint);
    auto sent = post(change.path, orderedjson::compact(body), true);
    const HttpResponse r = co_await std::move(sent);
    co_return reportMountChange(r, change, ref, failure);
}

// Takes no `failure`, so the reason for a refusal reaches the logs alone and the caller learns
// just true or false. The call-log name is the same as for a single unmount; the operation and
// path tell them apart in the application log.
QCoro::Task<bool> API::unmountAllActiveMounts(ViewHandle ref)
{
    const MountChange change{QStringLiteral("unmountAllActiveMounts"), QStringLiteral("mount/unmountall"),
                             QStringLiteral("Unmount"), QString(), false, false};
    auto sent = post(change.path, QByteArrayLiteral("{}"), true);
    const HttpResponse r = co_await std::move(sent);
    co_return reportMountChange(r, change, ref);
}

// Folds every failure that fetchActiveMounts reports as nullopt into an empty list. A caller that
// must tell "nothing mounted" from "could not find out" needs fetchActiveMounts itself.
QCoro::Task<QList<MountPoint>> API::fetchMountList()
{
    auto fetch = fetchActiveMounts();
    std::optional<QList<MountPoint>> mounts = co_await std::move(fetch);
    co_return mounts.value_or(QList<MountPoint>());
}

// An empty list is a real answer: rclone replied and has no mounts. No reply, a status other than
// 200 and a JsonTypeError while reading all give nullopt, after a log line.
QCoro::Task<std::optional<QList<MountPoint>>> API::fetchActiveMounts()
{
    const QString path = QStringLiteral("mount/listmounts");
    auto sent = post(path, QByteArrayLiteral("{}"), true);
    const HttpResponse r = co_await std::move(sent);
    if (!r.responded) {
        appLogError(QStringLiteral("fetchMountList - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to ") + path + QStringLiteral(". Status Code: ") + QString::number(r.statusCode));
        co_return std::nullopt;
    }
    try {
        const QJsonObject reply = jsonread::decodeObject(r.body);
        const QJsonValue list = reply.value(QStringLiteral("mountPoints"));
        // A missing key reads as an undefined value, which is not an array either, so it is
        // handled as a wrong type and not as "no mounts".
        if (!list.isArray())
            jsonread::fail(QStringLiteral("mountPoints"), QStringLiteral("List"), list);
        // Filled inside the try block, so a JsonTypeError from one entry drops the whole list:
        // callers never get a partial one.
        QList<MountPoint> mounts;
        for (const QJsonValue& item : list.toArray()) {
            const QJsonObject entry = jsonread::toObject(QStringLiteral("mountPoints"), item);
            mounts.append({jsonread::requiredText(entry, QStringLiteral("Fs")),
                           jsonread::requiredText(entry, QStringLiteral("MountPoint"))});
        }
        co_return mounts;
    } catch (const JsonTypeError& error) {
        appLogError(QStringLiteral("fetchMountList - Error: ") + error.message());
    }
    // Reached only through the catch above; a list that was read in full has already been
    // returned.
    co_return std::nullopt;
}
