#pragma once

#include "util/orderedjson.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

class ReplyBudget;
struct SettingsState;

// The daily report to the path "/telemetry" of the usage-data service that the application
// is in use: installation id, version, operating system and the types of the remotes, with
// a request hash over those values and the constant shared with the service. A failed
// report is dropped silently; the next daily one goes out as usual.
namespace telemetry {

struct Target {
    QString baseUrl;    // empty: nothing is sent
    QString sharedKey;  // never logged
    std::chrono::milliseconds timeout{30000};
    // The process's reply budget, which the service's reply takes its bytes from.
    std::shared_ptr<ReplyBudget> replyBudget = {};
};

// The address and the constant of the settings, and the process's reply budget.
Target targetFromSettings(const SettingsState& settings, std::shared_ptr<ReplyBudget> replyBudget);

// Reports the remote types of the registry (in its order, one per remote) and the
// application's `version` to `target` (targetFromSettings of the current settings). True
// when the service answered 200.
QCoro::Task<bool> sendStartupEvent(QStringList remoteTypes, QString version, Target target);

// The report: "event" = "startup", then `values` in their order, then
// "security_request_hash".
OrderedJson startupReport(const OrderedJson& values, const QString& sharedKey);

// Posts the report built from `values` ("uniqueId", "version", "os", "remotes").
QCoro::Task<bool> postTelemetry(OrderedJson values, Target target);

// MD5 (lower-case hexadecimal) of the non-empty values in the order of their names,
// followed by the shared constant.
QString generateSecurityHash(const OrderedJson& values, const QString& sharedKey);

// The operating system as the report names it.
QString osName();

} // namespace telemetry
