#include "explorertableservices.h"

#include "controller/fileoperation.h"
#include "util/dlgutil.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

void showBottomLabel(QWidget* context, const QString& text, const QColor& background, int milliseconds)
{
    QWidget* window = context ? context->window() : mainPageContext();
    if (!window)
        return;
    auto* label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("transientMessage"));
    label->setWordWrap(true);
    label->setContentsMargins(16, 10, 16, 10);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; }").arg(background.name()));
    label->setFixedWidth(window->width());
    label->adjustSize();
    label->move(0, window->height() - label->height());
    label->show();
    label->raise();
    QTimer::singleShot(milliseconds, label, &QObject::deleteLater);
}

ExplorerTableServices defaults()
{
    ExplorerTableServices services;
    services.showOneTimeSyncDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.showMountDialog = [](QWidget* context, int) { showFeatureComingSoonDialog(context); };
    services.rcloneHostIsThisMachine = [] { return FileOperation::rcloneHostIsThisMachine(); };
    services.showTransientMessage = showBottomLabel;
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
    instance() = defaults();
}
