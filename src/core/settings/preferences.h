#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The per-user preference store: an INI file at the standard per-user location. Tests
// point it at a temporary file with setFilePath before first use.
//
// The file holds the encrypted secrets and their salt, so it is the owner's only (0600),
// and the application's own folder that holds it at the standard location is too (0700);
// any other folder keeps its mode. Opening the store sets both, and first removes from the
// file every line that opens a section and never closes it ("[name" with no "]"): the INI
// reader would take it for a section header and move every setting below it, the
// encryption salt and the secrets included, into that section, where nothing looks for them.
class Preferences {
public:
    static QSettings& store();
    static QString filePath();
    // Switches the store to another file (the previous one is synced first).
    static void setFilePath(const QString& path);
    // The standard per-user location.
    static QString defaultFilePath();
    // Writes the store to its file and keeps the file the owner's only (a write may replace
    // it). False when the file could not be written.
    static bool sync();

private:
    static std::unique_ptr<QSettings> s_store;
    static QString s_path;
};
