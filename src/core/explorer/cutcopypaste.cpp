/*
 * Holds copied or cut entries until a paste: each accepted copy or cut replaces the whole list and
 * sets the flag with it.
 */
#include "explorer/cutcopypaste.h"

#include "util/applog.h"

void CutCopyPaste::copyItem(const FileItem& item)
{
    isCut = false;
    items = QList<FileItem>{item};
}

void CutCopyPaste::cutItem(const FileItem& item)
{
    isCut = true;
    items = QList<FileItem>{item};
}

void CutCopyPaste::copyItems(const QList<FileItem>& list)
{
    if (list.isEmpty())
        return;
    isCut = false;
    items = list;
}

void CutCopyPaste::cutItems(const QList<FileItem>& list)
{
    if (list.isEmpty())
        return;
    isCut = true;
    items = list;
}

void CutCopyPaste::clearItems()
{
    // isCut keeps its value, which means nothing while the list is empty.
    items = QList<FileItem>();
}

void CutCopyPaste::toStringItems() const
{
    for (const FileItem& item : std::as_const(items))
        appLogDebug(item.path());
}
