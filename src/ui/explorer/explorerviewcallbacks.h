#pragma once

#include "rclone/fileitem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The operations the folder tree and the file table hand to their explorer view. The view
// context of each is the widget that asks (dialogs open over it).
struct ExplorerViewCallbacks {
    std::function<void(const FileItem& folder)> onFolderSelected;
    std::function<void(QWidget* context, const FileItem& parent)> onCreateDirectory;
    std::function<void(QWidget* context, const QList<FileItem>& items)> onDelete;
    std::function<void(QWidget* context, const FileItem& target)> onPaste;
    std::function<void(QWidget* context, const FileItem& item)> onRename;
    std::function<void(QWidget* context, const FileItem& folder)> onReload;
    std::function<void(const QList<FileItem>& items, const FileItem& target, bool ctrlHeld, bool isCut,
                       bool isKeyPaste)>
        onDrop;
    std::function<void(QWidget* context, const FileItem& item)> onGetPublicLink;
    std::function<void(QWidget* context, const FileItem& item)> onGetSize;
};
