/*
 * Shows one remote as a card or a row, with its storage usage and buttons that act on it. The
 * constructor builds the widgets for the view mode, follows the theme and starts a detached usage
 * request. The result is kept in the panel and drawn by showOutcome, so a change of theme can
 * redraw it without asking again. In the usage figures -1 stands for a value that is not there.
 * Work that waits can outlast the widget, so it holds the panel through a QPointer and tests that
 * before touching the panel again.
 */
#include "explorer/remotepanel.h"

#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remotecontroller.h"
#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "kit/dlgutil.h"
#include "util/filesizeformatter.h"
#include "kit/snackbar.h"
#include "telemetry/usagedatacollector.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorerservices.h"
#include "explorer/explorersession.h"
#include "shell/appcontext.h"
#include "util/detachedtask.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Shared by the legends and the pie, so that a legend's dot matches its section.
const QColor RemotePanel::kUsedColor = QColor::fromRgba(0xFF80B9E2);
const QColor RemotePanel::kFreeColor = QColor::fromRgba(0xFFACACAC);
const QColor RemotePanel::kOtherColor = QColor::fromRgba(0xFFAFCF3C);

namespace {

const QColor kDividerColor = QColor::fromRgba(0xFFE0E0E0);

// Comes without a parent; the layout it is added to gives it one.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kDividerColor.name()));
    return line;
}

// Turns -1, or any other negative figure, into 0 so that it cannot distort a sum: with 10 used, a
// free of -1 would otherwise give a total of 9.
qint64 freeOf(const RemoteAbout& about)
{
    return about.free > 0 ? about.free : 0;
}

// A card's pie: the sections around an empty centre, each titled with its percentage.
class UsagePie : public QWidget {
public:
    explicit UsagePie(QList<RemotePanel::PieSection> sections, QWidget* parent = nullptr)
        : QWidget(parent), m_sections(std::move(sections))
    {
        setObjectName(QStringLiteral("usagePie"));
        setMinimumSize(90, 90);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double centre = 25;
        const double radius = 15;
        const QPointF middle = rect().center();
        // An arc is stroked along the middle of its pen, so this square has a half side of 25 +
        // 7.5 = 32.5. The pen, 15 wide, then covers the band from 25 to 40 around the centre,
        // which fits the minimum size of 90.
        const QRectF ring(middle.x() - centre - radius / 2, middle.y() - centre - radius / 2,
                          2 * centre + radius, 2 * centre + radius);
        const double gap = m_sections.size() >= 3 ? 3 : 2;
        // Qt counts angles anticlockwise from three o'clock, so 90 is the top, and the negative
        // spans below run clockwise from there.
        double start = 90;
        QFont small = font();
        small.setPixelSize(9);
        painter.setFont(small);
        for (const RemotePanel::PieSection& section : m_sections) {
            // A section of 25 % spans -90 degrees.
            const double span = -360.0 * section.percent / 100.0;
            if (span != 0) {
                painter.setPen(QPen(section.color, radius, Qt::SolidLine, Qt::FlatCap));
                // Shortening the arc leaves the gap to the next section. A section narrower than
                // the gap would turn positive and be drawn backwards, so it keeps a sliver of half
                // a degree: 0.2 % spans -0.72, which plus a gap of 2 is 1.28, and -0.5 is drawn.
                const double drawn = span < 0 ? std::min(span + gap, -0.5) : span;
                // drawArc takes sixteenths of a degree.
                painter.drawArc(ring, int(start * 16), int(drawn * 16));
            }
            // Moves on by the full span, not the drawn one, so the gaps do not add up and shift
            // later sections.
            start += span;
        }
        // The ring's edges, which stand out from the card where its colours do not.
        painter.setPen(QPen(AppTheme::current().icon, 1));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width either way from its middle line gives the circles of radius 40 and
        // 25.
        const double half = radius / 2;
        painter.drawEllipse(ring.adjusted(-half, -half, half, half));
        painter.drawEllipse(ring.adjusted(half, half, -half, -half));
    }

private:
    QList<RemotePanel::PieSection> m_sections;
};

} // namespace

