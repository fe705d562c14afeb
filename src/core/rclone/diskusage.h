#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// The disk usage of one folder of the rclone host, from the core/du reply.
class DiskUsage {
public:
    DiskUsage(QString dir, QMap<QString, qint64> info) : m_dir(std::move(dir)), m_info(std::move(info)) {}

    // "dir" (text) and "info" (object of integers) are required.
    static DiskUsage fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QString toString() const;

    const QString& dir() const { return m_dir; }
    const QMap<QString, qint64>& info() const { return m_info; }

    bool operator==(const DiskUsage&) const = default;

private:
    QString m_dir;
    QMap<QString, qint64> m_info;
};

size_t qHash(const DiskUsage& usage, size_t seed = 0);
