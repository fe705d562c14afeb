/*
 * Buffers usage events in memory and uploads them in batches, at a fixed interval and once more at
 * close. logEvent() appends numbered records under m_lock; upload() copies the whole buffer under
 * that lock, releases it while compressing and sending, and takes it again to remove what was
 * delivered, so recording goes on during a request. sendWithRetries() decides which failures
 * deserve another attempt. The collector may be destroyed during a wait, so the coroutines check a
 * QPointer or the lock guard before touching members again.
 */
#include "telemetry/usagedatacollector.h"

#include "explorer/extensioncodec.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/global.h"
#include "settings/preferences.h"
#include "telemetry/usageservice.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <utility>

namespace {

const QString kInstallationIdKey = QStringLiteral("installation_id");
constexpr int kMaxAttempts = 3;
constexpr std::chrono::milliseconds kRetryDelayStep{2000};

OrderedJson toJson(const UsageValue& value)
{
    // Only QString needs an explicit conversion; bool and qint64 convert to JSON directly.
    return std::visit([](const auto& v) -> OrderedJson {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QString>)
            return orderedjson::str(v);
        else
            return v;
    }, value);
}

} // namespace

UsageDataCollector::UsageDataCollector(UsageCollectorOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    // Empty functions get defaults here, so the other methods call them without a check. The
    // default address is empty, which keeps upload() from sending.
    if (!m_options.baseUrl)
        m_options.baseUrl = [] { return QString(); };
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_options.sleep)
        m_options.sleep = [](std::chrono::milliseconds delay) { return QCoro::sleepFor(delay); };
    connect(&m_timer, &QTimer::timeout, this,
            [this] { runDetached(sendData(), QStringLiteral("The hourly upload of the usage data")); });
    // The first upload comes one full interval after construction, not at once.
    m_timer.start(m_options.flushInterval);
}

UsageDataCollector::~UsageDataCollector() = default;

QString UsageDataCollector::getUniqueId()
{
    QSettings& prefs = Preferences::store();
    const QString stored = prefs.value(kInstallationIdKey).toString();
    if (!stored.isEmpty())
        return stored;
    // Without braces a UUID starts with a group of eight hexadecimal digits, and that group
    // becomes the id. Storing it makes later calls return the same one, for these events as well
    // as for the start-up report.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    prefs.setValue(kInstallationIdKey, id);
    return id;
}

QCoro::Task<void> UsageDataCollector::logEvent(QString event, std::optional<UsageParameters> parameters)
{
    try {
        OrderedJson record = OrderedJson::object();
        record["uniqueId"] = orderedjson::str(getUniqueId());
        record["sessionId"] = orderedjson::str(Global::sessionId());
        // Taken before the wait for the lock, so the time is that of the call, not of the
        // insertion.
        record["timestamp"] = orderedjson::str(m_options.clock().toUTC().toString(Qt::ISODateWithMs));
        record["event"] = orderedjson::str(event);
        if (parameters) {
            OrderedJson values = OrderedJson::object();
            for (const auto& [name, value] : *parameters)
                values[orderedjson::str(name)] = toJson(value);
            record["parameters"] = std::move(values);
        }
        // A guard that owns nothing: the collector was destroyed while this waited.
        const AsyncMutex::Guard guard = co_await m_lock.lock();
        if (!guard.ownsLock())
            co_return;
        // Sequence numbers are given out under the lock, so they rise from front to back of the
        // buffer; upload() relies on that order when it removes events.
        m_events.push_back({++m_lastSequence, std::move(record)});
        if (m_events.size() > kMaxBufferedEvents) {
            m_events.pop_front();
            // The exchange returns the previous state, so the warning appears for the first
            // dropped event and not again until an upload clears the flag.
            if (!std::exchange(m_dropping, true))
                appLogWarning(QStringLiteral("Usage data: %1 events wait for upload; the oldest are dropped from now on")
                                  .arg(kMaxBufferedEvents));
        }
    } catch (...) {
        // Recording never fails towards the caller.
    }
}

QCoro::Task<void> UsageDataCollector::logFileExtensionStats(QString event, ExtensionCounts counts)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
    UsageParameters parameters;
    for (const auto& [extension, count] : counts) {
        if (!plain.match(extension).hasMatch())
            continue;
        const QString id = ExtensionCodec::extToIdString(extension);
        auto same = std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.first == id; });
        // A repeated extension overwrites the earlier count instead of adding to it: 3 and then 5
        // records 5.
        if (same != parameters.end())
            same->second = count;
        else
            parameters.append({id, count});
    }
    co_await logEvent(std::move(event), std::move(parameters));
}

