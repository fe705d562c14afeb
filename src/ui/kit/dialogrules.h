#pragma once

#include <QObject>

#include <memory>

// The rules every dialog and box of the application follows, whoever builds it and whatever
// its buttons are, held here alone: when a dialog is first shown it is fitted to the screen and
// placed centred over its window, or over its screen while that window is hidden (windowfit);
// it takes the keyboard, places its focus, answers Enter and Escape and gives the focus back
// when it closes (dialogkeys); a field that comes into view or becomes usable because the user
// has just turned something on takes the focus; and a box that can be answered outlives the
// dialog that raised it. A dialog declares only what is its own (which button confirms, a
// field that keeps Enter). Installed on the application object for as long as it lives; the
// application context owns the one of its process.
class DialogRules : public QObject {
    Q_OBJECT
public:
    explicit DialogRules(QObject* parent = nullptr);
    ~DialogRules() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RevealedFields;
    std::unique_ptr<RevealedFields> m_revealedFields;
};
