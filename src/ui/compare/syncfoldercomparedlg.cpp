#include "compare/syncfoldercomparedlg.h"

#include "util/remotepath.h"

#include "compare/comparedeleteitemnotifier.h"
#include "compare/comparedisplay.h"
#include "compare/comparefileops.h"
#include "compare/comparelistmodel.h"
#include "compare/comparelistview.h"
#include "compare/compareretrievingnotifier.h"
#include "compare/comparerun.h"
#include "compare/filtersettingsdialog.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "kit/apptheme.h"
#include "kit/customcontainericonbutton.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "kit/viewhandle.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteicons.h"
#include "remotes/remoteitem.h"
#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"
#include "util/filesizeformatter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBodyWidth = 1280;
constexpr int kBodyHeight = 720;
constexpr int kSliderSteps = 1000;

const QString kCloseText = QStringLiteral(
    "You will lose the information in the current window, and the Job will be stopped. Do you want to continue?");

QIcon compareIcon(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/compare/") + name + QStringLiteral(".svg"));
}

// One line cut with an ellipsis where the room ends; text() keeps the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | (alignment() & Qt::AlignHorizontal_Mask),
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

QLabel* plainLabel(const QString& text = QString())
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* rowLayout(QWidget* widget, int spacing = 6)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFrame* divider(bool vertical, const QColor& colour = QColor())
{
    auto* line = new QFrame;
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    if (colour.isValid()) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, colour);
        line->setPalette(palette);
    }
    if (vertical)
        line->setContentsMargins(0, 8, 0, 8);
    return line;
}

QToolButton* imageButton(const QString& objectName, const QIcon& icon, int iconSize, int boxSize)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(boxSize, boxSize);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The toggles as an array in toolbar order.
bool* toggleField(CompareDisplayToggles& toggles, int which)
{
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
constexpr ToggleLook kToggles[5] = {
    {"toggleCopyToRight", "arrow_right_copy", "click_toggle_copy_to_right"},
    {"toggleCopyToLeft", "arrow_left_copy", "click_toggle_copy_to_left"},
    {"toggleEqual", "equal", "click_toggle_equal"},
    {"toggleNotEqual", "equal_not", "click_toggle_not_equal"},
    {"toggleShowError", "any_error", "click_toggle_show_error"},
};

} // namespace

SyncFolderCompareDlg* SyncFolderCompareDlg::showDialog(QWidget* context, AppContext& app, QString leftPath,
                                                       QString leftRemoteName, QString rightPath,
                                                       QString rightRemoteName)
{
    QWidget* parent = context ? context->window() : QApplication::activeWindow();
    auto* dialog = new SyncFolderCompareDlg(app, std::move(leftPath), std::move(leftRemoteName), std::move(rightPath),
                                            std::move(rightRemoteName), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

SyncFolderCompareDlg::SyncFolderCompareDlg(AppContext& app, QString leftPath, QString leftRemoteName,
                                           QString rightPath, QString rightRemoteName, QWidget* parent)
    : QDialog(parent), m_app(app), m_preparingCopyTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("syncFolderCompareDlg"));
    setModal(true);
    CoreContext& core = app.core();
    m_run = new CompareRun(CompareRun::Services{core.folderListing(), core.remotes(), core.compareFilters(),
                                                core.compareRetrieving(), &core.usage()},
                           std::move(leftRemoteName), std::move(leftPath), std::move(rightRemoteName),
                           std::move(rightPath), this);
    m_run->setToggles(CompareDisplayToggles::load());
    m_display = new CompareDisplay(*m_run, this);
    m_model = new CompareListModel(*m_display, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleRow());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("compareBody"));
    body->setFixedSize(kBodyWidth, kBodyHeight);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(buildPathBar());
    layout->addWidget(divider(false));
    layout->addWidget(buildToolbar());
    layout->addWidget(divider(false));
    layout->addWidget(buildCompareViewColumn());
    layout->addWidget(divider(false));
    m_list = new CompareListView(*m_display, *m_model);
    layout->addWidget(m_list, 1);
    layout->addSpacing(5);
    layout->addWidget(buildStatusInfoView());
    layout->addSpacing(12);
    outer->addWidget(body);

    connect(m_list, &CompareListView::itemTapped, this, &SyncFolderCompareDlg::handleItemTap);
    connect(m_run, &CompareRun::changed, this, &SyncFolderCompareDlg::updateView);
    connect(m_run, &CompareRun::inputRequired, this, [] {
        const AppLocalizations& texts = AppLocalizations::of();
        showMessageDialog(texts.compareSelectRemote(), texts.compareSelectRemoteAndPath());
    });
    connect(m_run, &CompareRun::runFailed, this,
            [](const QString& message) { showMessageDialog(AppLocalizations::of().warning(), message); });
    connect(m_run, &CompareRun::filterPatternDropped, this,
            [](const QString& message) { showMessageDialog(AppLocalizations::of().warning(), message); });
    connect(m_run, &CompareRun::completed, this, &SyncFolderCompareDlg::onRunCompleted);
    connect(m_display, &CompareDisplay::selectionChanged, this, &SyncFolderCompareDlg::updateView);
    connect(&core.compareRetrieving(), &CompareRetrievingNotifier::changed, this, &SyncFolderCompareDlg::updateView);
    connect(&core.compareTransfers(), &TransferItemsNotifier::changed, this, &SyncFolderCompareDlg::onTransfersChanged);
    connect(&core.compareDeletes(), &CompareDeleteItemNotifier::changed, this, &SyncFolderCompareDlg::onDeletesChanged);

    // The "Preparing copy" dots.
    m_preparingCopyTimer->setInterval(1000);
    connect(m_preparingCopyTimer, &QTimer::timeout, this, [this] {
        if (m_transferState != TransferState::start)
            return;
        m_dotCount = (m_dotCount + 1) % 4;
        m_transferText = comparefileops::progressText(m_app.core().compareTransfers().state(), m_dotCount);
        updateView();
    });
    m_preparingCopyTimer->start();

    retranslate::bind(core.localization(), this, [this] {
        applyTexts();
        updateView();
    });
    // The first run after the first frame.
    QTimer::singleShot(0, this, [this] { runDetached(startComparison(), QStringLiteral("Comparing folders")); });
}

