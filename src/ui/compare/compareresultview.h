#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class AppContext;
class CompareDisplay;
class CompareFileOperations;
class CompareListModel;
class CompareListView;
class CompareRun;
class QLabel;
class QSlider;
class QToolButton;

// The result of the comparison window below its path bar: the toolbar with the display
// toggles, the folder navigation, the file operations' controls and the folder finder that
// jumps among the folders with the most or the fewest changes; the column header; and the
// list with its click and drag-box selection. None of its controls acts while a copy is
// being prepared or under way.
class CompareResultView : public QWidget {
    Q_OBJECT
public:
    CompareResultView(AppContext& app, CompareRun& run, CompareDisplay& display, CompareListModel& model,
                      CompareFileOperations& fileOperations, QWidget* parent = nullptr);

    CompareListView* listView() const { return m_list; }
    void applyTexts();
    // Brings the images, enabled states and the finder up to date with the state.
    void updateView();

    // A click on a shown row.
    void handleItemTap(int position, bool ctrl, bool shift);

    // The folder finder's buttons, slider and mode.
    QString findFolderMode() const { return m_findFolderMode; }
    double findFolderSliderValue() const { return m_findFolderSliderValue; }
    void findSmallest();
    void findSmaller();
    void findLarger();
    void findLargest();
    // The selected folder's neighbour in the current ranking, one step up or down.
    void findNeighbourFolder(bool larger);
    // The folders ranked by the finder's mode (size or file count).
    const QList<QPair<int, qint64>>& currentRanking() const;
    void moveFinderSlider(double value);
    void setFindFolderMode(const QString& mode);

Q_SIGNALS:
    // The state changed: the window redraws.
    void changed();

private:
    QWidget* buildToolbar();
    QWidget* buildDisplay();
    QWidget* buildNavigate();
    QWidget* buildFindFolderSmallAndLarge();
    QWidget* buildCompareViewColumn();
    void updateFinder();

    // The images of the toggles, each drawn once.
    QIcon icon(const QString& name);
    bool isBusy() const;
    void toggleDisplay(int which);
    void navigateFolder(bool lower);
    void selectedOneItem(int position);
    void jumpToRow(int rowPosition);

    AppContext& m_app;
    CompareRun& m_run;
    CompareDisplay& m_display;
    CompareFileOperations& m_fileOperations;
    CompareListView* m_list = nullptr;

    QLabel* m_displayLabel = nullptr;
    QLabel* m_navigateLabel = nullptr;
    QToolButton* m_toggleButtons[5] = {};
    QToolButton* m_lowerFolder = nullptr;
    QToolButton* m_upperFolder = nullptr;
    QLabel* m_finderTitle = nullptr;
    QToolButton* m_countMode = nullptr;
    QToolButton* m_sizeMode = nullptr;
    QToolButton* m_finderButtons[4] = {};
    QSlider* m_finderSlider = nullptr;
    QLabel* m_sliderLow = nullptr;
    QLabel* m_sliderHigh = nullptr;
    QLabel* m_headerLabels[6] = {};

    QString m_findFolderMode = QStringLiteral("Count");
    double m_findFolderSliderValue = 0;
    bool m_settingSlider = false;
    QHash<QString, QIcon> m_icons;
};
