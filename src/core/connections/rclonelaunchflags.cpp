#include "connections/rclonelaunchflags.h"

#include "util/logsafe.h"

#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace {

// A flag as rclone reads it, with its value.
struct Flag {
    QString name;  // the long name without its dashes
    QString value;
    bool counted = false;  // a counter given without a value: one more
};

using Refusal = RcloneLaunchFlags::Refusal;

const QString kEndOfFlags = QStringLiteral("--");

bool isSeparator(QChar c)
{
    return c == u';' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// "--name" or "--name=value": the name, and the value when there is "=".
bool readLongFlag(const QString& word, QString& name, std::optional<QString>& value)
{
    static const QRegularExpression pattern(QStringLiteral("^--([A-Za-z0-9][A-Za-z0-9_-]*)(=|\\z)"));
    const QRegularExpressionMatch match = pattern.match(word);
    if (!match.hasMatch())
        return false;
    name = match.captured(1);
    value.reset();
    if (!match.captured(2).isEmpty())
        value = word.mid(match.capturedEnd(2));
    return true;
}

// Whether `word`, after a flag of unknown kind given without "=", is its value: anything but
// a long flag.
bool couldBeValue(const QString& word)
{
    return !word.startsWith(kEndOfFlags);
}

Flag withoutValue(const QString& name, const RcloneFlagKinds& kinds)
{
    return kinds.counters.contains(name) ? Flag{name, QString(), true} : Flag{name, QStringLiteral("true")};
}

// The words as rclone reads them from its command line, in their order. Sets the refusal
// (and gives nothing) at the first word that would be an argument of rclone's, and names the
// flags rclone would refuse.
QList<Flag> readFlags(const QStringList& words, const RcloneFlagKinds& kinds, RcloneLaunchFlags& result)
{
    const bool known = !kinds.isEmpty();
    QList<Flag> flags;
    // The flag given just before without a value, which takes none.
    QString switchBefore;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        const int number = int(i) + 1;
        const QString after = std::exchange(switchBefore, QString());
        const bool hasNext = i + 1 < words.size();
        if (word == kEndOfFlags) {
            result.refusal = Refusal{Refusal::Kind::endOfFlags, QString(), number};
            return {};
        }
        QString name;
        std::optional<QString> value;
        if (readLongFlag(word, name, value)) {
            const QString flag = QStringLiteral("--") + name;
            if (known && !kinds.withValue.contains(name) && !kinds.switches.contains(name)) {
                // A flag rclone does not have: a word after it is taken as its value.
                result.rejected.append(flag);
                if (!value && hasNext && couldBeValue(words.at(i + 1)))
                    ++i;
                continue;
            }
            if (value) {
                flags.append(Flag{name, *value});
            } else if (known ? kinds.withValue.contains(name) : hasNext && couldBeValue(words.at(i + 1))) {
                // rclone takes the next word as the value whatever it begins with.
                if (hasNext)
                    flags.append(Flag{name, words.at(++i)});
                else
                    result.rejected.append(flag);
            } else {
                flags.append(withoutValue(name, kinds));
                switchBefore = flag;
            }
            continue;
        }
        if (word.size() >= 2 && word.at(0) == u'-' && word.at(1) != u'-') {
            // One-letter flags: each letter is a flag; one that takes a value takes the rest of
            // the word (after an optional "="), or the next word when nothing is left; "=" after
            // any letter gives it the rest of the word.
            for (qsizetype at = 1; at < word.size(); ++at) {
                const QChar letter = word.at(at);
                const QString letterFlag = letter.isLetterOrNumber() ? QStringLiteral("-") + letter
                                                                      : QStringLiteral("word %1").arg(number);
                const QString letterName = kinds.shorthands.value(letter);
                if (letterName.isEmpty()) {
                    // A letter rclone does not have: the rest of the word, or a word after it,
                    // is taken as its value.
                    result.rejected.append(letterFlag);
                    if ((!known || at + 1 == word.size()) && hasNext && couldBeValue(words.at(i + 1)))
                        ++i;
                    break;
                }
                if (at + 1 < word.size() && word.at(at + 1) == u'=') {
                    flags.append(Flag{letterName, word.mid(at + 2)});
                    break;
                }
                if (kinds.withValue.contains(letterName)) {
                    if (at + 1 < word.size())
                        flags.append(Flag{letterName, word.mid(at + 1)});
                    else if (hasNext)
                        flags.append(Flag{letterName, words.at(++i)});
                    else
                        result.rejected.append(letterFlag);
                    break;
                }
                flags.append(withoutValue(letterName, kinds));
                if (at + 1 == word.size())
                    switchBefore = letterFlag;
            }
            continue;
        }
        if (word.startsWith(kEndOfFlags)) {
            // "---x", "--=x": rclone refuses the syntax.
            result.rejected.append(QStringLiteral("word %1").arg(number));
            continue;
        }
        // A word of its own ("-" included): an argument on rclone's command line.
        result.refusal = Refusal{Refusal::Kind::strayWord, after, number};
        return {};
    }
    return flags;
}

