#pragma once

#include "rclone/fileitem.h"

#include <QList>

// The window process's clipboard of listing entries (not the system clipboard), with the
// flag that says whether the next paste moves them. The list is its own: a list given to it
// is held as a value (shared until either side changes it, so a selection of a few hundred
// thousand entries is not copied here), and clearItems replaces the list, so a list a paste
// already took stays intact.
class CutCopyPaste {
public:
    QList<FileItem> items;
    // Meaningful only while items is not empty.
    bool isCut = false;

    void copyItem(const FileItem& item);
    void cutItem(const FileItem& item);
    // An empty list changes nothing.
    void copyItems(const QList<FileItem>& list);
    void cutItems(const QList<FileItem>& list);
    void clearItems();
    bool hasItems() const { return !items.isEmpty(); }
    // The path of each item, one debug line each.
    void toStringItems() const;
};
