#include "rclone/listenertrust.h"

#include "l10n/applocalizations.h"
#include "platform/socketholders.h"

#include <QHostInfo>
#include <QList>
#include <QObject>

#include <coroutine>
#include <memory>

bool ListenerTrust::accepts(uint owner) const
{
    return anyOwner || owner == socketholders::currentUser() || (savedOwner && owner == *savedOwner);
}

QString ListenerTrust::key() const
{
    if (anyOwner)
        return QStringLiteral("any");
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

// The verdict on the listeners `owners` found at `address`:`port`.
Verdict judged(const QList<uint>& owners, const QHostAddress& address, int port, const ListenerTrust& trust)
{
    Verdict verdict;
    for (const uint owner : owners) {
        if (!trust.accepts(owner)) {
            verdict.owner = owner;
            verdict.refusal = AppLocalizations::of().listenerOfAnotherUser(addressText(address, port),
                                                                           socketholders::userName(owner));
            return verdict;
        }
    }
    if (!owners.isEmpty())
        verdict.owner = owners.first();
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

} // namespace

Verdict ofConnection(const QHostAddress& peer, int peerPort, int localPort, const ListenerTrust& trust)
{
    Verdict verdict;
    if (!peer.isLoopback())
        return verdict;
    const std::optional<uint> owner = socketholders::connectionOwner(peerPort, localPort);
    if (!owner) {
        verdict.refusal = AppLocalizations::of().listenerOwnerUnknown(
            addressText(peer, peerPort), QStringLiteral("the system's socket tables do not name it"));
        return verdict;
    }
    return judged({*owner}, peer, peerPort, trust);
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
    // Qt's layer may take any of them: each must be fit.
    Verdict fit;
    for (const QHostAddress& address : std::as_const(addresses)) {
        if (!address.isLoopback())
            continue;
        QString error;
        const std::optional<QList<uint>> owners = socketholders::listenerOwners(address, port, error);
        if (!owners) {
            Verdict unknown;
            unknown.refusal = AppLocalizations::of().listenerOwnerUnknown(addressText(address, port), error);
            co_return unknown;
        }
        const Verdict verdict = judged(*owners, address, port, trust);
        if (!verdict.allowed())
            co_return verdict;
        if (!fit.owner)
            fit.owner = verdict.owner;
    }
    co_return fit;
}

} // namespace listenertrust
