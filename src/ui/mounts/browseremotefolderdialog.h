#pragma once

#include "kit/customdialog.h"
#include "rclone/fileitem.h"
#include "remotes/remoteitem.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class FolderPickerTree;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QTableWidget;

// The picker of a place on any remote or local disk of the rclone host: a remote in the
// list, then a folder in its lazily listed tree, and in file mode one file of the folder the
// user clicked (optionally only files with a given extension). Choosing another folder or
// remote forgets the chosen file.
class BrowseRemoteFolderDialog : public CustomDialog {
    Q_OBJECT
public:
    struct Options {
        std::optional<RemoteItem> remoteItem;  // remote selected at opening
        // Folder to open and select on that remote ("a/b"; a leading "/" is allowed); empty:
        // the root; none: nothing selected.
        std::optional<QString> initPath;
        std::optional<QString> title;          // default "Select Remote & Folder"
        bool selectFile = false;               // file mode
        std::optional<QString> fileExtension;  // file mode: only files ending so (any case)
    };

    // Opens the picker over `context`'s window; completes with the chosen folder (file mode: file), or none.
    static QCoro::Task<std::optional<FileItem>> showDialog(QWidget* context, AppContext& app, Options options);

    BrowseRemoteFolderDialog(AppContext& app, Options options, QWidget* parent = nullptr);

    // What OK answers: the selected folder, or in file mode the chosen file (none without one).
    std::optional<FileItem> chosenResult() const;

    const QList<RemoteItem>& remoteItems() const { return m_remoteItems; }
    const std::optional<RemoteItem>& selectedRemote() const { return m_selectedRemote; }
    const std::optional<FileItem>& selectedFolder() const { return m_selectedFolder; }
    const std::optional<FileItem>& chosenFile() const { return m_chosenFile; }
    bool isUserSelected() const { return m_userSelected; }
    const QList<FileItem>& fileList() const { return m_fileList; }
    bool isFileListLoading() const { return m_fileLoading; }
    FolderPickerTree* folderTree() const { return m_tree; }

    // Makes the entry at `index` of the remote list the selected remote and opens it at its
    // own path (as a tap on its row does).
    void selectRemote(int index);
    // A folder of the tree becomes the selected one; a user's click also lists its files in
    // file mode.
    void onFolderSelected(FileItem folder, bool userSelected = false);
    // Makes the row of the file table the chosen file (as a click on it does).
    void chooseFile(int row);

Q_SIGNALS:
    // The walk to an opening path (at opening or after a remote change) has ended.
    void pathLoaded();
    // The file table holds the listing of the last folder asked for.
    void fileListLoaded();

private:
    struct Parts;
    BrowseRemoteFolderDialog(AppContext& app, Options options, Parts parts, QWidget* parent);

    void showRemoteList();
    void setRoot();
    QCoro::Task<void> loadPath(std::optional<QString> path);
    QCoro::Task<void> loadListChildren(FileItem folder, std::optional<int> sortColumn);
    void fillFileTable();
    void sortByHeader(int column);
    void updateView();
    void showFailure(const QString& error);

    AppContext& m_app;
    Options m_options;
    QListWidget* m_remoteList;
    QStackedWidget* m_folderStack;
    FolderPickerTree* m_tree;
    QScrollArea* m_columns;
    QWidget* m_fileColumn;
    QStackedWidget* m_fileStack;
    QTableWidget* m_fileTable;
    QWidget* m_okButton;

    QList<RemoteItem> m_remoteItems;
    std::optional<RemoteItem> m_selectedRemote;
    std::optional<FileItem> m_selectedFolder;
    std::optional<FileItem> m_chosenFile;
    bool m_userSelected = false;
    // Bumped on every remote change; a walk started for an older remote stops.
    quint64 m_remoteGeneration = 0;
    // Bumped on every file-table load; only the newest fills the table.
    quint64 m_fileListSerial = 0;
    QList<FileItem> m_fileList;
    bool m_fileLoading = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
