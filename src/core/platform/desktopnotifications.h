#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

// A click on a notification or on one of its actions.
struct NotificationResponse {
    QString payload;
    QString actionId;  // "syncDetails" for the details action, "default" for the notification itself
};

// Desktop notifications through org.freedesktop.Notifications on the session bus, with an
// action button and a payload that comes back when the user clicks. Where no notification
// service runs, the fallback (the tray icon's message, registered by the views) is used.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDetailsAction = "syncDetails";

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Connects to the service's action and close signals.
    void initialize();

    // Posts the completion notification; true once the service (or the fallback) took it.
    QCoro::Task<bool> showNotificationSyncCompleted(QString title, QString body, QString line1, QString line2,
                                                    QString line3, QString line4, QString payload,
                                                    QString actionLabel = QStringLiteral("See details"));

    // Identifier the next notification gets (0 for the first one of the process).
    int nextIdentifier() const { return m_counter; }

    // Used when the notification service cannot be reached: shows title and text and
    // reports a click through notificationResponse.
    using Fallback = std::function<bool(const QString& title, const QString& text, const QString& payload)>;
    void setFallback(Fallback fallback) { m_fallback = std::move(fallback); }

    // Delivers a click on the fallback's message.
    void deliverFallbackClick(const QString& payload);

Q_SIGNALS:
    // The stream of notification responses the main page listens to.
    void notificationResponse(const NotificationResponse& response);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    int m_counter = 0;
    QHash<uint, QString> m_payloads;  // server id -> payload
    Fallback m_fallback;
    bool m_initialized = false;
};

