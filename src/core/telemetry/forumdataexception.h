#pragma once

#include <QString>

#include <stdexcept>

// A failure of the forum's topic list that the feature news tab shows as it stands.
class ForumDataException : public std::runtime_error {
public:
    explicit ForumDataException(const QString& message)
        : std::runtime_error(QString(QStringLiteral("ForumDataException: ") + message).toStdString()), m_message(message)
    {
    }

    const QString& message() const { return m_message; }
    // "ForumDataException: " followed by the message.
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_message;
};
