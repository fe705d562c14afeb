#pragma once

#include <QJsonObject>
#include <QString>

// rclone's defaults of the virtual file system layer (the "vfs" block of options/get), with
// editable decimal texts of the five numbers. The numbers keep rclone's units.
class VFSOption {
public:
    struct Values {
        bool readOnly = false;
        qint64 dirCacheTime = 0;
        QString cacheMode = QStringLiteral("writes");
        qint64 cacheMaxAge = 0;
        qint64 cacheMaxSize = 0;
        qint64 dirPerms = 0;
        qint64 filePerms = 0;
    };

    explicit VFSOption(Values values);

    static VFSOption fromJson(const QJsonObject& json);
    // The seven values, with the editable texts reset to the source's numbers.
    static VFSOption copy(const VFSOption& source);
    // "CacheMode": 0 off, 1 minimal, 2 writes, 3 full, other integers writes; a text is kept;
    // anything else writes.
    static QString cacheModeFromJson(const QJsonValue& value);

    bool readOnly = false;
    qint64 dirCacheTime = 0;
    QString cacheMode;
    qint64 cacheMaxAge = 0;
    qint64 cacheMaxSize = 0;
    qint64 dirPerms = 0;
    qint64 filePerms = 0;

    // The five numbers as the mount form edits them, starting as their decimal texts.
    QString cacheMaxAgeText;
    QString cacheMaxSizeText;
    QString dirCacheTimeText;
    QString dirPermsText;
    QString filePermsText;

private:
    Values values() const;
};
