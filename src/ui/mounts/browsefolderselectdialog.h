#pragma once

#include "kit/customdialog.h"
#include "rclone/fileitem.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class FolderPickerTree;

// The picker of one folder below a fixed root (a remote, or a local drive of the rclone
// host) in a lazily listed folder tree; no choice of remote, no files.
class BrowseFolderSelectDialog : public CustomDialog {
    Q_OBJECT
public:
    // Opens the picker over `context`'s window; completes with the chosen folder's path below the root (no leading "/"), or none.
    static QCoro::Task<std::optional<QString>> showDialog(QWidget* context, AppContext& app, QString remoteName,
                                                          QString initPath);

    // `remoteName`: the root as a listing takes it; `initPath`: the folder to open and
    // select first ("a/b", optionally with a leading "/").
    BrowseFolderSelectDialog(AppContext& app, QString remoteName, QString initPath, QWidget* parent = nullptr);

    // What OK answers: the selected folder's path, without a leading "/" ("" for the root).
    QString chosenResult() const;
    const FileItem& selectedFolder() const { return m_selectedFolder; }
    FolderPickerTree* folderTree() const { return m_tree; }

    void onFolderSelected(const FileItem& folder);

Q_SIGNALS:
    // The walk to the opening path has ended.
    void pathLoaded();

private:
    struct Parts;
    BrowseFolderSelectDialog(AppContext& app, QString remoteName, QString initPath, Parts parts, QWidget* parent);
    QCoro::Task<void> loadPath(QString path);
    void showFailure(const QString& error);

    AppContext& m_app;
    QString m_remoteName;
    QString m_initPath;
    FolderPickerTree* m_tree;
    FileItem m_root;
    FileItem m_selectedFolder;
};
