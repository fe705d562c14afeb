#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// The pieces the two folder pickers share.
namespace pickerparts {

// The title in the dialog's title type with a close button (a cross) on the right, returned
// through `close`.
QWidget* titleRow(const QString& title, QAbstractButton** close);

// A column of a picker: the label followed by ":", a 10 px gap, and a framed box of `width`
// × 480 px around `child`.
QWidget* labelledBox(const QString& label, QWidget* child, int width);

} // namespace pickerparts
