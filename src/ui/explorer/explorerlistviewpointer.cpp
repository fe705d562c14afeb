// The file table's pointer: presses and clicks on rows and check boxes, the rubber band,
// drags of entries out of the table, drops of files from the desktop and the event filter
// that routes them.
#include "explorer/explorerlistview.h"

#include "explorer/dragselectionpainter.h"
#include "explorer/explorerlisttable.h"
#include "explorer/explorernamecelldelegate.h"
#include "explorer/explorertableservices.h"
#include "kit/apptheme.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "shell/appcontext.h"
#include "util/remotepath.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

// ---- Presses, band and drags -----------------------------------------------------------------

bool ExplorerListView::onCheckBox(int row, int column, const QPoint& viewportPos) const
{
    // The top row is not excluded here, unlike in onName, so a press on its box area is reported
    // as a check box press too.
    if (row < 0 || column != ExplorerListTableModel::NameColumn)
        return false;
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    // The hit area is 3 px wider than the drawn box on each side, so the 18 px box takes presses
    // in a square of 24 px.
    return ExplorerNameCellDelegate::checkBoxRect(cell).adjusted(-3, -3, 3, 3).contains(viewportPos);
}

bool ExplorerListView::onName(int row, int column, const QPoint& viewportPos) const
{
    // A press on the name of the "." or ".." row fails here and is handled as plain area: dragging
    // from it opens a rubber band and does not drag the entry.
    if (row < 0 || column != ExplorerListTableModel::NameColumn || m_model->isTopRow(row))
        return false;
    const QRect cell = m_table->visualRect(m_model->index(row, column));
    return ExplorerNameCellDelegate::nameRect(cell, m_model->row(row).name, m_table->fontMetrics())
        .contains(viewportPos);
}

void ExplorerListView::pressOnTableArea(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers)
{
    m_primaryDown = true;
    // With Ctrl held the selection stays as it is, so that a click can add to it. It also stays
    // while no row height has been measured.
    if (modifiers.testFlag(Qt::ControlModifier) || !m_rowHeight)
        return;
    // y is measured in the viewport, below the header.
    const int row = m_table->rowAt(viewportPos.y());
    if (row >= 0 && !m_model->isTopRow(row))
        return;  // the row's own click follows
    // Reached from the empty area below the rows and from the top row, which both drop the
    // selection.
    m_model->clearSelection();
}

bool ExplorerListView::headerMouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
        m_input->setPointerInside(true);
        if (mouse->button() == Qt::RightButton) {
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
        } else if (mouse->button() == Qt::LeftButton) {
            m_primaryDown = true;
            // A press on the header counts as a press outside the rows and drops the selection
            // under the same two conditions as in pressOnTableArea.
            if (!mouse->modifiers().testFlag(Qt::ControlModifier) && m_rowHeight)
                m_model->clearSelection();
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_primaryDown = false;
    }
    return false;  // the header still sorts
}

