#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

// A bordered button with an icon and a bold label that lights up under the pointer.
// Without a press callback it never highlights; a disabled one reports hovering but keeps
// its faded look and ignores presses. After a click it drops the highlight until the
// pointer leaves and enters again.
class CustomContainerIconButton : public QWidget {
    Q_OBJECT
    // Greyed out and ignoring presses (it still shows its tip), as a disabled widget would.
    Q_PROPERTY(bool disabled READ isDisabled)
public:
    CustomContainerIconButton(bool disabled, std::function<void()> onPressed, const QString& label, const QIcon& icon,
                              std::function<void(bool)> onHover, bool iconFirst = true, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    bool isDisabled() const { return m_disabled; }
    // Greys the button out (it then ignores presses) or brings it back.
    void setButtonDisabled(bool disabled);
    // A new label (the language changed).
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    // A row short of room never squeezes the button below its icon and label (it would
    // vanish at no width at all); the row's scrolling area shows what does not fit.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void _handleMouseEnter();
    void _handleMouseExit();
    void _handleTap();
    QColor _getBackgroundColor() const;
    QColor _getTextColor() const;

private:
    bool m_disabled;
    std::function<void()> m_onPressed;
    QString m_label;
    QIcon m_icon;
    std::function<void(bool)> m_onHover;
    bool m_iconFirst;
    bool m_hovered = false;
};
