#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

class QVBoxLayout;

// The standard dialog body: the title in large type, the content, and the actions at the
// bottom right, on the theme's surface colour inside a rounded frame outlined in primary.
// The dialog is frameless; it moves when dragged by its title.
class CustomDialog : public QDialog {
    Q_OBJECT
public:
    CustomDialog(QWidget* title, QWidget* content, const QList<QWidget*>& actions = {}, int verticalPadding = 25,
                 QWidget* parent = nullptr);
    // Convenience: a plain-text title in large type.
    CustomDialog(const QString& title, QWidget* content, const QList<QWidget*>& actions = {}, int verticalPadding = 25,
                 QWidget* parent = nullptr);

    QWidget* titleWidget() const { return m_title; }
    QWidget* content() const { return m_content; }
    int verticalPadding() const { return m_verticalPadding; }

    static QWidget* makeTitle(const QString& text);
    // The dialog look: rounded, on the theme's dialog background, outlined in primary.
    static void paintFrame(QWidget* dialog);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_title;
    QWidget* m_content;
    int m_verticalPadding;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
