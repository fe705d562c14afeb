/*
 * Provides the file table's replaceable actions, created with defaults on first use and shared
 * across the process. Sync and mount open the coming-soon dialog and ignore their index.
 */
#include "explorertableservices.h"

#include "controller/fileoperation.h"
#include "util/dlgutil.h"
#include "util/snackbar.h"

#include <QWidget>

namespace {

ExplorerTableServices defaults()
{
    ExplorerTableServices services;
    services.showOneTimeSyncDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.showMountDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.rcloneHostIsThisMachine = [] { return FileOperation::rcloneHostIsThisMachine(); };
    services.showTransientMessage = [](QWidget* context, const QString& text, const QColor& background,
                                       int milliseconds) {
        // White is passed explicitly, so the text does not follow the theme, while an invalid
        // background still does.
        showSnackBar(context, text, std::chrono::milliseconds(milliseconds), background, Qt::white);
    };
    return services;
}

} // namespace

ExplorerTableServices& ExplorerTableServices::instance()
{
    static ExplorerTableServices services = defaults();
    return services;
}

void ExplorerTableServices::resetForTests()
{
    // Overwrites the shared object in place, dropping every replacement.
    instance() = defaults();
}
