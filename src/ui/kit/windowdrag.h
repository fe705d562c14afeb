#pragma once

class QWidget;

// Moving a window that draws its own title row: it has no title bar of the window manager's.
namespace windowdrag {

// A press of the left button on `handle`, or on a part of it that does not take the press
// itself (a title, empty room), and a drag from there move the window `handle` is in.
void movesItsWindow(QWidget* handle);

} // namespace windowdrag