// The value of a counter given as `given`: one more for each time without a value, the
// value itself otherwise. A value that is no number is passed on for rclone to refuse.
QString counterValue(const QList<Flag>& given)
{
    qlonglong count = 0;
    for (const Flag& flag : given) {
        if (flag.counted) {
            ++count;
            continue;
        }
        bool number = false;
        count = flag.value.toLongLong(&number);
        if (!number)
            return flag.value;
    }
    return QString::number(count);
}

// The values of a list of comma-separated values given more than once, as one: rclone reads
// each value as comma-separated fields and adds them up, an empty value adding none.
QString joinedSlice(const QList<Flag>& given)
{
    QStringList fields;
    for (const Flag& flag : given) {
        if (!flag.value.isEmpty())
            fields.append(flag.value);
    }
    return fields.join(u',');
}

enum class CoreKind { value, array, toggle, counter };
struct CoreFlag {
    const char* name;
    CoreKind kind;
    char letter;
};

// Flags every rclone lists, each as rclone lists it: a list that lacks one, or gives one
// another kind, is no list of rclone's flags.
constexpr CoreFlag kCoreFlags[] = {
    {"config", CoreKind::value, 0},     {"transfers", CoreKind::value, 0},  {"log-file", CoreKind::value, 0},
    {"bwlimit", CoreKind::value, 0},    {"header", CoreKind::array, 0},     {"exclude", CoreKind::array, 0},
    {"dry-run", CoreKind::toggle, 'n'}, {"fast-list", CoreKind::toggle, 0}, {"checksum", CoreKind::toggle, 'c'},
    {"verbose", CoreKind::counter, 'v'},
};

bool plausible(const RcloneFlagKinds& kinds)
{
    for (const CoreFlag& core : kCoreFlags) {
        const QString name = QLatin1String(core.name);
        bool listed = false;
        switch (core.kind) {
        case CoreKind::value:
            listed = kinds.withValue.contains(name) && !kinds.arrays.contains(name);
            break;
        case CoreKind::array:
            listed = kinds.arrays.contains(name);
            break;
        case CoreKind::toggle:
            listed = kinds.switches.contains(name) && !kinds.counters.contains(name);
            break;
        case CoreKind::counter:
            listed = kinds.counters.contains(name);
            break;
        }
        if (!listed || (core.letter && kinds.shorthands.value(QLatin1Char(core.letter)) != name))
            return false;
    }
    return true;
}

} // namespace

