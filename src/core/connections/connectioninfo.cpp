/*
 * Builds, parses, serializes and compares the record of one rclone endpoint. Parsing and copying
 * both gather a Fields value and pass it to the constructor, which fills the plain fields and the
 * four text controllers from the same texts. After that the two sets can drift apart: an edit in a
 * controller reaches its field when the record is serialized, and until then copying, comparing,
 * hashing and printing see the old field.
 */
#include "connections/connectioninfo.h"

#include "util/jsonread.h"
#include "util/orderedjson.h"

#include <QHashFunctions>
#include <QJsonDocument>

#include <limits>

ConnectionInfo::ConnectionInfo() : ConnectionInfo(Fields{}) {}

// `connected` has no counterpart in Fields, so a new record starts unconnected whatever it was
// made from. The system name is taken as given, without the mapping setOs does.
ConnectionInfo::ConnectionInfo(Fields f)
    : isInternal(f.isInternal),
      disableSSLVerification(f.disableSSLVerification),
      displayName(f.displayName),
      remoteAddress(f.remoteAddress),
      userName(f.userName),
      password(f.password),
      useAccount(f.useAccount),
      rcloneVersion(f.rcloneVersion),
      listenerOwner(f.listenerOwner),
      m_os(f.os),
      m_displayNameController(std::make_unique<TextController>(f.displayName)),
      m_remoteAddressController(std::make_unique<TextController>(f.remoteAddress)),
      m_userNameController(std::make_unique<TextController>(f.userName)),
      m_passwordController(std::make_unique<TextController>(f.password))
{
}

std::shared_ptr<ConnectionInfo> ConnectionInfo::create(Fields fields)
{
    return std::make_shared<ConnectionInfo>(std::move(fields));
}

std::shared_ptr<ConnectionInfo> ConnectionInfo::copy(const ConnectionInfo& other)
{
    return create(other.fields());
}

ConnectionInfo::Fields ConnectionInfo::fields() const
{
    // The values are matched by position, so their order must follow ConnectionInfoFields; two
    // swapped texts would still compile.
    return Fields{isInternal, disableSSLVerification, displayName, remoteAddress, userName,
                  password,   useAccount,             m_os,        rcloneVersion, listenerOwner};
}

std::shared_ptr<ConnectionInfo> ConnectionInfo::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    QJsonObject map = json;
    // The name decides over the stored flag, so this must come before isInternal is read below.
    if (map.value(QStringLiteral("displayName")) == QJsonValue(kEmbeddedName))
        map.insert(QStringLiteral("isInternal"), true);
    Fields f;
    f.isInternal = optionalBool(map, QStringLiteral("isInternal")).value_or(false);
    f.disableSSLVerification = optionalBool(map, QStringLiteral("disableSSLVerification")).value_or(false);
    f.displayName = optionalText(map, QStringLiteral("displayName")).value_or(QString());
    f.remoteAddress = optionalText(map, QStringLiteral("remoteAddress")).value_or(kDefaultAddress);
    f.userName = optionalText(map, QStringLiteral("userName")).value_or(QString());
    f.password = optionalText(map, QStringLiteral("password")).value_or(QString());
    f.useAccount = optionalBool(map, QStringLiteral("useAccount")).value_or(true);
    f.os = optionalText(map, QStringLiteral("os")).value_or(QString());
    f.rcloneVersion = optionalText(map, QStringLiteral("rcloneVersion")).value_or(QString());
    // The number is checked at 64 bits before it is narrowed: 4294967296 would otherwise wrap to 0
    // and name another user. A value out of range leaves the owner unset.
    if (const std::optional<qint64> owner = optionalInteger(map, QStringLiteral("listenerOwner"));
        owner && *owner >= 0 && *owner <= qint64(std::numeric_limits<uint>::max()))
        f.listenerOwner = uint(*owner);
    return create(std::move(f));
}

QByteArray ConnectionInfo::toJsonText()
{
    // The controllers overwrite the fields here, so a text assigned straight to a field, such as a
    // new password, is lost unless its controller was set too.
    displayName = m_displayNameController->text();
    remoteAddress = m_remoteAddressController->text();
    userName = m_userNameController->text();
    password = m_passwordController->text();
    using orderedjson::str;
    OrderedJson json = OrderedJson::object();
    json["isInternal"] = isInternal;
    json["disableSSLVerification"] = disableSSLVerification;
    json["displayName"] = str(displayName);
    json["remoteAddress"] = str(remoteAddress);
    json["userName"] = str(userName);
    json["password"] = str(password);
    json["useAccount"] = useAccount;
    json["os"] = str(m_os);
    json["rcloneVersion"] = str(rcloneVersion);
    if (listenerOwner)
        json["listenerOwner"] = *listenerOwner;
    return orderedjson::compact(json);
}

QJsonObject ConnectionInfo::toJson()
{
    // Going through the text keeps one list of keys and the same write-back of the edited texts.
    // QJsonObject sorts its keys, so the fixed order holds in the text alone.
    return QJsonDocument::fromJson(toJsonText()).object();
}

void ConnectionInfo::setOs(const QString& os)
{
    m_os = os == QLatin1String("darwin") ? QStringLiteral("macos") : os;
}

bool ConnectionInfo::operator==(const ConnectionInfo& other) const
{
    return isInternal == other.isInternal && disableSSLVerification == other.disableSSLVerification
        && displayName == other.displayName && remoteAddress == other.remoteAddress
        && userName == other.userName && password == other.password && useAccount == other.useAccount
        && m_os == other.m_os && rcloneVersion == other.rcloneVersion && listenerOwner == other.listenerOwner;
}

bool ConnectionInfo::isSameConnection(const ConnectionInfo& other) const
{
    // Two embedded records match even at different ports; an embedded and a user's record never
    // do.
    if (isInternal || other.isInternal)
        return isInternal == other.isInternal;
    return displayName == other.displayName && remoteAddress == other.remoteAddress;
}

QString ConnectionInfo::toString() const
{
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // One arg() call fills all the places in a single pass, so a display name containing "%4" is
    // printed as it is.
    return QStringLiteral("ConnectionInfo {isInternal: %1, disableSSLVerification: %2, displayName: %3, "
                          "remoteAddress: %4, userName: %5, useAccount: %6, os: %7, rcloneVersion: %8}")
        .arg(b(isInternal), b(disableSSLVerification), displayName, remoteAddress, userName, b(useAccount),
             os(), rcloneVersion);
}

size_t qHash(const ConnectionInfo& info, size_t seed)
{
    // These are the fields operator== compares, so equal records hash alike; a field added to one
    // belongs in both. An unset owner and owner 0 share a hash and are told apart by operator==.
    // Changing a field changes the hash.
    const size_t h = ::qHash(info.isInternal) ^ ::qHash(info.disableSSLVerification) ^ ::qHash(info.displayName)
        ^ ::qHash(info.remoteAddress) ^ ::qHash(info.userName) ^ ::qHash(info.password)
        ^ ::qHash(info.useAccount) ^ ::qHash(info.os()) ^ ::qHash(info.rcloneVersion)
        ^ ::qHash(info.listenerOwner.value_or(0));
    return h ^ seed;
}
