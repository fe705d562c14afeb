#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

#include <qcoro/qcorotask.h>

class AppLogger;
class CommClient;
class CommServer;
class SecureSharedPreferences;

// Functions of the window process that need no state of their own. The values of a window
// process (its number, the inter-window port and key, ...) live in the context's
// WindowProcess.
class Global {
public:
    // The process's log; never destroyed, so it may be written to until the process ends.
    static AppLogger* logger();
    // First 8 characters of a random version-4 UUID, fixed for the whole run.
    static QString sessionId();
    // The per-run temporary folder (created on first use, removed by exitApp): a folder of
    // the owner's only (0700) with a random name in the user's runtime folder
    // ($XDG_RUNTIME_DIR, when it is theirs alone) or else their cache folder. Empty, with a
    // log line, when it cannot be made: the shared system folder is never used instead.
    static QString tempFolder();
    static bool tempFolderCreated();
    // Removes the per-run temporary folder with its content when it was created.
    static void removeTempFolder();

    // The preference key of the selected connection, and of a panel's tabs, in the window
    // with number `windowId` (0: the main window).
    static QString selectedConnectionKey(int windowId);
    static QString panelTabsKey(int panel, int windowId);

    // A random text of letters and digits from a cryptographically secure source.
    static QString randomKey(int length = 32);

private:
    static QString s_sessionId;
    static QString s_tempFolder;
};

// What exitApp runs before the process ends: main() sets it to take down the window and the
// application context, so that nothing of either runs once the process is ending.
void setExitCleanup(std::function<void()> cleanup);

// The one way a window process ends itself: runs the exit clean-up (once), removes the
// per-run temporary folder, then ends the process with `code`.
[[noreturn]] void exitApp(int code);

// The top-level brace-delimited pieces of `text`, in order. Braces inside JSON strings
// do not count, so a "}" in a string value neither ends an object nor loses later ones.
QStringList extractJsonStrings(const QString& text);
