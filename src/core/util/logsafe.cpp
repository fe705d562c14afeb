#include "util/logsafe.h"

#include <QRegularExpression>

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
    QChar quote;
    for (qsizetype i = comma + 1; i < fsString.size(); ++i) {
        const QChar c = fsString.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u':') {
            return head + fsString.mid(i);
        }
    }
    // No closing ":": the whole rest may be options.
    return head;
}

QString text(QString text, const QStringList& fsStrings)
{
    for (const QString& fsString : fsStrings) {
        const QString safe = fs(fsString);
        if (safe != fsString)
            text.replace(fsString, safe);
    }
    return text;
}

} // namespace logsafe
