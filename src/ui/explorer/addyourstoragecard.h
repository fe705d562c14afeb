#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// The card shown by an empty panel when the registry holds no remote: opens the new-remote
// form. A near-white card with grey text in the light theme, a dark one in the dark theme;
// the text is as grey as can still be read on the card, hovered or not.
class AddYourStorageCard : public QWidget {
public:
    explicit AddYourStorageCard(std::function<void()> onTap, QWidget* parent = nullptr);

    // Takes the colours of the theme shown now (its owner calls it on a change of theme).
    void applyTheme();

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor cardColour() const;

    std::function<void()> m_onTap;
    QLabel* m_text;
};
