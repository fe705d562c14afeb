#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

class AppContext;
class CompareDisplay;
class CompareFileOperations;
class CompareListModel;
class CompareListView;
class CompareResultView;
class CompareRun;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
struct CompareCounts;

// The folder comparison window: two folders (of one remote or two) compared row by row,
// with the run's progress, Stop and Reload, a folder picker per side, the result below
// (CompareResultView) and the copies and deletes of the selected differences with their
// status line (CompareFileOperations).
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
    CompareResultView& resultView() const { return *m_resultView; }
    CompareFileOperations& fileOperations() const { return *m_fileOperations; }
    CompareListView* listView() const;
    QString leftRemoteName() const;
    QString rightRemoteName() const;
    QString leftPath() const;
    QString rightPath() const;

    // A run (the Reload button without its checks); completes when the run has ended.
    QCoro::Task<void> startComparison();
    void stopComparison();
    QString progressLabelText() const;

Q_SIGNALS:
    // A run started by the window has ended (finished, stopped, refused or failed).
    void runEnded();
    // The rows or their marks changed after a copy or a delete.
    void rowsUpdated();

protected:
    void reject() override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildTitleRow();
    QWidget* buildTopBar();
    QWidget* buildPathBar();
    QWidget* buildPathView(bool isLeft);
    void applyTexts();
    // Brings every text, image and enabled state up to date with the state.
    void updateView();
    void updatePathViews();
    QCoro::Task<void> pickFolder(bool isLeft);

    void onRunCompleted(const CompareCounts& counts);
    void showComparisonCompletedMessage(const CompareCounts& counts);

    AppContext& m_app;
    CompareRun* m_run;
    CompareDisplay* m_display;
    CompareListModel* m_model;
    CompareFileOperations* m_fileOperations;
    CompareResultView* m_resultView = nullptr;

    // Title row, top bar and path bar.
    QLabel* m_titleLabel = nullptr;
    QCheckBox* m_useHashes = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPushButton* m_reloadButton = nullptr;
    QLabel* m_pathLabels[2] = {nullptr, nullptr};
    QLabel* m_pathIcons[2] = {nullptr, nullptr};
    QToolButton* m_folderButtons[2] = {nullptr, nullptr};
    QString m_shownPaths[2];
    // A side has changed since the last run: Reload is drawn to be pressed.
    bool m_sidesChanged = false;
    int m_bodyWidth = 0;  // the body's width: the screen's, where it is narrower than 1280
};
