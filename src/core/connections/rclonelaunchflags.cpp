#include "connections/rclonelaunchflags.h"

#include "util/logsafe.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

struct Flag {
    QString name;
    std::optional<QString> value;
    QStringList pieces;  // as typed
};

bool isLongFlag(const QString& piece)
{
    static const QRegularExpression pattern(QStringLiteral("^--[A-Za-z0-9][A-Za-z0-9_-]*(=|$)"));
    return pattern.match(piece).hasMatch();
}

// Whether the piece after the flag `name` (given without "=") is the flag's value.
bool takesNext(const QString& name, const QString& next, const RcloneFlagKinds& kinds)
{
    if (kinds.switches.contains(name))
        return false;
    if (kinds.withValue.contains(name))
        return true;
    return !next.isEmpty() && !next.startsWith(QLatin1String("--"));
}

} // namespace

RcloneFlagKinds RcloneFlagKinds::fromHelp(const QString& helpText)
{
    // "  -v, --verbose count    Print lots more stuff", "      --fast-list    Use recursive
    // list": the name, one blank and the type when there is one, then the description after
    // two or more blanks (or nothing).
    static const QRegularExpression line(
        QStringLiteral("^\\s*(?:-[A-Za-z0-9], )?--([A-Za-z0-9][A-Za-z0-9_-]*)(?: ([A-Za-z][A-Za-z0-9]*))?(?:\\s{2,}|\\s*$)"));
    RcloneFlagKinds kinds;
    for (const QString& text : helpText.split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString type = match.captured(2);
        if (type.isEmpty() || type == QLatin1String("count"))
            kinds.switches.insert(name);
        else
            kinds.withValue.insert(name);
    }
    return kinds;
}

bool RcloneLaunchFlags::needsKinds(const QStringList& pieces)
{
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (isLongFlag(pieces.at(i)) && !pieces.at(i).contains(u'='))
            return true;
    }
    return false;
}

QString RcloneLaunchFlags::variableName(const QString& name)
{
    QString variable = name.toUpper();
    variable.replace(u'-', u'_');
    return QStringLiteral("RCLONE_") + variable;
}

RcloneLaunchFlags RcloneLaunchFlags::fromPieces(const QStringList& pieces, const RcloneFlagKinds& kinds)
{
    // Each piece becomes a flag with its value, or stays a piece of its own.
    QList<Flag> flags;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        Flag flag;
        flag.pieces.append(piece);
        if (isLongFlag(piece)) {
            const qsizetype equals = piece.indexOf(u'=');
            if (equals > 0) {
                flag.name = piece.mid(2, equals - 2);
                flag.value = piece.mid(equals + 1);
            } else {
                flag.name = piece.mid(2);
                if (i + 1 < pieces.size() && takesNext(flag.name, pieces.at(i + 1), kinds)) {
                    flag.value = pieces.at(i + 1);
                    flag.pieces.append(pieces.at(++i));
                }
            }
        }
        flags.append(flag);
    }
    QSet<QString> seen;
    QSet<QString> repeated;
    for (const Flag& flag : std::as_const(flags)) {
        if (flag.value && seen.contains(variableName(flag.name)))
            repeated.insert(variableName(flag.name));
        if (flag.value)
            seen.insert(variableName(flag.name));
    }
    RcloneLaunchFlags result;
    for (const Flag& flag : std::as_const(flags)) {
        if (flag.value && !repeated.contains(variableName(flag.name)))
            result.environment.append({variableName(flag.name), *flag.value});
        else
            result.arguments += flag.pieces;
    }
    return result;
}

RcloneLaunchFlags RcloneLaunchFlags::without(const QString& flag) const
{
    RcloneLaunchFlags result = *this;
    result.arguments.removeAll(flag);
    const QString variable = variableName(flag.mid(2));
    result.environment.removeIf([&variable](const QPair<QString, QString>& entry) { return entry.first == variable; });
    return result;
}

bool RcloneLaunchFlags::contains(const QString& flag) const
{
    const QString variable = variableName(flag.mid(2));
    return arguments.contains(flag)
           || std::any_of(environment.cbegin(), environment.cend(),
                          [&variable](const QPair<QString, QString>& entry) { return entry.first == variable; });
}

void RcloneLaunchFlags::addTo(QProcessEnvironment& target) const
{
    for (const auto& [name, value] : environment)
        target.insert(name, value);
}

QString RcloneLaunchFlags::loggedText() const
{
    QStringList names;
    for (const auto& entry : environment)
        names.append(entry.first + u'=' + logsafe::kMask);
    QString text = logsafe::flags(arguments).join(u' ');
    if (!names.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("from the environment: ")
                + names.join(u' ');
    return text;
}
