#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// A framed section inside a dialog: a rounded box in the theme's bright surface colour
// around its child. A given decoration replaces the default look entirely. A given width or
// height is the box's preferred and largest size on that side.
class CustomContainerInDlg : public QWidget {
    Q_OBJECT
public:
    using Decoration = std::function<void(QPainter&, const QRect&)>;

    explicit CustomContainerInDlg(QWidget* child, std::optional<int> width = std::nullopt,
                                  std::optional<int> height = std::nullopt, QMargins padding = {},
                                  Decoration decoration = {}, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    Decoration m_decoration;
    QSize m_preferred{-1, -1};
};
