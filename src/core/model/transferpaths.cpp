/*
 * Cuts "/"-separated paths purely as text, without looking at a disk, so "." and ".." count as
 * ordinary elements.
 */
#include "transferpaths.h"

#include <QStringList>

namespace transferpaths {

QString lastPathElement(const QString& path)
{
    QString text = path;
    // Stopping at one character keeps a root: "/" and "//" both give "/".
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || text.size() == 1 ? text : text.mid(slash + 1);
}

QString getParentPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const bool absolute = path.startsWith(QLatin1Char('/'));
    // Skipping empty parts merges separators, "/a//b/" giving "a" and "b", but also loses the
    // leading one, hence `absolute`.
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();  // only separators: the root
    parts.removeLast();
    if (parts.isEmpty())
        return QString();  // "/" or "."
    const QString parent = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + parent : parent;
}

QString removePrefix(const QString& prefix, const QString& path)
{
    const qsizetype colon = prefix.indexOf(QLatin1Char(':'));
    // With prefix "remote:a", root is "a" and path "a/b" gives "b".
    const QString root = colon < 0 ? prefix : prefix.mid(colon + 1);
    if (!path.startsWith(root))
        return path;
    QString rest = path.mid(root.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

} // namespace transferpaths