RcloneFlagKinds RcloneFlagKinds::fromHelp(const QString& helpText)
{
    if (helpText.size() > kMaxHelpSize)
        return {};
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
        // A flag listed twice has the kind of its last line.
        for (QSet<QString>* kind : {&kinds.withValue, &kinds.switches, &kinds.counters, &kinds.arrays, &kinds.slices})
            kind->remove(name);
        if (type.isEmpty() || type == QLatin1String("count")) {
            kinds.switches.insert(name);
            if (!type.isEmpty())
                kinds.counters.insert(name);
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
    return plausible(kinds) ? kinds : RcloneFlagKinds{};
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
        else if (counters.contains(name))
            text += QStringLiteral(" count");
        text += u'\n';
    }
    return text;
}

RcloneLaunchFlags::Words RcloneLaunchFlags::words(const QString& globalFlags)
{
    Words result;
    QString word;
    bool inWord = false;
    auto unclosed = [&result] {
        result.unclosedQuote = int(result.words.size()) + 1;
        result.words.clear();
        return result;
    };
    const QString& text = globalFlags;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            if (close < 0)
                return unclosed();
            word += QStringView(text).mid(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == u'"') {
            qsizetype at = i + 1;
            for (; at < text.size() && text.at(at) != u'"'; ++at) {
                if (text.at(at) == u'\\' && at + 1 < text.size() && QStringView(u"\"\\$`\n").contains(text.at(at + 1))) {
                    ++at;
                    if (text.at(at) != u'\n')
                        word += text.at(at);
                } else {
                    word += text.at(at);
                }
            }
            if (at >= text.size())
                return unclosed();
            inWord = true;
            i = at;
        } else if (c == u'\\') {
            // A backslash keeps the character after it; one before a line break joins the
            // lines; one at the very end stays.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
                continue;
            }
            word += i + 1 < text.size() ? text.at(++i) : c;
            inWord = true;
        } else if (isSeparator(c)) {
            if (inWord)
                result.words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        result.words.append(word);
    return result;
}

bool RcloneLaunchFlags::needsKinds(const QString& globalFlags)
{
    const Words split = words(globalFlags);
    return split.unclosedQuote == 0 && !split.words.isEmpty();
}

QString RcloneLaunchFlags::variableName(const QString& name)
{
    QString variable = name.toUpper();
    variable.replace(u'-', u'_');
    return QStringLiteral("RCLONE_") + variable;
}

RcloneLaunchFlags RcloneLaunchFlags::read(const QString& globalFlags, const RcloneFlagKinds& kinds)
{
    RcloneLaunchFlags result;
    const Words split = words(globalFlags);
    if (split.unclosedQuote > 0) {
        result.refusal = Refusal{Refusal::Kind::unclosedQuote, QString(), split.unclosedQuote};
        return result;
    }
    const QList<Flag> flags = readFlags(split.words, kinds, result);
    if (result.refusal)
        return result;
    // The values of each variable, in their order, and where it was given last.
    QHash<QString, QList<Flag>> given;
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const QString variable = variableName(flags.at(i).name);
        given[variable].append(flags.at(i));
        last.insert(variable, i);
    }
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const QString& name = flags.at(i).name;
        const QString variable = variableName(name);
        if (last.value(variable) != i)
            continue;
        const QList<Flag>& values = given.value(variable);
        if (kinds.counters.contains(name)) {
            result.environment.append({variable, counterValue(values)});
        } else if (values.size() == 1) {
            result.environment.append({variable, values.first().value});
        } else if (kinds.isEmpty() || kinds.arrays.contains(name)) {
            result.environment.clear();
            result.refusal = Refusal{Refusal::Kind::repeated, QStringLiteral("--") + name, 0, kinds.isEmpty()};
            return result;
        } else if (kinds.slices.contains(name)) {
            result.environment.append({variable, joinedSlice(values)});
        } else {
            // One value: the last one given, as on the command line.
            result.environment.append({variable, values.last().value});
        }
    }
    return result;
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
    return names.isEmpty() ? QString() : QStringLiteral("from the environment: ") + names.join(u' ');
}
