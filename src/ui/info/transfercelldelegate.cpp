/*
 * Paints the transfers table cell by cell and turns mouse releases into callbacks. paint() lays
 * the row colour and then picks the drawing by column, handing the status and progress cells to
 * helpers that read the row again from the model. editorEvent() tests clicks against the same
 * static rectangles the painting uses, so a change to one of them moves the picture and its click
 * area together. Rows are looked up in m_model by index.row() alone, so a view must pass indexes
 * whose rows are that model's own. The model is held by reference and has to outlive the delegate.
 */
#include "info/transfercelldelegate.h"

#include "info/jobtransfermodel.h"

#include "kit/apptheme.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadding = 8;
constexpr int kChipHeight = 22;

// The weight is set even when the caller names none, so a bold base font comes back in normal
// weight.
QFont sized(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Decides both which labels get the error colour and which chips answer a click, so a status added
// here changes the two together.
bool isErrorStatus(TransferJobStatus status)
{
    return status == TransferJobStatus::failed || status == TransferJobStatus::canceled;
}
} // namespace

// Any callback may be left empty, since editorEvent() tests each one before calling it.
TransferCellDelegate::TransferCellDelegate(const JobTransferModel& model, Callbacks callbacks, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_callbacks(std::move(callbacks))
{
}

// The chip keeps 8 px free on both sides: a cell 100 px wide gives a chip of 84. In a cell
// narrower than 16 px the width stops at 0 instead of turning negative.
QRect TransferCellDelegate::statusChipRect(const QRect& cell)
{
    return {cell.left() + kPadding, cell.top() + 4, qMax(0, cell.width() - 2 * kPadding), kChipHeight};
}

// A 28 px square around the cell's centre. It is the click area; the icons are painted 5 px
// further in on each side, at 18 px, so a click slightly beside the icon still counts.
QRect TransferCellDelegate::buttonRect(const QRect& cell)
{
    return {cell.center().x() - 14, cell.center().y() - 14, 28, 28};
}

// The fixed height of 52 is what the vertical offsets in the paint code are laid out for. In the
// status cell the chip takes rows 4 to 25 and the explanation rows 27 to 50.
QSize TransferCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return {JobTransferModel::columnWidth(index.column()), 52};
}

void TransferCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppTheme& theme = AppTheme::current();
    const int row = index.row();
    const TransferJob& job = m_model.rowAt(row);
    const QRect cell = option.rect;
    // The column code and both helpers change the pen and font without putting them back. This
    // save and the restore at the end keep those changes from the next cell, so no case may return
    // early.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(cell, JobTransferModel::rowColor(row, theme.isDark()));
    const QRect inner = cell.adjusted(kPadding, 0, -kPadding, 0);
    painter->setPen(theme.onSurface);
    const QFont small = sized(option.font, 12 * 0.75);

    switch (index.column()) {
    case JobTransferModel::Expand:
        // Child rows leave this column and the job column blank, showing only the background, and
        // editorEvent() ignores clicks on their expand cell in the same way.
        if (!job.isChild) {
            const QIcon icon(job.expanded ? QStringLiteral(":/icons/info_view/minus_circle.svg")
                                          : QStringLiteral(":/icons/info_view/plus_circle.svg"));
            icon.paint(painter, buttonRect(cell).adjusted(5, 5, -5, -5));
        }
        break;
    case JobTransferModel::Job:
        if (!job.isChild) {
            const QRect top(inner.left(), cell.top() + 6, inner.width(), 22);
            const QRect bottom(inner.left(), cell.top() + 28, inner.width(), 18);
            painter->setFont(sized(option.font, option.font.pointSizeF(), QFont::DemiBold));
            painter->drawText(top, Qt::AlignCenter, job.jobType);
            painter->setFont(small);
            painter->drawText(bottom, Qt::AlignCenter, QStringLiteral("#") + QString::number(job.jobId));
        }
        break;
    case JobTransferModel::Status:
        paintStatus(painter, cell, row);
        break;
    case JobTransferModel::Progress:
        paintProgress(painter, cell, row);
        break;
    case JobTransferModel::Cancel:
        if (JobTransferModel::hasCancelButton(job))
            QIcon(QStringLiteral(":/icons/info_view/cancel.svg")).paint(painter, buttonRect(cell).adjusted(5, 5, -5, -5));
        break;
    default: {
        // The font has to be set before the text is shortened, because fontMetrics() measures with
        // the painter's current font. Cutting in the middle keeps both the start and the end of a
        // long text visible.
        painter->setFont(small);
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->drawText(inner, alignment, painter->fontMetrics().elidedText(text, Qt::ElideMiddle, inner.width()));
        break;
    }
    }
    painter->restore();
}

