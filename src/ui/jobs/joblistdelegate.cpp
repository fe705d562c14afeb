/*
 * Paints the cells of the job list and turns mouse releases on them into signals. Painting and hit
 * testing share the same geometry helpers and the same row state from the model, so an icon or
 * link reacts where it is drawn. A left release on an active area emits that area's signal, and
 * one elsewhere counts as a tap on the row. Icons are loaded at first use and then kept by path.
 */
#include "jobs/joblistdelegate.h"

#include "jobs/joblistmodel.h"
#include "kit/apptheme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPadding = 8;
constexpr int kScheduleIcon = 24;
constexpr int kRemoteIcon = 30;
constexpr int kExpandIcon = 24;
constexpr int kHistoryIcon = 18;
constexpr int kHistoryButton = 30;

QRect centred(const QRect& cell, int size)
{
    // For an even width, center() falls on the pixel left of the middle, which the + 1 makes up
    // for. In a cell 40 wide from 0 the centre is 19, so a 24 px icon starts at 8 and has 8 px
    // free on either side.
    return QRect(cell.center().x() - size / 2 + 1, cell.center().y() - size / 2 + 1, size, size);
}

QColor highlightColour()
{
    QColor colour = AppTheme::current().primary;
    colour.setAlphaF(0.18);
    return colour;
}

} // namespace

JobListDelegate::JobListDelegate(const JobListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QRect JobListDelegate::expandButtonRect(const QRect& cell)
{
    // The clickable square is 32 px around the 24 px chevron; both share one centre.
    return centred(cell, kExpandIcon + 8);
}

QRect JobListDelegate::historyButtonRect(const QRect& cell)
{
    return centred(cell, kHistoryButton);
}

QRect JobListDelegate::scheduleIconRect(const QRect& cell)
{
    // The height of one of the two text lines, with 4 px between them, as paintNameBlock() works
    // it out; the two have to change together. In a cell 80 high it is (80 - 16 - 4) / 2 = 30, so
    // the icon starts 8 + 3 = 11 px from the top.
    const int lineHeight = (cell.height() - 2 * kPadding - 4) / 2;
    return QRect(cell.left() + kPadding, cell.top() + kPadding + (lineHeight - kScheduleIcon) / 2, kScheduleIcon,
                 kScheduleIcon);
}

QRect JobListDelegate::linkRect(const QRect& cell, const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    // As wide as the text but no wider than the padded cell, so the blank space after a short link
    // does not belong to it.
    const int width = std::min(metrics.horizontalAdvance(text), cell.width() - 2 * kPadding);
    return QRect(cell.left() + kPadding, cell.center().y() - metrics.height() / 2, width, metrics.height());
}

QSize JobListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return {JobListModel::columnWidth(index.column()), kRowHeight};
}

QPixmap JobListDelegate::pixmap(const QString& path, int size) const
{
    // In its own colours where they stand out from the list, else moved until they do.
    auto found = m_icons.find(path);
    if (found == m_icons.end())
        found = m_icons.insert(path, readableIcon(path));
    return found->pixmap(size, size);
}

QPixmap JobListDelegate::glyph(const QString& path, int size) const
{
    // In the theme's text colour, which stands out from the list in either theme.
    const QString key = u'@' + path;
    // The '@' keeps this recoloured icon apart from the one that pixmap() stores under the bare
    // path.
    auto found = m_icons.find(key);
    if (found == m_icons.end())
        found = m_icons.insert(key, onSurfaceIcon(path));
    return found->pixmap(size, size);
}

void JobListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view's row is used directly as the model's row, so the view has to show this model
    // without a sorting or filtering proxy between.
    const int row = index.row();
    const QRect cell = option.rect;
    // Paired with restore() at the end, so that the pen and font set here do not carry over to the
    // next cell.
    painter->save();
    // The base class does not paint here, so the selection is drawn by hand. Without the first
    // test, a job that has no id, read as -1, would match a selection of -1.
    if (m_model.selectedId() >= 0 && m_model.job(row).id.valueOr(-1) == m_model.selectedId())
        painter->fillRect(cell, highlightColour());
    const JobListModel::RowView& view = m_model.view(row);
    const AppTheme& theme = AppTheme::current();
    painter->setPen(theme.onSurface);
    painter->setFont(option.font);
    const QRect textRect = cell.adjusted(kPadding, 0, -kPadding, 0);
    switch (index.column()) {
    case JobListModel::expand:
        if (view.expandable) {
            const QString icon = view.expanded ? QStringLiteral(":/icons/job_manager/chevron_down.svg")
                                               : QStringLiteral(":/icons/job_manager/chevron_right.svg");
            painter->drawPixmap(centred(cell, kExpandIcon), glyph(icon, kExpandIcon));
        }
        break;
    case JobListModel::jobName:
        // Rows that are not parents leave this cell blank.
        if (view.isParent && !view.title.isEmpty())
            paintNameBlock(painter, cell, option.font, row);
        break;
    case JobListModel::upcomingSchedule: {
        const QString text = index.data().toString();
        if (view.nextRun.scheduled && !text.isEmpty()) {
            QFont link = option.font;
            link.setUnderline(true);
            painter->setFont(link);
            painter->setPen(theme.link);
            // A narrowed column cuts the link's text with an ellipsis; the link stays.
            const QRect place = linkRect(cell, text, link);
            painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(link).elidedText(text, Qt::ElideRight, place.width()));
        } else {
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        }
        break;
    }
    case JobListModel::history:
        painter->drawPixmap(centred(cell, kHistoryIcon), glyph(QStringLiteral(":/icons/job_manager/history.svg"), kHistoryIcon));
        break;
    default: {
        const QString text = index.data().toString();
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        painter->drawText(textRect, alignment, option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        break;
    }
    }
    painter->restore();
}

