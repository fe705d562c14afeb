#pragma once

#include <QLabel>
#include <QPointer>

#include <chrono>

// A transient notice at the bottom of a window that hides itself after a few seconds: one
// line of text in the theme's on-secondary colour on its secondary colour. A window shows
// one at a time; a new one takes the place of the one shown.
class SnackBar : public QLabel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{3000};

    // Shows `text` at the bottom of `host`'s window for `duration`; null without a host.
    static SnackBar* showMessage(QWidget* host, const QString& text,
                                 std::chrono::milliseconds duration = kDefaultDuration);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBar(QWidget* window, const QString& text);
    void place();
};
