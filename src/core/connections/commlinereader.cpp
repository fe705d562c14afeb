/*
 * Keeps an unfinished line between calls of append, so a message split over several reads comes
 * out whole.
 */
#include "connections/commlinereader.h"

bool CommLineReader::append(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (c == '\n') {
            const QString message = QString::fromLatin1(m_current).trimmed();
            if (!message.isEmpty())
                m_messages.append(message);
            m_current.clear();
        } else {
            // The newline is not counted: 4096 bytes pass, the 4097th fails.
            if (m_current.size() >= kMaxLineLength)
                return false;
            m_current.append(c);
        }
    }
    return true;
}

QStringList CommLineReader::takeMessages()
{
    return std::exchange(m_messages, {});
}
