#pragma once

#include "db/mount.h"
#include "kit/customdialog.h"

#include <QList>

#include <qcoro/qcorotask.h>

class AppContext;
class QStackedWidget;
class QVBoxLayout;

// The saved mounts of the selected connection with their live status: mount, unmount, edit,
// delete and open each one, add a new one, and unmount everything rclone has mounted.
class MountManagerDlg : public CustomDialog {
    Q_OBJECT
public:
    // Opens the manager over `context`'s window; a click outside closes it.
    static void showDialog(QWidget* context, AppContext& app);

    explicit MountManagerDlg(AppContext& app, QWidget* parent = nullptr);

    const QList<Mount>& mounts() const { return m_mounts; }
    bool isLoading() const { return m_loading; }

    // Brings the statuses in line with rclone and shows the rows again. When another load
    // began meanwhile, that one shows its rows instead.
    QCoro::Task<void> loadConfiguredMounts();

    // The row actions; each ends when it has done what it does.
    QCoro::Task<void> handleMountSavedConfig(Mount mount);
    QCoro::Task<void> handleUnmountSavedConfig(Mount mount);
    QCoro::Task<void> handleEditSavedConfig(Mount mount);
    QCoro::Task<void> handleDeleteSavedConfig(Mount mount);
    void openMountPath(const Mount& mount);
    QCoro::Task<void> handleNewMount();
    QCoro::Task<void> handleUnmountAll();

Q_SIGNALS:
    // A load has ended and the rows show its result.
    void loaded();
    // An action has ended (after its reload, when it has one).
    void actionDone();

private:
    struct Parts;
    MountManagerDlg(AppContext& app, Parts parts, QWidget* parent);
    void setLoading(bool loading);
    void rebuildRows();
    QWidget* buildRow(const Mount& mount);
    void showAlert(const QString& title, const QString& message);
    void startAction(QCoro::Task<void> action, const QString& what);

    AppContext& m_app;
    QList<Mount> m_mounts;
    bool m_loading = true;
    // Counts the loads begun.
    quint64 m_loadGeneration = 0;
    QStackedWidget* m_stack = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
