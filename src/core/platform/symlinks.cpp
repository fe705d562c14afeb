/*
 * Resolves an absolute path piece by piece: a stack of pending parts is consumed from the front,
 * and a link's target is pushed back onto it, so links inside targets are followed too.
 */
#include "platform/symlinks.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace symlinks {

namespace {

// Symlinks followed along one path at most, as the kernel's own limit.
constexpr int kMostLinks = 40;

} // namespace

QString followLinks(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(u'/'))
        return clean;
    QStringList pending = clean.split(u'/', Qt::SkipEmptyParts);
    QString resolved;  // empty for "/"
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        // `resolved` holds no symlink: its parent is the folder ".." leads to.
        if (part == QLatin1String("..")) {
            // At the root there is no slash to find, so -1 is clamped to 0 and ".." stays at "/".
            resolved.truncate(std::max<qsizetype>(0, resolved.lastIndexOf(u'/')));
            continue;
        }
        const QString candidate = resolved + u'/' + part;
        char target[PATH_MAX];
        const ssize_t length =
            links < kMostLinks ? ::readlink(QFile::encodeName(candidate).constData(), target, sizeof target) : -1;
        // Not a link, missing, unreadable or past the link limit: the part is kept as written. A
        // target that fills the buffer may be cut short, so it is not followed.
        if (length <= 0 || size_t(length) >= sizeof target) {
            resolved = candidate;
            continue;
        }
        ++links;
        const QString linked = QFile::decodeName(QByteArray(target, length));
        if (linked.startsWith(u'/'))
            resolved.clear();
        pending = linked.split(u'/', Qt::SkipEmptyParts) + pending;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
}

} // namespace symlinks
