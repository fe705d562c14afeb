#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>

// A ribbon button: an icon (turned a quarter clockwise when asked) and a one-line label.
// Colours left out take the theme's defaults for light and dark themes. It takes the keyboard
// focus with Tab, Space or Enter presses it, and its label is its accessible name.
class CustomMainMenuButton : public QWidget {
    Q_OBJECT
public:
    struct Colors {
        std::optional<QColor> backgroundColor;
        std::optional<QColor> overlayColor;
        std::optional<QColor> foregroundColor;
        std::optional<QColor> hoverForegroundColor;
    };

    CustomMainMenuButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                         bool rotateIcon = false, Colors colors = {}, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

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
    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_rotateIcon;
    Colors m_colors;
    bool m_hovered = false;
    bool m_pressed = false;
};
