/*
 * Sends create, update and delete requests to rclone and reloads the registry after a success. The
 * values come from getParameters, which picks the changed options that fit the selected provider.
 * createAlias fills in the alias backend and then takes the same path as createRemote. The
 * operations are coroutines, so the controller may be gone when an answer arrives; a QPointer
 * taken before the wait is checked before any member is used again.
 */
#include "remotes/remotecontroller.h"

#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "util/applog.h"
#include "telemetry/usagedatacollector.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

QString status(const HttpResponse& r)
{
    return QString::number(r.statusCode);
}

// The "error" text of a reply that is a JSON map holding one; empty otherwise.
QString replyError(const QByteArray& body)
{
    // A body that is not valid JSON gives a null document, which is no object either, so an empty
    // or plain-text reply also ends as empty text.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    return error.isString() ? error.toString() : QString();
}

void appendTo(QString* buffer, const QString& text)
{
    // Adds to what the buffer already holds; a null buffer means that the caller does not want the
    // text.
    if (buffer && !text.isEmpty())
        buffer->append(text);
}

// Compares whole names, with blanks around them ignored and case respected: "AWS, Minio" lists
// "Minio" but not "minio".
bool providerListed(const QString& list, const QString& provider)
{
    const QStringList names = list.split(u',');
    for (const QString& name : names) {
        if (name.trimmed() == provider)
            return true;
    }
    return false;
}

// Example: "!AWS,Minio" applies to "Ceph" but not to "AWS". With no provider selected, a plain
// list such as "AWS" does not apply, while "!AWS" does.
bool applies(const Option& option, const QString& selectedProvider)
{
    const QString text = option.provider.value_or(QString());
    if (text.isEmpty())
        return true;
    if (text.startsWith(u'!'))
        return !providerListed(text.mid(1), selectedProvider);
    return providerListed(text, selectedProvider);
}

} // namespace

RemoteController::RemoteController(FetchRemoteList& registry, ProviderSource providers, UsageDataCollector* usage)
    : m_registry(registry), m_providers(std::move(providers)), m_usage(usage)
{
}

QString RemoteController::getSelectedProvider(const ProviderItem& item)
{
    for (const Option& option : *item.options) {
        if (option.name == QLatin1String("provider"))
            return option.text();
    }
    return {};
}

OrderedJson RemoteController::getParameters(const ProviderItem& item, const QString& selectedProvider)
{
    OrderedJson parameters = OrderedJson::object();
    for (const Option& option : *item.options) {
        // An untouched option is left out, so rclone keeps its default or the stored value. A
        // modified option with an empty text is still sent, as the empty text.
        if (option.modified && applies(option, selectedProvider))
            parameters[orderedjson::str(option.name)] = orderedjson::str(option.text().trimmed());
    }
    return parameters;
}

QCoro::Task<bool> RemoteController::createRemote(QString name, ProviderItem item, QString* errorBuffer)
{
    // Becomes null when the controller is destroyed. It has to be taken before the first wait,
    // because afterwards `this` may no longer be valid.
    QPointer<RemoteController> self(this);
    const OrderedJson parameters = getParameters(item, getSelectedProvider(item));
    auto request = API::createRemoteConfig(name, item.name, parameters);
    const HttpResponse r = co_await std::move(request);
    // Without the controller there is neither a second question to rclone nor a reload; the status
    // of the answer alone decides.
    if (!self)
        co_return r.responded && r.statusCode == 200;
    if (r.responded && r.statusCode == 200) {
        auto reload = m_registry.fetchAllRemoteDetails();
        // The outcome of the reload is not looked at: the remote exists even when the list could
        // not be refreshed.
        co_await std::move(reload);
        co_return true;
    }
    if (r.responded) {
        appLogDebug(QStringLiteral("Failed to create new remote. Status Code: ") + status(r));
        appendTo(errorBuffer, replyError(r.body));
        co_return false;
    }
    // No answer (rclone gave up on an authorisation, or the wait passed its limit): the remote
    // may have been made all the same, and only rclone can tell.
    auto lookup = API::fetchRemoteDetails(name);
    const QJsonObject stored = co_await std::move(lookup);
    // A stored remote has a "type" key, so its presence in the reply counts as proof that the
    // remote was made.
    if (stored.contains(QStringLiteral("type"))) {
        appLogDebug(QStringLiteral("Remote created without an answer to config/create: ") + name);
        // The lookup was another wait, so the controller is checked again before the registry is
        // used.
        if (!self)
            co_return true;
        auto reload = m_registry.fetchAllRemoteDetails();
        co_await std::move(reload);
        co_return true;
    }
    appLogDebug(QStringLiteral("Error during remote creation: ") + r.errorText);
    appendTo(errorBuffer, r.errorText);
    co_return false;
}

