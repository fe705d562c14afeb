#pragma once

#include <QObject>

// The rules every dialog and box of the application follows, whoever builds it and whatever
// its buttons are: when a dialog is first shown it is fitted to the screen and placed centred
// over its window (windowfit), and it takes the keyboard, places its focus and answers Enter
// and Escape (dialogkeys). Installed on the application object for as long as it lives; the
// application context owns the one of its process.
class DialogRules : public QObject {
    Q_OBJECT
public:
    explicit DialogRules(QObject* parent = nullptr);
    ~DialogRules() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
