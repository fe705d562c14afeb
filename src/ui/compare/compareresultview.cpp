/*
 * Builds the toolbar, the column header and the list of a comparison's result, and turns clicks in
 * them into calls on the display and the run. The constructor leaves the translated texts and the
 * toggle images empty; applyTexts and updateView fill them in and can be repeated. Handlers that
 * touch rows or toggles give up while isBusy holds. A change is announced with changed(), and the
 * widgets follow when updateView next reads the state back. The finder's buttons and slider share
 * one place in the ranking, kept as a value from 0 to 1.
 */
#include "compare/compareresultview.h"

#include "compare/comparedisplay.h"
#include "compare/comparefileoperations.h"
#include "compare/comparelistview.h"
#include "compare/comparerun.h"
#include "compare/comparewidgets.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using comparewidgets::compareIcon;
using comparewidgets::divider;
using comparewidgets::imageButton;
using comparewidgets::plainLabel;
using comparewidgets::rowLayout;

namespace {

// The slider counts whole steps while the finder's value runs from 0 to 1, so 0.25 stands at step
// 250.
constexpr int kSliderSteps = 1000;

// One line cut with an ellipsis where the room ends; text() keeps the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The cut is made while painting, from the current width, so a resized label is cut anew. The
    // label's horizontal alignment is kept; vertically the line is always centred.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | (alignment() & Qt::AlignHorizontal_Mask),
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// The toggles as an array in toolbar order.
bool* toggleField(CompareDisplayToggles& toggles, int which)
{
    // The pointer leads into the struct the caller passed and is valid just as long as it. Any
    // number outside 0 to 3 ends at isShowError.
    switch (which) {
    case 0:
        return &toggles.isShowCopyToRight;
    case 1:
        return &toggles.isShowCopyToLeft;
    case 2:
        return &toggles.isShowEqual;
    case 3:
        return &toggles.isShowNotEqual;
    default:
        return &toggles.isShowError;
    }
}

struct ToggleLook {
    const char* objectName;
    const char* image;
    const char* event;
};
// The index is the number that toggleField and m_toggleButtons use too. Reordering one without the
// other would put a toggle's image on a button that flips a different toggle.
constexpr ToggleLook kToggles[5] = {
    {"toggleCopyToRight", "arrow_right_copy", "click_toggle_copy_to_right"},
    {"toggleCopyToLeft", "arrow_left_copy", "click_toggle_copy_to_left"},
    {"toggleEqual", "equal", "click_toggle_equal"},
    {"toggleNotEqual", "equal_not", "click_toggle_not_equal"},
    {"toggleShowError", "any_error", "click_toggle_show_error"},
};

} // namespace

// The run, the display and the file operations are kept as references, so they must outlive the
// view; the model is just handed on to the list.
CompareResultView::CompareResultView(AppContext& app, CompareRun& run, CompareDisplay& display,
                                     CompareListModel& model, CompareFileOperations& fileOperations, QWidget* parent)
    : QWidget(parent), m_app(app), m_run(run), m_display(display), m_fileOperations(fileOperations)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(divider(false));
    layout->addWidget(buildCompareViewColumn());
    layout->addWidget(divider(false));
    m_list = new CompareListView(display, model);
    layout->addWidget(m_list, 1);
    connect(m_list, &CompareListView::itemTapped, this, &CompareResultView::handleItemTap);
}

// --- Building ------------------------------------------------------------------------------

QWidget* CompareResultView::buildDisplay()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_displayLabel = plainLabel();
    layout->addWidget(m_displayLabel);
    // The images depend on the toggles' state, so the buttons start empty and updateView sets
    // them. The index is captured by value because the loop variable is gone when a click arrives.
    for (int which = 0; which < 5; ++which) {
        m_toggleButtons[which] = imageButton(QString::fromLatin1(kToggles[which].objectName), QIcon(), 20, 26);
        connect(m_toggleButtons[which], &QToolButton::clicked, this, [this, which] { toggleDisplay(which); });
        layout->addWidget(m_toggleButtons[which]);
    }
    return box;
}

