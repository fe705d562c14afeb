#include "explorer/explorertableservices.h"

#include "explorer/fileoperation.h"
#include "kit/dlgutil.h"
#include "kit/snackbar.h"

#include <QWidget>

ExplorerTableServices ExplorerTableServices::defaults()
{
    ExplorerTableServices services;
    services.showOneTimeSyncDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.showMountDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.rcloneHostIsThisMachine = [] { return FileOperation::rcloneHostIsThisMachine(); };
    services.showTransientMessage = [](QWidget* context, const QString& text, const QColor& background,
                                       int milliseconds) {
        showSnackBar(context, text, std::chrono::milliseconds(milliseconds), background, Qt::white);
    };
    return services;
}
