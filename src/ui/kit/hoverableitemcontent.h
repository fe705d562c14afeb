#pragma once

#include <QIcon>
#include <QWidget>

// A row of a popup menu: the image in a 25-unit column, then the label; under the pointer
// the label takes the full text colour and medium weight, otherwise it is faded.
class HoverableItemContent : public QWidget {
    Q_OBJECT
public:
    HoverableItemContent(const QIcon& image, const QString& label, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_image;
    QString m_label;
    bool m_hovered = false;
};
