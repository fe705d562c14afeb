#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion, except that check boxes and radio buttons are drawn
// with an outline in the colour of the text beside them. Fusion takes that outline from the
// window colour, which leaves an unchecked box at about 2:1 against the light theme's white
// and the dark theme's greys; the text colour stands out from every surface a text is
// written on. So are the dots of a size grip, which Fusion draws in shades of the window
// colour. Its standard icons (a folder, a file, a message box's sign) are drawn in colours
// that stand out from the theme's surfaces, as the app's own icons are.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Makes this the application's style (once; later calls keep it).
    static void installOnApplication();
};
