#pragma once

#include "remotes/synologydevice.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;

// Finds Synology NAS devices on the local network: one request datagram, then ten seconds
// of listening for replies that carry the reply signature. One device is kept per replying
// IP address, named from that address (nothing else in a reply is read), with its MAC
// address from the ARP table. Failures only mean fewer devices; nothing is reported.
class SynologyDiscoveryService : public QObject {
    Q_OBJECT
public:
    using MacLookup = std::function<QCoro::Task<std::optional<QString>>(QString ip)>;

    struct Options {
        // Where the request goes and where replies are awaited.
        QHostAddress target = QHostAddress(QHostAddress::Broadcast);
        quint16 targetPort = 9999;
        quint16 replyPort = 9999;
        std::chrono::milliseconds listenFor{10000};
        // Replies from this machine itself (its own or a loopback address) are no NAS.
        bool ignoreOwnSenders = true;
        // NetworkUtils::getMacFromArp when empty.
        MacLookup macLookup;
    };

    // The product's options; the environment variable NIMBARA_NAS_DISCOVERY_TARGET
    // ("host:port") replaces the broadcast target, so trials and tests stay on one host.
    static Options defaultOptions();
    // "host:port" as an address and a port; none for anything else.
    static std::optional<std::pair<QHostAddress, quint16>> parseTarget(const QString& text);
    // The request datagram (157 bytes, the same every time).
    static QByteArray discoveryRequest();
    // Whether a datagram starts with the reply signature.
    static bool hasSynologyMagic(const QByteArray& datagram);

    explicit SynologyDiscoveryService(Options options = defaultOptions(), QObject* parent = nullptr);
    ~SynologyDiscoveryService() override;

    bool isDiscovering() const { return m_discovering; }
    // Runs one discovery (about ten seconds). One runs at a time: while one runs, this
    // waits for its end instead of starting another.
    QCoro::Task<void> startDiscovery();
    // The devices of the current or last discovery, in order of arrival. The records are
    // shared with the service: a DSM port changed on one stays until the next discovery.
    QList<std::shared_ptr<SynologyDevice>> discoveredDevices() const { return m_discovered; }
    void clearDiscoveredDevices() { m_discovered.clear(); }

Q_SIGNALS:
    void discoveryFinished();

private:
    // Binds the reply socket, sends the request and starts the listening time; false when
    // the reply port cannot be bound.
    bool beginListening();
    void readDatagrams();
    QCoro::Task<void> addDevice(quint64 generation, QString ip);

    Options m_options;
    bool m_discovering = false;
    // Counts discoveries, so a late address lookup cannot add to a newer (or ended) one.
    quint64 m_generation = 0;
    QList<std::shared_ptr<SynologyDevice>> m_discovered;
    // The addresses that answered in this discovery, whether their device is in yet or not.
    QSet<QString> m_answered;
    QSet<QString> m_ownAddresses;
    std::unique_ptr<QUdpSocket> m_replySocket;
    QTimer m_listenTimer;
};
