#include "rclone/listenertrust.h"

#include "l10n/applocalizations.h"
#include "platform/socketholders.h"

#include <QFuture>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <memory>

#include <qcoro/qcorofuture.h>

bool ListenerTrust::accepts(uint owner) const
{
    return owner == socketholders::currentUser() || (savedOwner && owner == *savedOwner);
}

QString ListenerTrust::key() const
{
    return savedOwner ? QString::number(*savedOwner) : QString();
}

namespace listenertrust {

namespace {

// "127.0.0.1:5572", "[::1]:5572".
QString addressText(const QHostAddress& address, int port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(port);
}

// The verdict on what the kernel said of the socket at `address`:`port`.
Verdict judged(const socketholders::Owner& found, const QHostAddress& address, int port, const ListenerTrust& trust)
{
    Verdict verdict;
    if (found.elsewhere)
        return verdict;
    if (!found.unknown.isEmpty()) {
        verdict.refusal = AppLocalizations::of().listenerOwnerUnknown(addressText(address, port), found.unknown);
        return verdict;
    }
    verdict.owner = found.user;
    if (found.user && !trust.accepts(*found.user))
        verdict.refusal = AppLocalizations::of().listenerOfAnotherUser(addressText(address, port),
                                                                       socketholders::userName(*found.user));
    return verdict;
}

// Resolves a host name as Qt's layer does, without blocking: the lookup answers in the event
// loop, and an awaiting coroutine that goes first takes the answer's receiver with it.
class HostLookup {
public:
    explicit HostLookup(QString name) : m_name(std::move(name)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        QHostInfo::lookupHost(m_name, m_receiver.get(), [this, waiter](const QHostInfo& info) {
            m_info = info;
            waiter.resume();
        });
    }
    QHostInfo await_resume() const { return m_info; }

private:
    QString m_name;
    std::unique_ptr<QObject> m_receiver = std::make_unique<QObject>();
    QHostInfo m_info;
};

// The owners of the listeners a connection to each of `addresses` on `port` reaches, in
// their order.
QList<socketholders::Owner> listenerOwners(const QList<QHostAddress>& addresses, int port)
{
    QList<socketholders::Owner> owners;
    for (const QHostAddress& address : addresses)
        owners.append(socketholders::listenerOwner(address, port));
    return owners;
}

} // namespace

QCoro::Task<Verdict> ofConnection(socketholders::Ends ends, ListenerTrust trust)
{
    // The future is named: a temporary in a co_await expression is not safe with this compiler.
    QFuture<socketholders::Owner> asking = QtConcurrent::run(socketholders::peerOwner, ends);
    const socketholders::Owner found = co_await asking;
    co_return judged(found, ends.peer, ends.peerPort, trust);
}

bool isLoopbackHost(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

QList<QHostAddress> namedAddresses(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    if (const QHostAddress literal(host); !literal.isNull())
        return {literal};
    return {};
}

QCoro::Task<Verdict> ofListeners(QUrl url, ListenerTrust trust)
{
    const QString host = url.host();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    QList<QHostAddress> addresses = namedAddresses(host);
    if (addresses.isEmpty() && !host.isEmpty()) {
        const QHostInfo info = co_await HostLookup(host);
        addresses = info.addresses();
    }
    QFuture<QList<socketholders::Owner>> asking = QtConcurrent::run(listenerOwners, addresses, port);
    const QList<socketholders::Owner> owners = co_await asking;
    // Qt's layer may take any of them: each must be fit.
    Verdict fit;
    for (qsizetype i = 0; i < owners.size() && i < addresses.size(); ++i) {
        const Verdict verdict = judged(owners.at(i), addresses.at(i), port, trust);
        if (!verdict.allowed())
            co_return verdict;
        if (!fit.owner)
            fit.owner = verdict.owner;
    }
    co_return fit;
}

} // namespace listenertrust
