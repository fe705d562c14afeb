#pragma once

#include "rclone/fileitem.h"

#include <QList>
#include <QMimeData>

// The data of a drag of explorer entries within the application: the dragged FileItem
// records themselves (with their parents and remote items), never serialised.
class FileItemsMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit FileItemsMimeData(QList<FileItem> items);

    const QList<FileItem>& items() const { return m_items; }

    static constexpr const char* kFormat = "application/x-nimbara-file-items";

    // The entries a drag carries when it is a drag of explorer entries, else none.
    static const FileItemsMimeData* from(const QMimeData* data);

private:
    QList<FileItem> m_items;
};
