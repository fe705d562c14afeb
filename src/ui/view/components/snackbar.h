#pragma once

#include <QLabel>

#include <chrono>

// A transient notice at the bottom of a window that hides itself after a while.
class SnackBar : public QLabel {
    Q_OBJECT
public:
    // Shows `text` (plain text) at the bottom of `context`'s window for `duration`.
    static SnackBar* showMessage(QWidget* context, const QString& text, std::chrono::milliseconds duration);

private:
    SnackBar(const QString& text, QWidget* window);
};
