#pragma once

#include <QColor>
#include <QPushButton>

// A link: underlined text with a hand cursor that opens something when pressed (by a click,
// Space or, while it has the focus, Enter). Its text is the theme's link colour, chosen per
// theme to stand out from the dialogs' surfaces, unless it is given a colour of its own (a
// link on a coloured band).
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);

    // The text's colour; an invalid colour (the default) is the theme's link colour.
    void setColour(const QColor& colour);
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
