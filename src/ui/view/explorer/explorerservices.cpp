/*
 * Holds the replaceable set of actions the explorer views call, filled with defaults on first use.
 * The file operations forward their arguments to FileOperation, while the two dialog entries write
 * a debug line. Callers reach the set through instance() and may assign single entries.
 */
#include "explorerservices.h"

#include "controller/fileoperation.h"
#include "util/applog.h"

namespace {

// Starts a file operation whose result the explorer does not wait for.
template <typename T>
void detach(QCoro::Task<T> task)
{
    Q_UNUSED(task);
}

// Fills every entry, so calling one that has not been replaced never hits an empty std::function.
ExplorerServices defaults()
{
    ExplorerServices services;
    services.showRemoteAddDialog = [](QWidget*, QString, QString editRemoteName, std::function<void()>) {
        appLogDebug(QStringLiteral("The remote form is not available (remote: ") + editRemoteName
                    + QStringLiteral(")."));
    };
    services.showMountDialog = [](QWidget*, int panelIndex) {
        appLogDebug(QStringLiteral("The mount dialog is not available (panel ") + QString::number(panelIndex)
                    + QStringLiteral(")."));
    };
    services.copyFileItems = [](QPointer<QObject> context, QList<FileItem> items, FileItem destination) {
        // Dropping the returned task does not stop the operation: a QCoro coroutine starts at once
        // and runs on without it.
        detach(FileOperation::copyFileItems(std::move(context), std::move(items), std::move(destination)));
    };
    services.moveFileItems = [](QPointer<QObject> context, QList<FileItem> items, FileItem destination) {
        FileOperation::moveFileItems(std::move(context), std::move(items), std::move(destination));
    };
    services.deleteFileItems = [](QPointer<QObject> context, QList<FileItem> items) {
        detach(FileOperation::deleteFileItems(std::move(context), std::move(items)));
    };
    services.createDirectory = [](QPointer<QObject> context, FileItem parent, QString name) {
        FileOperation::createDirectory(std::move(context), std::move(parent), std::move(name));
    };
    services.renameFileItem = [](QPointer<QObject> context, FileItem item, QString newName) {
        detach(FileOperation::renameFileItem(std::move(context), std::move(item), std::move(newName)));
    };
    return services;
}

} // namespace

ExplorerServices& ExplorerServices::instance()
{
    static ExplorerServices services = defaults();
    return services;
}

void ExplorerServices::resetForTests()
{
    // Assigns into the existing object, so references from instance() stay valid and see the
    // defaults again.
    instance() = defaults();
}
