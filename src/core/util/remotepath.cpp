/*
 * Moves places between an fs with a path inside it and single-string forms by searching the text
 * for colons and slashes; no file system is touched. makeFsString joins the two parts,
 * getFsAndPath and getFsPath split them, and the slash helpers tidy what comes out. Apart from the
 * selected connection's operating system, results depend on the arguments alone.
 */
#include "util/remotepath.h"

#include "rclone/api.h"

namespace remotepath {

bool selectedHostIsWindows()
{
    const ConnectionInfoPtr connection = API::selectedConnection();
    return connection && connection->os() == QLatin1String("windows");
}

bool isLocalFs(const std::optional<QString>& fs)
{
    if (!fs)
        return false;
    if (*fs == QLatin1String("/"))
        return true;
    return fs->size() == 3 && fs->mid(1) == QLatin1String(":/");
}

FsString makeFsString(const QString& fs, const QString& path, std::optional<bool> windowsHost)
{
    if (!isLocalFs(fs))
        return {fs + u':' + path, false};
    // value_or evaluates its argument first, so the selected connection is read even when
    // windowsHost is given; the given value still decides.
    if (windowsHost.value_or(selectedHostIsWindows())) {
        QString root = fs;
        // "C:/" with "/docs" leaves the root "C" and gives "C:/docs".
        root.remove(QStringLiteral(":/"));
        return {root + u':' + path, true};
    }
    // The root "/" adds nothing, so the path brings its own slash: "/" with "/home/a" gives
    // "/home/a".
    return {(fs == QLatin1String("/") ? QString() : fs) + path, true};
}

FsAndPath getFsAndPath(const QString& text)
{
    FsAndPath result;
    const qsizetype driveMarker = text.indexOf(QStringLiteral(":/:"));
    if (driveMarker >= 0) {
        // In "D:/:docs/a" the first colon is at 1, so fs is "D:/"; the search from 3 finds the
        // next colon at 3, leaving "docs/a".
        const qsizetype firstColon = text.indexOf(u':');
        result.fs = text.left(firstColon + 2);  // "D:/"
        const qsizetype following = text.indexOf(u':', firstColon + 2);
        result.path = following >= 0 ? text.mid(following + 1) : QString();
    } else if (const qsizetype lastColon = text.lastIndexOf(u':'); lastColon >= 0) {
        result.fs = text.left(lastColon);
        result.path = text.mid(lastColon + 1);
    } else {
        result.fs = text;
        result.path = text;
    }
    result.path = removeLeadingSlash(result.path);
    return result;
}

QString getParentPath(const QString& path)
{
    QString p = path;
    // Stops at one character, so "/" survives. "a/b/" and "a//b" both give "a", while "/a" gives
    // an empty text.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return {};  // "."
    QString dir = p.left(slash);
    while (dir.endsWith(u'/'))
        dir.chop(1);
    // Only slashes before the last element: the root.
    return dir;
}

FsAndPath getFsPath(const QString& fs, const QString& path, std::optional<bool> windowsHost)
{
    FsAndPath result{fs, path};
    if (isLocalFs(fs)) {
        // On a Windows host "C:/docs/a" splits into "C:/" and "docs/a". The connection is only
        // looked at once the path has the drive form.
        if (path.size() > 2 && path.at(1) == u':' && path.at(2) == u'/'
            && windowsHost.value_or(selectedHostIsWindows())) {
            result.fs = path.left(3);
            result.path = path.mid(3);
        }
    } else if (!fs.endsWith(u':')) {
        result.fs = fs + u':';
    }
    result.path = removeLeadingSlash(result.path);
    return result;
}

QString convertToPosixPath(const QString& text)
{
    QString result = text;
    return result.replace(u'\\', u'/');
}

QString addLeadingSlash(const QString& text)
{
    return text.startsWith(u'/') ? text : u'/' + text;
}

QString removeLeadingSlash(const QString& text)
{
    return text.startsWith(u'/') ? text.mid(1) : text;
}

QString removeTrailingSlash(const QString& text)
{
    return text.endsWith(u'/') ? text.chopped(1) : text;
}

QString deleteColonInString(const QString& text)
{
    return text.endsWith(u':') ? text.chopped(1) : text;
}

QString removePrefix(const QString& prefix, const QString& path)
{
    const qsizetype colon = prefix.indexOf(u':');
    const QString cut = colon >= 0 ? prefix.mid(colon + 1) : prefix;
    if (!path.startsWith(cut))
        return path;
    QString rest = path.mid(cut.size());
    return removeLeadingSlash(rest);
}

QString lastPathElement(const QString& path)
{
    QString text = path;
    while (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash < 0 || text.size() == 1 ? text : text.mid(slash + 1);
}

qsizetype optionsEnd(const QString& fs, qsizetype from)
{
    // A null quote means outside quotes. In "name,key='a:b':path" from 0 the colon at 11 is
    // skipped and 14 is returned; a quote left open gives -1.
    QChar quote;
    for (qsizetype i = from; i < fs.size(); ++i) {
        const QChar c = fs.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u':') {
            return i;
        }
    }
    return -1;
}

} // namespace remotepath
