#pragma once

#include "explorer/explorerviewcallbacks.h"
#include "explorer/explorerviewlayout.h"
#include "rclone/fileitem.h"
#include "jobs/jobstatusitem.h"
#include "rclone/viewhandle.h"
#include "remotes/remoteitem.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class ExplorerServices;
class ExplorerListView;
class ExplorerTreeView;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTimer;
class QToolButton;

// Starts the file operations of an explorer tab once the user has confirmed them. A tab is
// rebuilt while its dialogs stay open (a restart of the embedded rclone or another connection
// resets every tab), so what it starts holds on to the application's explorer services and
// the tab's window, not to the tab: the operation still starts, and its failure is told while
// the window is shown.
struct OperationStarter {
    ExplorerServices* services = nullptr;
    QPointer<QWidget> window;

    // Copies or moves `items` into `targetFolder`.
    void transfer(const QList<FileItem>& items, const FileItem& targetFolder, bool move) const;
    ViewHandle handle() const;
};

// The body of one explorer tab: the path bar on top, and below it the folder tree and the
// file table split side by side or one above the other. It owns the tab's selected folder
// and keeps the path bar, the tree, the table and the tab in step; it offers the subfolders
// of a typed path in a popup, and carries out the operations the tree and the table hand
// to it (drops, paste, new folder, rename, delete, size, public link, reload). Folders that
// finished jobs changed on its remote are listed again.
class ExplorerView : public QWidget {
    Q_OBJECT
public:
    using SelectedItemChanged = std::function<void(const FileItem& folder)>;

    ExplorerView(AppContext& context, QList<RemoteItem> rootItems, ExplorerViewLayout layout,
                 RemoteItem selectedRemoteItem, int panelIndex, int tabIndex, SelectedItemChanged onSelectedItemChanged,
                 QWidget* parent = nullptr);
    ~ExplorerView() override;

    const QList<RemoteItem>& rootItems() const { return m_rootItems; }
    const QList<FileItem>& rootFolders() const { return m_rootFolders; }
    const FileItem& selectedFolder() const { return m_selectedFolder; }
    int panelIndex() const { return m_panelIndex; }
    ExplorerViewLayout explorerViewLayout() const { return m_layout; }
    // The tree's share of the split (the table has the rest).
    double treeShare() const { return m_treeShare; }
    ExplorerTreeView* treeView() const { return m_tree; }
    ExplorerListView* listView() const { return m_list; }
    QLineEdit* pathField() const { return m_pathField; }

    // The path bar's "Copy Full Path (with Remote)" text and action.
    QString fullPath() const;
    void copyFullPath();

    // Goes to a typed path (Enter in the path field): an existing folder becomes the selected
    // folder; otherwise "Folder not found" and the field shows the selected folder again.
    QCoro::Task<void> handlePathChange(QString text);

    // The folder popup of the path field.
    bool isPopupShown() const;
    QList<FileItem> popupEntries() const { return m_popupEntries; }
    int popupSelectedIndex() const { return m_popupSelectedIndex; }

    // The operations handed to the tree (`forTree`) and to the table; they differ in the
    // folder selection only.
    ExplorerViewCallbacks callbacks(bool forTree);
    void onFolderSelectedByTreeView(const FileItem& folder);
    void onFolderSelectedByListView(const FileItem& folder);
    void onDrop(const QList<FileItem>& items, const FileItem& target, bool ctrlHeld, bool isCut = false,
                bool isKeyPaste = false);
    void onPaste(QWidget* context, const FileItem& target);
    void onCreateDirectory(QWidget* context, const FileItem& parent);
    void onRename(QWidget* context, const FileItem& item);
    void onDelete(QWidget* context, const QList<FileItem>& items);
    void onReload(QWidget* context, const FileItem& folder);
    // Lists the shown folder anew, as the reload button does.
    void reloadShownFolder();
    QCoro::Task<void> onGetSize(QWidget* context, FileItem item);
    QCoro::Task<void> onGetPublicLink(QWidget* context, FileItem item);
    // The create-alias dialog of the shown folder.
    void showCreateAliasDialog();
    // The suggested alias name of the shown folder.
    QString suggestedAliasName() const;

    // The folder a drop or a paste onto `target` goes into: the target when it is a folder,
    // else the folder holding it.
    static FileItem targetFolderOf(const FileItem& target);
    // How a confirmation names the target folder: its display name or name when it has a
    // parent folder; else a folder of this machine by its full path, a remote's root by the
    // remote and any other folder by remote:path.
    static QString targetLabelOf(const FileItem& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPathBar();
    void applyLayout();
    void applyShares();
    void setSelectedFolder(const FileItem& folder, bool tellTree);
    void reloadFolder(const FileItem& folder);
    void showPathInField(const QString& path, bool handleAsTyping);
    RemoteItem selectedRemoteItemOf(const FileItem& folder) const;
    bool firstRootIsLocal() const;
    bool firstRootIsAlias() const;
    void updateButtons();

    // Path field and popup.
    void onPathTextChanged(const QString& text);
    void onDebounceFired();
    void onPathFocusChange();
    QCoro::Task<void> showFolderPopup();
    void closePopup();
    void renderPopup();
    void highlightPopupEntry(int index);
    void selectFolderFromPopup(const FileItem& entry);
    bool handlePathKey(int key);

    OperationStarter operationStarter();
    void runDrop(const QList<FileItem>& items, const FileItem& targetFolder, bool move);
    void confirmDrop(const QList<FileItem>& items, const FileItem& targetFolder, bool move);
    void onJobStatusChanged();
    void logEvent(const char* event);

    AppContext& m_context;
    QList<RemoteItem> m_rootItems;
    ExplorerViewLayout m_layout;
    RemoteItem m_selectedRemoteItem;
    int m_panelIndex;
    int m_tabIndex;
    SelectedItemChanged m_onSelectedItemChanged;

    QList<FileItem> m_rootFolders;
    FileItem m_selectedFolder;
    double m_treeShare = 0.3;

    QLabel* m_remoteLabel = nullptr;
    QLineEdit* m_pathField = nullptr;
    QToolButton* m_aliasButton = nullptr;
    QToolButton* m_mountButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_reloadButton = nullptr;
    QSplitter* m_splitter = nullptr;
    ExplorerTreeView* m_tree = nullptr;
    ExplorerListView* m_list = nullptr;

    QFrame* m_popup = nullptr;
    QListWidget* m_popupList = nullptr;
    QList<FileItem> m_popupEntries;
    int m_popupSelectedIndex = -1;
    QTimer* m_debounce = nullptr;
    QString m_debounceText;
    bool m_popupLoading = false;
    quint64 m_popupRequest = 0;  // counts the popup's closings
    bool m_pathFocusByClick = false;
    bool m_settingPathText = false;

    // Finished-job announcements this view has handled.
    QList<JobStatusItem> m_handledJobItems;
};