RemotePanel::RemotePanel(AppContext& context, RemoteItem remoteItem, std::function<void()> onChanged,
                         bool inExplorerPanel, int panelIndex, RemoteViewMode viewMode, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_remoteItem(std::move(remoteItem)),
      m_onChanged(std::move(onChanged)),
      m_inExplorerPanel(inExplorerPanel),
      m_panelIndex(panelIndex),
      m_viewMode(viewMode)
{
    setObjectName(QStringLiteral("remotePanel"));
    // Must come last: it reads the members set above and starts the usage request before the
    // constructor returns.
    build();
}

// Sizes step with the card's width rather than scale smoothly. In the explorer, a width of 150
// gives base 11, scale 0.8, inset 1 and an icon of 19.2; a width of 180 gives base 13, scale 1,
// inset 4 and an icon of 24. Base and scale change at different widths, so 165 has base 11 with
// scale 1.
RemotePanel::CardMetrics RemotePanel::cardMetrics(double width, bool inExplorerPanel)
{
    CardMetrics metrics;
    metrics.base = width < 100 ? 7 : (width < 170 ? 11 : (width < 200 ? 13 : 14));
    metrics.scale = width >= 160 ? 1 : 0.8;
    metrics.inset = width >= 160 ? 4 : 1;
    metrics.iconSize = inExplorerPanel ? 24 * metrics.scale : 32;
    return metrics;
}

// The used figure decides for the whole row: when it is -1 the list is empty, and showUsage then
// writes "Not measured". Otherwise free is listed as well, with a missing figure counted as 0.
QList<RemotePanel::UsageLine> RemotePanel::rowLegend(const RemoteAbout& about)
{
    if (about.used == -1)
        return {};
    const AppLocalizations& l10n = AppLocalizations::of();
    QList<UsageLine> lines{{l10n.used(), about.used, kUsedColor}, {l10n.free(), freeOf(about), kFreeColor}};
    if (about.other != -1)
        lines.append({l10n.other(), about.other, kOtherColor});
    return lines;
}

// Judges each figure by itself, unlike rowLegend, so the list is empty just when all three are -1.
QList<RemotePanel::UsageLine> RemotePanel::cardLegend(const RemoteAbout& about)
{
    const AppLocalizations& l10n = AppLocalizations::of();
    QList<UsageLine> lines;
    if (about.used != -1)
        lines.append({l10n.used(), about.used, kUsedColor});
    if (about.free != -1)
        lines.append({l10n.free(), freeOf(about), kFreeColor});
    if (about.other != -1)
        lines.append({l10n.other(), about.other, kOtherColor});
    return lines;
}

// The share of used in used plus free, leaving other out: 30 used, 70 free and 100 other give 0.3.
// The used figure must not be -1, which showUsage ensures by returning early on an empty row
// legend.
double RemotePanel::usedFraction(const RemoteAbout& about)
{
    const double sum = double(about.used) + double(freeOf(about));
    // Without this test an empty remote with no free space would divide 0 by 0.
    return sum == 0 ? 0 : double(about.used) / sum;
}

// Here other counts towards the total, unlike in usedFraction: 50 used, 30 free and 20 other give
// 50.0%, 30.0% and 20.0%. Used and free have a section even at 0, while other has one only when it
// is reported.
QList<RemotePanel::PieSection> RemotePanel::pieSections(const RemoteAbout& about)
{
    const double used = about.used > 0 ? double(about.used) : 0;
    const double free = double(freeOf(about));
    const bool hasOther = about.other != -1;
    const double other = hasOther ? double(about.other) : 0;
    const double total = used + free + other;
    auto section = [total](double value, const QColor& color) {
        // With a total of 0 each section gets 0 %, and the pie then paints just the two edges of
        // its ring.
        const double percent = total == 0 ? 0 : value / total * 100;
        return PieSection{percent, QString::number(percent, 'f', 1) + u'%', color};
    };
    QList<PieSection> sections{section(used, kUsedColor), section(free, kFreeColor)};
    if (hasOther)
        sections.append(section(other, kOtherColor));
    return sections;
}

// The widgets come first, because applyTheme uses the name and type labels without a null check,
// and loadUsage puts its progress bar into m_usageArea before its first wait.
void RemotePanel::build()
{
    if (m_viewMode == RemoteViewMode::grid)
        buildCard();
    else
        buildRow();
    followTheme(m_context.theme(), this, [this] { applyTheme(); });
    runDetached(loadUsage(), QStringLiteral("Measuring a remote's storage"));
}

// Builds one line of a legend: a coloured dot, the label and the readable size. The widget has no
// parent until the caller adds it to a layout.
QWidget* RemotePanel::legendLine(const UsageLine& line, double base, double scale) const
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("legendLine"));
    // Keeps the label and the raw figure on the widget, since the visible text holds only the
    // formatted size.
    row->setProperty("label", line.label);
    row->setProperty("value", line.value);
    row->setFixedWidth(int(130 * scale));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The dot follows the text size, 12 pixels at base 14 and 5 at base 7. Half of that as the
    // border radius makes the square round.
    const int dot = std::max(2, int(base - 2));
    auto* circle = new QLabel;
    circle->setFixedSize(dot, dot);
    circle->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(line.color.name()).arg(dot / 2));
    layout->addWidget(circle);
    auto* label = new QLabel(line.label);
    QFont font = label->font();
    // Keeps small cards legible: base 7 at scale 0.8 is 5.6, cut to 5 and raised to 6.
    font.setPixelSize(std::max(6, int(base * scale)));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().onSurface.name()));
    layout->addWidget(label, 1);
    auto* value = new QLabel(FileSizeFormatter::readableFileSize(double(line.value)));
    value->setFont(font);
    // The value in its line's colour, darkened or lightened as far as it takes to be read.
    value->setStyleSheet(QStringLiteral("color: %1;").arg(readableOn(line.color, textBackground()).name()));
    layout->addWidget(value);
    return row;
}

