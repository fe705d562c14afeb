#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// An icon that turns into a labelled, outlined button under the pointer (cross-fading over
// 200 ms). A press on either form calls the callback.
class CustomIconTextButton : public QWidget {
    Q_OBJECT
public:
    CustomIconTextButton(const QIcon& icon, const QString& label, std::function<void()> onPressed,
                         QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeTo(qreal target);

    QIcon m_icon;
    QString m_label;
    std::function<void()> m_onPressed;
    bool m_hovered = false;
    qreal m_labelOpacity = 0.0;
    QVariantAnimation* m_animation;
};
