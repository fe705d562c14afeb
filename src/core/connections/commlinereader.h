#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Splits what arrives on an inter-window connection into messages: one message per line,
// each byte one character, white space trimmed at both ends, empty lines skipped. A line
// longer than kMaxLineLength (a peer that never sends a newline) makes append fail; the
// caller then cuts the connection.
class CommLineReader {
public:
    static constexpr qsizetype kMaxLineLength = 4096;

    // Adds received bytes; false once a line has grown past the bound.
    bool append(QByteArrayView bytes);
    // The complete messages received so far, oldest first; they are removed from the reader.
    QStringList takeMessages();

private:
    QByteArray m_current;
    QStringList m_messages;
};