// Shared by the row and the remote manager's card. The caller places both buttons in a layout,
// which gives them their parent.
std::pair<QPushButton*, QPushButton*> RemotePanel::editAndDeleteButtons()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* edit = new QPushButton(l10n.edit());
    edit->setObjectName(QStringLiteral("editButton"));
    connect(edit, &QPushButton::clicked, this, &RemotePanel::edit);
    auto* remove = new QPushButton(l10n.delete_());
    remove->setObjectName(QStringLiteral("deleteButton"));
    // A click handler cannot wait for a coroutine, so the deletion runs detached.
    connect(remove, &QPushButton::clicked, this,
            [this] { runDetached(deleteRemote(), QStringLiteral("Deleting a remote")); });
    return {edit, remove};
}

void RemotePanel::buildCard()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    setObjectName(QStringLiteral("remoteCard"));
    // Without this attribute a QWidget subclass does not paint the background and border that
    // applyTheme sets by style sheet.
    setAttribute(Qt::WA_StyledBackground);
    // A card in an explorer panel shows no pie and needs less height.
    setMinimumHeight(m_inExplorerPanel ? 150 : 240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 7);
    column->setSpacing(0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("cardHeader"));
    auto* headerRow = new QHBoxLayout(header);
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("remoteIcon"));
    headerRow->addWidget(m_icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = new QLabel(m_remoteItem.remoteName);
    m_name->setObjectName(QStringLiteral("remoteName"));
    // Shows the name literally; a label could otherwise take characters such as < for rich text.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setToolTip(m_remoteItem.remoteName);
    m_type = new QLabel(m_remoteItem.remoteType);
    m_type->setObjectName(QStringLiteral("remoteType"));
    m_type->setTextFormat(Qt::PlainText);
    names->addWidget(m_name);
    names->addWidget(m_type);
    headerRow->addLayout(names, 1);
    column->addWidget(header);
    column->addWidget(divider());

    m_usageArea = new QVBoxLayout;
    m_usageArea->setAlignment(Qt::AlignCenter);
    // The stretch gives the spare height to the usage area, which keeps the header at the top and
    // the buttons at the bottom.
    column->addLayout(m_usageArea, 1);
    column->addWidget(divider());

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 7, 4, 0);
    auto* open = new QPushButton(QStringLiteral("↗ ") + l10n.open());
    open->setObjectName(QStringLiteral("openButton"));
    open->setMinimumSize(50, 30);
    connect(open, &QPushButton::clicked, this, &RemotePanel::open);
    if (m_inExplorerPanel) {
        buttons->addStretch(1);
        buttons->addWidget(open);
        buttons->addStretch(1);
    } else {
        const auto [edit, remove] = editAndDeleteButtons();
        buttons->addWidget(edit, 1);
        buttons->addWidget(remove, 1);
        buttons->addSpacing(20);
        buttons->addWidget(open, 1);
    }
    column->addLayout(buttons);
    // Sets the first sizes once the header and labels exist; resizeEvent sets them again later.
    applyCardMetrics();
}

