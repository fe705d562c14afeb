// The remote configuration requests and the folder listing's requests.
#include "rclone/api.h"

namespace {

OrderedJson nameBody(const QString& name)
{
    OrderedJson body = OrderedJson::object();
    body["name"] = orderedjson::str(name);
    return body;
}

// The shape that operations/list and operations/stat share: `fs` is the root, `remote` the path
// below it, and `opt` is moved in, not copied.
OrderedJson fsBody(const QString& fs, const QString& remote, OrderedJson options)
{
    OrderedJson body = OrderedJson::object();
    body["fs"] = orderedjson::str(fs);
    body["remote"] = orderedjson::str(remote);
    body["opt"] = std::move(options);
    return body;
}

// Tells rclone that the passwords among the parameters are plain text and must be obscured before
// they are stored. Parameters passed with it must therefore not be obscured already, or that would
// happen twice.
OrderedJson obscureTypedPasswords()
{
    OrderedJson opt = OrderedJson::object();
    opt["obscure"] = true;
    return opt;
}

} // namespace

// Like the other requests here, returns the response unjudged: the caller has to check `responded`
// before it relies on the status or the body.
QCoro::Task<HttpResponse> API::createRemoteConfig(QString name, QString type, OrderedJson parameters)
{
    OrderedJson body = nameBody(name);
    body["type"] = orderedjson::str(type);
    body["parameters"] = std::move(parameters);
    body["opt"] = obscureTypedPasswords();
    auto task = post(QStringLiteral("config/create"), orderedjson::compact(body), remoteConfigHeaderLimit());
    HttpResponse response = co_await std::move(task);
    co_return response;
}

// Sends no type, unlike createRemoteConfig: the name has to be that of an existing remote, whose
// type stays.
QCoro::Task<HttpResponse> API::updateRemoteConfig(QString name, OrderedJson parameters)
{
    OrderedJson body = nameBody(name);
    body["parameters"] = std::move(parameters);
    body["opt"] = obscureTypedPasswords();
    auto task = post(QStringLiteral("config/update"), orderedjson::compact(body), remoteConfigHeaderLimit());
    HttpResponse response = co_await std::move(task);
    co_return response;
}

QCoro::Task<HttpResponse> API::deleteRemoteConfig(QString name)
{
    auto task = post(QStringLiteral("config/delete"), orderedjson::compact(nameBody(name)), false);
    HttpResponse response = co_await std::move(task);
    co_return response;
}

// Only `fs` goes through prepareFs; `remote` is sent as given.
QCoro::Task<HttpResponse> API::listFolder(QString fs, QString remote, OrderedJson options)
{
    const QByteArray body = orderedjson::compact(fsBody(prepareFs(fs), remote, std::move(options)));
    auto task = post(QStringLiteral("operations/list"), body, false);
    HttpResponse response = co_await std::move(task);
    co_return response;
}

// Builds the same body as listFolder, but asks about the one item at `remote` instead of the
// contents of a folder.
QCoro::Task<HttpResponse> API::statItem(QString fs, QString remote, OrderedJson options)
{
    const QByteArray body = orderedjson::compact(fsBody(prepareFs(fs), remote, std::move(options)));
    auto task = post(QStringLiteral("operations/stat"), body, false);
    HttpResponse response = co_await std::move(task);
    co_return response;
}
