#pragma once

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class AppContext;
class JobTransferModel;
class QLabel;
class QStackedLayout;
class QTableView;
class TransferCellDelegate;

// The transfers table: every job group the window process knows, with the files of
// expanded groups, under the selected transfers filter; "No jobs" when there are none.
// It follows the transferred groups, the finished-path list and the filter.
class InfoViewTransfersTabView : public QWidget {
    Q_OBJECT
public:
    using OpenRemotes = std::function<void(const QString& source, const QString& destination)>;

    // `openRemotes` is asked for the callback at each double click.
    InfoViewTransfersTabView(AppContext& context, std::function<OpenRemotes()> openRemotes, QWidget* parent = nullptr);

    // Puts the current rows under the current filter into the table.
    void refresh();

    JobTransferModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

    // The warning that cancelling stops every task of the job; "Proceed" cancels it. It
    // closes by itself when the job ends first.
    void showTransferCancellationDialog(int jobId);
    // Marks the job's group as canceled by the user and asks rclone to stop the job. A stop
    // that rclone refuses takes the mark back, so the job is never shown as canceled when
    // it was not; a group that has already ended is left as it is and nothing is sent.
    QCoro::Task<void> cancelTransfer(int jobId);

private:
    void onJobRowDoubleTap(int row);
    void onStatusTap(int row);
    void rebuildTable();

    AppContext& m_context;
    std::function<OpenRemotes()> m_openRemotes;
    QStackedLayout* m_stack;
    QLabel* m_empty;
    QTableView* m_table = nullptr;
    JobTransferModel* m_model = nullptr;
    TransferCellDelegate* m_delegate = nullptr;
};