void RemotePanel::applyCardMetrics()
{
    // A row keeps the sizes from buildRow, and the steps below need the card's labels.
    if (m_viewMode != RemoteViewMode::grid || !m_name)
        return;
    // Falls back to 200, the width from which the largest metrics apply.
    const double width = this->width() > 0 ? this->width() : 200;
    const CardMetrics metrics = cardMetrics(width, m_inExplorerPanel);
    // Rounds to the nearest pixel, so 19.2 becomes 19.
    const int icon = int(metrics.iconSize + 0.5);
    m_icon->setFixedSize(std::max(icon, 1), std::max(icon, 1));
    // Must follow setFixedSize, because the pixmap is drawn at the label's size.
    showIcon();
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(std::max(6, int((metrics.base + 2) * metrics.scale)));
    m_name->setFont(nameFont);
    // Holds the name to about two thirds of the card, 132 pixels at a width of 200. The tool tip
    // has the full name.
    m_name->setMaximumWidth(std::max(20, int(0.66 * width)));
    QFont typeFont = m_type->font();
    typeFont.setPixelSize(std::max(6, int(metrics.base * metrics.scale)));
    m_type->setFont(typeFont);
    if (auto* header = findChild<QWidget*>(QStringLiteral("cardHeader"))) {
        const double k = metrics.scale;
        const double p = metrics.inset;
        // At scale 1 and inset 4 the margins are 14, 4, 8 and 4; at scale 0.8 and inset 1 they
        // shrink to 8, 0, 4 and 0.
        header->layout()->setContentsMargins(int((10 + p) * k), int(p * k), int((4 + p) * k), int(p * k));
        // The cast holds because buildCard gives the header a QHBoxLayout; changing that layout
        // means changing this line.
        static_cast<QHBoxLayout*>(header->layout())->setSpacing(int(6 + p));
    }
}

void RemotePanel::buildRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    setObjectName(QStringLiteral("remoteRow"));
    auto* row = new QHBoxLayout(this);
    auto* left = new QHBoxLayout;
    m_icon = new QLabel;
    m_icon->setObjectName(QStringLiteral("remoteIcon"));
    // Set before showIcon, which reads the label's size.
    m_icon->setFixedSize(28, 28);
    showIcon();
    left->addWidget(m_icon);
    left->addSpacing(8);
    auto* names = new QVBoxLayout;
    m_name = new QLabel(m_remoteItem.remoteName);
    m_name->setObjectName(QStringLiteral("remoteName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setToolTip(m_remoteItem.remoteName);
    QFont semiBold = m_name->font();
    semiBold.setWeight(QFont::DemiBold);
    m_name->setFont(semiBold);
    m_type = new QLabel(m_remoteItem.remoteType);
    m_type->setObjectName(QStringLiteral("remoteType"));
    names->addWidget(m_name);
    names->addWidget(m_type);
    left->addLayout(names, 1);
    row->addLayout(left, 3);

    auto* middle = new QWidget;
    // As wide as the usage bar and the progress bar, so the column keeps its width when one
    // replaces the other.
    middle->setFixedWidth(150);
    m_usageArea = new QVBoxLayout(middle);
    m_usageArea->setContentsMargins(0, 0, 0, 0);
    m_usageArea->setSpacing(4);
    row->addWidget(middle);

    auto* right = new QHBoxLayout;
    right->setContentsMargins(120, 0, 0, 0);
    right->setSpacing(8);
    auto* open = new QPushButton(l10n.open());
    open->setObjectName(QStringLiteral("openButton"));
    open->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                            .arg(AppTheme::current().primary.name(), AppTheme::current().onPrimary.name()));
    connect(open, &QPushButton::clicked, this, &RemotePanel::open);
    const auto [edit, remove] = editAndDeleteButtons();
    right->addWidget(open);
    right->addWidget(edit);
    right->addWidget(remove);
    row->addLayout(right, 4);
}

