#pragma once

#include "textcontroller.h"

#include <QJsonObject>

#include <memory>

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
    VFSOption(VFSOption&&) = default;
    VFSOption& operator=(VFSOption&&) = default;

    static VFSOption fromJson(const QJsonObject& json);
    // The seven values, with new editable texts holding the source's numbers.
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

    TextController* cacheMaxAgeController() const { return m_cacheMaxAge.get(); }
    TextController* cacheMaxSizeController() const { return m_cacheMaxSize.get(); }
    TextController* dirCacheTimeController() const { return m_dirCacheTime.get(); }
    TextController* dirPermsController() const { return m_dirPerms.get(); }
    TextController* filePermsController() const { return m_filePerms.get(); }
    void dispose();

private:
    Values values() const;

    std::unique_ptr<TextController> m_cacheMaxAge;
    std::unique_ptr<TextController> m_cacheMaxSize;
    std::unique_ptr<TextController> m_dirCacheTime;
    std::unique_ptr<TextController> m_dirPerms;
    std::unique_ptr<TextController> m_filePerms;
};
