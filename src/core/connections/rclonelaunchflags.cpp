#include "connections/rclonelaunchflags.h"

#include "util/logsafe.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// A piece of the global flags as rclone reads it: a flag with its value, or what stays on the
// command line.
struct Flag {
    QString name;  // the long name without its dashes; empty for what has no value
    std::optional<QString> value;
    QStringList pieces;  // what stays on the command line when there is no value
};

const QString kEndOfFlags = QStringLiteral("--");

bool isLongFlag(const QString& piece)
{
    static const QRegularExpression pattern(QStringLiteral("^--[A-Za-z0-9][A-Za-z0-9_-]*(=|$)"));
    return pattern.match(piece).hasMatch();
}

// "-v", "-vvf": one or more one-letter flags.
bool isShortGroup(const QString& piece)
{
    return piece.size() >= 2 && piece.at(0) == u'-' && piece.at(1).isLetterOrNumber();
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

// A group of one-letter flags read as rclone reads it: each letter is a flag; one that takes a
// value takes the rest of the piece (after an optional "="), or the next piece when nothing is
// left; "=" after any letter gives it the rest of the piece. The letters without a value stay
// together on the command line. Advances `index` past the pieces used.
QList<Flag> readShortGroup(const QStringList& pieces, qsizetype& index, const RcloneFlagKinds& kinds)
{
    const QString& piece = pieces.at(index);
    QList<Flag> flags;
    QString letters;
    for (qsizetype at = 1; at < piece.size(); ++at) {
        const QChar letter = piece.at(at);
        const QString name = kinds.shorthands.value(letter);
        const bool equals = at + 1 < piece.size() && piece.at(at + 1) == u'=';
        if (name.isEmpty() || (!equals && !kinds.withValue.contains(name))) {
            letters += letter;
            continue;
        }
        Flag flag;
        flag.name = name;
        if (equals) {
            flag.value = piece.mid(at + 2);
        } else if (at + 1 < piece.size()) {
            flag.value = piece.mid(at + 1);
        } else if (index + 1 < pieces.size()) {
            flag.value = pieces.at(++index);
        } else {
            letters += letter;  // no value: rclone says so
            break;
        }
        flags.append(flag);
        break;
    }
    if (!letters.isEmpty()) {
        Flag rest;
        rest.pieces.append(u'-' + letters);
        flags.prepend(rest);
    }
    return flags;
}

// The pieces as rclone reads them, in their order.
QList<Flag> readFlags(const QStringList& pieces, const RcloneFlagKinds& kinds)
{
    QList<Flag> flags;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece == kEndOfFlags) {
            // What follows is no flag to rclone.
            Flag rest;
            rest.pieces = pieces.mid(i);
            flags.append(rest);
            break;
        }
        if (isShortGroup(piece) && !kinds.shorthands.isEmpty()) {
            flags += readShortGroup(pieces, i, kinds);
            continue;
        }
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
    return flags;
}

// The values of a list of comma-separated values given more than once, as one: rclone reads
// each value as comma-separated fields and adds them up, an empty value adding none.
QString joinedSlice(const QStringList& values)
{
    QStringList fields;
    for (const QString& value : values) {
        if (!value.isEmpty())
            fields.append(value);
    }
    return fields.join(u',');
}

} // namespace

RcloneFlagKinds RcloneFlagKinds::fromHelp(const QString& helpText)
{
    // "  -v, --verbose count    Print lots more stuff", "      --fast-list    Use recursive
    // list": the name, one blank and the type when there is one, then the description after
    // two or more blanks (or nothing).
    static const QRegularExpression line(QStringLiteral(
        "^\\s*(?:-([A-Za-z0-9]), )?--([A-Za-z0-9][A-Za-z0-9_-]*)(?: ([A-Za-z][A-Za-z0-9]*))?(?:\\s{2,}|\\s*$)"));
    RcloneFlagKinds kinds;
    for (const QString& text : helpText.split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(2);
        const QString type = match.captured(3);
        if (type.isEmpty() || type == QLatin1String("count")) {
            kinds.switches.insert(name);
        } else {
            kinds.withValue.insert(name);
            if (type == QLatin1String("stringArray"))
                kinds.arrays.insert(name);
            else if (type == QLatin1String("stringSlice"))
                kinds.slices.insert(name);
        }
        if (match.hasCaptured(1) && !match.captured(1).isEmpty())
            kinds.shorthands.insert(match.captured(1).at(0), name);
    }
    return kinds;
}

QString RcloneFlagKinds::toHelp() const
{
    QHash<QString, QChar> letters;
    for (auto it = shorthands.cbegin(); it != shorthands.cend(); ++it)
        letters.insert(it.value(), it.key());
    QStringList names = QStringList(withValue.cbegin(), withValue.cend()) + QStringList(switches.cbegin(), switches.cend());
    names.sort();
    QString text;
    for (const QString& name : std::as_const(names)) {
        const QChar letter = letters.value(name);
        text += letter.isNull() ? QStringLiteral("      --") : QStringLiteral("  -") + letter + QStringLiteral(", --");
        text += name;
        if (arrays.contains(name))
            text += QStringLiteral(" stringArray");
        else if (slices.contains(name))
            text += QStringLiteral(" stringSlice");
        else if (withValue.contains(name))
            text += QStringLiteral(" string");
        text += u'\n';
    }
    return text;
}

bool RcloneLaunchFlags::needsKinds(const QStringList& pieces)
{
    QSet<QString> named;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece == kEndOfFlags)
            break;
        if (isShortGroup(piece))
            return true;
        if (!isLongFlag(piece))
            continue;
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0 && i + 1 < pieces.size())
            return true;
        const QString variable = variableName(equals < 0 ? piece.mid(2) : piece.mid(2, equals - 2));
        if (named.contains(variable))
            return true;
        named.insert(variable);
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
    const QList<Flag> flags = readFlags(pieces, kinds);
    // The values of each variable, in their order, and where it was given last.
    QHash<QString, QStringList> values;
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const Flag& flag = flags.at(i);
        if (!flag.value)
            continue;
        values[variableName(flag.name)].append(*flag.value);
        last.insert(variableName(flag.name), i);
    }
    RcloneLaunchFlags result;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const Flag& flag = flags.at(i);
        if (!flag.value) {
            result.arguments += flag.pieces;
            continue;
        }
        const QString variable = variableName(flag.name);
        if (last.value(variable) != i)
            continue;
        const QStringList& given = values.value(variable);
        if (given.size() == 1) {
            result.environment.append({variable, given.first()});
        } else if (kinds.isEmpty() || kinds.arrays.contains(flag.name)) {
            if (!result.unwritable)
                result.unwritable = Unwritable{QStringLiteral("--") + flag.name, kinds.isEmpty()};
        } else if (kinds.slices.contains(flag.name)) {
            result.environment.append({variable, joinedSlice(given)});
        } else {
            // One value: the last one given, as on the command line.
            result.environment.append({variable, given.last()});
        }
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
