/*
 * Fills the callbacks that the file table and the folder tree use to reach the rest of the
 * application. The dialog entries start marked as unwired and are reported by unwiredEntries()
 * until replaced, while the host check and the transient message work at once.
 */
#include "explorer/explorertableservices.h"

#include "explorer/fileoperation.h"
#include "kit/unwired.h"
#include "kit/snackbar.h"

#include <QWidget>

ExplorerTableServices ExplorerTableServices::defaults()
{
    ExplorerTableServices services;
    unwired::set(services.showOneTimeSyncDialog, "showOneTimeSyncDialog");
    unwired::set(services.showMountDialog, "showMountDialog");
    services.rcloneHostIsThisMachine = [] { return FileOperation::rcloneHostIsThisMachine(); };
    // The plain millisecond count becomes a chrono duration here, and the text is white on
    // whatever background the caller chose.
    services.showTransientMessage = [](QWidget* context, const QString& text, const QColor& background,
                                       int milliseconds) {
        showSnackBar(context, text, std::chrono::milliseconds(milliseconds), background, Qt::white);
    };
    return services;
}

QStringList ExplorerTableServices::unwiredEntries() const
{
    QStringList names;
    if (unwired::isUnwired(showOneTimeSyncDialog))
        names.append(QStringLiteral("showOneTimeSyncDialog"));
    if (unwired::isUnwired(showMountDialog))
        names.append(QStringLiteral("showMountDialog"));
    return names;
}
