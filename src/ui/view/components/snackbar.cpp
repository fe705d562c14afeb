/*
 * Shows a centred plain-text label at the bottom of a window for a given time. showMessage is the
 * way in: it creates the label as a child of the window, places it once and starts the timer that
 * closes it.
 */
#include "snackbar.h"

#include "theme/apptheme.h"

#include <QTimer>

SnackBar::SnackBar(const QString& text, QWidget* window) : QLabel(window)
{
    setObjectName(QStringLiteral("snackBar"));
    // Set before the text, so markup in a message is shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignCenter);
    setAttribute(Qt::WA_DeleteOnClose);
    const AppTheme& theme = AppTheme::current();
    // Inverse colours, so the notice stands out from the page under it.
    setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: %2; border-radius: 4px; padding: 10px 16px; }")
                      .arg(theme.onSurface.name(), theme.surface.name()));
}

SnackBar* SnackBar::showMessage(QWidget* context, const QString& text, std::chrono::milliseconds duration)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto* bar = new SnackBar(text, window);
    bar->adjustSize();
    // At least 280 wide but 16 clear of each edge: a 1000 wide window and a 200 wide text give
    // 280, a 300 wide window gives 268.
    const int width = qMin(window->width() - 32, qMax(bar->width(), 280));
    bar->resize(width, bar->height());
    bar->move((window->width() - width) / 2, window->height() - bar->height() - 16);
    bar->raise();
    bar->show();
    // Closing also deletes the label, so the returned pointer is valid only until then.
    QTimer::singleShot(duration, bar, &QWidget::close);
    return bar;
}