SyncFolderCompareDlg::~SyncFolderCompareDlg()
{
    m_run->toggles().save();
    // What was not applied goes with the window.
    m_app.core().compareDeletes().clearCompleted();
}

QString SyncFolderCompareDlg::leftRemoteName() const
{
    return m_run->leftRemoteName();
}
QString SyncFolderCompareDlg::rightRemoteName() const
{
    return m_run->rightRemoteName();
}
QString SyncFolderCompareDlg::leftPath() const
{
    return m_run->leftPath();
}
QString SyncFolderCompareDlg::rightPath() const
{
    return m_run->rightPath();
}

// --- Building ------------------------------------------------------------------------------

QWidget* SyncFolderCompareDlg::buildTitleRow()
{
    auto* row = new QWidget;
    row->setFixedHeight(40);
    auto* layout = rowLayout(row);
    m_titleLabel = plainLabel();
    QFont font = m_titleLabel->font();
    font.setPointSize(14);
    font.setBold(true);
    m_titleLabel->setFont(font);
    layout->addWidget(m_titleLabel);
    layout->addStretch(1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(QIcon(QStringLiteral(":/icons/window/close.svg")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &SyncFolderCompareDlg::reject);
    layout->addWidget(close);
    return row;
}

QWidget* SyncFolderCompareDlg::buildTopBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* layout = rowLayout(bar, 10);
    m_useHashes = new QCheckBox;
    m_useHashes->setObjectName(QStringLiteral("useHashes"));
    connect(m_useHashes, &QCheckBox::toggled, this, [this](bool on) { m_run->setUseHashes(on); });
    layout->addWidget(m_useHashes);
    layout->addStretch(1);
    m_progressLabel = plainLabel();
    m_progressLabel->setObjectName(QStringLiteral("progressText"));
    QFont bold = m_progressLabel->font();
    bold.setBold(true);
    m_progressLabel->setFont(bold);
    layout->addWidget(m_progressLabel);
    m_spinner = new QProgressBar;
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(20, 20);
    layout->addWidget(m_spinner);
    m_stopButton = new QPushButton(compareIcon(QStringLiteral("stop")), QString());
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setStyleSheet(QStringLiteral("QPushButton { background: #d32f2f; color: white; border-radius: 4px; "
                                               "padding: 4px 12px; font-weight: bold; }"));
    connect(m_stopButton, &QPushButton::clicked, this, &SyncFolderCompareDlg::stopComparison);
    layout->addWidget(m_stopButton);
    m_reloadButton = new QPushButton(compareIcon(QStringLiteral("refresh")), QString());
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setFlat(true);
    connect(m_reloadButton, &QPushButton::clicked, this, [this] {
        if (isBusy() || m_run->isComparing())
            return;
        runDetached(m_app.core().usage().logEvent(QStringLiteral("click_start_comparison")),
                    QStringLiteral("Recording a usage event"));
        m_transferState = TransferState::none;
        runDetached(startComparison(), QStringLiteral("Comparing folders"));
        m_needsReload = false;
        updateView();
    });
    layout->addWidget(m_reloadButton);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildPathView(bool isLeft)
{
    auto* view = new QWidget;
    auto* layout = rowLayout(view);
    const int side = isLeft ? 0 : 1;
    m_pathIcons[side] = new QLabel;
    m_pathIcons[side]->setFixedSize(25, 25);
    m_pathIcons[side]->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pathIcons[side]);
    m_pathLabels[side] = plainLabel();
    m_pathLabels[side]->setObjectName(isLeft ? QStringLiteral("leftPath") : QStringLiteral("rightPath"));
    m_pathLabels[side]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_pathLabels[side], 1);
    m_folderButtons[side] = imageButton(isLeft ? QStringLiteral("leftFolderButton") : QStringLiteral("rightFolderButton"),
                                        QIcon(QStringLiteral(":/icons/job_dialog/folder.svg")), 20, 28);
    connect(m_folderButtons[side], &QToolButton::clicked, this,
            [this, isLeft] { runDetached(pickFolder(isLeft), QStringLiteral("Choosing a compared folder")); });
    layout->addWidget(m_folderButtons[side]);
    return view;
}

QWidget* SyncFolderCompareDlg::buildPathBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pathBar"));
    bar->setFixedHeight(40);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, AppTheme::current().primary);
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildPathView(true), 1);
    layout->addWidget(divider(true, Qt::white));
    layout->addWidget(buildPathView(false), 1);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildDisplay()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_displayLabel = plainLabel();
    layout->addWidget(m_displayLabel);
    for (int which = 0; which < 5; ++which) {
        m_toggleButtons[which] = imageButton(QString::fromLatin1(kToggles[which].objectName), QIcon(), 20, 26);
        connect(m_toggleButtons[which], &QToolButton::clicked, this, [this, which] { toggleDisplay(which); });
        layout->addWidget(m_toggleButtons[which]);
    }
    return box;
}

QWidget* SyncFolderCompareDlg::buildNavigate()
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

