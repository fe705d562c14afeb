#pragma once

#include "rclone/fileitem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class DragTargetNotifier;
class QLabel;

// The box that follows the pointer while explorer entries are dragged: "Move to" or
// "Copy to" and the folder that would take the drop, or "Cannot drop here". It follows the
// window's drag target; the drop targets feed it the Ctrl state of each drag event. The
// copy-or-move rule is the drop's own.
class DragFeedback : public QWidget {
    Q_OBJECT
public:
    DragFeedback(DragTargetNotifier& dragTarget, FileItem item, std::optional<FileItem> initialTarget, bool initialCtrl,
                 QWidget* parent = nullptr);
    ~DragFeedback() override;

    // The text the box shows, e.g. "Move to Work" or "Cannot drop here".
    QString text() const;
    bool isMove() const;
    const std::optional<FileItem>& dragTarget() const { return m_dragTarget; }

    void setDragTarget(std::optional<FileItem> target);
    void setControlKeyPressed(bool pressed);
    // Places the box just below and right of a point on the screen (the pointer).
    void followPointer(const QPoint& globalPos);

    // The name the box gives a target: its display name, else its name; its remote when
    // that is empty.
    static QString targetName(const FileItem& target);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    FileItem m_item;
    std::optional<FileItem> m_dragTarget;
    bool m_isControlKeyPressed = false;
    QLabel* m_operationGlyph;
    QLabel* m_operationText;
    QLabel* m_folderGlyph;
    QLabel* m_targetText;
};
