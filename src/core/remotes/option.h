#pragma once

#include "remotes/example.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One configuration option of an rclone backend, with the text value of the form field that
// shows it.
class Option {
public:
    QString name;
    QString fieldName;
    // rclone's help text with every line feed replaced by a blank.
    QString help;
    std::optional<QString> groups;
    // Limits the option to some values of the backend's own "provider" option: absent or
    // empty means every provider, "!a,b" every provider but a and b, anything else that one.
    std::optional<QString> provider;
    QList<Example> examples;
    bool required = false;
    bool isPassword = false;
    bool advanced = false;
    QString defaultStr;
    // rclone's own default text, which stays when a fix-up gives a new remote another
    // defaultStr: what a stored remote without a value of this option has.
    QString rcloneDefaultStr;
    QString type;
    // The text value of the form field, starting as defaultStr; it is what is sent to
    // rclone. The form writes it back when the user edits the field.
    QString value;
    // True once the value was changed in the form (or by a preset or fix-up); only modified
    // options are sent when a remote is created or updated.
    bool modified = false;

    // "Name", "Help" (text) and "Required", "IsPassword", "Advanced" (bool) and "Type" (text)
    // are required; "FieldName", "DefaultStr" default to the empty text, "Groups" and
    // "Provider" to none, "Examples" to an empty list. A required key that is absent or of
    // another kind, or an optional one of another kind, raises JsonTypeError.
    static Option fromJson(const QJsonObject& json);

    // Every field of source, the examples copied one by one, and the value reset to
    // source.defaultStr (not the source's current text).
    static Option copy(const Option& source);

    // The current text of the form field.
    QString text() const { return value; }
};
