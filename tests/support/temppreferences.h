#pragma once

#include "settings/preferences.h"

#include <QFile>
#include <QTemporaryDir>

// Points the preference store at a fresh file in a temporary folder for the lifetime of
// the object, then back at the previous file.
class TempPreferences {
public:
    TempPreferences()
        : m_previous(Preferences::filePath())
    {
        Preferences::setFilePath(m_dir.path() + QStringLiteral("/preferences.ini"));
    }
    ~TempPreferences() { Preferences::setFilePath(m_previous); }
    TempPreferences(const TempPreferences&) = delete;
    TempPreferences& operator=(const TempPreferences&) = delete;

    QString filePath() const { return Preferences::filePath(); }
    QString folder() const { return m_dir.path(); }
    // The file as written to disk (after a sync).
    QByteArray rawContent() const
    {
        Preferences::store().sync();
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
