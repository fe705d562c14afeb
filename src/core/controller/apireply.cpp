/*
 * Parses a reply body and gives its top-level JSON object. Text that does not parse raises
 * JsonTypeError with the parser's message.
 */
#include "apireply.h"

#include "model/jsontypeerror.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace apireply {

QJsonObject decodeObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonTypeError(QStringLiteral("FormatException: ") + error.errorString());
    // Needed because object() on an array such as [1] gives an empty object, which would pass for
    // an empty reply.
    if (!document.isObject())
        throw JsonTypeError(QStringLiteral("the reply is not a JSON object"));
    return document.object();
}

} // namespace apireply
