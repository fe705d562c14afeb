/*
 * Posts sync-completion notifications over D-Bus and turns clicks into notificationResponse. A
 * posted notification's payload is kept under the id the server assigned, looked up when an action
 * arrives and dropped when the server reports the notification closed. If the bus is down or the
 * call fails, the registered fallback shows the message instead, and its clicks come back through
 * deliverFallbackClick.
 */
#include "platform/desktopnotifications.h"

#include "context/corecontext.h"
#include "util/applog.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingreply.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

void DesktopNotifications::initialize()
{
    // A disconnected bus leaves m_initialized false, so a later call tries again.
    if (m_initialized || !m_bus.isConnected())
        return;
    m_initialized = true;
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> DesktopNotifications::showNotificationSyncCompleted(QString title, QString body, QString line1,
                                                                      QString line2, QString line3, QString line4,
                                                                      QString payload, QString actionLabel)
{
    ++m_counter;
    QString text = body;
    // Keeps the body apart from the four lines; an empty body adds no blank line at the top.
    if (!text.endsWith(u'\n') && !text.isEmpty())
        text.append(u'\n');
    text += QStringList{line1, line2, line3, line4}.join(u'\n');

    if (m_bus.isConnected()) {
        // Subscribed before posting, so that an early click is not missed.
        initialize();
        // D-Bus arguments are typed, so the explicit uint and int must stay.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // Notification bodies may be read as markup by the service: send the text escaped.
        call << QStringLiteral("Nimbara") << uint(0) << QStringLiteral("nimbara") << title << text.toHtmlEscaped()
             << QStringList{QString::fromLatin1(kDetailsAction), actionLabel, QStringLiteral("default"), actionLabel}
             << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("nimbara")}} << int(-1);
        QPointer<DesktopNotifications> self(this);
        QDBusPendingReply<uint> reply = co_await QDBusPendingReply<uint>(m_bus.asyncCall(call, 5000));
        // No member may be touched once the object is gone.
        if (!self)
            co_return false;
        if (reply.isValid()) {
            m_payloads.insert(reply.value(), payload);
            co_return true;
        }
        appLogWarning(QStringLiteral("Failed to post a notification: ") + reply.error().message());
    }
    // Gets the unescaped text, with the payload passed along because m_payloads has no entry for
    // it.
    if (m_fallback)
        co_return m_fallback(title, text, payload);
    co_return false;
}

void DesktopNotifications::deliverFallbackClick(const QString& payload)
{
    Q_EMIT notificationResponse({payload, QString::fromLatin1(kDetailsAction)});
}

void DesktopNotifications::onActionInvoked(uint serverId, const QString& actionKey)
{
    const auto it = m_payloads.constFind(serverId);
    if (it == m_payloads.constEnd())
        return;  // another application's notification
    // The entry stays until the close signal, so a second action on the same notification still
    // finds its payload.
    Q_EMIT notificationResponse({*it, actionKey});
}

void DesktopNotifications::onNotificationClosed(uint serverId, uint)
{
    m_payloads.remove(serverId);
}