QWidget* SyncFolderCompareDlg::buildFileOperation()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const auto hover = [this](FileOperationType operation, CustomContainerIconButton** button) {
        return [this, operation, button](bool entered) {
            if (*button && (*button)->isDisabled())
                return;
            m_fileOperationType = entered ? operation : FileOperationType::none;
            updateView();
        };
    };
    const QIcon deleteIcon(QStringLiteral(":/icons/info_view/delete.svg"));
    m_deleteLeft = new CustomIconButton(
        false, [this] { runDetached(deleteSelection(true), QStringLiteral("Deleting compared files")); }, deleteIcon,
        hover(FileOperationType::deleteLeftSide, &m_deleteLeft));
    m_deleteLeft->setObjectName(QStringLiteral("deleteLeftSide"));
    layout->addWidget(m_deleteLeft);
    m_copyRight = new CustomContainerIconButton(
        false,
        [this] { runDetached(copySelection(FileOperationType::copyToRight), QStringLiteral("Copying compared files")); },
        AppLocalizations::of().copy(), compareIcon(QStringLiteral("arrow_right")),
        hover(FileOperationType::copyToRight, &m_copyRight), false);
    m_copyRight->setObjectName(QStringLiteral("copyToRight"));
    layout->addWidget(m_copyRight);
    m_filterButton = imageButton(QStringLiteral("filterButton"), compareIcon(QStringLiteral("compare_filter")), 25, 30);
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        if (isBusy())
            return;
        FilterSettingsDialog::showDialog(this, m_app.core().compareFilters(), m_app.core().usage());
    });
    layout->addWidget(m_filterButton);
    m_copyLeft = new CustomContainerIconButton(
        false,
        [this] { runDetached(copySelection(FileOperationType::copyToLeft), QStringLiteral("Copying compared files")); },
        AppLocalizations::of().copy(), compareIcon(QStringLiteral("arrow_left")),
        hover(FileOperationType::copyToLeft, &m_copyLeft), true);
    m_copyLeft->setObjectName(QStringLiteral("copyToLeft"));
    layout->addWidget(m_copyLeft);
    m_deleteRight = new CustomIconButton(
        false, [this] { runDetached(deleteSelection(false), QStringLiteral("Deleting compared files")); }, deleteIcon,
        hover(FileOperationType::deleteRightSide, &m_deleteRight));
    m_deleteRight->setObjectName(QStringLiteral("deleteRightSide"));
    layout->addWidget(m_deleteRight);
    return box;
}

QWidget* SyncFolderCompareDlg::buildFindFolderSmallAndLarge()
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
    m_finderTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_finderTitle->setMinimumWidth(60);
    layout->addWidget(m_finderTitle, 1);
    layout->addSpacing(10);
    auto* modes = new QWidget;
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    const auto segment = [this](const QString& name, const QString& mode) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setMinimumSize(44, 20);
        QFont font = button->font();
        font.setPointSize(9);
        button->setFont(font);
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
    connect(m_finderButtons[0], &QToolButton::clicked, this, &SyncFolderCompareDlg::findSmallest);
    connect(m_finderButtons[1], &QToolButton::clicked, this, &SyncFolderCompareDlg::findSmaller);
    connect(m_finderButtons[2], &QToolButton::clicked, this, &SyncFolderCompareDlg::findLarger);
    connect(m_finderButtons[3], &QToolButton::clicked, this, &SyncFolderCompareDlg::findLargest);
    layout->addWidget(m_finderButtons[0]);
    layout->addWidget(m_finderButtons[1]);

    auto* sliderBlock = new QWidget;
    sliderBlock->setFixedWidth(110);
    auto* sliderLayout = new QVBoxLayout(sliderBlock);
    sliderLayout->setContentsMargins(7, 0, 0, 0);
    sliderLayout->setSpacing(0);
    m_finderSlider = new QSlider(Qt::Horizontal);
    m_finderSlider->setObjectName(QStringLiteral("finderSlider"));
    m_finderSlider->setRange(0, kSliderSteps);
    m_finderSlider->setFixedHeight(15);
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

QWidget* SyncFolderCompareDlg::buildToolbar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(40);
    auto* layout = rowLayout(bar, 8);
    layout->addWidget(buildDisplay());
    layout->addWidget(divider(true));
    layout->addWidget(buildNavigate());
    layout->addSpacing(12);
    layout->addWidget(buildFileOperation());
    layout->addSpacing(12);
    layout->addWidget(buildFindFolderSmallAndLarge(), 1);
    return bar;
}

QWidget* SyncFolderCompareDlg::buildCompareViewColumn()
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

QWidget* SyncFolderCompareDlg::buildStatusInfoView()
{
    m_statusStack = new QStackedWidget;
    m_statusStack->setObjectName(QStringLiteral("statusLine"));
    m_statusStack->setFixedHeight(30);

    auto* info = new QWidget;
    auto* infoLayout = rowLayout(info);
    m_leftTotals = plainLabel();
    m_leftTotals->setObjectName(QStringLiteral("leftTotals"));
    m_statusLabel = plainLabel();
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    QFont bold = m_statusLabel->font();
    bold.setBold(true);
    m_statusLabel->setFont(bold);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_rightTotals = plainLabel();
    m_rightTotals->setObjectName(QStringLiteral("rightTotals"));
    m_rightTotals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    infoLayout->addWidget(m_leftTotals, 1);
    infoLayout->addWidget(m_statusLabel, 1);
    infoLayout->addWidget(m_rightTotals, 1);
    m_statusStack->addWidget(info);

    auto* transfer = new QWidget;
    auto* transferLayout = rowLayout(transfer);
    m_speedLabel = plainLabel();
    m_speedLabel->setObjectName(QStringLiteral("speedText"));
    m_transferStatusLabel = plainLabel();
    m_transferStatusLabel->setObjectName(QStringLiteral("transferStatusText"));
    m_transferStatusLabel->setFont(bold);
    m_transferStatusLabel->setAlignment(Qt::AlignCenter);
    m_transferTextLabel = plainLabel();
    m_transferTextLabel->setObjectName(QStringLiteral("transferText"));
    m_transferProgress = new QProgressBar;
    m_transferProgress->setRange(0, 1000);
    m_transferProgress->setTextVisible(false);
    m_transferProgress->setFixedWidth(100);
    m_cancelButton = new CustomContainerIconButton(
        false, [this] { showCancellationDialog(); }, AppLocalizations::of().cancel(),
        QIcon(QStringLiteral(":/icons/info_view/cancel.svg")), {}, false);
    m_cancelButton->setObjectName(QStringLiteral("cancelTransfer"));
    transferLayout->addWidget(m_speedLabel, 1);
    transferLayout->addWidget(m_transferStatusLabel);
    auto* right = new QWidget;
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    rightLayout->addStretch(1);
    rightLayout->addWidget(m_transferTextLabel);
    rightLayout->addWidget(m_transferProgress);
    rightLayout->addWidget(m_cancelButton);
    transferLayout->addWidget(right, 1);
    m_statusStack->addWidget(transfer);
    return m_statusStack;
}

