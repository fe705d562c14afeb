#pragma once

#include "explorer/dragselectionpainter.h"

#include <QTableView>

#include <optional>

// The table of the file list: fixed rows and header of 32, the name column taking the
// extra width, no item-view selection or editing (the file table handles presses, drags
// and drops itself through the viewport), and the rubber band drawn over the rows. The fixed
// columns may be wider than the table: a sideways wheel, or the wheel with Shift, scrolls
// them sideways.
class ExplorerListTable : public QTableView {
    Q_OBJECT
public:
    explicit ExplorerListTable(QWidget* parent = nullptr);

    void setBand(std::optional<DragSelectionPainter> band);
    // The name column takes the width the other three leave, at least its own.
    void fitColumns();
    bool hasBand() const { return m_band.has_value(); }
    // Never squeezed below its header and one row (with the sideways scroll bar).
    QSize minimumSizeHint() const override;

    static constexpr int kRowHeight = 32;
    static constexpr int kNameWidth = 278;
    static constexpr int kDateWidth = 143;
    static constexpr int kSizeWidth = 121;
    static constexpr int kTypeWidth = 99;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    std::optional<DragSelectionPainter> m_band;
};
