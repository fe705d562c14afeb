#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class AppLogger;
class SecureSharedPreferences;

enum class Brightness { Light, Dark };

// Process-wide values of one window process. Written by start-up, the root view, the
// settings dialog and the quit path; read everywhere on the event loop.
class Global {
public:
    // 0 in the main window; the window number from the command line in a secondary window.
    static int windowId;
    // Port of the main window's inter-window server.
    static int serverPort;
    // Key with which secondary windows authenticate to the main window.
    static QString commClientAuthKey;
    static Brightness brightness;
    static QString appVersion;
    static SecureSharedPreferences* securePreferences;
    static bool appLockEnabled;
    static bool appLocked;
    // In the main window: shows the app-lock prompt and yields true once the window may be shown.
    static std::function<QCoro::Task<bool>()> unlockPrompt;

    static AppLogger* logger();
    // First 8 characters of a random version-4 UUID, fixed for the whole run.
    static QString sessionId();
    // The per-run temporary folder (created on first use, removed by exitApp).
    static QString tempFolder();
    static bool tempFolderCreated();
    // Removes the per-run temporary folder with its content when it was created.
    static void removeTempFolder();

    static QString selectedConnectionKey();
    static QString panelTabsKey(int panel);

    // A random text of letters and digits from a cryptographically secure source.
    static QString randomKey(int length = 32);

    // Restores every value to its initial state (tests only; the temporary folder is removed).
    static void resetForTests();

private:
    static QString s_sessionId;
    static QString s_tempFolder;
};

// The one way a window process ends itself: removes the per-run temporary folder, then
// ends the process with `code`.
[[noreturn]] void exitApp(int code);

// The top-level brace-delimited pieces of `text`, in order. Braces inside JSON strings
// do not count, so a "}" in a string value neither ends an object nor loses later ones.
QStringList extractJsonStrings(const QString& text);
