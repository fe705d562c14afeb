/*
 * Gives each entry type its fixed text; a value outside the enum falls through to "normal" below.
 */
#include "shell/traymenuitem.h"

QString TrayMenuItem::typeName() const
{
    switch (type) {
    case Type::normal: return QStringLiteral("normal");
    case Type::checkbox: return QStringLiteral("checkbox");
    case Type::separator: return QStringLiteral("separator");
    case Type::submenu: return QStringLiteral("submenu");
    }
    return QStringLiteral("normal");
}
