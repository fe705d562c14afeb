#pragma once

#include "awaittask.h"

#include "remotes/synologydiscoveryservice.h"

#include <QNetworkDatagram>
#include <QStringList>
#include <QUdpSocket>

#include <chrono>
#include <memory>

// A discovery that stays on this host: its request goes to a responder on 127.0.0.1, which
// answers with the reply signature from each of `senders` (loopback addresses such as
// 127.0.0.2), and it has already run once when returned. The responder lives as long as
// the service, so a rescan is answered the same way. No address lookup is made.
inline std::unique_ptr<SynologyDiscoveryService> loopbackNasDiscovery(const QStringList& senders)
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    const quint16 replyPort = probe.localPort();
    probe.close();
    auto responder = std::make_shared<QUdpSocket>();
    responder->bind(QHostAddress::LocalHost, 0);
    QObject::connect(responder.get(), &QUdpSocket::readyRead, responder.get(), [raw = responder.get(), senders, replyPort] {
        const QByteArray reply = QByteArray::fromHex("1234556653594e4f");
        while (raw->hasPendingDatagrams()) {
            raw->receiveDatagram();
            for (const QString& from : senders) {
                QUdpSocket sender;
                sender.bind(QHostAddress(from), 0);
                sender.writeDatagram(reply, QHostAddress::LocalHost, replyPort);
            }
        }
    });
    SynologyDiscoveryService::Options options;
    options.target = QHostAddress(QHostAddress::LocalHost);
    options.targetPort = responder->localPort();
    options.replyPort = replyPort;
    options.listenFor = std::chrono::milliseconds(500);
    // Every sender here is this host.
    options.ignoreOwnSenders = false;
    options.macLookup = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    auto service = std::make_unique<SynologyDiscoveryService>(options);
    QObject::connect(service.get(), &QObject::destroyed, [responder] {});
    awaitTask(service->startDiscovery());
    return service;
}
