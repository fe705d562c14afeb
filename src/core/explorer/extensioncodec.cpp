/*
 * Reads a file extension as a four-digit base-37 number, the leftmost character weighing most.
 */
#include "explorer/extensioncodec.h"

#include <stdexcept>

namespace {

constexpr QStringView kAlphabet = u" 0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kLength = 4;

} // namespace

int ExtensionCodec::extToId(const QString& extension)
{
    const QString text = extension.toLower().left(kLength).rightJustified(kLength, QLatin1Char(' '));
    int id = 0;
    for (const QChar c : text) {
        const qsizetype position = kAlphabet.indexOf(c);
        if (position < 0)
            throw std::invalid_argument("Invalid character in extension: " + QString(c).toStdString());
        // "txt" is padded to " txt", digits 0, 30, 34 and 30: the id grows from 0 to 30, 1144 and
        // 42358.
        id = id * int(kAlphabet.size()) + int(position);
    }
    return id;
}

QString ExtensionCodec::extToIdString(const QString& extension)
{
    return QString::number(extToId(extension));
}
