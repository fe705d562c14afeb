#pragma once

#include <QString>

#include <stdexcept>

// Raised by the fromJson functions of the records when a required key is absent or a
// value has another JSON type than the record reads.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
