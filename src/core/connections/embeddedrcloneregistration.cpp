// The embedded rclone manager's registration of the embedded connection with the connection
// controller, and how the manager follows the stored one that another window registered.
#include "connections/embeddedrclonemanager.h"

#include "connections/connectioncontroller.h"
#include "util/applog.h"

#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace {

int portOf(const QString& address)
{
    return QUrl(address).port(-1);
}

} // namespace

ConnectionInfoPtr EmbeddedRcloneManager::internalConnectionInfo() const
{
    ConnectionInfo::Fields fields;
    fields.isInternal = true;
    fields.displayName = ConnectionInfo::kEmbeddedName;
    fields.remoteAddress = QStringLiteral("http://127.0.0.1:") + QString::number(m_port);
    fields.userName = m_rcUserName;
    fields.password = m_rcPassword;
    fields.useAccount = true;
    ConnectionInfoPtr connection = ConnectionInfo::create(fields);
    // Until the probe says otherwise, the server runs on this machine.
    connection->setOs(ConnectionController::thisMachineOs());
    return connection;
}

QCoro::Task<void> EmbeddedRcloneManager::registerInternalConnection()
{
    // The main window stores the server it runs; the other windows follow what it stored.
    if (!m_connections || m_port == -1 || followsMainWindow())
        co_return;
    auto storing = m_connections->setInternalConnection(internalConnectionInfo());
    co_await std::move(storing);
}

void EmbeddedRcloneManager::followInternalConnection()
{
    if (!followsMainWindow())
        return;
    const ConnectionInfoPtr internal = m_connections ? m_connections->internalConnection() : nullptr;
    if (!internal)
        return;
    const QUrl address(internal->remoteAddress);
    if (address.scheme() != QLatin1String("http") || address.host() != QLatin1String("127.0.0.1") || address.port(-1) <= 0)
        return;
    m_process.reset();
    m_port = address.port();
    m_rcUserName = internal->userName;
    m_rcPassword = internal->password;
    m_reusedConnection = ConnectionInfo::copy(*internal);
}

QCoro::Task<void> EmbeddedRcloneManager::reRegisterWhenMoved()
{
    if (!m_connections || m_port == -1 || followsMainWindow())
        co_return;
    const ConnectionInfoPtr internal = m_connections->internalConnection();
    if (internal && portOf(internal->remoteAddress) == m_port && internal->userName == m_rcUserName
        && internal->password == m_rcPassword)
        co_return;
    auto registering = registerInternalConnection();
    co_await std::move(registering);
}
