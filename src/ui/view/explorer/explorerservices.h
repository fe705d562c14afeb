#pragma once

#include "model/fileitem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

// What the explorer views start outside themselves: the remote form, the mount dialog and
// the file operations. The defaults open nothing (the remote form and the mount dialog are
// wired by the composition root once they exist) and run FileOperation; tests replace them.
struct ExplorerServices {
    // The remote form: `title` empty for a new remote, otherwise "Edit Remote" with the
    // remote to edit; `onCompleted` runs when the form reports a completed save.
    std::function<void(QWidget* context, QString title, QString editRemoteName, std::function<void()> onCompleted)>
        showRemoteAddDialog;
    // The mount dialog for the explorer panel `panelIndex` (-1: none).
    std::function<void(QWidget* context, int panelIndex)> showMountDialog;

    std::function<void(QPointer<QObject> context, QList<FileItem> items, FileItem destination)> copyFileItems;
    std::function<void(QPointer<QObject> context, QList<FileItem> items, FileItem destination)> moveFileItems;
    std::function<void(QPointer<QObject> context, QList<FileItem> items)> deleteFileItems;
    std::function<void(QPointer<QObject> context, FileItem parent, QString name)> createDirectory;
    std::function<void(QPointer<QObject> context, FileItem item, QString newName)> renameFileItem;

    // The process's set, with every operation at its default until it is replaced.
    static ExplorerServices& instance();
    // Puts every operation back to its default (tests only).
    static void resetForTests();
};