bool ExplorerListView::viewportMouseEvent(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const int row = m_table->rowAt(pos.y());
    const int column = m_table->columnAt(pos.x());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::RightButton) {
            // The release compares its row with this one. The empty-area menu is armed here in any
            // case, and a release on the same row stops its timer again.
            m_rightPressRow = row;
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_pressPos = pos;
        m_pressRow = row;
        // A row number means the same entry only while the rows are the same. Drag, tap and double
        // tap compare this generation with the model's current one and do nothing when it has
        // moved on.
        m_pressGeneration = m_model->generation();
        // The keys go on from the pressed row.
        if (row >= 0)
            m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        // The check box is tested before pressOnTableArea, which could clear the selection the box
        // is meant to extend. It acts on the press itself; the release finds the kind checkBox and
        // makes no tap of it.
        if (onCheckBox(row, column, pos)) {
            m_pressKind = PressKind::checkBox;
            m_primaryDown = true;
            onCheckBoxPressed(row);
            return true;
        }
        pressOnTableArea(pos, mouse->modifiers());
        // The kind decides what a movement turns into: from the name a drag of entries, from
        // elsewhere a rubber band. Without enough movement both end as a single tap.
        m_pressKind = onName(row, column, pos) ? PressKind::name : PressKind::area;
        return true;
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton) || !m_primaryDown)
            return true;
        if (m_bandActive) {
            updateBand(pos);
            return true;
        }
        // Small movements still belong to a click. With a start distance of 10, a move by 6 across
        // and 3 down adds up to 9 and starts nothing.
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return true;
        if (m_pressKind == PressKind::name && m_pressGeneration == m_model->generation()) {
            // The press is forgotten before the drag starts, so later moves and the release of
            // this button neither start a second drag nor count as a tap.
            m_pressKind = PressKind::none;
            m_primaryDown = false;
            startRowDrag(m_pressRow);
        } else if (m_pressKind == PressKind::area) {
            m_pressKind = PressKind::none;
            m_bandActive = true;
            // The band starts where the button went down, not where the distance was exceeded. The
            // selection is cleared even with Ctrl held, since updateBand replaces it anyway.
            m_bandStart = m_pressPos;
            m_model->clearSelection();
            updateBand(pos);
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() == Qt::RightButton) {
            if (row >= 0 && row == m_rightPressRow) {
                // The row's secondary tap: no empty-area menu; ".." and "." have none at all.
                m_emptyMenuTimer->stop();
                if (!m_model->isTopRow(row))
                    showPopupMenu(mouse->globalPosition().toPoint(), row);
            }
            m_rightPressRow = -1;
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_primaryDown = false;
        // Ending a band only removes its drawing. The rows it selected stay selected, and no tap
        // follows that could change them.
        if (m_bandActive) {
            m_bandActive = false;
            m_table->setBand(std::nullopt);
        } else if ((m_pressKind == PressKind::name || m_pressKind == PressKind::area) && m_pressRow >= 0
                   && m_pressRow == row && m_pressGeneration == m_model->generation()) {
            onDataRowSingleTap(row, mouse->modifiers());
        }
        m_pressKind = PressKind::none;
        return true;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_primaryDown = true;
        // Qt sends the second press as a double click and then one more release. Without a kind
        // that release makes no single tap after the double tap.
        m_pressKind = PressKind::none;
        if (onCheckBox(row, column, pos)) {
            m_pressKind = PressKind::checkBox;
            // A quick second click on the box counts as another press of the box and does not open
            // the row.
            onCheckBoxPressed(row);
        } else if (row >= 0 && row == m_pressRow && m_pressGeneration == m_model->generation()) {
            onDataRowDoubleTap(row);
        }
        return true;
    default: return false;
    }
}

void ExplorerListView::updateBand(const QPoint& viewportPos)
{
    // Each movement works out the covered rows from scratch and hands the model the full list, so
    // rows the band has left drop out of the selection.
    m_bandCurrent = viewportPos;
    m_table->setBand(DragSelectionPainter(m_bandStart, m_bandCurrent, AppTheme::current().primary));
    // The height is read from row 1 and only while that row is in view. After scrolling away the
    // last measured height stays in use.
    if (m_model->rowCount() > 1) {
        const QRect second = m_table->visualRect(m_model->index(1, ExplorerListTableModel::NameColumn));
        if (second.isValid() && second.intersects(m_table->viewport()->rect()))
            m_rowHeight = second.height();
    }
    if (!m_rowHeight || m_model->rowCount() == 0)
        return;
    // Dragging up or to the left gives a rectangle with negative size; normalizing makes top and
    // left the smaller values the tests below rely on.
    const QRect band = QRect(m_bandStart, m_bandCurrent).normalized();
    QList<int> rows;
    // This is the right edge of the last column in viewport coordinates. Columns 900 px wide in
    // total, scrolled by 200, end at 700, and a band from 720 to 800 then selects nothing.
    const int tableWidth = m_table->horizontalHeader()->length() - m_table->horizontalScrollBar()->value();
    if (band.right() >= 0 && band.left() <= tableWidth) {
        const int last = m_model->rowCount() - 1;
        // A band that begins below the last row gets a first row past the end: with rows 0 to 9 it
        // becomes 10 and the loop below does not run.
        int first = m_table->rowAt(std::max(band.top(), 0));
        if (first < 0)
            first = band.top() < 0 ? m_table->rowAt(0) : last + 1;
        // The bottom is held inside the viewport, so rows scrolled out below are not taken. No row
        // at that height means the band reaches past the last one, which then ends the range.
        int end = m_table->rowAt(std::min(band.bottom(), m_table->viewport()->height() - 1));
        if (end < 0)
            end = last;
        for (int i = std::max(first, 0); i <= end && i <= last; ++i) {
            if (!m_model->isTopRow(i))
                rows.append(i);
        }
    }
    m_model->selectRows(rows);
}

ChosenItems ExplorerListView::dragItemsForRow(int row) const
{
    // The selection goes first, even when `row` is not part of it. The single row is used only
    // when nothing is selected, and a row outside the table gives an empty result.
    if (m_model->selectedCount() > 0)
        return m_model->chosenItems();
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return QList<FileItem>{m_model->row(row)};
}

void ExplorerListView::startRowDrag(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->isTopRow(row))
        return;
    m_input->startDrag(dragItemsForRow(row), m_model->row(row), m_currentFolder);
}