void SyncFolderCompareDlg::applyTexts()
{
    const AppLocalizations& texts = AppLocalizations::of();
    setWindowTitle(texts.compare());
    m_titleLabel->setText(texts.compare());
    m_useHashes->setText(texts.useHashesForComparison());
    m_stopButton->setText(texts.stop());
    m_copyRight->setLabel(texts.copy());
    m_copyLeft->setLabel(texts.copy());
    m_reloadButton->setText(texts.reload());
    m_displayLabel->setText(texts.display() + u':');
    m_navigateLabel->setText(texts.navigate() + u':');
    m_lowerFolder->setToolTip(texts.lowerFolder());
    m_upperFolder->setToolTip(texts.upperFolder());
    m_filterButton->setToolTip(texts.filter());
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

QIcon SyncFolderCompareDlg::icon(const QString& name)
{
    auto found = m_icons.find(name);
    if (found == m_icons.end())
        found = m_icons.insert(name, compareIcon(name));
    return *found;
}

bool SyncFolderCompareDlg::isBusy() const
{
    return m_transferState == TransferState::start || m_transferState == TransferState::transferring;
}

bool SyncFolderCompareDlg::canOperate() const
{
    return !m_display->selectedIndices().isEmpty() && !isBusy() && !m_run->isComparing();
}

QString SyncFolderCompareDlg::progressLabelText() const
{
    const AppLocalizations& texts = AppLocalizations::of();
    const qint64 received = qint64(m_run->leftFileCount()) + m_run->rightFileCount() + m_run->filteredOutCount();
    const qint64 expected = std::max(m_app.core().compareRetrieving().state(), received);
    if (m_run->isComparing())
        return texts.retrievingData() + QStringLiteral("... (%1 / %2)").arg(received).arg(expected);
    if (received != expected)
        return texts.dataRetrieved(received, expected);
    if (m_run->filteredOutCount() == 0)
        return texts.allDataRetrieved(received, expected);
    return texts.allDataRetrieved(received, expected) + QStringLiteral(", %1 ").arg(m_run->filteredOutCount())
        + texts.filteredOut();
}

void SyncFolderCompareDlg::updatePathViews()
{
    const FetchRemoteList& remotes = m_app.core().remotes();
    for (int side = 0; side < 2; ++side) {
        const QString remote = side == 0 ? m_run->leftRemoteName() : m_run->rightRemoteName();
        const QString path = side == 0 ? m_run->leftPath() : m_run->rightPath();
        // A remote shows as "remote:path"; the local disk as the folder's own path.
        const remotepath::FsString place = remotepath::makeFsString(remote, path);
        const QString text = place.isLocal && remote == QLatin1String("/") ? remotepath::addLeadingSlash(place.text)
                                                                             : place.text;
        if (text == m_shownPaths[side])
            continue;
        m_shownPaths[side] = text;
        const FetchRemoteList::RemoteItemPtr item = remotes.getRemoteItem(remote);
        const QString iconPath = item ? remoteicons::iconPathForType(item->remoteType)
                                      : QStringLiteral(":/icons/remote_icons/local.svg");
        m_pathIcons[side]->setPixmap(QIcon(iconPath).pixmap(20, 20));
        const QFontMetrics metrics(m_pathLabels[side]->font());
        // The half of the bar less the icon box and the folder button.
        const int width = kBodyWidth / 2 - 90;
        m_pathLabels[side]->setText(metrics.elidedText(text, Qt::ElideRight, width));
        m_pathLabels[side]->setToolTip(text);
    }
}

void SyncFolderCompareDlg::updateView()
{
    if (!m_list)
        return;
    const bool comparing = m_run->isComparing();
    const bool busy = isBusy();
    m_progressLabel->setText(progressLabelText());
    m_spinner->setVisible(comparing);
    m_stopButton->setVisible(comparing);
    m_reloadButton->setVisible(!comparing);
    const QColor reloadColour = m_needsReload ? AppTheme::current().primary : QColor(Qt::gray);
    m_reloadButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; }").arg(reloadColour.name()));
    updatePathViews();

    CompareDisplayToggles toggles = m_run->toggles();
    for (int which = 0; which < 5; ++which) {
        const bool on = *toggleField(toggles, which);
        const QString image = QString::fromLatin1(kToggles[which].image);
        m_toggleButtons[which]->setIcon(icon(on ? image : image + QStringLiteral("_not_selected")));
        m_toggleButtons[which]->setProperty("toggled", on);
        m_toggleButtons[which]->setEnabled(!busy);
    }
    m_lowerFolder->setEnabled(!busy);
    m_upperFolder->setEnabled(!busy);
    const bool operable = canOperate();
    m_deleteLeft->setButtonDisabled(comparing || busy || !operable);
    m_deleteRight->setButtonDisabled(comparing || busy || !operable);
    m_copyRight->setButtonDisabled(comparing || !operable);
    m_copyLeft->setButtonDisabled(comparing || !operable);
    m_filterButton->setIcon(icon(busy ? QStringLiteral("compare_filter_disable") : QStringLiteral("compare_filter")));
    m_filterButton->setEnabled(!busy);
    m_list->setInteractive(!busy);
    updateFinder();
    updateStatusLine();
}

