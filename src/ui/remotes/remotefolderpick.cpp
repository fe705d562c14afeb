#include "remotes/remotefolderpick.h"

#include "kit/dlgutil.h"

namespace remotefolderpick {

QCoro::Task<std::optional<FileItem>> pickRemoteFolder(QWidget* context, std::optional<QString>, QString)
{
    // The shared remote and folder picker is not part of the application yet.
    showFeatureComingSoonDialog(context);
    co_return std::nullopt;
}

} // namespace remotefolderpick
