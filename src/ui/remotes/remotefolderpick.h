#pragma once

#include "rclone/fileitem.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace remotefolderpick {

// The remote and folder picker of the remote form's folder buttons: opens over `context` on
// `remoteName` and `initPath` when given, and gives the chosen item (its remote and path), or
// none when cancelled. The one place where the form reaches the shared picker.
QCoro::Task<std::optional<FileItem>> pickRemoteFolder(QWidget* context, std::optional<QString> remoteName,
                                                      QString initPath);

} // namespace remotefolderpick