void SyncFolderCompareDlg::updateStatusLine()
{
    const AppLocalizations& texts = AppLocalizations::of();
    if (m_transferState != TransferState::none) {
        m_speedLabel->setText(texts.speed() + QStringLiteral(": ") + comparefileops::displaySpeed(m_transferSpeed)
                              + QStringLiteral(", ") + texts.timeLeft() + QStringLiteral(": ")
                              + comparefileops::getRemainingTime(m_transferTotalSize, m_transferReceivedSize,
                                                                 m_transferSpeed));
        m_transferStatusLabel->setText(m_statusText);
        m_transferTextLabel->setText(m_transferText);
        m_transferProgress->setValue(int(std::lround(std::clamp(m_transferProgressValue, 0.0, 1.0) * 1000)));
        m_cancelButton->setVisible(isBusy());
        m_cancelButton->setButtonDisabled(m_run->isComparing());
        m_statusStack->setCurrentIndex(1);
        return;
    }
    m_statusText = comparefileops::pointedStatusText(m_fileOperationType, *m_display);
    const auto totals = [&texts](int folders, int files, qint64 size) -> QString {
        return QStringLiteral("%1 ").arg(folders) + texts.folder() + QStringLiteral(", %1 ").arg(files) + texts.files()
            + QStringLiteral(", ") + FileSizeFormatter::readableFileSize(double(size));
    };
    m_leftTotals->setText(totals(m_run->leftFolderCount(), m_run->leftFileCount(), m_run->leftTotalSize()));
    m_rightTotals->setText(totals(m_run->rightFolderCount(), m_run->rightFileCount(), m_run->rightTotalSize()));
    m_statusLabel->setText(m_statusText);
    m_statusStack->setCurrentIndex(0);
}

void SyncFolderCompareDlg::updateFinder()
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    m_countMode->setChecked(m_findFolderMode != QLatin1String("Size"));
    m_sizeMode->setChecked(m_findFolderMode == QLatin1String("Size"));
    if (ranking.isEmpty()) {
        m_sliderLow->setText(QStringLiteral("0%"));
        m_sliderHigh->setText(QStringLiteral("0%"));
    } else {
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
    m_settingSlider = true;
    m_finderSlider->setValue(int(std::lround(m_findFolderSliderValue * kSliderSteps)));
    m_settingSlider = false;
}

// --- Run -------------------------------------------------------------------------------------

QCoro::Task<void> SyncFolderCompareDlg::startComparison()
{
    QPointer<SyncFolderCompareDlg> self(this);
    // The run empties its rows before its first wait; the list follows at once.
    auto running = m_run->startComparison();
    m_display->clearSelection();
    m_display->rebuild();
    updateView();
    co_await std::move(running);
    if (!self)
        co_return;
    updateView();
    Q_EMIT runEnded();
}

void SyncFolderCompareDlg::stopComparison()
{
    m_run->stopComparison();
    updateView();
}

void SyncFolderCompareDlg::onRunCompleted(const CompareCounts& counts)
{
    if (!isVisible())
        return;
    if (m_app.core().settings().state().showComparisonCompleted)
        showComparisonCompletedMessage(counts);
}

