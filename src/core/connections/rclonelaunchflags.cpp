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

bool isValue(const QString& piece)
{
    static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9.]"));
    return !piece.isEmpty() && (!piece.startsWith(u'-') || negativeNumber.match(piece).hasMatch());
}

} // namespace

QString RcloneLaunchFlags::variableName(const QString& name)
{
    QString variable = name.toUpper();
    variable.replace(u'-', u'_');
    return QStringLiteral("RCLONE_") + variable;
}

RcloneLaunchFlags RcloneLaunchFlags::fromPieces(const QStringList& pieces)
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
                if (i + 1 < pieces.size() && isValue(pieces.at(i + 1))) {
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
