#include "mounts/hostplaces.h"

#include "util/remotepath.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace hostplaces {

namespace {

// Places followed for one job place at most: an alias loop ends here.
constexpr int kMostPlaces = 32;

// Remotes that stand for, or wrap, the place in their "remote" option with the same folder
// names (a chunker, hasher or compress remote renames files only, never folders).
bool wrapsWithPlainNames(const QString& type)
{
    static const QStringList types{QStringLiteral("alias"), QStringLiteral("chunker"), QStringLiteral("hasher"),
                                   QStringLiteral("compress"), QStringLiteral("cache")};
    return types.contains(type);
}

// "C:", "C:/x", and "C:x", which the application writes for "x" on the drive's root.
bool isDrivePath(const QString& text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return drive.match(text).hasMatch();
}

bool isAbsolute(const QString& path, bool windows)
{
    if (windows)
        return isDrivePath(path) || path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
    return path.startsWith(u'/');
}

// One place as rclone parses it: a local path, or a remote's config string ("name",
// "name,key=value", ":backend,key=value") with the path after its colon.
struct Place {
    bool local = false;
    QString path;
    QString name;
    // The place's text up to and including the colon that ends the config string.
    QString prefix;
    QMap<QString, QString> overrides;
};

// The "key=value" parameters of a config string; a value may be quoted with ' or " (the
// quote doubled inside it), a key alone stands for "true".
QMap<QString, QString> parameters(const QString& text)
{
    QMap<QString, QString> found;
    qsizetype i = 0;
    while (i < text.size()) {
        QString key;
        while (i < text.size() && text.at(i) != u'=' && text.at(i) != u',')
            key += text.at(i++);
        QString value = QStringLiteral("true");
        if (i < text.size() && text.at(i) == u'=') {
            ++i;
            value.clear();
            if (i < text.size() && (text.at(i) == u'"' || text.at(i) == u'\'')) {
                const QChar quote = text.at(i++);
                while (i < text.size()) {
                    if (text.at(i) == quote) {
                        if (i + 1 < text.size() && text.at(i + 1) == quote) {
                            value += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text.at(i++);
                }
            }
            while (i < text.size() && text.at(i) != u',')
                value += text.at(i++);
        }
        ++i;  // the comma
        key = key.trimmed().replace(u'-', u'_');
        if (!key.isEmpty())
            found.insert(key, value);
    }
    return found;
}

Place parse(const QString& fs, bool windows)
{
    Place place;
    place.local = true;
    place.path = fs;
    // On Windows "C:" is a drive, never a remote, and "\\server\share" a network folder.
    if (windows && isAbsolute(fs, true))
        return place;
    qsizetype i = fs.startsWith(u':') ? 1 : 0;
    while (i < fs.size() && fs.at(i) != u':' && fs.at(i) != u',') {
        // A separator before the colon makes it a path ("./a:b", "/x:y").
        if (fs.at(i) == u'/' || fs.at(i) == u'\\')
            return place;
        ++i;
    }
    if (i >= fs.size() || i == 0 || (i == 1 && fs.startsWith(u':')))
        return place;
    const QString name = fs.left(i);
    qsizetype colon = i;
    if (fs.at(i) == u',') {
        colon = remotepath::optionsEnd(fs, i + 1);
        if (colon < 0)
            return place;
        place.overrides = parameters(fs.mid(i + 1, colon - i - 1));
    }
    place.local = false;
    place.name = name;
    place.prefix = fs.left(colon + 1);
    place.path = fs.mid(colon + 1);
    return place;
}

// A folder of a Windows host with "/" for "\", cleaned the way the host cleans it: the
// "\\?\" prefix dropped, "." and ".." taken from the text without going above the drive or the
// share ("C:\a\..\..\b" is "C:/b"), no trailing separator, "C:" for a drive's root and "C:/x"
// for "C:x". Done here rather than by QDir, which keeps the drive letter only when the
// application itself runs on Windows.
QString cleanedWindowsPath(const QString& folder)
{
    QString path = folder;
    path.replace(u'\\', u'/');
    if (path.startsWith(QLatin1String("//?/UNC/"), Qt::CaseInsensitive))
        path = u'/' + path.mid(7);
    else if (path.startsWith(QLatin1String("//?/")))
        path = path.mid(4);
    QString root;
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (isDrivePath(path)) {
        root = path.left(2);
        parts = path.mid(2).split(u'/', Qt::SkipEmptyParts);
    } else if (path.startsWith(QLatin1String("//"))) {
        // "//server/share": the share is the root.
        root = QStringLiteral("/");
        for (int i = 0; i < 2 && !parts.isEmpty(); ++i)
            root += u'/' + parts.takeFirst();
    } else if (!path.startsWith(u'/')) {
        // Relative: a ".." that goes above it stays.
        QStringList kept;
        for (const QString& part : std::as_const(parts)) {
            if (part == QLatin1String("."))
                continue;
            if (part == QLatin1String("..") && !kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else
                kept.append(part);
        }
        return kept.join(u'/');
    }
    QStringList kept;
    for (const QString& part : std::as_const(parts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    if (kept.isEmpty())
        return root.isEmpty() ? QStringLiteral("/") : root;
    return root + u'/' + kept.join(u'/');
}

// A path cleaned the way Go's path.Clean does ("" for an empty one).
QString cleanedPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QString clean = QDir::cleanPath(path);
    return clean == QLatin1String(".") ? QString() : clean;
}

// `path` inside the place `base`, as rclone joins a wrapping remote's "remote" option with
// the path it is given: the path goes below the base's own path, from its root when the base
// names a remote with an empty path.
QString joined(const QString& base, const QString& path, bool windows)
{
    QString inner = path;
    if (windows)
        inner.replace(u'\\', u'/');
    while (inner.startsWith(u'/'))
        inner.remove(0, 1);
    if (inner.isEmpty())
        return base;
    const Place place = parse(base, windows);
    if (place.local) {
        const QString folder = place.path.isEmpty() ? inner : place.path + u'/' + inner;
        return windows ? cleanedWindowsPath(folder) : cleanedPath(folder);
    }
    return place.prefix + cleanedPath(place.path + u'/' + inner);
}

// A union's upstream without its policy suffix.
QString withoutUnionPolicy(QString upstream)
{
    for (const char* suffix : {":ro", ":nc", ":writeback"}) {
        if (upstream.endsWith(QLatin1String(suffix)) && upstream.size() > int(qstrlen(suffix))) {
            upstream.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    }
    return upstream;
}

// The places a combine remote's path reaches: the upstream whose folder name it lies in,
// joined with the rest; at or above upstream folders, every upstream below it.
QStringList combined(const QString& upstreams, const QString& path, bool windows)
{
    const QString wanted = cleanedPath(QString(path).remove(QRegularExpression(QStringLiteral("^/+"))));
    QStringList places;
    for (const QString& entry : spaceSeparated(upstreams)) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString folder = cleanedPath(entry.left(equals));
        const QString fs = entry.mid(equals + 1);
        if (wanted.isEmpty() || folder.startsWith(wanted + u'/') || folder == wanted)
            places.append(fs);
        else if (wanted.startsWith(folder + u'/'))
            places.append(joined(fs, wanted.mid(folder.size() + 1), windows));
    }
    return places;
}

} // namespace

QStringList spaceSeparated(const QString& option)
{
    QStringList values;
    qsizetype i = 0;
    while (i < option.size()) {
        while (i < option.size() && option.at(i).isSpace())
            ++i;
        if (i >= option.size())
            break;
        QString value;
        if (option.at(i) == u'"') {
            ++i;
            while (i < option.size()) {
                if (option.at(i) == u'"') {
                    if (i + 1 < option.size() && option.at(i + 1) == u'"') {
                        value += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += option.at(i++);
            }
        }
        while (i < option.size() && !option.at(i).isSpace())
            value += option.at(i++);
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

QString comparable(const QString& folder, const Host& host)
{
    if (!host.windows) {
        const QString clean = QDir::cleanPath(folder);
        return host.thisMachine ? symlinks::followLinks(clean) : clean;
    }
    return cleanedWindowsPath(folder).toLower();
}

bool within(const QString& inner, const QString& outer)
{
    if (outer.isEmpty() || inner.isEmpty())
        return false;
    if (outer == QLatin1String("/"))
        return inner.startsWith(u'/');
    return inner == outer || inner.startsWith(outer + u'/');
}

QCoro::Task<QStringList> foldersOf(QString fs, Host host, Sources sources, std::shared_ptr<QString> unresolved)
{
    const auto cannotFollow = [&unresolved](const QString& why) {
        if (unresolved && unresolved->isEmpty())
            *unresolved = why;
    };
    QStringList folders;
    QStringList pending{fs};
    for (int step = 0; !pending.isEmpty(); ++step) {
        if (step == kMostPlaces) {
            cannotFollow(QStringLiteral("its remotes lead from one to another more than %1 times").arg(kMostPlaces));
            break;
        }
        const QString text = pending.takeFirst();
        const Place place = parse(text, host.windows);
        if (place.local || place.name == QLatin1String(":local")) {
            QString folder = place.path;
            if (!isAbsolute(folder, host.windows)) {
                // Relative to rclone's working folder, which rclone itself knows.
                std::optional<QString> root;
                if (sources.localRoot) {
                    auto ask = sources.localRoot(folder);
                    root = co_await std::move(ask);
                }
                if (!root || root->isEmpty()) {
                    cannotFollow(QStringLiteral("rclone did not say where the relative folder \"%1\" lies").arg(folder));
                    continue;
                }
                folder = *root;
            }
            folders.append(comparable(folder, host));
            continue;
        }
        // A remote is what the rclone that runs it makes of it: its config file may be
        // overridden by rclone's environment, which neither the file nor config/get shows.
        std::optional<QJsonObject> info;
        if (sources.fsInfo) {
            auto ask = sources.fsInfo(text);
            info = co_await std::move(ask);
        }
        if (!info) {
            cannotFollow(QStringLiteral("rclone did not say what the remote \"%1\" is").arg(place.name));
            continue;
        }
        const QJsonObject features = info->value(QStringLiteral("Features")).toObject();
        const bool wraps = features.value(QStringLiteral("WrapFs")).toBool();
        const QString root = info->value(QStringLiteral("Root")).toString();
        if (features.value(QStringLiteral("IsLocal")).toBool() && !wraps) {
            // The local backend, reached directly or through aliases: its root is the folder.
            if (isAbsolute(root, host.windows))
                folders.append(comparable(root, host));
            else
                cannotFollow(QStringLiteral("rclone names no folder of the rclone host for \"%1\"").arg(place.name));
            continue;
        }
        // Another backend: the remote rclone built (the place's own, or the one its aliases
        // lead to), whose options tell what it wraps. rclone marks the name of a remote built
        // with options beyond its config file ("name{hash}"): those of the place itself are
        // known here, those of rclone's environment are not.
        const QString built = info->value(QStringLiteral("Name")).toString();
        const qsizetype mark = built.indexOf(u'{');
        const QString name = built.left(mark);
        if (name.isEmpty()) {
            cannotFollow(QStringLiteral("rclone did not say which remote \"%1\" is").arg(place.name));
            continue;
        }
        if (mark >= 0) {
            bool ownOptionsOnly = false;
            if (name == place.name && !place.overrides.isEmpty()) {
                // Without the place's options, rclone's own: unmarked, the environment adds none.
                auto bare = sources.fsInfo(name + u':');
                const std::optional<QJsonObject> plain = co_await std::move(bare);
                ownOptionsOnly = plain && plain->value(QStringLiteral("Name")).toString() == name;
            }
            if (!ownOptionsOnly) {
                cannotFollow(QStringLiteral("rclone's environment changes the options of the remote \"%1\": what it "
                                            "stands for is not known")
                                 .arg(name));
                continue;
            }
        }
        QString type;
        QJsonObject options;
        if (name.startsWith(u':')) {
            type = name.mid(1);
        } else if (sources.remoteConfig) {
            auto config = sources.remoteConfig(name);
            options = co_await std::move(config);
            type = options.value(QStringLiteral("type")).toString();
        }
        if (name == place.name) {
            for (auto it = place.overrides.cbegin(); it != place.overrides.cend(); ++it)
                options.insert(it.key(), it.value());
        }
        // The path inside the remote, as rclone cleaned it.
        const QString path = root;
        const QString remote = options.value(QStringLiteral("remote")).toString();
        if (wrapsWithPlainNames(type) || type == QLatin1String("crypt")) {
            if (remote.isEmpty()) {
                cannotFollow(QStringLiteral("the %1 remote \"%2\" names no remote it stands for").arg(type, name));
                continue;
            }
        }
        if (wrapsWithPlainNames(type)) {
            pending.append(joined(remote, path, host.windows));
        } else if (type == QLatin1String("crypt")) {
            // With encrypted folder names the path's folder below `remote` is not known here:
            // the whole of `remote` stands for it, so a mount point in it is never missed.
            const bool plainNames =
                options.value(QStringLiteral("filename_encryption")).toString() == QLatin1String("off")
                || options.value(QStringLiteral("directory_name_encryption")).toString() == QLatin1String("false");
            pending.append(plainNames ? joined(remote, path, host.windows) : remote);
        } else if (type == QLatin1String("union")) {
            for (const QString& upstream : spaceSeparated(options.value(QStringLiteral("upstreams")).toString()))
                pending.append(joined(withoutUnionPolicy(upstream), path, host.windows));
        } else if (type == QLatin1String("combine")) {
            pending.append(combined(options.value(QStringLiteral("upstreams")).toString(), path, host.windows));
        } else if (type.isEmpty() || wraps) {
            // Not described by the config file (defined in rclone's environment alone, or a
            // lookup that failed), or wrapping a place in a way not followed here.
            cannotFollow(QStringLiteral("rclone's config does not describe what the remote \"%1\" stands for").arg(name));
        }
        // Any other backend reaches no folder of the host.
    }
    co_return folders;
}

} // namespace hostplaces