QCoro::Task<bool> RemoteController::updateRemote(QString name, ProviderItem item, QString* errorBuffer)
{
    const OrderedJson parameters = getParameters(item, getSelectedProvider(item));
    QPointer<RemoteController> self(this);
    auto request = API::updateRemoteConfig(name, parameters);
    const HttpResponse r = co_await std::move(request);
    // Unlike createRemote, a missing answer is not followed by a lookup: that the remote exists
    // would not show whether the new values were stored.
    if (r.responded && r.statusCode == 200) {
        appLogDebug(QStringLiteral("Remote edited successfully"));
        if (!self)
            co_return true;
        auto reload = m_registry.fetchAllRemoteDetails();
        co_await std::move(reload);
        co_return true;
    }
    if (r.responded) {
        appLogDebug(QStringLiteral("Failed to edit remote. Status Code: ") + status(r));
        appendTo(errorBuffer, replyError(r.body));
        co_return false;
    }
    appLogDebug(QStringLiteral("Error during remote edit: ") + r.errorText);
    appendTo(errorBuffer, r.errorText);
    co_return false;
}

QCoro::Task<bool> RemoteController::deleteRemote(QString name)
{
    QPointer<RemoteController> self(this);
    auto request = API::deleteRemoteConfig(name);
    const HttpResponse r = co_await std::move(request);
    if (r.responded && r.statusCode == 200) {
        appLogDebug(QStringLiteral("Remote delete successfully"));
        // The remote is already deleted in rclone, so the result is true even when no registry is
        // left to reload.
        if (!self)
            co_return true;
        auto reload = m_registry.fetchAllRemoteDetails();
        co_await std::move(reload);
        co_return true;
    }
    if (r.responded)
        appLogDebug(QStringLiteral("Failed to delete remote. Status Code: ") + status(r));
    else
        appLogDebug(QStringLiteral("Error during remote delete: ") + r.errorText);
    co_return false;
}

// Compares exact names with the list of the last reload; a remote added elsewhere since then is
// not found.
bool RemoteController::remoteNameExists(const QString& name) const
{
    const auto items = m_registry.remoteItemList();
    for (const auto& item : items) {
        if (item->remoteName == name)
            return true;
    }
    return false;
}

// Examples: "/" and "home/me" give "/home/me", "gdrive" and "Docs" give "gdrive:Docs", and the
// latter as Dropbox Business gives "gdrive:/Docs". An ending "/" marks a local root, which takes
// no colon.
QString RemoteController::aliasTarget(const QString& remoteName, const QString& folderPath, bool dropboxBusiness)
{
    if (remoteName.isEmpty() || remoteName.endsWith(u'/'))
        return remoteName + folderPath;
    if (dropboxBusiness)
        return remoteName + QStringLiteral(":/") + folderPath;
    return remoteName + u':' + folderPath;
}

QCoro::Task<bool> RemoteController::createAlias(QString aliasName, QString folderPath, QString remoteName)
{
    // The check for a taken name has to use the changed name, since that is the one stored: "My
    // Docs" becomes "My_Docs".
    const QString name = QString(aliasName).replace(u' ', u'_');
    if (remoteNameExists(name))
        co_return false;
    const QString backend = QStringLiteral("alias");
    std::optional<ProviderItem> alias;
    const QList<ProviderItem> providers = m_providers ? m_providers() : QList<ProviderItem>();
    for (const ProviderItem& provider : providers) {
        if (provider.name == backend) {
            // ProviderItem objects share their option list when copied plainly, so the target is
            // written into a separate copy and the source's backend stays as it was.
            alias = ProviderItem::copy(provider);
            break;
        }
    }
    if (!alias) {
        appLogDebug(QStringLiteral("Provider for alias '") + backend + QStringLiteral("' not found."));
        co_return false;
    }
    for (Option& option : *alias->options) {
        if (option.name == QLatin1String("remote")) {
            option.value = aliasTarget(remoteName, folderPath, m_registry.isDropboxBusiness(remoteName));
            // Without this mark getParameters would leave the target out of the request.
            option.modified = true;
            break;
        }
    }
    QPointer<RemoteController> self(this);
    bool created = false;
    // An exception from the creation is logged and turned into false, so the caller of createAlias
    // sees a plain failure.
    try {
        auto create = createRemote(name, *alias);
        created = co_await std::move(create);
    } catch (const std::exception& error) {
        appLogDebug(QStringLiteral("Create alias - An error occurred: ") + QString::fromLocal8Bit(error.what()));
        created = false;
    }
    // `self` is tested first because m_usage is itself a member of the controller.
    if (self && m_usage) {
        const UsageParameters parameters{{QStringLiteral("remote"), backend}};
        m_usage->logEvent(QStringLiteral("explorer_view_create_alias"), parameters);
    }
    co_return created;
}
