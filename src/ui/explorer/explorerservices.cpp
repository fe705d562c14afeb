/*
 * Fills the set of callbacks through which the explorer views start dialogs and file operations.
 * The two dialog entries are only marked as unwired here, and unwiredEntries() tells which still
 * are. Each file operation is a lambda that forwards its arguments to one shared FileOperation.
 * Copying and deleting are handed to runDetached under a label, while renaming gives its task back
 * to the caller.
 */
#include "explorer/explorerservices.h"

#include "explorer/fileoperation.h"
#include "kit/unwired.h"
#include "util/detachedtask.h"

ExplorerServices ExplorerServices::defaults(FileOperation& fileOperations)
{
    ExplorerServices services;
    unwired::set(services.showRemoteAddDialog, "showRemoteAddDialog");
    unwired::set(services.showMountDialog, "showMountDialog");
    // The explorer does not wait for a file operation: the job monitor follows its jobs.
    FileOperation* operations = &fileOperations;
    // The lambda holds a copy of the pointer, so it stays usable after defaults() returns, for as
    // long as the FileOperation itself lives.
    services.copyFileItems = [operations](ViewHandle context, QList<FileItem> items, FileItem destination) {
        runDetached(operations->copyFileItems(std::move(context), std::move(items), std::move(destination)),
                    QStringLiteral("Copying files"));
    };
    services.moveFileItems = [operations](ViewHandle context, QList<FileItem> items, FileItem destination) {
        operations->moveFileItems(std::move(context), std::move(items), std::move(destination));
    };
    services.deleteFileItems = [operations](ViewHandle context, QList<FileItem> items) {
        runDetached(operations->deleteFileItems(std::move(context), std::move(items)),
                    QStringLiteral("Deleting files"));
    };
    services.createDirectory = [operations](ViewHandle context, FileItem parent, QString name) {
        operations->createDirectory(std::move(context), std::move(parent), std::move(name));
    };
    // Unlike the other entries this one has a result: the caller awaits the task to learn whether
    // the rename started.
    services.renameFileItem = [operations](ViewHandle context, FileItem item, QString newName) {
        return operations->renameFileItem(std::move(context), std::move(item), std::move(newName));
    };
    return services;
}

QStringList ExplorerServices::unwiredEntries() const
{
    QStringList names;
    if (unwired::isUnwired(showRemoteAddDialog))
        names.append(QStringLiteral("showRemoteAddDialog"));
    if (unwired::isUnwired(showMountDialog))
        names.append(QStringLiteral("showMountDialog"));
    return names;
}