std::optional<FileItem> ExplorerListView::dropTargetAt(const QPoint& viewportPos) const
{
    const int row = m_table->rowAt(viewportPos.y());
    const int column = m_table->columnAt(viewportPos.x());
    // Only the name column stands for the row's entry, which may be a file or the top row; no test
    // for a folder is made here. The other columns and the empty area stand for the shown folder.
    if (row >= 0 && column == ExplorerListTableModel::NameColumn)
        return m_model->row(row);
    return m_currentFolder;
}

bool ExplorerListView::otherDragEvent(QEvent* event)
{
    // Files from the desktop go into the shown folder of the selected tab.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls() && isTabSelected()) {
            m_input->setDropHover(true);
            // Copy is reported to the source of the drag whatever action it proposed, so a file
            // manager does not take the drop for a move.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls() && isTabSelected()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // dropDesktopFiles clears the hover frame itself, which is why only the refusing
            // branch below does it here.
            dropDesktopFiles(drop->mimeData());
        } else {
            m_input->clearDropHover();
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}

QList<FileItem> ExplorerListView::itemsFromDesktopFiles(const QStringList& localPaths, const FileItem& selectedFolder)
{
    QList<FileItem> items;
    for (const QString& localPath : localPaths) {
        const QFileInfo info(localPath);
        const QString absolute = QDir::fromNativeSeparators(info.absoluteFilePath());
        // The drive is the path's root ("/" here, "C:/" on Windows); paths inside it follow.
        QString root = QStringLiteral("/");
        if (absolute.size() > 2 && absolute.at(1) == u':')
            root = absolute.left(3);
        // For "C:/Users/me/a.txt" the root is "C:/" and the folder path "Users/me"; for
        // "/home/a.txt" they are "/" and "home". A file directly in the root has an empty folder
        // path.
        const QString folderPath = remotepath::removeTrailingSlash(
            QDir::fromNativeSeparators(info.absolutePath()).mid(root.size()));
        auto parent = std::make_shared<FileItem>();
        parent->isDir = true;
        parent->setPath(folderPath);
        parent->size = -1;
        parent->setRemote(root);
        parent->setRemoteItem(selectedFolder.remoteItem());

        FileItem item;
        item.isDir = info.isDir();  // follows links
        if (item.isDir) {
            item.size = 0;
        } else {
            // Qt gives milliseconds, and the three zeros fill them up to six decimals:
            // 12:30:05.120 becomes 12:30:05.120000.
            item.modTime = info.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                + QStringLiteral("000");
            item.size = info.size();
        }
        item.name = info.fileName();
        // An empty folder path must not add a slash, because paths here are relative to the root:
        // "/a.txt" becomes "a.txt".
        item.setPath(folderPath.isEmpty() ? item.name : folderPath + u'/' + item.name);
        item.setId(item.path());
        item.setRemote(root);
        item.setParent(std::move(parent));
        item.setRemoteItem(selectedFolder.remoteItem());
        items.append(std::move(item));
    }
    return items;
}

void ExplorerListView::dropDesktopFiles(const QMimeData* data)
{
    // Cleared before the checks, so the early returns below leave no frame behind.
    m_input->clearDropHover();
    // The dropped paths name files on this machine's disk, which an rclone running on another host
    // would not find under them.
    if (!m_context.explorerTableServices().rcloneHostIsThisMachine()) {
        showMessageDialog(AppLocalizations::of().warning(), AppLocalizations::of().localTransfersNeedThisMachine());
        return;
    }
    QStringList paths;
    // Links to web addresses also arrive as URLs and are skipped. When nothing local is left the
    // drop ends without a message.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    if (paths.isEmpty())
        return;
    // m_inputFolder only lends its remote item to the entries; the files go into the shown folder.
    const QList<FileItem> items = itemsFromDesktopFiles(paths, m_inputFolder);
    const FileItem target = m_currentFolder;
    // The callback runs once the drop event has been handled. Entries and target are copied, so
    // changing the folder meanwhile does not redirect the drop, and a deleted view cancels it.
    QTimer::singleShot(0, this, [this, items, target] {
        if (m_input->callbacks().onDrop)
            m_input->callbacks().onDrop(items, target, false, false, false);
    });
}

bool ExplorerListView::eventFilter(QObject* watched, QEvent* event)
{
    // The four mouse events handled here are consumed, so the table's own selection and drag
    // handling does not see them. Other viewport events pass through.
    if (watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return viewportMouseEvent(event);
        default: return false;
        }
    }
    if (watched == m_table->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
            return headerMouseEvent(event);
        return false;
    }
    if (watched == m_emptyLabel && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            armEmptyAreaMenu(mouse->globalPosition().toPoint());
        // Presses on the label stop here, whichever button was used.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