QWidget* CompareResultView::buildNavigate()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_navigateLabel = plainLabel();
    layout->addWidget(m_navigateLabel);
    m_lowerFolder = imageButton(QStringLiteral("lowerFolder"), compareIcon(QStringLiteral("folder_lower")), 30, 32);
    connect(m_lowerFolder, &QToolButton::clicked, this, [this] { navigateFolder(true); });
    layout->addWidget(m_lowerFolder);
    m_upperFolder = imageButton(QStringLiteral("upperFolder"), compareIcon(QStringLiteral("folder_upper")), 30, 32);
    connect(m_upperFolder, &QToolButton::clicked, this, [this] { navigateFolder(false); });
    layout->addWidget(m_upperFolder);
    return box;
}

QWidget* CompareResultView::buildFindFolderSmallAndLarge()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title takes all the room the toolbar leaves and stands next to its controls.
    m_finderTitle = new ElidedLabel;
    m_finderTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_finderTitle->setTextFormat(Qt::PlainText);
    m_finderTitle->setObjectName(QStringLiteral("finderTitle"));
    QFont titleFont = m_finderTitle->font();
    titleFont.setPointSize(12);
    m_finderTitle->setFont(titleFont);
    // With the Ignored policy the text's own width does not count, so a long translation is cut
    // instead of widening the toolbar; the minimum width below still holds.
    m_finderTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_finderTitle->setMinimumWidth(48);
    layout->addWidget(m_finderTitle, 1);
    layout->addSpacing(6);
    auto* modes = new QWidget;
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    const auto segment = [this](const QString& name, const QString& mode) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setCheckable(true);
        // Auto-exclusive buttons switch each other off when they share a parent, which is why both
        // go into the modes widget.
        button->setAutoExclusive(true);
        button->setMinimumSize(44, 20);
        QFont font = button->font();
        font.setPointSize(9);
        button->setFont(font);
        // setChecked does not emit clicked, so updateFinder can mark the current mode without
        // running setFindFolderMode again.
        connect(button, &QToolButton::clicked, this, [this, mode] { setFindFolderMode(mode); });
        return button;
    };
    m_countMode = segment(QStringLiteral("finderCount"), QStringLiteral("Count"));
    m_sizeMode = segment(QStringLiteral("finderSize"), QStringLiteral("Size"));
    modesLayout->addWidget(m_countMode);
    modesLayout->addWidget(m_sizeMode);
    layout->addWidget(modes);
    layout->addSpacing(5);
    auto* colon = plainLabel(QStringLiteral(":"));
    QFont colonFont = colon->font();
    colonFont.setPointSize(16);
    colonFont.setBold(true);
    colon->setFont(colonFont);
    layout->addWidget(colon);

    const char* names[4] = {"findSmallest", "findSmaller", "findLarger", "findLargest"};
    const char* images[4] = {"find_folder_smallest", "find_folder_small", "find_folder_large", "find_folder_largest"};
    for (int i = 0; i < 4; ++i) {
        m_finderButtons[i] = imageButton(QString::fromLatin1(names[i]), compareIcon(QString::fromLatin1(images[i])), 20, 25);
    }
    connect(m_finderButtons[0], &QToolButton::clicked, this, &CompareResultView::findSmallest);
    connect(m_finderButtons[1], &QToolButton::clicked, this, &CompareResultView::findSmaller);
    connect(m_finderButtons[2], &QToolButton::clicked, this, &CompareResultView::findLarger);
    connect(m_finderButtons[3], &QToolButton::clicked, this, &CompareResultView::findLargest);
    layout->addWidget(m_finderButtons[0]);
    layout->addWidget(m_finderButtons[1]);

    auto* sliderBlock = new QWidget;
    sliderBlock->setFixedWidth(96);
    auto* sliderLayout = new QVBoxLayout(sliderBlock);
    sliderLayout->setContentsMargins(7, 0, 0, 0);
    sliderLayout->setSpacing(0);
    m_finderSlider = new QSlider(Qt::Horizontal);
    m_finderSlider->setObjectName(QStringLiteral("finderSlider"));
    m_finderSlider->setRange(0, kSliderSteps);
    m_finderSlider->setFixedHeight(15);
    // QSlider emits valueChanged for setValue in code as well as for the user's moves.
    // m_settingSlider tells the two apart; a move by the user to step 750 is passed on as 0.75.
    connect(m_finderSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_settingSlider)
            moveFinderSlider(double(value) / kSliderSteps);
    });
    sliderLayout->addWidget(m_finderSlider);
    auto* ends = new QHBoxLayout;
    ends->setContentsMargins(0, 0, 0, 0);
    m_sliderLow = plainLabel(QStringLiteral("0%"));
    m_sliderLow->setObjectName(QStringLiteral("sliderLow"));
    m_sliderHigh = plainLabel(QStringLiteral("0%"));
    m_sliderHigh->setObjectName(QStringLiteral("sliderHigh"));
    for (QLabel* label : {m_sliderLow, m_sliderHigh}) {
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
    }
    ends->addWidget(m_sliderLow);
    ends->addStretch(1);
    ends->addWidget(m_sliderHigh);
    sliderLayout->addLayout(ends);
    layout->addWidget(sliderBlock);
    layout->addWidget(m_finderButtons[2]);
    layout->addWidget(m_finderButtons[3]);
    return box;
}

