#include "util/logsafe.h"

#include "util/remotepath.h"

#include <QRegularExpression>

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-';
}

bool isKeyChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}

bool endsOption(const QString& text, qsizetype at)
{
    return at < text.size() && (text.at(at) == u',' || text.at(at) == u':');
}

// The end of the option value that starts at `at`: the index of the "," or ":" after it,
// or -1 when none follows it.
qsizetype valueEnd(const QString& text, qsizetype at)
{
    static const QString escapedQuote = QStringLiteral("\\\"");
    if (text.mid(at, 2) == escapedQuote) {
        qsizetype close = at + 2;
        for (;;) {
            close = text.indexOf(escapedQuote, close);
            if (close < 0)
                return -1;
            if (text.mid(close + 2, 2) != escapedQuote)
                break;
            close += 4;  // a doubled quote stands for one inside the value
        }
        at = close + 2;
    } else if (at < text.size() && (text.at(at) == u'\'' || text.at(at) == u'"')) {
        const QChar quote = text.at(at);
        qsizetype close = at + 1;
        for (;;) {
            close = text.indexOf(quote, close);
            if (close < 0)
                return -1;
            if (close + 1 >= text.size() || text.at(close + 1) != quote)
                break;
            close += 2;
        }
        at = close + 1;
    } else {
        while (at < text.size() && text.at(at) != u',' && text.at(at) != u':' && text.at(at) != u'\n')
            ++at;
    }
    return endsOption(text, at) ? at : -1;
}

// The index of the ":" that ends the options starting with the "," at `comma`, or -1 when
// what follows is not a run of options (",key=value", or ",key" alone) ending at ":" with
// at least one value among them.
qsizetype optionsEnd(const QString& text, qsizetype comma)
{
    qsizetype at = comma;
    bool withValue = false;
    while (at < text.size() && text.at(at) == u',') {
        const qsizetype key = ++at;
        while (at < text.size() && isKeyChar(text.at(at)))
            ++at;
        if (at == key)
            return -1;
        if (endsOption(text, at))
            continue;
        if (at >= text.size() || text.at(at) != u'=')
            return -1;
        at = valueEnd(text, at + 1);
        if (at < 0)
            return -1;
        withValue = true;
    }
    return withValue && at < text.size() && text.at(at) == u':' ? at : -1;
}

} // namespace

namespace logsafe {

QString fs(const QString& fsString)
{
    // A remote name, optionally preceded by ":" (an on-the-fly backend), then "," and the
    // options up to the first ":" outside quotes.
    static const QRegularExpression name(QStringLiteral("^:?[\\w.\\- ]+$"));
    const qsizetype comma = fsString.indexOf(u',');
    if (comma <= 0)
        return fsString;
    const QString head = fsString.left(comma);
    if (!name.match(head).hasMatch())
        return fsString;
    const qsizetype colon = remotepath::optionsEnd(fsString, comma + 1);
    // No closing ":": the whole rest may be options.
    return colon < 0 ? head : head + fsString.mid(colon);
}

QString text(QString text)
{
    qsizetype comma = 0;
    while ((comma = text.indexOf(u',', comma)) >= 0) {
        if (comma > 0 && isNameChar(text.at(comma - 1))) {
            const qsizetype end = optionsEnd(text, comma);
            if (end > 0)
                text.remove(comma, end - comma);
        }
        ++comma;
    }
    return text;
}

QString text(QString text, const QStringList& fsStrings)
{
    for (const QString& fsString : fsStrings) {
        const QString safe = fs(fsString);
        if (safe != fsString)
            text.replace(fsString, safe);
    }
    return logsafe::text(std::move(text));
}

QStringList flags(const QStringList& arguments)
{
    QStringList safe;
    safe.reserve(arguments.size());
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            safe.append(argument);
        else if (!argument.startsWith(u'-'))
            safe.append(kMask);
        else if (const qsizetype equals = argument.indexOf(u'='); equals > 0)
            safe.append(argument.left(equals + 1) + kMask);
        else
            safe.append(argument);
    }
    return safe;
}

} // namespace logsafe
