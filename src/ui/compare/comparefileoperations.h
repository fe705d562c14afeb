#pragma once

#include "compare/compareitem.h"
#include "compare/transferitemsnotifier.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <memory>

#include <qcoro/qcorotask.h>

class AppContext;
class CompareDisplay;
class CompareListModel;
class CompareRun;
class CustomContainerIconButton;
class QDialog;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;

// The copies and deletes of the comparison window: the five controls in the middle of its
// toolbar and what each does to the selected rows (through the copy queue and the delete
// jobs), the delete warning and the deletion progress dialog, the status line under the list
// with its transfer view, and the questions before a running copy is cancelled or the window
// closed. The window places the controls and asks whether it may close.
class CompareFileOperations : public QObject {
    Q_OBJECT
public:
    CompareFileOperations(AppContext& app, CompareRun& run, CompareDisplay& display, CompareListModel& model,
                          QDialog& window);

    // The five toolbar controls and the status line; each built once.
    QWidget* buildFileOperation();
    QWidget* buildStatusInfoView();
    void applyTexts();
    // Brings the controls and the status line up to date with the state.
    void updateView();

    TransferState transferState() const { return m_transferState; }
    FileOperationType fileOperationType() const { return m_fileOperationType; }
    bool needsReload() const { return m_needsReload; }
    // The centre text of the status line, and the transfer view's progress text.
    QString statusText() const { return m_statusText; }
    QString transferText() const { return m_transferText; }
    // A copy is being prepared or under way.
    bool isBusy() const;
    // Rows are selected, no copy is busy and no comparison runs.
    bool canOperate() const;

    // Reload starts a new run: the copy phase goes back to none and the highlight goes.
    void prepareReload();
    // A click on a row: the result of a finished copy is dismissed first, and a batch the
    // copy queue still holds is cleared.
    void dismissFinishedCopy();
    // Whether the window may close now; while a copy is busy the close question is shown
    // instead and the answer closes the window.
    bool mayClose();

    // The operations of the buttons (each does nothing where its button would not).
    QCoro::Task<void> copySelection(FileOperationType operation);
    QCoro::Task<void> deleteSelection(bool isLeftSide);

    // The delete warning: true at once while the setting turns it off.
    static QCoro::Task<bool> showDeleteWarningDialog(QWidget* context, AppContext& app, QString title,
                                                     QString message);

Q_SIGNALS:
    // The state changed: the window redraws.
    void changed();
    // The rows or their marks changed after a copy or a delete.
    void rowsUpdated();

private:
    void onTransfersChanged();
    void checkTransfer(const TransferItemsInfo& info);
    void resetTransferringData();
    void onDeletesChanged();
    void checkAndShowDeleteLoadingDialog();
    void showCancellationDialog();
    void showCloseDialog();
    QCoro::Task<void> askCancellation(bool thenClose);
    void updateStatusLine();

    AppContext& m_app;
    CompareRun& m_run;
    CompareDisplay& m_display;
    CompareListModel& m_model;
    QDialog& m_window;

    // Toolbar.
    CustomContainerIconButton* m_deleteLeft = nullptr;
    CustomContainerIconButton* m_copyRight = nullptr;
    QToolButton* m_filterButton = nullptr;
    CustomContainerIconButton* m_copyLeft = nullptr;
    CustomContainerIconButton* m_deleteRight = nullptr;
    QIcon m_filterIcon;
    QIcon m_filterDisabledIcon;
    // Status line.
    QStackedWidget* m_statusStack = nullptr;
    QLabel* m_leftTotals = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_rightTotals = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_transferStatusLabel = nullptr;
    QLabel* m_transferTextLabel = nullptr;
    QProgressBar* m_transferProgress = nullptr;
    CustomContainerIconButton* m_cancelButton = nullptr;

    // Copy state.
    FileOperationType m_fileOperationType = FileOperationType::none;
    TransferState m_transferState = TransferState::none;
    bool m_isTransferCancelled = false;
    QString m_statusText;
    QString m_transferText;
    double m_transferProgressValue = 0;
    double m_transferSpeed = 0;
    qint64 m_transferTotalSize = 0;
    qint64 m_transferReceivedSize = 0;
    int m_dotCount = 0;
    QTimer* m_preparingCopyTimer;
    bool m_needsReload = false;
    // The rows of the current copy batch by the position they were handed over with.
    QHash<int, std::weak_ptr<CompareItem>> m_copyRows;

    // Deletes started here, by the key their outcome comes back with.
    struct PendingDelete {
        std::weak_ptr<CompareItem> row;
        bool isLeftSide = true;
    };
    QHash<quint64, PendingDelete> m_pendingDeletes;
    bool m_isDeleteLoadingShown = false;
    QPointer<QDialog> m_deleteLoading;

    bool m_closeConfirmed = false;
};
