/*
 * Shows a label at the foot of a window and keeps it there by filtering the window's resize
 * events. showMessage() retires the bars already on that window, adds the new one as its child and
 * starts the timer that deletes it. place() computes the geometry at first and again after a
 * resize.
 */
#include "kit/snackbar.h"

#include "kit/apptheme.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
} // namespace

SnackBar::SnackBar(QWidget* window, const QString& text, QColor background, QColor foreground)
    : QLabel(text, window)
{
    setObjectName(QStringLiteral("snackBar"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setMargin(14);
    // A notice over the foot of a window never stands between the pointer and the buttons
    // under it: a click there reaches the button at once.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AppTheme& theme = AppTheme::current();
    if (!background.isValid())
        background = theme.secondary;
    if (!foreground.isValid())
        foreground = theme.onSecondary;
    // The HexArgb form carries a colour's alpha into the style sheet, where the plain RGB name
    // would lose it.
    setStyleSheet(QStringLiteral("QLabel#snackBar { background-color: %1; color: %2; border-radius: 4px; }")
                      .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    window->installEventFilter(this);
}

SnackBar* SnackBar::showMessage(QWidget* host, const QString& text, std::chrono::milliseconds duration,
                                QColor background, QColor foreground)
{
    if (!host)
        return nullptr;
    QWidget* window = host->window();
    // Only direct children are searched, so a bar inside a dialog that belongs to this window
    // stays.
    for (SnackBar* shown : window->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        shown->deleteLater();
    auto* bar = new SnackBar(window, text, background, foreground);
    bar->place();
    bar->show();
    bar->raise();
    // With the bar as its context, the timer does nothing if the bar was replaced earlier.
    QTimer::singleShot(duration, bar, &QObject::deleteLater);
    return bar;
}

void SnackBar::place()
{
    QWidget* window = parentWidget();
    // A window 400 wide gives 400 - 2 * 16 = 368; one 1000 wide is capped at 560; one narrower
    // than 32 would go negative and is held at 0 below.
    const int width = qMin(kMaxWidth, window->width() - 2 * kMargin);
    setFixedWidth(qMax(width, 0));
    // The width is fixed first because the height of wrapped text depends on it.
    const int height = heightForWidth(this->width());
    setFixedHeight(height > 0 ? height : sizeHint().height());
    move((window->width() - this->width()) / 2, window->height() - this->height() - kMargin);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void showSnackBar(QWidget* context, const QString& text, std::chrono::milliseconds duration, QColor background,
                  QColor foreground)
{
    QWidget* anchor = context ? context : QApplication::activeWindow();
    SnackBar::showMessage(anchor, text, duration, background, foreground);
}