QWidget* CompareResultView::buildToolbar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* layout = rowLayout(bar, 8);
    layout->addWidget(buildDisplay());
    layout->addWidget(divider(true));
    // Narrow enough to fit a 1024-pixel screen without scrolling sideways.
    layout->addWidget(buildNavigate());
    layout->addSpacing(4);
    layout->addWidget(m_fileOperations.buildFileOperation());
    layout->addSpacing(4);
    layout->addWidget(buildFindFolderSmallAndLarge(), 1);
    return bar;
}

// Makes the same three columns for the left and the right side. A label's index is half * 3 plus
// its column, so the right side's date is 1 * 3 + 2 = 5; applyTexts uses the same formula.
QWidget* CompareResultView::buildCompareViewColumn()
{
    auto* header = new QWidget;
    header->setFixedHeight(22);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    for (int half = 0; half < 2; ++half) {
        m_headerLabels[half * 3] = plainLabel();
        layout->addWidget(m_headerLabels[half * 3], 1);
        m_headerLabels[half * 3 + 1] = plainLabel();
        m_headerLabels[half * 3 + 1]->setFixedWidth(85);
        layout->addWidget(m_headerLabels[half * 3 + 1]);
        m_headerLabels[half * 3 + 2] = plainLabel();
        m_headerLabels[half * 3 + 2]->setFixedWidth(120);
        layout->addWidget(m_headerLabels[half * 3 + 2]);
        layout->addSpacing(20);
    }
    return header;
}

// Writes into widgets that already exist, so it can be called again at any time. The percentages
// under the slider are left to updateFinder.
void CompareResultView::applyTexts()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_displayLabel->setText(texts.display() + u':');
    m_navigateLabel->setText(texts.navigate() + u':');
    m_lowerFolder->setToolTip(texts.lowerFolder());
    m_upperFolder->setToolTip(texts.upperFolder());
    m_finderTitle->setText(texts.findFolderMajorChange());
    m_finderTitle->setToolTip(texts.findFolderMajorChange());
    m_countMode->setText(texts.count());
    m_sizeMode->setText(texts.size());
    m_finderButtons[0]->setToolTip(texts.findTheFolderSmallest());
    m_finderButtons[1]->setToolTip(texts.findTheFolderSmaller());
    m_finderButtons[2]->setToolTip(texts.findTheFolderLarger());
    m_finderButtons[3]->setToolTip(texts.findTheFolderLargest());
    for (int half = 0; half < 2; ++half) {
        m_headerLabels[half * 3]->setText(texts.name());
        m_headerLabels[half * 3 + 1]->setText(texts.size());
        m_headerLabels[half * 3 + 2]->setText(texts.dateModified());
    }
}

// --- State to view ---------------------------------------------------------------------------

