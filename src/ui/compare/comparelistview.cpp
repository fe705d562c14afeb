/*
 * Draws each comparison row as two file halves around a centre icon and turns mouse input into
 * clicks and drag selections. The delegate fetches the row through the model's row role and paints
 * from it directly. The view keeps no selection: a drag goes straight to the display, a plain
 * click leaves as a signal, and the new marks come back through the model as repaints. Press, move
 * and release share the pressed and dragging flags, which decide whether a gesture ends as a click
 * or a box.
 */
#include "compare/comparelistview.h"

#include "compare/comparedisplay.h"
#include "compare/comparelistmodel.h"
#include "explorer/dragselectionpainter.h"
#include "kit/apptheme.h"
#include "util/filesizeformatter.h"

#include <QApplication>
#include <QDateTime>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>

namespace {

constexpr int kRowHeight = CompareDisplay::kRowHeight;
constexpr int kCentreWidth = 25;
constexpr int kImageSize = 20;
constexpr int kSizeWidth = 85;
constexpr int kDateWidth = 130;
constexpr int kPadding = 6;

QPixmap image(const QString& name)
{
    return QIcon(QStringLiteral(":/icons/compare/") + name + QStringLiteral(".svg")).pixmap(kImageSize, kImageSize);
}

// The model passes the row's address as an integer. An index without a row gives an empty variant,
// which converts to 0 and so to nullptr; callers must check for it. The pointer does not own the
// row, so use it only within the current call.
const CompareItem* rowOf(const QModelIndex& index)
{
    return reinterpret_cast<const CompareItem*>(index.data(CompareListModel::RowRole).value<quintptr>());
}

// The rectangles of the two halves and the centre of a row.
struct RowParts {
    QRect left;
    QRect centre;
    QRect right;
};
// The right half takes what integer division leaves over, so the parts always fill the row. A
// width of 826 gives 400, 25 and 401.
RowParts partsOf(const QRect& rect)
{
    const int half = (rect.width() - kCentreWidth) / 2;
    RowParts parts;
    parts.left = QRect(rect.left(), rect.top(), half, rect.height());
    parts.centre = QRect(rect.left() + half, rect.top(), kCentreWidth, rect.height());
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    parts.right = QRect(parts.centre.right() + 1, rect.top(), rect.width() - half - kCentreWidth, rect.height());
    return parts;
}

} // namespace

// --- Delegate ------------------------------------------------------------------------------

CompareRowDelegate::CompareRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      m_arrowRightCopyImg(image(QStringLiteral("arrow_right_copy"))),
      m_arrowLeftCopyImg(image(QStringLiteral("arrow_left_copy"))),
      m_equalImg(image(QStringLiteral("equal"))),
      m_equalNotImg(image(QStringLiteral("equal_not"))),
      m_errorImg(image(QStringLiteral("any_error"))),
      m_folderImg(image(QStringLiteral("folder")))
{
}

QSize CompareRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Painting takes its width from the option's rectangle; the height must match the display's
    // row height, on which the scroll arithmetic relies.
    return {100, kRowHeight};
}

// Converts an ISO timestamp to local time; empty or unparsable text gives an empty string. A UTC
// time of 14:07 reads 15:07 on a machine one hour ahead.
QString CompareRowDelegate::formatModTime(const QString& modTime)
{
    if (modTime.isEmpty())
        return {};
    const QDateTime time = QDateTime::fromString(modTime, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

// An error replaces only the copy arrows; equal and unequal rows keep their icon. Type none gives
// a null pixmap, which paint() skips.
QPixmap CompareRowDelegate::centreImage(const CompareItem& row) const
{
    switch (row.type) {
    case FileComparisonType::copyToRight:
        return row.error ? m_errorImg : m_arrowRightCopyImg;
    case FileComparisonType::copyToLeft:
        return row.error ? m_errorImg : m_arrowLeftCopyImg;
    case FileComparisonType::equal:
        return m_equalImg;
    case FileComparisonType::notEqual:
        return m_equalNotImg;
    case FileComparisonType::none:
        break;
    }
    return {};
}

// Paints one half, or nothing when the item is missing on that side. Folders get an icon and a
// faded name, files a name, size and date.
void CompareRowDelegate::paintSide(QPainter& painter, const QRect& rect, const CompareItem& row, bool left,
                                   const QStyleOptionViewItem& option) const
{
    const std::optional<CompactFileItem>& side = left ? row.left : row.right;
    if (!side)
        return;
    const AppTheme& theme = AppTheme::current();
    const QRect inner = rect.adjusted(kPadding, 0, -kPadding, 0);
    const QFontMetrics metrics(option.font);
    if (side->isDir) {
        painter.drawPixmap(inner.left(), inner.top() + (inner.height() - kImageSize) / 2, m_folderImg);
        QColor faded = theme.onSurface;
        faded.setAlphaF(0.7);
        painter.setPen(faded);
        const QRect text = inner.adjusted(kImageSize + kPadding, 0, 0, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(side->name, Qt::ElideRight, text.width()));
        return;
    }
    painter.setPen(theme.onSurface);
    // Columns are laid out from the right edge, with date and size at fixed widths and the name
    // taking the rest. A half 400 wide leaves 388 inside the padding, and 388 - 130 - 85 - 6 = 167
    // for the name.
    const QRect date(inner.right() - kDateWidth + 1, inner.top(), kDateWidth, inner.height());
    const QRect size(date.left() - kSizeWidth, inner.top(), kSizeWidth, inner.height());
    // In a narrow window the remainder can go negative, so it is held at 0.
    const QRect name(inner.left(), inner.top(), std::max(0, size.left() - inner.left() - kPadding), inner.height());
    painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(side->name, Qt::ElideRight, name.width()));
    const QString sizeText = FileSizeFormatter::readableFileSize(double(side->Size));
    painter.drawText(size, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(sizeText, Qt::ElideRight, size.width()));
    const QString dateText = formatModTime(side->modTime.toString());
    painter.drawText(date, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(dateText, Qt::ElideRight, date.width()));
}

void CompareRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CompareItem* row = rowOf(index);
    if (!row)
        return;
    const AppTheme& theme = AppTheme::current();
    // The view uses the same painter for other rows, so pen and font changes are undone by the
    // restore at the end.
    painter->save();
    // One pixel is left free at the bottom for the divider drawn below.
    const QRect body(option.rect.left(), option.rect.top(), option.rect.width(), kRowHeight - 1);
    const bool folder = row->isDir;
    painter->fillRect(body, folder ? theme.surface : theme.surfaceBright);
    // The tint is translucent and goes over the background but under the text, so folder and file
    // rows still look different when selected.
    if (index.data(CompareListModel::SelectedRole).toBool()) {
        QColor blue(Qt::blue);
        blue.setAlphaF(0.2);
        painter->fillRect(body, blue);
    }
    painter->fillRect(QRect(body.left(), body.bottom() + 1, body.width(), 1), theme.divider);
    const RowParts parts = partsOf(body);
    painter->setFont(option.font);
    paintSide(*painter, parts.left, *row, true, option);
    paintSide(*painter, parts.right, *row, false, option);
    const QPixmap centre = centreImage(*row);
    if (!centre.isNull()) {
        painter->drawPixmap(parts.centre.left() + (kCentreWidth - kImageSize) / 2,
                            parts.centre.top() + (parts.centre.height() - kImageSize) / 2, centre);
    }
    painter->restore();
}

