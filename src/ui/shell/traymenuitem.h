#pragma once

#include <QList>
#include <QString>

// One entry of the tray icon's context menu. Separators are disabled entries without key
// or label; a submenu entry holds its entries.
struct TrayMenuItem {
    enum class Type { normal, checkbox, separator, submenu };

    int id = 0;
    QString key;
    Type type = Type::normal;
    QString label;
    QString iconPath;
    bool checked = false;
    bool disabled = false;
    QList<TrayMenuItem> submenu;

    // "normal", "checkbox", "separator" or "submenu".
    QString typeName() const;

    bool operator==(const TrayMenuItem&) const = default;
};