QIcon CompareResultView::icon(const QString& name)
{
    // Keyed by the full image name, so the on and off images of one toggle are separate entries
    // and a repeated updateView does not load them again.
    auto found = m_icons.find(name);
    if (found == m_icons.end())
        found = m_icons.insert(name, compareIcon(name));
    return *found;
}

// Asked anew each time. The handlers ask it although updateView disables the buttons, because the
// public methods can be called directly and the enabled states are just as fresh as the last
// updateView.
bool CompareResultView::isBusy() const
{
    return m_fileOperations.isBusy();
}

void CompareResultView::updateView()
{
    const bool busy = isBusy();
    CompareDisplayToggles toggles = m_run.toggles();
    for (int which = 0; which < 5; ++which) {
        const bool on = *toggleField(toggles, which);
        const QString image = QString::fromLatin1(kToggles[which].image);
        // The off image has its own name: "equal" becomes "equal_not_selected", and "equal_not"
        // becomes "equal_not_not_selected".
        m_toggleButtons[which]->setIcon(icon(on ? image : image + QStringLiteral("_not_selected")));
        m_toggleButtons[which]->setProperty("toggled", on);
        m_toggleButtons[which]->setEnabled(!busy);
    }
    m_lowerFolder->setEnabled(!busy);
    m_upperFolder->setEnabled(!busy);
    // The list stays enabled as a widget, so it can still be scrolled while its clicks and drag
    // boxes are off.
    m_list->setInteractive(!busy);
    updateFinder();
}

void CompareResultView::updateFinder()
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    // A mode other than "Size" counts as Count, as in currentRanking. On a switch from Count to
    // Size the first call does nothing, since Qt keeps the checked button of an exclusive group
    // checked; the second call checks Size and thereby clears Count.
    m_countMode->setChecked(m_findFolderMode != QLatin1String("Size"));
    m_sizeMode->setChecked(m_findFolderMode == QLatin1String("Size"));
    if (ranking.isEmpty()) {
        m_sliderLow->setText(QStringLiteral("0%"));
        m_sliderHigh->setText(QStringLiteral("0%"));
    } else {
        // The last entry is taken as the largest and stands for 100%. With 10 in the first entry
        // and 40 in the last, the low end shows 10 / 40 * 100 = 25%. A last value below 1 gives 0%
        // and avoids dividing by zero.
        const double last = double(ranking.last().second);
        const QString low = last < 1 ? QStringLiteral("0%")
                                     : QString::number(qRound(double(ranking.first().second) / last * 100)) + u'%';
        m_sliderLow->setText(low);
        m_sliderHigh->setText(QStringLiteral("100%"));
    }
    const bool busy = isBusy();
    for (QToolButton* button : m_finderButtons)
        button->setEnabled(!busy);
    m_finderSlider->setEnabled(!busy && !ranking.isEmpty());
    // Without the flag, setValue would run moveFinderSlider, which selects a row and emits
    // changed() during a mere refresh. The value is rounded to the nearest step, 0.3333 to 333.
    m_settingSlider = true;
    m_finderSlider->setValue(int(std::lround(m_findFolderSliderValue * kSliderSteps)));
    m_settingSlider = false;
}

// --- Toggles, selection, navigation ----------------------------------------------------------

void CompareResultView::toggleDisplay(int which)
{
    if (isBusy())
        return;
    runDetached(m_app.core().usage().logEvent(QString::fromLatin1(kToggles[which].event)),
                QStringLiteral("Recording a usage event"));
    // The field points into this local copy, so the copy is what flips: for index 2 isShowEqual is
    // inverted and the other toggles stay. The display then gets the whole set.
    CompareDisplayToggles toggles = m_run.toggles();
    bool* field = toggleField(toggles, which);
    *field = !*field;
    m_display.toggleDisplay(toggles);
    Q_EMIT changed();
}

// Answers the list's itemTapped signal. A finished copy is dismissed before the selection changes,
// and the single changed() at the end covers both.
void CompareResultView::handleItemTap(int position, bool ctrl, bool shift)
{
    if (isBusy())
        return;
    m_fileOperations.dismissFinishedCopy();
    m_display.handleItemTap(position, ctrl, shift);
    Q_EMIT changed();
}

