#pragma once

#include "rclone/fileitem.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class QWidget;

namespace remotefolderpick {

using Picker = std::function<QCoro::Task<std::optional<FileItem>>(QWidget*, std::optional<QString>, QString)>;

// The remote form's folder picker: the shared remote and folder picker, opened over the form
// on the named remote (when it is configured) at `initPath`, giving the chosen folder (its
// remote and path) or none when cancelled.
Picker forApp(AppContext& app);

} // namespace remotefolderpick