void SyncFolderCompareDlg::showComparisonCompletedMessage(const CompareCounts& counts)
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* message = plainLabel(texts.leftRightOnlyFiles(counts.leftOnly, counts.rightOnly) + u'\n'
                               + texts.differIdenticalFiles(counts.different, counts.identical));
    message->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(message);
    auto* again = new QCheckBox(texts.dontShowMsgAgain());
    again->setObjectName(QStringLiteral("dontShowAgain"));
    again->setChecked(!m_app.core().settings().state().showComparisonCompleted);
    SettingsController& settings = m_app.core().settings();
    connect(again, &QCheckBox::toggled, content, [&settings](bool ticked) { settings.updateShowComparisonCompleted(!ticked); });
    layout->addWidget(again);
    auto* dialog = new CustomDialog(texts.comparisonCompleted(), content, {}, 25, this);
    dialog->setObjectName(QStringLiteral("comparisonCompleted"));
    auto* ok = new CustomFilledButton(texts.ok(), [dialog] { dialog->accept(); });
    ok->setObjectName(QStringLiteral("okButton"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
}

// --- Toggles, selection, navigation ----------------------------------------------------------

void SyncFolderCompareDlg::toggleDisplay(int which)
{
    if (isBusy())
        return;
    runDetached(m_app.core().usage().logEvent(QString::fromLatin1(kToggles[which].event)),
                QStringLiteral("Recording a usage event"));
    CompareDisplayToggles toggles = m_run->toggles();
    bool* field = toggleField(toggles, which);
    *field = !*field;
    m_display->toggleDisplay(toggles);
    updateView();
}

void SyncFolderCompareDlg::handleItemTap(int position, bool ctrl, bool shift)
{
    if (isBusy())
        return;
    TransferItemsNotifier& transfers = m_app.core().compareTransfers();
    if (m_transferState == TransferState::finish) {
        transfers.clearTransferItems();
        m_copyRows.clear();
        m_transferState = TransferState::none;
        resetTransferringData();
    }
    if (!transfers.state().items.isEmpty()) {
        transfers.clearTransferItems();
        m_copyRows.clear();
    }
    m_display->handleItemTap(position, ctrl, shift);
    updateView();
}

void SyncFolderCompareDlg::selectedOneItem(int position)
{
    m_display->selectedOneItem(position);
    m_list->scrollToIndex(position);
}

void SyncFolderCompareDlg::navigateFolder(bool lower)
{
    if (isBusy())
        return;
    const std::optional<int> found = lower ? m_display->lowerFolder() : m_display->upperFolder();
    if (found)
        selectedOneItem(*found);
}

QCoro::Task<void> SyncFolderCompareDlg::pickFolder(bool isLeft)
{
    QPointer<SyncFolderCompareDlg> self(this);
    const FetchRemoteList& remotes = m_app.core().remotes();
    QList<RemoteItem> localRoots;
    if (ExplorerPanelView* panel = m_app.explorerSession().panel(0))
        localRoots = panel->localRootItems();
    const auto resolve = [&remotes, &localRoots](const QString& name) -> std::optional<RemoteItem> {
        if (const FetchRemoteList::RemoteItemPtr item = remotes.resolveRemoteItem(name))
            return *item;
        for (const RemoteItem& root : std::as_const(localRoots)) {
            if (root.remoteName == name)
                return root;
        }
        return std::nullopt;
    };
    const std::optional<RemoteItem> left = resolve(m_run->leftRemoteName());
    const std::optional<RemoteItem> right = resolve(m_run->rightRemoteName());
    if (!left || !right)
        co_return;
    BrowseRemoteFolderDialog::Options options;
    options.remoteItem = isLeft ? *left : *right;
    options.initPath = isLeft ? m_run->leftPath() : m_run->rightPath();
    auto picking = BrowseRemoteFolderDialog::showDialog(this, m_app, std::move(options));
    const std::optional<FileItem> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    const QString remote = chosen->remote.value_or(isLeft ? m_run->leftRemoteName() : m_run->rightRemoteName());
    if (isLeft) {
        m_run->setRemoteNames(remote, m_run->rightRemoteName());
        m_run->setPaths(chosen->path, m_run->rightPath());
    } else {
        m_run->setRemoteNames(m_run->leftRemoteName(), remote);
        m_run->setPaths(m_run->leftPath(), chosen->path);
    }
    updateView();
}

// --- Folder finder ---------------------------------------------------------------------------

void SyncFolderCompareDlg::setFindFolderMode(const QString& mode)
{
    m_findFolderMode = mode;
    updateView();
}

void SyncFolderCompareDlg::jumpToRow(int rowPosition)
{
    if (const std::optional<int> position = m_display->visiblePositionOf(rowPosition))
        selectedOneItem(*position);
}

void SyncFolderCompareDlg::findSmallest()
{
    if (isBusy())
        return;
    const CompareDisplay::Ranking& ranking = currentRanking();
    m_findFolderSliderValue = 0;
    if (const std::optional<int> row = m_display->findVisibleFolderIndex(ranking))
        jumpToRow(*row);
    updateView();
}

void SyncFolderCompareDlg::findLargest()
{
    if (isBusy())
        return;
    const CompareDisplay::Ranking& ranking = currentRanking();
    m_findFolderSliderValue = 1;
    if (const std::optional<int> row = m_display->findLastVisibleFolderIndex(ranking))
        jumpToRow(*row);
    updateView();
}

const QList<QPair<int, qint64>>& SyncFolderCompareDlg::currentRanking() const
{
    return m_findFolderMode == QLatin1String("Size") ? m_run->foldersBySize() : m_run->foldersByCount();
}

void SyncFolderCompareDlg::findLarger()
{
    findNeighbourFolder(true);
}

void SyncFolderCompareDlg::findSmaller()
{
    findNeighbourFolder(false);
}

void SyncFolderCompareDlg::findNeighbourFolder(bool larger)
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    if (isBusy() || m_display->selectedIndices().size() != 1 || ranking.isEmpty())
        return;
    const std::optional<int> index = m_display->findIndexInRanking(ranking, m_display->selectedIndices().first());
    if (!index)
        return;
    const std::optional<int> row = larger ? m_display->findNextVisibleFolderIndex(ranking, *index)
                                          : m_display->findPreviousVisibleFolderIndex(ranking, *index);
    if (!row)
        return;
    jumpToRow(*row);
    const qsizetype n = ranking.size();
    if (n > 1)
        m_findFolderSliderValue = std::clamp(double(*index + (larger ? 1 : -1)) / double(n - 1), 0.0, 1.0);
    updateView();
}

void SyncFolderCompareDlg::moveFinderSlider(double value)
{
    const CompareDisplay::Ranking& ranking = currentRanking();
    if (isBusy() || ranking.isEmpty())
        return;
    m_findFolderSliderValue = std::clamp(value, 0.0, 1.0);
    if (const std::optional<int> position = m_display->positionBySlider(ranking, m_findFolderSliderValue))
        selectedOneItem(*position);
    updateView();
}

// --- Copies ----------------------------------------------------------------------------------

