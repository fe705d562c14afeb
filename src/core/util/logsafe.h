#pragma once

#include <QString>
#include <QStringList>

// Texts bound for the application log, the call log or the screen lose what may be secret.
// An fs string may carry a remote's options inline ("name,key=value:path" or
// ":backend,key=value:path"), among them passwords and tokens: they are left out. Command-line
// flags may carry keys as their values: the values are masked.
namespace logsafe {

// What stands in place of a masked value.
inline const QString kMask = QStringLiteral("***");

// The fs string without its inline options: "s3,secret=x:bucket/a" gives "s3:bucket/a".
// Texts without options (remote names, local paths, "C:/x") come back unchanged.
QString fs(const QString& fsString);

// `text` (a message, a reply body or a log from rclone, which echo the fs strings they were
// given) with the inline options of every fs string in it left out: a run of ",key=value"
// after a name that ends at the ":" before the path goes ("failed for \"s3,secret=x:b\""
// gives "failed for \"s3:b\""). Values may be quoted as rclone reads them ('...', "...") or
// as JSON and Go write a double-quoted one (\"...\"); a quoted value may hold "," and ":".
// Options that are all without a value ("s3,env_auth:") are switches, not secrets, and stay.
QString text(QString text);

// `text` with each of `fsStrings` that carries options replaced by its form without them,
// then as text(text).
QString text(QString text, const QStringList& fsStrings);

// Command-line arguments with every value masked: "--s3-secret-access-key=abc" gives
// "--s3-secret-access-key=***", and an argument that is not a flag (the value of the flag
// before it) becomes "***". Flags without a value stay as they are.
QStringList flags(const QStringList& arguments);

} // namespace logsafe