bool CompareRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const CompareItem* row = rowOf(index);
    // Other help events and indexes without a row go to the base class.
    if (!row || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const RowParts parts = partsOf(option.rect);
    const bool left = parts.left.contains(event->pos());
    const bool right = parts.right.contains(event->pos());
    std::optional<CompactFileItem> side;
    if (left)
        side = row->left;
    else if (right)
        side = row->right;
    // Over the centre or an empty half, a tooltip left from another spot is hidden; returning true
    // marks the event as handled.
    if (!side) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), side->name, view);
    return true;
}

// --- View ----------------------------------------------------------------------------------

CompareListView::CompareListView(CompareDisplay& display, CompareListModel& model, QWidget* parent)
    : QListView(parent), m_display(display), m_scroll(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("compareList"));
    setModel(&model);
    setItemDelegate(new CompareRowDelegate(this));
    setUniformItemSizes(true);
    // Qt's own selection is off because the display holds the selected rows.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Per-pixel scrolling makes the scroll bar value a pixel offset, as scrollOffset(),
    // targetOffsetFor() and the drag selection expect.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    verticalScrollBar()->setSingleStep(kRowHeight);
    m_scroll->setDuration(300);
    m_scroll->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

int CompareListView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

// Gives the offset that centres the row in the viewport. With rows 30 high and a viewport of 300,
// position 20 gives 600 - 150 + 15 = 465. Near either end of the list the clamp wins and the row
// sits off centre.
int CompareListView::targetOffsetFor(int position) const
{
    const int target = position * kRowHeight - viewport()->height() / 2 + kRowHeight / 2;
    return std::clamp(target, verticalScrollBar()->minimum(), verticalScrollBar()->maximum());
}

void CompareListView::scrollToIndex(int position)
{
    // Starting an animation that is already running has no effect, so it is stopped first; the new
    // scroll then sets off from wherever the old one had got to.
    m_scroll->stop();
    m_scroll->setStartValue(scrollOffset());
    m_scroll->setEndValue(targetOffsetFor(position));
    m_scroll->start();
}

void CompareListView::mousePressEvent(QMouseEvent* event)
{
    // Without a recorded press, the move and release handlers ignore what follows, so this check
    // blocks clicks and new drags together.
    if (event->button() != Qt::LeftButton || !m_interactive) {
        event->accept();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_dragStart = event->position().toPoint();
    m_dragEnd = m_dragStart;
    event->accept();
}

void CompareListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    if (!m_dragging) {
        // Small movements still count as a click. With a drag distance of 10, moving 3 across and
        // 4 down adds up to 7 and starts no box.
        if ((at - m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return;
        // The box's rows replace the selection at once; the anchor stays.
        m_dragging = true;
    }
    m_dragEnd = at;
    // The box is in viewport coordinates, so the scroll offset goes along to let the display work
    // out which rows it covers.
    m_display.selectItemsInDragBox(m_dragStart.y(), m_dragEnd.y(), scrollOffset());
    viewport()->update();
    event->accept();
}

void CompareListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->accept();
        return;
    }
    m_pressed = false;
    // A finished drag has already set the selection during the moves, so it only erases the box
    // and must not also emit a tap.
    if (m_dragging) {
        m_dragging = false;
        viewport()->update();
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click on the empty area below the last row has no index and is dropped.
    if (index.isValid()) {
        const Qt::KeyboardModifiers keys = event->modifiers();
        Q_EMIT itemTapped(index.row(), keys.testFlag(Qt::ControlModifier), keys.testFlag(Qt::ShiftModifier));
    }
    event->accept();
}

void CompareListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is one more click on the row.
    mousePressEvent(event);
}

void CompareListView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first so that the box lies on top of them.
    QListView::paintEvent(event);
    if (!m_dragging)
        return;
    QPainter painter(viewport());
    DragSelectionPainter(m_dragStart, m_dragEnd, AppTheme::current().primary).paint(painter);
}
