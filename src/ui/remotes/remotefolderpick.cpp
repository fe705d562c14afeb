/*
 * Builds a picker callback that opens the shared folder dialog, holding the application context by
 * reference, so that context must outlive the callback.
 */
#include "remotes/remotefolderpick.h"

#include "context/corecontext.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"

namespace remotefolderpick {

Picker forApp(AppContext& app)
{
    return [&app](QWidget* context, std::optional<QString> remoteName,
                  QString initPath) -> QCoro::Task<std::optional<FileItem>> {
        BrowseRemoteFolderDialog::Options options;
        if (remoteName) {
            // For an unknown remote both options stay unset, so initPath is dropped too.
            if (const auto item = app.core().remotes().getRemoteItem(*remoteName)) {
                options.remoteItem = *item;
                options.initPath = initPath;
            }
        }
        return BrowseRemoteFolderDialog::showDialog(context, app, std::move(options));
    };
}

} // namespace remotefolderpick
