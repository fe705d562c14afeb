#pragma once

#include <QWidget>

#include <functional>

// One tab of the ribbon menu's tab row. Selected: surface colour, joining the ribbon below.
// It takes the keyboard focus with Tab, Space or Enter taps it, and its label is its
// accessible name.
class CustomMenuItem : public QWidget {
    Q_OBJECT
public:
    CustomMenuItem(const QString& label, bool isSelected, std::function<void()> onTap, int width,
                   QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_isSelected;
    std::function<void()> m_onTap;
    bool m_hovered = false;
};
