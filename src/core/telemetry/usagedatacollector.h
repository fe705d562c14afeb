#pragma once

#include "util/asyncmutex.h"
#include "util/orderedjson.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

class ReplyBudget;

// A parameter value of a usage event.
using UsageValue = std::variant<QString, bool, qint64>;
// Named parameters in the order given; a later name replaces an earlier equal one.
using UsageParameters = QList<QPair<QString, UsageValue>>;
// Lower-case file extensions and how often they occurred, in the order counted.
using ExtensionCounts = QList<QPair<QString, qint64>>;

// What the collector reads from its surroundings; tests replace the parts they control.
struct UsageCollectorOptions {
    // The usage-data service's base address, read at each upload (empty: nothing is sent).
    std::function<QString()> baseUrl;
    // The moment an event is recorded (default: now, in UTC).
    std::function<QDateTime()> clock;
    // The pause between attempts of one upload (default: a timer).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
    std::chrono::milliseconds flushInterval{std::chrono::hours(1)};
    std::chrono::milliseconds requestTimeout{30000};
    // The longest the upload at quit may take, whatever the service does.
    std::chrono::milliseconds closeTimeout{5000};
    // The process's reply budget, which the service's replies take their bytes from (none:
    // only their size limit bounds them).
    std::shared_ptr<ReplyBudget> replyBudget;
};

// Records usage events in memory and uploads them to the path "/analytics" of the usage-data
// service every hour and once more at quit, as a gzip-compressed JSON array with the
// digest of the compressed bytes in "X-Security-Hash". Delivered events leave the buffer;
// undelivered ones go out with the next upload. Nothing about an upload is logged or shown.
//
// The buffer holds at most kMaxBufferedEvents: while no service address is set or the
// service fails, each new event beyond that drops the oldest (one log line when dropping
// starts, again after an upload has made room).
class UsageDataCollector : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxBufferedEvents = 1000;

    explicit UsageDataCollector(UsageCollectorOptions options, QObject* parent = nullptr);
    ~UsageDataCollector() override;

    // Puts the event {"uniqueId", "sessionId", "timestamp", "event", "parameters" when
    // given} into the buffer. Callers need not wait; it never fails towards them.
    QCoro::Task<void> logEvent(QString event, std::optional<UsageParameters> parameters = std::nullopt);
    // Records `event` with one parameter per extension of lower-case letters and digits,
    // named by its extension id; other extensions ("(no ext)") are left out.
    QCoro::Task<void> logFileExtensionStats(QString event, ExtensionCounts counts);

    // Uploads the buffer once (up to three attempts). Never fails.
    QCoro::Task<void> sendData();
    // Stops the hourly uploads, then uploads once more within the close time-out.
    QCoro::Task<void> sendDataOnClose();

    // The buffered events in recording order.
    QList<OrderedJson> events() const;
    bool timerActive() const { return m_timer.isActive(); }

    // The installation id from the preference store ("installation_id"), made and stored
    // when missing or empty: the first 8 characters of a random version-4 UUID.
    static QString getUniqueId();

private:
    struct BufferedEvent {
        quint64 sequence;
        OrderedJson event;
    };

    QCoro::Task<void> upload(std::optional<QDeadlineTimer> deadline);
    // The status of the successful reply, or none after giving up.
    QCoro::Task<std::optional<int>> sendWithRetries(QUrl url, QByteArray body,
                                                    std::optional<QDeadlineTimer> deadline);

    UsageCollectorOptions m_options;
    AsyncMutex m_lock;
    std::deque<BufferedEvent> m_events;
    quint64 m_lastSequence = 0;
    // Events are being dropped for want of room (reported once until an upload makes room).
    bool m_dropping = false;
    QTimer m_timer;
};

