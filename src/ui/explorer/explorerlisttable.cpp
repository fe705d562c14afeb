#include "explorer/explorerlisttable.h"

#include "explorer/explorerlisttablemodel.h"
#include "explorer/explorernamecelldelegate.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

ExplorerListTable::ExplorerListTable(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("explorerListTable"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    setShowGrid(false);
    setWordWrap(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegateForColumn(ExplorerListTableModel::NameColumn, new ExplorerNameCellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);
    // A press on a column header would select the column from its top visible cell and
    // scroll that cell fully into sight; the table keeps no item-view selection, and a header
    // click must leave the rows where they are.
    disconnect(horizontalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(horizontalHeader(), &QHeaderView::sectionEntered, this, nullptr);
}

void ExplorerListTable::setBand(std::optional<DragSelectionPainter> band)
{
    m_band = std::move(band);
    viewport()->update();
}

void ExplorerListTable::fitColumns()
{
    if (!model())
        return;
    const int others = kDateWidth + kSizeWidth + kTypeWidth;
    setColumnWidth(ExplorerListTableModel::NameColumn, std::max(kNameWidth, viewport()->width() - others));
    setColumnWidth(ExplorerListTableModel::DateModifiedColumn, kDateWidth);
    setColumnWidth(ExplorerListTableModel::SizeColumn, kSizeWidth);
    setColumnWidth(ExplorerListTableModel::TypeColumn, kTypeWidth);
}

QSize ExplorerListTable::minimumSizeHint() const
{
    QSize least = QTableView::minimumSizeHint();
    least.setHeight(std::max(least.height(), horizontalHeader()->height() + kRowHeight
                                                 + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth()));
    return least;
}

void ExplorerListTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

QModelIndex ExplorerListTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go to the first and the last row, not to the ends of the current row.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ExplorerListTable::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const bool sideways = qAbs(angle.x()) > qAbs(angle.y());
    if (sideways || !event->modifiers().testFlag(Qt::ShiftModifier)) {
        // A sideways wheel reaches the horizontal bar here; the plain wheel scrolls the rows.
        QTableView::wheelEvent(event);
        return;
    }
    // Shift turns the wheel sideways: the horizontal bar takes the wheel's turn as its own.
    // Shift is taken off, since on a scroll bar it would mean a page at a time.
    QWheelEvent turned(event->position(), event->globalPosition(), event->pixelDelta(), angle, event->buttons(),
                       event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(horizontalScrollBar(), &turned);
    event->setAccepted(turned.isAccepted());
}

void ExplorerListTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!m_band)
        return;
    QPainter painter(viewport());
    m_band->paint(painter);
}
