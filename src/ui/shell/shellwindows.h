#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CoreContext;

// The windows of this process as the shell knows them: the root window, how the process
// ends, and the numbering and program of the secondary windows the main window starts.
class ShellWindows {
public:
    // The root view of this process (none before it exists or after it is destroyed).
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow.data(); }

    // Whether the desktop offers a system tray, where the hidden main window is reached
    // again. Asked of the desktop (QSystemTrayIcon) unless set.
    bool systemTrayAvailable() const;
    void setSystemTrayAvailable(bool available) { m_systemTrayAvailable = available; }

    // Ends the process with `code`, through the handler when one is set (default: exitApp).
    void endProcess(int code) const;
    void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

    // Main window: starts the next secondary window (numbers 1, 2, ... within one run) for the
    // context's inter-window server (its bound port) and per-run key. False when it could not
    // be started, or in a secondary window (no server).
    bool createClientWindow(CoreContext& context);
    // The number the next secondary window gets.
    int nextWindowNumber() const { return m_nextWindowNumber; }
    // The executable started as a secondary window; empty (the default) means this
    // application's own executable.
    void setStandaloneWindowProgram(const QString& program) { m_program = program; }
    QString standaloneWindowProgram() const { return m_program; }

private:
    QPointer<QWidget> m_mainWindow;
    std::function<void(int)> m_exitHandler;
    std::optional<bool> m_systemTrayAvailable;
    int m_nextWindowNumber = 1;
    QString m_program;
};