// The common end of folder navigation and finder. The position counts the shown rows, so a row
// number from a ranking has to go through jumpToRow first. It emits nothing itself.
void CompareResultView::selectedOneItem(int position)
{
    m_display.selectedOneItem(position);
    m_list->scrollToIndex(position);
}

void CompareResultView::navigateFolder(bool lower)
{
    if (isBusy())
        return;
    const std::optional<int> found = lower ? m_display.lowerFolder() : m_display.upperFolder();
    if (found)
        selectedOneItem(*found);
}

// --- Folder finder ---------------------------------------------------------------------------

void CompareResultView::setFindFolderMode(const QString& mode)
{
    // Switches the ranking the finder reads; the selection and the slider's value stay, and the
    // percentages follow at the next updateView.
    m_findFolderMode = mode;
    Q_EMIT changed();
}

void CompareResultView::jumpToRow(int rowPosition)
{
    // Rankings name a row by its number among all rows, while the list works with shown positions.
    // A row that is not shown has no position, and the selection then stays.
    if (const std::optional<int> position = m_display.visiblePositionOf(rowPosition))
        selectedOneItem(*position);
}

// The slider goes to its low end even when no folder of the ranking is shown and the selection
// stays. findLargest does the same at the other end.
void CompareResultView::findSmallest()
{
    if (isBusy())
        return;
    const CompareDisplay::Ranking& ranking = currentRanking();
    m_findFolderSliderValue = 0;
    if (const std::optional<int> row = m_display.findVisibleFolderIndex(ranking))
        jumpToRow(*row);
    Q_EMIT changed();
}

void CompareResultView::findLargest()
{
    if (isBusy())
        return;
    const CompareDisplay::Ranking& ranking = currentRanking();
    m_findFolderSliderValue = 1;
    if (const std::optional<int> row = m_display.findLastVisibleFolderIndex(ranking))
        jumpToRow(*row);
    Q_EMIT changed();
}

const QList<QPair<int, qint64>>& CompareResultView::currentRanking() const
{
    return m_findFolderMode == QLatin1String("Size") ? m_run.foldersBySize() : m_run.foldersByCount();
}

void CompareResultView::findLarger()
{
    findNeighbourFolder(true);
}

void CompareResultView::findSmaller()
{
    findNeighbourFolder(false);
}

// Needs exactly one selected row, and that row must be in the current ranking, because its place
// there is the starting point. Otherwise, or when no shown folder lies further that way, nothing
// changes and changed() is not emitted.
void CompareResultView::findNeighbourFolder(bool larger)
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    if (isBusy() || m_display.selectedIndices().size() != 1 || ranking.isEmpty())
        return;
    const std::optional<int> index = m_display.findIndexInRanking(ranking, m_display.selectedIndices().first());
    if (!index)
        return;
    const std::optional<int> row = larger ? m_display.findNextVisibleFolderIndex(ranking, *index)
                                          : m_display.findPreviousVisibleFolderIndex(ranking, *index);
    if (!row)
        return;
    jumpToRow(*row);
    // The slider's place is the new index as a share of the last one: with 5 folders and a start
    // at index 1, going larger gives (1 + 1) / 4 = 0.5. With a single entry the last index is 0,
    // so the value is left alone to avoid dividing by zero.
    const qsizetype n = ranking.size();
    if (n > 1)
        m_findFolderSliderValue = std::clamp(double(*index + (larger ? 1 : -1)) / double(n - 1), 0.0, 1.0);
    Q_EMIT changed();
}

// Other callers than the slider may pass any number, hence the clamp. positionBySlider answers
// with a shown position, so jumpToRow is not needed. When changed() leads to updateView,
// m_settingSlider keeps the slider's new value from coming back here.
void CompareResultView::moveFinderSlider(double value)
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    if (isBusy() || ranking.isEmpty())
        return;
    m_findFolderSliderValue = std::clamp(value, 0.0, 1.0);
    if (const std::optional<int> position = m_display.positionBySlider(ranking, m_findFolderSliderValue))
        selectedOneItem(*position);
    Q_EMIT changed();
}
