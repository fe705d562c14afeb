/*
 * Shows a plain-text label over the bottom edge of a window and deletes it when a timer fires. The
 * label is a child of the window, placed once by hand and outside any layout.
 */
#include "snackbar.h"

#include "dlgutil.h"
#include "theme/apptheme.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

void showSnackBar(QWidget* context, const QString& text, std::chrono::milliseconds duration, QColor background,
                  QColor foreground)
{
    QWidget* anchor = context ? context : mainPageContext();
    // With no context and no main page the active window is used; with none of these the message
    // is dropped.
    if (!anchor)
        anchor = QApplication::activeWindow();
    if (!anchor)
        return;
    QWidget* window = anchor->window();
    const AppTheme& theme = AppTheme::current();
    if (!background.isValid())
        background = theme.onSurface;
    if (!foreground.isValid())
        foreground = theme.surface;

    auto* bar = new QLabel(text, window);
    bar->setObjectName(QStringLiteral("snackBar"));
    bar->setTextFormat(Qt::PlainText);
    bar->setWordWrap(true);
    bar->setMargin(14);
    bar->setStyleSheet(QStringLiteral("QLabel#snackBar { background: %1; color: %2; border-radius: 4px; }")
                           .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    // An 800 wide window gives 760, with 20 free on each side; below 140 the width stays at 100.
    const int width = qMax(100, window->width() - 40);
    bar->setFixedWidth(width);
    // The width must be fixed first, since the wrapped text's height depends on it.
    bar->adjustSize();
    bar->move(20, qMax(0, window->height() - bar->height() - 20));
    bar->raise();
    bar->show();
    // The label is also the timer's context, so nothing fires if the window is destroyed earlier.
    QTimer::singleShot(duration, bar, &QObject::deleteLater);
}
