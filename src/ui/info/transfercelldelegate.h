#pragma once

#include <QStyledItemDelegate>

#include <functional>

class JobTransferModel;

// Draws the cells of the transfers table (expand button, job, status chip, progress, cancel
// button) and answers clicks on its buttons and on the chip of a failed or canceled row.
class TransferCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int jobId)> onToggleExpand;
        std::function<void(int jobId)> onCancel;
        // A failed or canceled row's chip was tapped.
        std::function<void(int row)> onStatusTap;
    };

    TransferCellDelegate(const JobTransferModel& model, Callbacks callbacks, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the status chip and the buttons lie in a cell.
    static QRect statusChipRect(const QRect& cell);
    static QRect buttonRect(const QRect& cell);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void paintStatus(QPainter* painter, const QRect& cell, int row) const;
    void paintProgress(QPainter* painter, const QRect& cell, int row) const;

    const JobTransferModel& m_model;
    Callbacks m_callbacks;
};
