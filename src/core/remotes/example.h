#pragma once

#include <QJsonObject>
#include <QString>

// One suggested value of a backend option, as rclone describes it in config/providers.
class Example {
public:
    QString value;
    QString help;
    QString provider;

    // "Value", "Help" and "Provider" are each optional text (empty when absent); another
    // kind raises JsonTypeError.
    static Example fromJson(const QJsonObject& json);

    bool operator==(const Example& other) const = default;
};
