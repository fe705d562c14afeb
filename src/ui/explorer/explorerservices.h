#pragma once

#include "rclone/fileitem.h"
#include "rclone/viewhandle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

class FileOperation;
class QWidget;

// What the explorer views start outside themselves: the remote form, the mount dialog and
// the file operations. The dialogs start unwired (kit/unwired.h; the composition root puts
// them in) and the file operations run FileOperation; tests replace them. The application
// context owns the set the views get; the view context of a file operation is the window of
// the tab that asked (its call-log entries and failures are told while that window is shown,
// also after the tab was rebuilt).
struct ExplorerServices {
    // The remote form: `title` empty for a new remote, otherwise "Edit Remote" with the
    // remote to edit; `onCompleted` runs when the form reports a completed save.
    std::function<void(QWidget* context, QString title, QString editRemoteName, std::function<void()> onCompleted)>
        showRemoteAddDialog;
    // The mount dialog for the explorer panel `panelIndex` (-1: none).
    std::function<void(QWidget* context, int panelIndex)> showMountDialog;

    std::function<void(ViewHandle context, QList<FileItem> items, FileItem destination)> copyFileItems;
    std::function<void(ViewHandle context, QList<FileItem> items, FileItem destination)> moveFileItems;
    std::function<void(ViewHandle context, QList<FileItem> items)> deleteFileItems;
    std::function<void(ViewHandle context, FileItem parent, QString name)> createDirectory;
    // True once the rename's job is under way; false when nothing was started.
    std::function<QCoro::Task<bool>(ViewHandle context, FileItem item, QString newName)> renameFileItem;

    // Every operation at its default; the file operations run on `fileOperations`, which
    // must outlive the set.
    static ExplorerServices defaults(FileOperation& fileOperations);
    // The dialog entries still at their unwired default.
    QStringList unwiredEntries() const;
};
