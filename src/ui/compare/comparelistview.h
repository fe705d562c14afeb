#pragma once

#include <QListView>
#include <QPoint>
#include <QStyledItemDelegate>

#include <optional>

class CompareDisplay;
class CompareItem;
class CompareListModel;
class QVariantAnimation;

// Paints one compared row: the left side's entry, the centre image, the right side's entry,
// on a background that marks folder rows and selected rows.
class CompareRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CompareRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // "MM/dd/yyyy HH:mm" in local time; empty without a time.
    static QString formatModTime(const QString& modTime);

private:
    void paintSide(QPainter& painter, const QRect& rect, const CompareItem& row, bool left,
                   const QStyleOptionViewItem& option) const;
    QPixmap centreImage(const CompareItem& row) const;

    QPixmap m_arrowRightCopyImg;
    QPixmap m_arrowLeftCopyImg;
    QPixmap m_equalImg;
    QPixmap m_equalNotImg;
    QPixmap m_errorImg;
    QPixmap m_folderImg;
};

// The result list of the comparison window. Rows are 26 pixels apart; a click reports its
// row with the keys held; pressing and moving draws a drag box that selects by the rows'
// vertical extent; the wheel scrolls.
class CompareListView : public QListView {
    Q_OBJECT
public:
    CompareListView(CompareDisplay& display, CompareListModel& model, QWidget* parent = nullptr);

    bool isDragging() const { return m_dragging; }
    // Whether clicks and drag boxes act (not while a copy is prepared or under way).
    void setInteractive(bool interactive) { m_interactive = interactive; }
    int scrollOffset() const;
    // Scrolls so that the row at `position` stands in the middle, animated over 300 ms.
    void scrollToIndex(int position);
    // The offset scrollToIndex goes to for `position`.
    int targetOffsetFor(int position) const;

Q_SIGNALS:
    // A click on the row at `position`.
    void itemTapped(int position, bool ctrl, bool shift);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CompareDisplay& m_display;
    QVariantAnimation* m_scroll;
    bool m_interactive = true;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragEnd;
};
