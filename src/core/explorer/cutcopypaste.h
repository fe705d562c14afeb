#pragma once

#include "rclone/fileitem.h"

#include <QList>

// The window process's clipboard of listing entries (not the system clipboard), with the
// flag that says whether the next paste moves them. The list is its own: a list given to it
// is copied, and clearItems replaces the list, so a list a paste already took stays intact.
class CutCopyPaste {
public:
    static QList<FileItem> items;
    // Meaningful only while items is not empty.
    static bool isCut;

    static void copyItem(const FileItem& item);
    static void cutItem(const FileItem& item);
    // An empty list changes nothing.
    static void copyItems(const QList<FileItem>& list);
    static void cutItems(const QList<FileItem>& list);
    static void clearItems();
    static bool hasItems() { return !items.isEmpty(); }
    // The path of each item, one debug line each.
    static void toStringItems();
};
