#pragma once

#include "compare/compareitem.h"
#include "compare/transferitemsnotifier.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>

#include <memory>

#include <qcoro/qcorotask.h>

class AppContext;
class CompareDisplay;
class CompareListModel;
class CompareListView;
class CompareRun;
class CustomContainerIconButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
struct CompareCounts;
struct CompareDisplayToggles;

// The folder comparison window: two folders (of one remote or two) compared row by row,
// with the run's progress, Stop and Reload, a folder picker per side, the display toggles,
// folder navigation, the result list with click and drag-box selection, copies and deletes
// of the selected differences with their status line, and the folder finder that jumps
// among the folders with the most or the fewest changes.
class SyncFolderCompareDlg : public QDialog {
    Q_OBJECT
public:
    // Opens the window modally over `context`'s window and returns at once; it is deleted
    // when closed. The first comparison starts after the first frame.
    static SyncFolderCompareDlg* showDialog(QWidget* context, AppContext& app, QString leftPath,
                                            QString leftRemoteName, QString rightPath, QString rightRemoteName);

    SyncFolderCompareDlg(AppContext& app, QString leftPath, QString leftRemoteName, QString rightPath,
                         QString rightRemoteName, QWidget* parent = nullptr);
    ~SyncFolderCompareDlg() override;

    CompareRun& run() const { return *m_run; }
    CompareDisplay& display() const { return *m_display; }
    CompareListView* listView() const { return m_list; }
    QString leftRemoteName() const;
    QString rightRemoteName() const;
    QString leftPath() const;
    QString rightPath() const;

    // A run (the Reload button without its checks); completes when the run has ended.
    QCoro::Task<void> startComparison();
    void stopComparison();

    TransferState transferState() const { return m_transferState; }
    FileOperationType fileOperationType() const { return m_fileOperationType; }
    bool needsReload() const { return m_needsReload; }
    // The centre text of the status line, and the transfer view's progress text.
    QString statusText() const { return m_statusText; }
    QString transferText() const { return m_transferText; }
    QString progressLabelText() const;
    QString findFolderMode() const { return m_findFolderMode; }
    double findFolderSliderValue() const { return m_findFolderSliderValue; }

    // The operations of the toolbar's buttons (each does nothing where its button would not).
    QCoro::Task<void> copySelection(FileOperationType operation);
    QCoro::Task<void> deleteSelection(bool isLeftSide);
    // The result view's click on a shown row.
    void handleItemTap(int position, bool ctrl, bool shift);
    // The folder finder's buttons and slider.
    void findSmallest();
    void findSmaller();
    void findLarger();
    // The selected folder's neighbour in the current ranking, one step up or down.
    void findNeighbourFolder(bool larger);
    // The folders ranked by the finder's mode (size or file count).
    const QList<QPair<int, qint64>>& currentRanking() const;
    void findLargest();
    void moveFinderSlider(double value);
    void setFindFolderMode(const QString& mode);

    // The delete warning: true at once while the setting turns it off.
    static QCoro::Task<bool> showDeleteWarningDialog(QWidget* context, AppContext& app, QString title,
                                                     QString message);

Q_SIGNALS:
    // A run started by the window has ended (finished, stopped, refused or failed).
    void runEnded();
    // The rows or their marks changed after a copy or a delete.
    void rowsUpdated();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTitleRow();
    QWidget* buildTopBar();
    QWidget* buildPathBar();
    QWidget* buildPathView(bool isLeft);
    QWidget* buildToolbar();
    QWidget* buildDisplay();
    QWidget* buildNavigate();
    QWidget* buildFileOperation();
    QWidget* buildFindFolderSmallAndLarge();
    QWidget* buildCompareViewColumn();
    QWidget* buildStatusInfoView();
    void applyTexts();
    // Brings every text, image and enabled state up to date with the state.
    void updateView();
    void updateStatusLine();
    void updateFinder();
    void updatePathViews();

    // The images of the window, each drawn once.
    QIcon icon(const QString& name);
    bool isBusy() const;
    bool canOperate() const;
    void toggleDisplay(int which);
    void navigateFolder(bool lower);
    void selectedOneItem(int position);
    void jumpToRow(int rowPosition);
    QCoro::Task<void> pickFolder(bool isLeft);

    void onRunCompleted(const CompareCounts& counts);
    void showComparisonCompletedMessage(const CompareCounts& counts);
    void onTransfersChanged();
    void checkTransfer(const TransferItemsInfo& info);
    void resetTransferringData();
    void onDeletesChanged();
    void checkAndShowDeleteLoadingDialog();
    void showCancellationDialog();
    void showCloseDialog();
    QCoro::Task<void> askCancellation(bool thenClose);

    AppContext& m_app;
    CompareRun* m_run;
    CompareDisplay* m_display;
    CompareListModel* m_model;
    CompareListView* m_list = nullptr;

    // Top bar and path bar.
    QCheckBox* m_useHashes = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_pathLabels[2] = {nullptr, nullptr};
    QLabel* m_pathIcons[2] = {nullptr, nullptr};
    QToolButton* m_folderButtons[2] = {nullptr, nullptr};
    // Toolbar.
    QLabel* m_displayLabel = nullptr;
    QLabel* m_navigateLabel = nullptr;
    QToolButton* m_toggleButtons[5] = {};
    QToolButton* m_lowerFolder = nullptr;
    QToolButton* m_upperFolder = nullptr;
    CustomContainerIconButton* m_deleteLeft = nullptr;
    CustomContainerIconButton* m_copyRight = nullptr;
    QToolButton* m_filterButton = nullptr;
    CustomContainerIconButton* m_copyLeft = nullptr;
    CustomContainerIconButton* m_deleteRight = nullptr;
    QLabel* m_finderTitle = nullptr;
    QToolButton* m_countMode = nullptr;
    QToolButton* m_sizeMode = nullptr;
    QToolButton* m_finderButtons[4] = {};
    QSlider* m_finderSlider = nullptr;
    QLabel* m_sliderLow = nullptr;
    QLabel* m_sliderHigh = nullptr;
    QLabel* m_headerLabels[6] = {};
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

    // Folder finder.
    QString m_findFolderMode = QStringLiteral("Count");
    double m_findFolderSliderValue = 0;
    bool m_settingSlider = false;

    bool m_closeConfirmed = false;
    QHash<QString, QIcon> m_icons;
    QString m_shownPaths[2];
};
