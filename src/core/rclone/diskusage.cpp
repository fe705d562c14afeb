/*
 * Converts a folder's disk usage between rclone's JSON and a value object, and gives it a text
 * form and a hash. Reading goes through the checking helpers of jsonread, and the object is built
 * only after every figure has been converted. toJson writes the same two keys that fromJson
 * requires, so its result can be read back.
 */
#include "rclone/diskusage.h"

#include "util/jsonread.h"

#include <QHashFunctions>

DiskUsage DiskUsage::fromJson(const QJsonObject& json)
{
    using namespace jsonread;
    const QString dir = requiredText(json, QStringLiteral("dir"));
    const QJsonObject info = requiredObject(json, QStringLiteral("info"));
    QMap<QString, qint64> map;
    for (auto it = info.begin(); it != info.end(); ++it)
        map.insert(it.key(), toInteger(QStringLiteral("info.") + it.key(), it.value()));
    return DiskUsage(dir, map);
}

QJsonObject DiskUsage::toJson() const
{
    QJsonObject info;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        info.insert(it.key(), it.value());
    return {{QStringLiteral("dir"), m_dir}, {QStringLiteral("info"), info}};
}

QString DiskUsage::toString() const
{
    QStringList parts;
    for (auto it = m_info.begin(); it != m_info.end(); ++it)
        parts.append(it.key() + QStringLiteral(": ") + QString::number(it.value()));
    return QStringLiteral("DiskUsage(dir: ") + m_dir + QStringLiteral(", info: {") + parts.join(QStringLiteral(", "))
        + QStringLiteral("})");
}

// Covers the same two members that operator== compares, so equal values hash alike. QMap iterates
// in key order, which makes the result independent of the order of insertion.
size_t qHash(const DiskUsage& usage, size_t seed)
{
    size_t h = qHashMulti(seed, QStringLiteral("DiskUsage"), usage.dir());
    for (auto it = usage.info().begin(); it != usage.info().end(); ++it)
        h = qHashMulti(h, it.key(), it.value());
    return h;
}
