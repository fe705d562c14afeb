#pragma once

#include <QString>
#include <QVariantMap>

// One NAS that answered the discovery on the local network. Its name and address come from
// the sender's IP address only: nothing the reply says is trusted, so a device is only ever
// "found on the network", never verified.
struct SynologyDevice {
    QString name;
    QString ip;
    QString mac;
    int dsmPort = 5001;
    QString url;

    // The device at `ip` as the discovery names it ("Synology-23" for 192.168.1.23).
    static SynologyDevice fromAddress(const QString& ip, const QString& mac);
    // The keys the remote form's NAS prefill reads ("name", "ip", "mac", "dsmPort", "url").
    QVariantMap toVariantMap() const;
};
