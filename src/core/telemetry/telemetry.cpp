/*
 * Builds the start-up report, signs it with a hash and posts it to the usage service.
 * sendStartupEvent() gathers the values, postTelemetry() checks the address before anything is
 * built, and startupReport() adds the event name and the hash. A false result covers an unusable
 * address, a failed request and any status but 200 alike.
 */
#include "telemetry/telemetry.h"

#include "settings/settingsstate.h"
#include "telemetry/usagedatacollector.h"
#include "telemetry/usageservice.h"


#include <algorithm>
#include <vector>

namespace telemetry {

Target targetFromSettings(const SettingsState& settings, std::shared_ptr<ReplyBudget> replyBudget)
{
    Target target{settings.usageServiceUrl, settings.usageSharedKey};
    // The initialiser above sets just the address and the key, so the timeout keeps its default of
    // 30 seconds.
    target.replyBudget = std::move(replyBudget);
    return target;
}

QCoro::Task<bool> sendStartupEvent(QStringList remoteTypes, QString version, Target target)
{
    OrderedJson values = OrderedJson::object();
    values["uniqueId"] = orderedjson::str(UsageDataCollector::getUniqueId());
    values["version"] = orderedjson::str(version);
    values["os"] = orderedjson::str(osName());
    values["remotes"] = orderedjson::str(remoteTypes.join(QLatin1Char(',')));
    co_return co_await postTelemetry(std::move(values), std::move(target));
}

OrderedJson startupReport(const OrderedJson& values, const QString& sharedKey)
{
    OrderedJson report = OrderedJson::object();
    report["event"] = "startup";
    for (const auto& [name, value] : values.items())
        report[name] = value;
    // The hash is computed before its own field is added, so it covers "event" and the values but
    // not itself.
    report["security_request_hash"] = orderedjson::str(generateSecurityHash(report, sharedKey));
    return report;
}

QCoro::Task<bool> postTelemetry(OrderedJson values, Target target)
{
    const QUrl url = usageservice::endpoint(target.baseUrl, QStringLiteral("/telemetry"));
    if (!url.isValid())
        co_return false;
    const QByteArray body = orderedjson::compact(startupReport(values, target.sharedKey));
    usageservice::Headers headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    const usageservice::PostResult result =
        co_await usageservice::post(url, headers, body, target.replyBudget, target.timeout);
    co_return result.outcome == usageservice::PostResult::Outcome::Replied && result.status == 200;
}

QString generateSecurityHash(const OrderedJson& values, const QString& sharedKey)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // Strings enter as their bare text, other values as their JSON form. With the usual names the
    // sorted order is event, os, remotes, uniqueId, version, so the input begins "startuplinux" on
    // Linux, whatever order the report has.
    for (const auto& [name, value] : values.items())
        entries.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    // Byte order of UTF-8 names is the order of their characters' codes.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray input;
    for (const auto& entry : entries)
        input += QByteArray::fromStdString(entry.second);
    input += sharedKey.toUtf8();
    return usageservice::generateSecurityHashUsingBytes(input);
}

QString osName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace telemetry