QCoro::Task<void> SyncFolderCompareDlg::copySelection(FileOperationType operation)
{
    if (!canOperate())
        co_return;
    QPointer<SyncFolderCompareDlg> self(this);
    const bool toRight = operation == FileOperationType::copyToRight;
    const AppLocalizations& texts = AppLocalizations::of();
    runDetached(m_app.core().usage().logEvent(toRight ? QStringLiteral("click_copy_to_right")
                                                      : QStringLiteral("click_copy_to_left")),
                QStringLiteral("Recording a usage event"));
    // The rows and their positions as they are now, whatever the question below lets happen.
    QList<QPair<int, CompareItemPtr>> rows;
    qint64 differing = 0;
    for (int position : m_display->selectedIndices()) {
        const CompareItemPtr row = m_display->at(position);
        if (!row || !comparefileops::isEligible(operation, *row))
            continue;
        rows.append({position, row});
        if (row->type == FileComparisonType::notEqual)
            ++differing;
    }
    if (differing > 0) {
        auto asking = showChoiceDialog(texts.warning(), texts.compareOverwriteDifferentFiles(differing),
                                       {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                        ButtonAction{texts.continueMsg(), [] { closeTopDialog(true); }}});
        const bool go = co_await std::move(asking);
        if (!self)
            co_return;
        if (!go || isBusy() || m_run->isComparing()) {
            m_fileOperationType = FileOperationType::none;
            updateView();
            co_return;
        }
    }
    TransferItemsNotifier& transfers = m_app.core().compareTransfers();
    transfers.clearTransferItems();
    m_copyRows.clear();
    const QString sourceRemote = toRight ? m_run->leftRemoteName() : m_run->rightRemoteName();
    const QString targetRemote = toRight ? m_run->rightRemoteName() : m_run->leftRemoteName();
    const QString sourceRoot = toRight ? m_run->leftPath() : m_run->rightPath();
    const QString targetRoot = toRight ? m_run->rightPath() : m_run->leftPath();
    for (const auto& [position, row] : std::as_const(rows)) {
        const CompactFileItem& entry = toRight ? *row->left : *row->right;
        const FileItem source = comparefileops::makeFileItemFromCompactItem(entry, sourceRemote);
        FileItem destination;
        destination.id = QString();
        destination.isDir = source.isDir;
        destination.mimeType = source.mimeType;
        destination.modTime = source.modTime;
        destination.name = source.name;
        destination.size = source.size;
        destination.path = comparefileops::destinationFolderPath(source.path, sourceRoot, targetRoot);
        destination.remote = targetRemote;
        auto pair = std::make_shared<CompareTransferItem>();
        pair->leftItem = toRight ? source : destination;
        pair->rightItem = toRight ? destination : source;
        pair->comparisonType = toRight ? FileComparisonType::copyToRight : FileComparisonType::copyToLeft;
        TransferItem item;
        item.item = std::move(pair);
        item.index = position;
        item.size = entry.Size;
        item.operationType = operation;
        m_copyRows.insert(position, row);
        runDetached(transfers.addTransferItem(viewHandle(this), std::move(item)), QStringLiteral("Copying a compared file"));
    }
    if (!transfers.state().items.isEmpty()) {
        m_transferState = TransferState::start;
        m_dotCount = 0;
        checkTransfer(transfers.state());
    }
    m_fileOperationType = FileOperationType::none;
    updateView();
}

void SyncFolderCompareDlg::onTransfersChanged()
{
    if (isBusy())
        checkTransfer(m_app.core().compareTransfers().state());
    updateView();
}

void SyncFolderCompareDlg::checkTransfer(const TransferItemsInfo& info)
{
    m_transferSpeed = info.totalSpeed;
    m_transferTotalSize = info.totalSize;
    m_transferReceivedSize = info.totalReceivedSize;
    m_transferProgressValue = comparefileops::getProgress(info.totalReceivedSize, info.totalSize);
    const bool done = info.isFinished();
    if (done)
        m_display->clearSelection();
    m_statusText = comparefileops::batchStatusText(info, m_isTransferCancelled);
    bool rowsChanged = false;
    for (const TransferItemPtr& item : info.items) {
        if (!item->isCompleted)
            continue;
        const CompareItemPtr row = m_copyRows.value(item->index).lock();
        if (!row)
            continue;
        comparefileops::applyCopyOutcome(*row, *item, m_isTransferCancelled);
        m_needsReload = true;
        rowsChanged = true;
    }
    if (rowsChanged) {
        m_model->refreshRows();
        Q_EMIT rowsUpdated();
    }
    m_transferText = comparefileops::progressText(info, m_dotCount);
    if (info.totalReceivedSize > 0 || done) {
        m_transferState = TransferState::transferring;
        if (done) {
            QTimer::singleShot(0, this, [this] {
                if (m_transferState != TransferState::transferring)
                    return;
                m_transferState = TransferState::finish;
                updateView();
            });
        }
    }
}

void SyncFolderCompareDlg::resetTransferringData()
{
    m_isTransferCancelled = false;
    m_fileOperationType = FileOperationType::none;
    m_statusText.clear();
    m_transferText.clear();
    m_transferProgressValue = 0;
    m_transferSpeed = 0;
    m_transferTotalSize = 0;
    m_transferReceivedSize = 0;
}

void SyncFolderCompareDlg::showCancellationDialog()
{
    runDetached(askCancellation(false), QStringLiteral("Asking to cancel the compare copies"));
}

void SyncFolderCompareDlg::showCloseDialog()
{
    runDetached(askCancellation(true), QStringLiteral("Asking to close the comparison"));
}

QCoro::Task<void> SyncFolderCompareDlg::askCancellation(bool thenClose)
{
    QPointer<SyncFolderCompareDlg> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    auto asking = showChoiceDialog(texts.warning(), thenClose ? kCloseText : texts.compareTransferCancel(),
                                   {ButtonAction{texts.cancel(), [] { closeTopDialog(false); }},
                                    ButtonAction{texts.proceed(), [] { closeTopDialog(true); }}});
    const bool proceed = co_await std::move(asking);
    if (!self || !proceed)
        co_return;
    runDetached(m_app.core().compareTransfers().cancelTransferring(), QStringLiteral("Cancelling the compare copies"));
    m_isTransferCancelled = true;
    if (thenClose) {
        m_closeConfirmed = true;
        close();
        co_return;
    }
    updateView();
}

void SyncFolderCompareDlg::reject()
{
    if (isBusy() && !m_closeConfirmed) {
        showCloseDialog();
        return;
    }
    QDialog::reject();
}

void SyncFolderCompareDlg::closeEvent(QCloseEvent* event)
{
    if (isBusy() && !m_closeConfirmed) {
        event->ignore();
        showCloseDialog();
        return;
    }
    QDialog::closeEvent(event);
}

// --- Deletes ---------------------------------------------------------------------------------