void TransferCellDelegate::paintStatus(QPainter* painter, const QRect& cell, int row) const
{
    const AppTheme& theme = AppTheme::current();
    const TransferJobStatusInfo info = m_model.statusAt(row);
    const QRect chip = statusChipRect(cell);
    QPainterPath path;
    // The half pixel inset centres the one pixel outline on whole pixels, so it stays sharp and
    // inside the chip's rectangle.
    path.addRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter->fillPath(path, theme.surface);
    painter->setPen(QColor(Qt::gray));
    painter->drawPath(path);

    const QRect icon(chip.left() + 8, chip.center().y() - 6, 12, 12);
    QIcon(JobTransferModel::statusIconPath(info.status())).paint(painter, icon);
    QFont font = painter->font();
    font.setPointSizeF(12 * 0.75);
    painter->setFont(font);
    painter->setPen(isErrorStatus(info.status()) ? theme.error : theme.onSurface);
    // The label starts 5 px after the icon, and its width is chosen so that it ends 8 px before
    // the chip's right edge, matching the icon's inset on the left.
    const QRect label(icon.right() + 5, chip.top(), chip.right() - icon.right() - 12, chip.height());
    painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(info.label(), Qt::ElideRight, label.width()));

    font.setPointSizeF(10 * 0.75);
    painter->setFont(font);
    painter->setPen(theme.onSurface);
    const QRect explain(chip.left(), chip.bottom() + 2, chip.width(), cell.bottom() - chip.bottom() - 2);
    const QFontMetrics metrics(font);
    // At most two lines; the second is cut with an ellipsis.
    QString text = info.getStatusExplain();
    // Measures the wrapped text without drawing it. The metrics are built from the same font the
    // painter was just given, otherwise the line count would not match what is drawn.
    const QRect full = metrics.boundingRect(explain, Qt::AlignHCenter | Qt::TextWordWrap, text);
    if (full.height() > 2 * metrics.lineSpacing())
        text = metrics.elidedText(text, Qt::ElideRight, explain.width() * 2 - metrics.averageCharWidth() * 4);
    painter->drawText(explain, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void TransferCellDelegate::paintProgress(QPainter* painter, const QRect& cell, int row) const
{
    const AppTheme& theme = AppTheme::current();
    const TransferJob& job = m_model.rowAt(row);
    const TransferJobStatus status = m_model.statusAt(row).status();
    const QRect inner = cell.adjusted(kPadding, 0, -kPadding, 0);
    // The text comes from the model's display role and may hold several lines. An empty text still
    // splits into one empty line, so the layout below reckons with at least one.
    const QStringList lines = m_model.data(m_model.index(row, JobTransferModel::Progress)).toString().split(QLatin1Char('\n'));
    const int textHeight = 15 * int(lines.size());
    // Centres the bar (7 px), the gap (3 px) and the text as one block. With two lines in a 52 px
    // cell the text takes 30, so the bar starts (52 - 40) / 2 = 6 px down and the text at 16.
    const int top = cell.top() + (cell.height() - 7 - 3 - textHeight) / 2;

    const QRectF bar(inner.left(), top, inner.width(), 7);
    QPainterPath track;
    track.addRoundedRect(bar, 3.5, 3.5);
    painter->fillPath(track, status == TransferJobStatus::successNoOperation ? QColor(0x6EE7B7) : theme.surface);
    // Keeps the filled part within the track when the job reports a value outside 0 to 1; at 0 no
    // fill is drawn.
    const double progress = qBound(0.0, job.getProgress(), 1.0);
    if (progress > 0) {
        QPainterPath filled;
        filled.addRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * progress, bar.height()), 3.5, 3.5);
        painter->fillPath(filled, JobTransferModel::statusColor(status));
    }
    QFont font = painter->font();
    font.setPointSizeF(12 * 0.75);
    painter->setFont(font);
    painter->setPen(theme.onSurface);
    int y = top + 7 + 3;
    for (const QString& line : lines) {
        painter->drawText(QRect(inner.left(), y, inner.width(), 15), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += 15;
    }
}

// Acts on the release of the left button only. It returns true when the click was used and false
// otherwise, and does not call the base class, so the default check box handling does not run.
bool TransferCellDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.isValid())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const int row = index.row();
    // A copy, unlike the reference in paint(), so the job does not depend on the model's storage
    // while a callback runs and perhaps changes the rows.
    const TransferJob job = m_model.rowAt(row);
    switch (index.column()) {
    case JobTransferModel::Expand:
        if (!job.isChild && buttonRect(option.rect).contains(pos) && m_callbacks.onToggleExpand) {
            m_callbacks.onToggleExpand(job.jobId);
            return true;
        }
        break;
    case JobTransferModel::Status:
        if (isErrorStatus(m_model.statusAt(row).status()) && statusChipRect(option.rect).contains(pos)
            && m_callbacks.onStatusTap) {
            m_callbacks.onStatusTap(row);
            return true;
        }
        break;
    case JobTransferModel::Cancel:
        if (JobTransferModel::hasCancelButton(job) && buttonRect(option.rect).contains(pos)) {
            // A job id of 0 is not reported, yet the click on the button still counts as handled.
            if (job.jobId != 0 && m_callbacks.onCancel)
                m_callbacks.onCancel(job.jobId);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
