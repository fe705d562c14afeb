#pragma once

#include "connections/textcontroller.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// The persisted fields of a connection, with their defaults.
struct ConnectionInfoFields {
    bool isInternal = false;
    bool disableSSLVerification = false;
    QString displayName;
    QString remoteAddress = QStringLiteral("http://127.0.0.1:5572");
    QString userName;
    QString password;
    bool useAccount = true;
    QString os;
    QString rcloneVersion;
    // The user whose listener answered on a loopback address when the user tested the
    // connection before saving it: besides this user's, the one listener its requests may
    // reach (ListenerTrust). None for the embedded connection and other addresses. Stored
    // only when set.
    std::optional<uint> listenerOwner;
};

// One rclone remote-control endpoint: the embedded rclone or a server the user names.
// Records are mutable and shared by reference (ConnectionInfoPtr); ConnectionInfo::copy
// makes an independent one. The four editable texts are what the connection dialog edits;
// toJson copies them back into the fields first.
class ConnectionInfo {
public:
    static inline const QString kEmbeddedName = QStringLiteral("Embedded Rclone");
    static inline const QString kDefaultAddress = QStringLiteral("http://127.0.0.1:5572");

    using Fields = ConnectionInfoFields;

    ConnectionInfo();
    explicit ConnectionInfo(Fields fields);
    ConnectionInfo(const ConnectionInfo&) = delete;
    ConnectionInfo& operator=(const ConnectionInfo&) = delete;

    static std::shared_ptr<ConnectionInfo> create(Fields fields = {});
    // A new record with the persisted fields of `other`; `connected` starts false and
    // the editable texts are made afresh from the copied fields.
    static std::shared_ptr<ConnectionInfo> copy(const ConnectionInfo& other);
    // Missing or null keys take their defaults; "Embedded Rclone" is always internal. A value
    // of the wrong JSON type raises JsonTypeError.
    static std::shared_ptr<ConnectionInfo> fromJson(const QJsonObject& json);
    // The nine keys in their fixed order, and "listenerOwner" after them when it is set, as
    // compact JSON text (the editable texts win).
    QByteArray toJsonText();
    QJsonObject toJson();

    bool isInternal = false;
    bool connected = false;
    bool disableSSLVerification = false;
    QString displayName;
    QString remoteAddress;
    QString userName;
    QString password;
    bool useAccount = true;
    QString rcloneVersion;
    std::optional<uint> listenerOwner;

    const QString& os() const { return m_os; }
    // "darwin" is stored as "macos"; anything else unchanged.
    void setOs(const QString& os);
    // Stores the text as given ("N/A" after a failed probe).
    void setOsDirect(const QString& os) { m_os = os; }

    TextController* displayNameController() const { return m_displayNameController.get(); }
    TextController* remoteAddressController() const { return m_remoteAddressController.get(); }
    TextController* userNameController() const { return m_userNameController.get(); }
    TextController* passwordController() const { return m_passwordController.get(); }

    Fields fields() const;
    // Every persisted field alike (the credential and the probed values too).
    bool operator==(const ConnectionInfo& other) const;
    // Whether `other` is the same connection, whatever its credential and probed values:
    // both the embedded rclone (whose port and credential are new at each start), or both the
    // user's connection of one name at one address. What the user opened on a connection
    // stays while it is the same one; another connection starts afresh.
    bool isSameConnection(const ConnectionInfo& other) const;
    // Never contains the password.
    QString toString() const;

private:
    QString m_os;
    std::unique_ptr<TextController> m_displayNameController;
    std::unique_ptr<TextController> m_remoteAddressController;
    std::unique_ptr<TextController> m_userNameController;
    std::unique_ptr<TextController> m_passwordController;
};

using ConnectionInfoPtr = std::shared_ptr<ConnectionInfo>;

size_t qHash(const ConnectionInfo& info, size_t seed = 0);
