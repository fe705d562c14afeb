#pragma once

#include "remotes/newremoteprovideritem.h"

#include <QList>

#include <qcoro/qcorotask.h>

class AppContext;
class QWidget;

namespace nasoffer {
// The NAS dialog over `parent`; for a chosen device its start-up choice is stored and the
// remote form of the first entry of `providers` whose type is the chosen connection method
// opens, prefilled for the device. True once a remote was saved there.
QCoro::Task<bool> offerDetectedNas(AppContext& app, QWidget* parent, QList<NewRemoteProviderItem> providers);
} // namespace nasoffer
