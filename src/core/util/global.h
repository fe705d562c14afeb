#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class AppLogger;
class CommClient;
class CommServer;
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
    // The main window's inter-window server, created at first use with serverPort (started
    // only in the main window).
    static CommServer* commServer();
    // The connection to the main window's inter-window server, created at first use for
    // 127.0.0.1 and serverPort, retry count 0, at most 10 retries.
    static CommClient* commClient();
    // Replaces the connection to the main window (a second start makes its own); takes it over.
    static void setCommClient(CommClient* client);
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

    // Restores every value to its initial state (tests only; the temporary folder is removed,
    // the inter-window server and client are deleted).
    static void resetForTests();

private:
    static QString s_sessionId;
    static QString s_tempFolder;
    static CommServer* s_commServer;
    static CommClient* s_commClient;
};

// The one way a window process ends itself: removes the per-run temporary folder, then
// ends the process with `code`.
[[noreturn]] void exitApp(int code);

// The top-level brace-delimited pieces of `text`, in order. Braces inside JSON strings
// do not count, so a "}" in a string value neither ends an object nor loses later ones.
QStringList extractJsonStrings(const QString& text);