QList<OrderedJson> UsageDataCollector::events() const
{
    QList<OrderedJson> list;
    for (const BufferedEvent& buffered : m_events)
        list.append(buffered.event);
    return list;
}

QCoro::Task<void> UsageDataCollector::sendData()
{
    co_await upload(std::nullopt);
}

QCoro::Task<void> UsageDataCollector::sendDataOnClose()
{
    // Stopping the timer first keeps a periodic upload from starting during the last one. The
    // deadline runs from here and covers the wait for the lock, the attempts and the pauses
    // together.
    m_timer.stop();
    co_await upload(QDeadlineTimer(m_options.closeTimeout));
}

QCoro::Task<void> UsageDataCollector::upload(std::optional<QDeadlineTimer> deadline)
{
    QPointer<UsageDataCollector> self(this);
    try {
        const QUrl url = usageservice::endpoint(m_options.baseUrl(), QStringLiteral("/analytics"));
        if (!url.isValid())
            co_return;  // no service: the events stay in memory
        QByteArray text;
        quint64 carriedUpTo = 0;
        {
            // The guard lives only in this block. Holding it during the request would make
            // logEvent() wait until the service had answered.
            const AsyncMutex::Guard guard = co_await m_lock.lock();
            if (!guard.ownsLock() || m_events.empty())
                co_return;
            OrderedJson array = OrderedJson::array();
            for (const BufferedEvent& buffered : m_events)
                array.push_back(buffered.event);
            carriedUpTo = m_events.back().sequence;
            text = orderedjson::compact(array);
        }
        const QByteArray body = usageservice::gzip(text, 6);
        if (body.isEmpty())
            co_return;
        const std::optional<int> status = co_await sendWithRetries(url, body, deadline);
        // An empty status also differs from 200, so giving up leaves the buffer untouched. The
        // check of self must come before m_lock is used.
        if (!self || status != 200)
            co_return;
        // Only what this upload carried leaves the buffer (an overlapping upload may have
        // taken some of it already); events recorded meanwhile stay for the next one.
        const AsyncMutex::Guard guard = co_await m_lock.lock();
        if (!guard.ownsLock())
            co_return;
        // Comparing numbers instead of counting entries stays right when the buffer has changed
        // meanwhile: if events 1 to 5 were sent and 6 arrived, 1 to 5 go and 6 stays, even if 1
        // was already dropped.
        while (!m_events.empty() && m_events.front().sequence <= carriedUpTo)
            m_events.pop_front();
        m_dropping = false;
    } catch (...) {
        // The buffer stays as it was.
    }
}

QCoro::Task<std::optional<int>> UsageDataCollector::sendWithRetries(QUrl url, QByteArray body,
                                                                    std::optional<QDeadlineTimer> deadline)
{
    QPointer<UsageDataCollector> self(this);
    usageservice::Headers headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
    // The hash covers the compressed bytes, so it has to be taken from the same body that is
    // posted.
    headers.append({QByteArrayLiteral("X-Security-Hash"), usageservice::generateSecurityHashUsingBytes(body).toLatin1()});
    // Dereferences the deadline unchecked, so call it only when one is set.
    auto remaining = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline->remainingTimeAsDuration());
    };
    int attempts = 0;
    while (attempts < kMaxAttempts) {
        std::chrono::milliseconds timeout = m_options.requestTimeout;
        if (deadline) {
            if (deadline->hasExpired())
                co_return std::nullopt;
            // The request may use no more than what is left until the deadline; the floor of 1 ms
            // keeps the limit positive when less than a millisecond remains.
            timeout = std::min(timeout, std::max(remaining(), std::chrono::milliseconds(1)));
        }
        const usageservice::PostResult result =
            co_await usageservice::post(url, headers, body, m_options.replyBudget, timeout);
        if (!self)
            co_return std::nullopt;
        switch (result.outcome) {
        case usageservice::PostResult::Outcome::Replied: {
            if (result.status == 200)
                co_return result.status;
            ++attempts;
            // The pause grows with the attempts: 2 s after the first, 4 s after the second. With a
            // close limit of 5 s, a second refusal in a row leaves at most 3 s, so the upload
            // gives up there.
            const std::chrono::milliseconds delay = attempts * kRetryDelayStep;
            if (deadline && remaining() < delay)
                co_return std::nullopt;
            co_await m_options.sleep(delay);
            if (!self)
                co_return std::nullopt;
            break;
        }
        // Network errors count as attempts but are retried without a pause.
        case usageservice::PostResult::Outcome::NetworkError:
            ++attempts;
            break;
        // Other errors end the upload at once; its events stay buffered for the next one.
        case usageservice::PostResult::Outcome::OtherError:
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}
