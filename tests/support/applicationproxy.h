#pragma once

#include <QNetworkProxy>

// While it lives, the application's requests go through an HTTP proxy at 127.0.0.1:`port`
// (and so through Qt's layer).
class ProxyForApplication {
public:
    explicit ProxyForApplication(int port)
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(port)));
    }
    ~ProxyForApplication() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }
    ProxyForApplication(const ProxyForApplication&) = delete;
    ProxyForApplication& operator=(const ProxyForApplication&) = delete;
};
