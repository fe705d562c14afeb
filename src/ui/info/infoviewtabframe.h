#pragma once

#include <QFrame>

class ThemeNotifier;

// The box a table tab of the information panel draws its view in: the theme's bright
// surface colour with a 1-unit border in the divider colour, following theme changes.
class InfoViewTabFrame : public QFrame {
    Q_OBJECT
public:
    // Takes `content` as the frame's only child; follows `theme`.
    InfoViewTabFrame(ThemeNotifier& theme, QWidget* content, QWidget* parent = nullptr);

private:
    void applyTheme();
};
