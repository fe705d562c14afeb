#pragma once

#include <QString>
#include <QStringList>

// Texts bound for the application log or the call log lose what may be secret. An fs
// string may carry a remote's options inline ("name,key=value:path" or
// ":backend,key=value:path"), among them passwords and tokens: they are left out.
namespace logsafe {

// The fs string without its inline options: "s3,secret=x:bucket/a" gives "s3:bucket/a".
// Texts without options (remote names, local paths, "C:/x") come back unchanged.
QString fs(const QString& fsString);

// `text` with each of `fsStrings` that carries options replaced by its form without them
// (rclone echoes the fs strings it was given in its messages).
QString text(QString text, const QStringList& fsStrings);

} // namespace logsafe
