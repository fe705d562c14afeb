#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// A filled dialog button. Only an enabled button calls its callback; a disabled one ignores
// presses and draws its foreground at 30 % opacity.
class CustomFilledButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomFilledButton(const QString& label, std::function<void()> onPressed, bool enabled = true,
                       QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The label's colour; an invalid colour (the default) gives the theme's text colour.
    void setTextColor(const QColor& color);
    QColor textColor() const { return m_textColor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    QColor m_textColor;
};