QCoro::Task<bool> SyncFolderCompareDlg::showDeleteWarningDialog(QWidget* context, AppContext& app, QString title,
                                                                QString message)
{
    SettingsController& settings = app.core().settings();
    if (!settings.state().confirmDeleteFilesCompare)
        co_return true;
    const AppLocalizations& texts = AppLocalizations::of();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = plainLabel(message);
    text->setObjectName(QStringLiteral("dialogMessage"));
    layout->addWidget(text);
    auto* again = new QCheckBox(texts.dontShowMsgAgain());
    again->setObjectName(QStringLiteral("dontShowAgain"));
    again->setChecked(!settings.state().confirmDeleteFilesCompare);
    QObject::connect(again, &QCheckBox::toggled, content,
                     [&settings](bool ticked) { settings.updateConfirmDeleteFilesCompare(!ticked); });
    layout->addWidget(again);
    auto* dialog = new CustomDialog(title, content, {}, 25, context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("deleteWarning"));
    auto* cancel = new CustomFilledButton(texts.cancel(), [dialog] { dialog->reject(); });
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* proceed = new CustomFilledButton(texts.continueMsg(), [dialog] { dialog->accept(); });
    proceed->setObjectName(QStringLiteral("continueButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    const int code = co_await std::move(finished);
    co_return code == QDialog::Accepted;
}

QCoro::Task<void> SyncFolderCompareDlg::deleteSelection(bool isLeftSide)
{
    if (!canOperate())
        co_return;
    QPointer<SyncFolderCompareDlg> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    runDetached(m_app.core().usage().logEvent(isLeftSide ? QStringLiteral("click_delete_left_side")
                                                         : QStringLiteral("click_delete_right_side")),
                QStringLiteral("Recording a usage event"));
    const FileOperationType operation = isLeftSide ? FileOperationType::deleteLeftSide : FileOperationType::deleteRightSide;
    QList<QPair<int, CompareItemPtr>> rows;
    for (int position : m_display->selectedIndices()) {
        const CompareItemPtr row = m_display->at(position);
        if (row && comparefileops::isEligible(operation, *row))
            rows.append({position, row});
    }
    if (rows.isEmpty())
        co_return;
    auto asking = showDeleteWarningDialog(this, m_app, texts.warning(),
                                          isLeftSide ? texts.deleteTheFilesOnLeftSide() : texts.deleteTheFilesOnRightSide());
    const bool go = co_await std::move(asking);
    if (!self || !go)
        co_return;
    CompareDeleteItemNotifier& deletes = m_app.core().compareDeletes();
    const QString remote = isLeftSide ? m_run->leftRemoteName() : m_run->rightRemoteName();
    for (const auto& [position, row] : std::as_const(rows)) {
        const std::optional<CompactFileItem>& side = isLeftSide ? row->left : row->right;
        QList<FileItem> entries;
        if (side)
            entries.append(comparefileops::makeFileItemFromCompactItem(*side, remote));
        const quint64 key = deletes.newRequestKey();
        m_pendingDeletes.insert(key, PendingDelete{row, isLeftSide});
        auto request = deletes.addTransferItem(viewHandle(this), std::move(entries), position, isLeftSide, key);
        co_await std::move(request);
        if (!self)
            co_return;
    }
    m_display->clearSelection();
    updateView();
}

void SyncFolderCompareDlg::onDeletesChanged()
{
    checkAndShowDeleteLoadingDialog();
    CompareDeleteItemNotifier& deletes = m_app.core().compareDeletes();
    const QList<CompareDeleteOutcome> completed = deletes.state().completed;
    if (completed.isEmpty())
        return;
    bool removed = false;
    bool changed = false;
    for (const CompareDeleteOutcome& outcome : completed) {
        const auto pending = m_pendingDeletes.find(outcome.key);
        if (pending == m_pendingDeletes.end())
            continue;
        const CompareItemPtr row = pending->row.lock();
        const bool isLeftSide = pending->isLeftSide;
        m_pendingDeletes.erase(pending);
        // A row of an earlier run is no row of this result any more.
        if (!row || !m_run->compareItems().contains(row))
            continue;
        changed = true;
        if (!outcome.success) {
            // The side is still there: the row shows that its operation failed.
            row->error = true;
            continue;
        }
        if (comparefileops::applyDeletedSide(*row, isLeftSide)) {
            m_run->removeItem(row.get());
            removed = true;
        }
    }
    // Every reported outcome is withdrawn, also those that were not this window's.
    deletes.clearCompleted();
    if (!changed)
        return;
    if (removed) {
        // The positions after a removed row now stand for other rows.
        m_display->clearSelection();
        m_display->rebuild();
    } else {
        m_model->refreshRows();
    }
    updateView();
    Q_EMIT rowsUpdated();
}

void SyncFolderCompareDlg::checkAndShowDeleteLoadingDialog()
{
    const bool loading = m_app.core().compareDeletes().state().isLoading;
    if (loading && !m_isDeleteLoadingShown) {
        m_isDeleteLoadingShown = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_isDeleteLoadingShown || m_deleteLoading)
                return;
            auto* dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("deleteLoading"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto* layout = new QHBoxLayout(dialog);
            auto* spinner = new QProgressBar;
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(50, 50);
            layout->addWidget(spinner);
            layout->addSpacing(20);
            layout->addWidget(plainLabel(AppLocalizations::of().deletingItem() + QStringLiteral("...")));
            layout->addStretch(1);
            auto* close = new QToolButton;
            close->setObjectName(QStringLiteral("stopPolling"));
            close->setIcon(QIcon(QStringLiteral(":/icons/window/close.svg")));
            close->setIconSize(QSize(20, 20));
            close->setFixedSize(25, 25);
            connect(close, &QToolButton::clicked, this, [this] { m_app.core().compareDeletes().stopPolling(); });
            layout->addWidget(close);
            m_deleteLoading = dialog;
            dialog->open();
        });
    } else if (!loading && m_isDeleteLoadingShown) {
        m_isDeleteLoadingShown = false;
        QTimer::singleShot(0, this, [this] {
            if (m_deleteLoading)
                m_deleteLoading->close();
        });
    }
}