// The colour behind the panel's text, against which readableOn fits text colours. It is made
// opaque because applyTheme also blends the faded type colour over it.
QColor RemotePanel::textBackground() const
{
    const AppTheme theme = AppTheme::current();
    QColor background = m_viewMode == RemoteViewMode::grid ? theme.surfaceBright : theme.dialogBackground;
    background.setAlpha(255);
    return background;
}

void RemotePanel::showIcon()
{
    // A provider's own icon when the remote names one, else the backend's; drawn at the label's
    // size in the theme in force (again after a change of theme).
    m_icon->setPixmap(readableIcon(m_remoteItem.getIconPath()).pixmap(m_icon->size()));
}

void RemotePanel::applyTheme()
{
    const AppTheme theme = AppTheme::current();
    if (m_icon)
        showIcon();
    const QColor background = textBackground();
    // The selector names the card's object, so the border and background do not spread to its
    // child widgets.
    if (m_viewMode == RemoteViewMode::grid)
        setStyleSheet(QStringLiteral("QWidget#remoteCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                          .arg(background.name(), kDividerColor.name()));
    // The name in the text colour; the backend type faded (a card at alpha 150, a row at 60 %),
    // yet never so far that it could not be read.
    m_name->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    QColor faded = theme.onSurface;
    faded.setAlpha(m_viewMode == RemoteViewMode::grid ? 150 : 153);
    // Mixes the faded colour with the background by hand, since name() drops the alpha and
    // readableOn needs the colour as seen. Black at alpha 150 on white is about 0.41 in each
    // channel, a mid grey.
    const QColor shown = QColor::fromRgbF(float(faded.alphaF() * faded.redF() + (1 - faded.alphaF()) * background.redF()),
                                          float(faded.alphaF() * faded.greenF() + (1 - faded.alphaF()) * background.greenF()),
                                          float(faded.alphaF() * faded.blueF() + (1 - faded.alphaF()) * background.blueF()));
    m_type->setStyleSheet(QStringLiteral("color: %1;").arg(readableOn(shown, background).name()));
    // Legend and message colours are fixed when their labels are made, so they are rebuilt here.
    // While a request is running, the progress bar is left alone.
    if (m_usageLoaded)
        showOutcome();
}

// Draws the stored result, both when a request ends and after a change of theme. Without figures
// it shows the message that loadUsage stored.
void RemotePanel::showOutcome()
{
    if (m_about)
        showUsage(*m_about);
    else
        showUsageText(m_usageMessage);
}

void RemotePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyCardMetrics();
}

// takeAt hands over the layout item but not its widget, so each is disposed of separately. The
// widget is hidden at once because deleteLater leaves it alive until the event loop runs, and it
// would still show beside the new content.
void RemotePanel::clearUsageArea()
{
    while (QLayoutItem* item = m_usageArea->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QCoro::Task<void> RemotePanel::loadUsage()
{
    // Numbers the request. Editing a remote can start a second one while the first still waits,
    // and the comparison after the wait then drops the older answer.
    const quint64 request = ++m_usageRequest;
    // Keeps a change of theme from replacing the progress bar with the previous result.
    m_usageLoaded = false;
    clearUsageArea();
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("usageProgress"));
    // A range of 0 to 0 makes the bar a busy indicator without a value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    if (m_viewMode == RemoteViewMode::list)
        progress->setFixedSize(150, 7);
    else
        progress->setMaximumWidth(60);
    m_usageArea->addWidget(progress, 0, Qt::AlignCenter);

    QPointer<RemotePanel> self(this);
    // Results stay in locals until the panel is known to exist. When the fetch throws, about
    // remains empty, and that is how showOutcome recognises a failure.
    std::optional<RemoteAbout> about;
    QString failure;
    try {
        auto fetch = API::fetchRemoteAbout(m_remoteItem.remoteName);
        about = co_await std::move(fetch);
    } catch (const ApiTimeoutError&) {
        failure = AppLocalizations::of().notMeasured();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The pointer is tested first, so the request number is never read from a destroyed panel.
    if (!self || request != m_usageRequest)
        co_return;
    m_usageLoaded = true;
    m_about = about;
    // A row says "Not measured" for every failure; a card names any error but a time-out.
    m_usageMessage = m_viewMode == RemoteViewMode::list ? AppLocalizations::of().notMeasured() : failure;
    showOutcome();
}

void RemotePanel::showUsageText(const QString& text)
{
    clearUsageArea();
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("usageText"));
    // The text may be an error message, which is shown as it stands and not as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().onSurface.name()));
    m_usageArea->addWidget(label, 0, Qt::AlignCenter);
}

// Replaces the content of the usage area with a bar and legend for a row, or a legend for a card,
// with the pie above it outside the explorer. Figures that yield no legend lines become "Not
// measured".
void RemotePanel::showUsage(const RemoteAbout& about)
{
    if (m_viewMode == RemoteViewMode::list) {
        const QList<UsageLine> lines = rowLegend(about);
        if (lines.isEmpty()) {
            showUsageText(AppLocalizations::of().notMeasured());
            return;
        }
        clearUsageArea();
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("usageBar"));
        bar->setRange(0, 1000);
        // The range of 1000 gives steps of a tenth of a percent, and 0.5 rounds to the nearest: a
        // fraction of 0.3 sets 300.
        bar->setValue(int(usedFraction(about) * 1000 + 0.5));
        bar->setTextVisible(false);
        bar->setFixedSize(150, 7);
        m_usageArea->addWidget(bar);
        for (const UsageLine& line : lines)
            m_usageArea->addWidget(legendLine(line, 11, 1));
        return;
    }
    const QList<UsageLine> lines = cardLegend(about);
    const CardMetrics metrics = cardMetrics(width() > 0 ? width() : 200, m_inExplorerPanel);
    if (lines.isEmpty()) {
        showUsageText(AppLocalizations::of().notMeasured());
        return;
    }
    clearUsageArea();
    // Takes the stretch, so the pie gets the spare height and the legend lines keep their own.
    if (!m_inExplorerPanel)
        m_usageArea->addWidget(new UsagePie(pieSections(about)), 1);
    for (const UsageLine& line : lines)
        m_usageArea->addWidget(legendLine(line, metrics.base, metrics.scale), 0, Qt::AlignCenter);
}

void RemotePanel::open()
{
    m_context.core().usage().logEvent(QStringLiteral("click_open_remote"));
    // Copied before the dialog that holds this panel is closed.
    const QString name = m_remoteItem.remoteName;
    const int panelIndex = m_panelIndex;
    if (!m_inExplorerPanel) {
        // Close the remote manager that shows this panel.
        for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
            // Stops at the nearest dialog, so one further out stays open.
            if (auto* dialog = qobject_cast<QDialog*>(widget)) {
                dialog->close();
                break;
            }
        }
    }
    // There may be no panel at this index, in which case no tab is added.
    if (ExplorerPanelView* panel = m_context.explorerSession().panel(panelIndex))
        panel->addTab(name);
}

