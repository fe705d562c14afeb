#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Strict reading of the fields of one JSON object (an rclone reply). Every read checks the
// kind of the value: an integer field takes any JSON number and keeps its integer part (cut
// towards zero), a real field any number, a boolean field a JSON boolean, a text field a
// JSON text. An optional field whose key is absent or null reads as unset. The first value
// that does not fit, or a required key that is absent or null, marks the reader as failed
// and names the key; later reads then give unset values.
class JsonFieldReader {
public:
    JsonFieldReader(const QJsonObject& object, QString recordName);

    std::optional<qint64> optionalInt(const QString& key);
    std::optional<double> optionalReal(const QString& key);
    std::optional<bool> optionalBool(const QString& key);
    std::optional<QString> optionalText(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);

    qint64 requiredInt(const QString& key);
    QString requiredText(const QString& key);

    // Records a failure found by the caller (for example in a nested record).
    void fail(const QString& message);

    bool failed() const { return !m_error.isEmpty(); }
    // "<record>: <what did not fit>", empty while nothing failed.
    QString error() const { return m_error; }

private:
    // The value under key when present and not null, and nothing failed yet.
    std::optional<QJsonValue> present(const QString& key);
    void wrongKind(const QString& key, const char* expected, const QJsonValue& value);
    // The present value when it is of the kind `isKind` tests; otherwise a failure (wrong kind) or nothing.
    std::optional<QJsonValue> presentOfKind(const QString& key, bool (QJsonValue::*isKind)() const, const char* expected);
    void missing(const QString& key);

    const QJsonObject& m_object;
    QString m_recordName;
    QString m_error;
};
