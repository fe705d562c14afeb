#pragma once

#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// Every window fits the screen it opens on: the size a window is designed for is its
// preferred size, bounded by the part of the screen that windows may use, and content larger
// than that scrolls inside the window; a dialog opens centred over the window it belongs to,
// wholly on that screen, so that its buttons can always be reached.
namespace windowfit {

// The window's frame on the screen: its frame geometry, or the window itself where the frame
// reported does not hold it (one taken while the window manager was still framing it).
QRect frameOf(const QWidget* window);
// The part of the screen that windows may use, on the screen that shows `anchor`'s window
// (the primary screen without one, or while that window has no screen yet).
QRect availableArea(const QWidget* anchor);
// `preferred` bounded by availableArea(anchor).
QSize fittedSize(QSize preferred, const QWidget* anchor);
// `frame` with its size bounded by `area` and moved inside it (unchanged without an area).
QRect keptWithin(QRect frame, const QRect& area);
// Where a window of `size` goes: centred over `over` (the whole area when it is empty), kept
// inside `area`.
QRect centredWithin(QSize size, const QRect& over, const QRect& area);

// When `window` is first shown: gives it the size its creator set or, where its layout asks for
// more, that size; bounds it by the screen's available area and places it centred over
// `over`'s window (over the screen without one or while that window is hidden, or where its
// creator moved it), wholly on the screen. When it grows or shrinks later by itself, it keeps
// its centre (a window its creator placed keeps its place), and it stays on the screen. Call
// where the window is created; a second call for the same window changes nothing.
void fitOnShow(QWidget* window, const QWidget* over);

// `content` in a frameless, see-through scroll area that asks for the content's full size and
// scrolls where its window has less room.
QScrollArea* scrolling(QWidget* content);
// Whether `widget` is such an area: one holding a window's content, not a list of its own.
bool isWindowContent(const QWidget* widget);
// `content` in a holder that asks for `preferred` (a side of 0: what the content asks for)
// and takes less, down to the content's least size, where its window has less room.
QWidget* preferring(QWidget* content, QSize preferred);
// Resizes `window` to the size its layout asks for, bounded by the available area of the screen
// that shows `over` (the window's own without it); a shown window keeps its centre, as far as
// the screen lets it. QWidget::adjustSize() would stop at two thirds of the screen. For content
// made after the window has opened (results that replace a busy indicator).
void fitToContent(QWidget* window, const QWidget* over);

} // namespace windowfit