void RemotePanel::edit()
{
    m_context.core().usage().logEvent(QStringLiteral("click_edit_remote"));
    // The dialog's callback may run after this panel is gone. If the panel is still there, its
    // usage is measured again.
    QPointer<RemotePanel> self(this);
    m_context.explorerServices().showRemoteAddDialog(this, AppLocalizations::of().editRemote(),
                                                     m_remoteItem.remoteName, [self] {
                                                         if (self)
                                                             runDetached(self->loadUsage(),
                                                                         QStringLiteral("Measuring a remote's storage"));
                                                     });
}

QCoro::Task<void> RemotePanel::deleteRemote()
{
    // The context outlives this panel, which may be gone after each wait below.
    AppContext& context = m_context;
    context.core().usage().logEvent(QStringLiteral("click_delete_remote"));
    const AppLocalizations& l10n = AppLocalizations::of();
    // A copy in the coroutine's frame, still valid after the waits when m_remoteItem may not be.
    const QString name = m_remoteItem.remoteName;

    // A remote that aliases point to is kept until they are deleted.
    QStringList aliases;
    for (const auto& remote : context.core().remotes().remoteItemList()) {
        if (remote->remoteType.toLower() != QLatin1String("alias"))
            continue;
        // A missing option becomes a null JSON value, whose string is empty, so the test below
        // passes over that alias.
        const QString target = remote->getOption(QStringLiteral("remote")).value_or(QJsonValue()).toString();
        // The colon ends the remote's name: for "photos", a target of "photos:2024" matches and
        // "photos2:" does not.
        if (!target.isEmpty() && target.startsWith(name + u':'))
            aliases.append(remote->remoteName);
    }
    if (!aliases.isEmpty()) {
        showMessageDialog(l10n.warning(), l10n.remoteDeleteAliasWarning(aliases.join(QStringLiteral(", "))));
        co_return;
    }

    QPointer<RemotePanel> self(this);
    auto confirm = showChoiceDialog(l10n.confirmDelete(), l10n.sureToDelete(name),
                                    {ButtonAction{l10n.cancel(), [] { closeTopDialog(false); }},
                                     ButtonAction{l10n.delete_(), [] { closeTopDialog(true); }, true}});
    const bool confirmed = co_await std::move(confirm);
    if (!confirmed)
        co_return;
    context.core().usage().logEvent(QStringLiteral("click_delete_remote"));
    auto remove = context.core().remoteController().deleteRemote(name);
    const bool deleted = co_await std::move(remove);
    if (!deleted) {
        // The message is shown even when the panel is gone, then with a null widget.
        showSnackBar(self ? self.data() : nullptr, AppLocalizations::of().failedToDeleteRemote());
        co_return;
    }
    if (self) {
        // The callback may rebuild the view that holds this panel.
        const std::function<void()> onChanged = m_onChanged;
        // The local copy stays alive if the callback destroys this panel along with m_onChanged.
        // Calling an empty std::function would throw, hence the test.
        if (onChanged)
            onChanged();
    }
    // Every tab of the remote closes, in every panel shown.
    ExplorerSession& session = context.explorerSession();
    // The smaller of the two counts keeps the index within both: a count of 2 with 3 panels in the
    // list visits 2.
    const int panels = std::min<int>(session.panelCount(), int(session.panels().size()));
    for (int i = 0; i < panels; ++i) {
        ExplorerPanelView* panel = session.panel(i);
        if (!panel)
            continue;
        // Calls again until the number of tabs stops falling. If each call removes one tab, 4 tabs
        // with 2 of this remote go to 3, then 2, and the third call changes nothing and ends the
        // loop. The guard limits the calls to the number of tabs at the start.
        for (int guard = int(panel->tabs().size()); guard > 0; --guard) {
            const int before = int(panel->tabs().size());
            panel->removeTabByRemoteName(name);
            if (int(panel->tabs().size()) == before)
                break;
        }
    }
}
