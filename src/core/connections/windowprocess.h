#pragma once

#include <QString>

enum class Brightness { Light, Dark };

// The values of one window process (the main window or a secondary window) for the whole
// run. main() fills them from the command line before it builds the context, which keeps
// them; the root view updates the few that change while the process runs. Everything reads
// them on the event loop.
struct WindowProcess {
    // Where the main window's inter-window server listens unless it had to move on.
    static constexpr int kDefaultServerPort = 13542;

    // 0 in the main window; the window number from the command line in a secondary window.
    int windowId = 0;
    // Port of the main window's inter-window server.
    int serverPort = kDefaultServerPort;
    // Key with which secondary windows authenticate to the main window (the main window
    // makes a random one; a secondary window gets it through its environment).
    QString commClientAuthKey;
    // In a secondary window: the main window's process, the only one whose server the window
    // talks to (from its environment).
    qint64 serverProcess = 0;
    QString appVersion = QStringLiteral("0.0.0");
    Brightness brightness = Brightness::Light;

    bool isMainWindow() const { return windowId == 0; }
};
