#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>

#include <chrono>

// A transient notice at the bottom of a window that hides itself after a few seconds: plain
// text in the theme's on-secondary colour on its secondary colour unless the caller gives
// colours. A window shows one at a time; a new one takes the place of the one shown.
class SnackBar : public QLabel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{3000};

    // Shows `text` at the bottom of `host`'s window for `duration`; null without a host.
    // Colours left invalid take the theme's.
    static SnackBar* showMessage(QWidget* host, const QString& text,
                                 std::chrono::milliseconds duration = kDefaultDuration, QColor background = {},
                                 QColor foreground = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBar(QWidget* window, const QString& text, QColor background, QColor foreground);
    void place();
};

// The notice over the window of `context`, else of the active window.
void showSnackBar(QWidget* context, const QString& text,
                  std::chrono::milliseconds duration = std::chrono::milliseconds(4000), QColor background = {},
                  QColor foreground = {});
