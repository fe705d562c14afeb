#include "explorer/fileitemsmimedata.h"

FileItemsMimeData::FileItemsMimeData(QList<FileItem> items) : m_items(std::move(items))
{
    // A marker format so that other applications see a typed drag; the content stays here.
    setData(QString::fromLatin1(kFormat), QByteArray::number(m_items.size()));
}

const FileItemsMimeData* FileItemsMimeData::from(const QMimeData* data)
{
    return qobject_cast<const FileItemsMimeData*>(data);
}
