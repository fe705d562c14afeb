#pragma once

#include "connections/connectioninfo.h"
#include "kit/customdialog.h"

#include <optional>

#include <qcoro/qcorotask.h>

class AppContext;
class QVBoxLayout;

// The one place where the user chooses the rclone remote-control server the application works
// with: the embedded rclone and every connection the user added, the selected one named at
// the top, each card with its actions (connect; edit and delete, or, for the embedded rclone,
// the self-update). The records belong to the connection controller; every action ends in a
// rebuild from its current records. Opening the dialog changes nothing.
class ConnectionManagerDialog : public CustomDialog {
    Q_OBJECT
public:
    // Records "show_connection_manager_dlg" and opens the manager modal over `context` (a
    // click outside closes it), deleted on close.
    static ConnectionManagerDialog* showDialog(QWidget* context, AppContext& app);

    ConnectionManagerDialog(AppContext& app, QWidget* parent = nullptr);

    // While a self-update of the embedded rclone runs.
    bool isUpdating() const { return m_isUpdating; }

    // The cards' actions.
    QCoro::Task<void> connectEmbedded();
    QCoro::Task<void> connectExternal(ConnectionInfoPtr connection);
    QCoro::Task<void> editExternal(ConnectionInfoPtr connection);
    QCoro::Task<void> deleteExternal(ConnectionInfoPtr connection);
    QCoro::Task<void> newConnection();
    // The self-update button: the question, and what Proceed runs.
    void confirmSelfUpdateDialog();
    QCoro::Task<void> handleSelfUpdate();

Q_SIGNALS:
    // The cards were built anew from the controller's records.
    void rebuilt();
    // A connect, an edit, a delete or a new connection has run its course.
    void actionFinished();

private:
    void buildTitle();
    void rebuild();
    void rebuildNow();
    QWidget* buildEmbeddedCard(const ConnectionInfoPtr& internal, const ConnectionInfoPtr& selected);
    QWidget* buildExternalCard(const ConnectionInfoPtr& connection, const ConnectionInfoPtr& selected);
    // A card reads "Connected" when its connection is the selected one and the window is
    // connected to it, as the connection controller answers for the status line.
    bool showsConnected(const ConnectionInfo& connection, const ConnectionInfoPtr& selected) const;
    void showNotice(const QString& message);
    void showConnectionFailedDialog(std::optional<QString> errorMessage = std::nullopt);
    void showSelfUpdateResultDialog(int code);
    void logUsage(const QString& event) const;

    AppContext& m_app;
    bool m_isUpdating = false;
    bool m_rebuildQueued = false;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_shown = nullptr;
};
