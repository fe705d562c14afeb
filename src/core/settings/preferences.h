#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The per-user preference store: an INI file at the standard per-user location. Tests
// point it at a temporary file with setFilePath before first use.
class Preferences {
public:
    static QSettings& store();
    static QString filePath();
    // Switches the store to another file (the previous one is synced first).
    static void setFilePath(const QString& path);
    // The standard per-user location.
    static QString defaultFilePath();

private:
    static std::unique_ptr<QSettings> s_store;
    static QString s_path;
};
