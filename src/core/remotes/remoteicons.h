#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The two tables every remote icon is chosen from. Values are file names of our own SVG
// drawings under the resource folder below; core only names them, the ui loads them.
namespace remoteicons {

inline const QString kFolder = QStringLiteral(":/icons/remote_icons/");

// Keyed by a provider table display name or by a provider value (36 entries).
const QHash<QString, QString>& providerIcons();
// Keyed by lower-case backend type (62 entries); "local" is the fallback of every lookup.
const QHash<QString, QString>& typeIcons();
// kFolder + file name.
QString assetPath(const QString& fileName);
// The resource path of the 20 px row icon of a backend type name ("iCloud Drive" is
// "iclouddrive"; a miss gives the local icon).
QString iconPathForType(const QString& typeName);
QString localIconPath();
// Every file name of both tables, each once.
QStringList allFileNames();

} // namespace remoteicons
