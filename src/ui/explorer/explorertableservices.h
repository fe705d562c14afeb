#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the file table and the folder tree reach outside the explorer: dialogs that other
// parts of the application own, the rule for transfers between this machine and the rclone
// host, and the transient message at the bottom of the window. The views run (and their tests
// run) without the real dialogs: those entries start unwired (kit/unwired.h) and the
// composition root puts them in the set the application context owns.
struct ExplorerTableServices {
    // The one-time sync dialog of the job editor for an explorer panel. Unwired by default.
    std::function<void(QWidget* context, int panelIndex)> showOneTimeSyncDialog;
    // The mount dialog for an explorer panel. Unwired by default.
    std::function<void(QWidget* context, int panelIndex)> showMountDialog;
    // Whether rclone reads paths of this machine as its own; upload, download and files
    // dropped from the desktop are offered only then. Default: whether the selected
    // connection's rclone runs on this machine (ConnectionController::runsOnThisMachine).
    std::function<bool()> rcloneHostIsThisMachine;
    // A transient message at the bottom of the window (a snack bar) for `milliseconds`.
    // Default: the window's snack bar.
    std::function<void(QWidget* context, const QString& text, const QColor& background, int milliseconds)>
        showTransientMessage;

    // Every operation at its default.
    static ExplorerTableServices defaults();
    // The dialog entries still at their unwired default.
    QStringList unwiredEntries() const;
};