void JobListDelegate::paintNameBlock(QPainter* painter, const QRect& cell, const QFont& font, int row) const
{
    const JobListModel::RowView& view = m_model.view(row);
    const QRect inner = cell.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int lineHeight = (inner.height() - 4) / 2;
    QRect first(inner.left(), inner.top(), inner.width(), lineHeight);
    if (view.scheduleIcon) {
        painter->drawPixmap(scheduleIconRect(cell), glyph(QStringLiteral(":/icons/job_manager/repeat.svg"), kScheduleIcon));
        // The title moves right by the icon and a gap, 24 + 8 = 32 px; without the icon it starts
        // at the padding.
        first.setLeft(first.left() + kScheduleIcon + 8);
    }
    const QFontMetrics metrics(font);
    painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(view.title, Qt::ElideRight, first.width()));

    // The second line: source, arrow, destination and each child's destination, cut at the
    // cell's edge.
    const int iconTop = inner.top() + lineHeight + 4 + (lineHeight - kRemoteIcon) / 2;
    int x = inner.left();
    // Draws an image at x and moves x past it and a 2 px gap. An image that would cross the edge
    // is skipped and x stays. From x 0, the source takes 0 to 29, the 20 px arrow starts at 32 and
    // the destination at 54. Smaller images are centred in the 30 px line, the arrow thus 5 px
    // lower.
    const auto place = [&](const QPixmap& image, int size) {
        if (x + size > inner.right() + 1)
            return;
        painter->drawPixmap(QRect(x, iconTop + (kRemoteIcon - size) / 2, size, size), image);
        x += size + 2;
    };
    for (int i = 0; i < view.iconPaths.size(); ++i) {
        // Drawn just before the second icon, so a row with a single icon gets no arrow.
        if (i == 1) {
            place(glyph(view.twoWay ? QStringLiteral(":/icons/job_manager/arrow_both.svg")
                                    : QStringLiteral(":/icons/job_manager/arrow_right.svg"),
                        20),
                  20);
        }
        place(pixmap(view.iconPaths.at(i), kRemoteIcon), kRemoteIcon);
    }
}

bool JobListDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // Presses are claimed without acting on them; the action waits for the release.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Releases of other buttons are claimed as well, and emit nothing.
    if (mouse->button() != Qt::LeftButton || !index.isValid())
        return true;
    const int row = index.row();
    const QPoint point = mouse->position().toPoint();
    const JobListModel::RowView& view = m_model.view(row);
    switch (index.column()) {
    case JobListModel::expand:
        // Repeats the condition under which paint() draws the chevron, so a row without one treats
        // the click as a tap.
        if (view.expandable && expandButtonRect(option.rect).contains(point)) {
            Q_EMIT expandClicked(row);
            return true;
        }
        break;
    case JobListModel::jobName:
        if (view.isParent && view.scheduleIcon && scheduleIconRect(option.rect).contains(point)) {
            Q_EMIT scheduleClicked(row);
            return true;
        }
        break;
    case JobListModel::upcomingSchedule: {
        const QString text = index.data().toString();
        // Asks for the same conditions as the link's painting, so text shown without a schedule is
        // not clickable.
        if (view.nextRun.scheduled && !text.isEmpty() && linkRect(option.rect, text, option.font).contains(point)) {
            Q_EMIT scheduleClicked(row);
            return true;
        }
        break;
    }
    case JobListModel::history:
        if (historyButtonRect(option.rect).contains(point)) {
            Q_EMIT historyClicked(row);
            return true;
        }
        break;
    default:
        break;
    }
    // Reached when no active area was hit. The cases above return after their own signal, so one
    // click never emits two.
    Q_EMIT rowTapped(row);
    return true;
}
