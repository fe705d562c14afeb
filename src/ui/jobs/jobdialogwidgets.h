#pragma once

#include <QString>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QWidget;

// Small pieces the job dialog's steps share.
namespace jobdialogwidgets {

// The longest job name.
constexpr int kNameLength = 80;

// Drops the characters a job name may not hold (anything but the letters a to z and A to Z,
// digits, "_", "-", blanks, "(" and ")") from a field's edited `text`, keeping the cursor
// where it was among the kept characters.
void keepNameCharacters(QLineEdit* field, const QString& text);

QLabel* boldLabel(const QString& text);
// A smaller, faded text under a setting.
QLabel* noteLabel(const QString& text);
// The widgets side by side, left-aligned unless `stretchAtEnd` is off.
QWidget* hbox(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true);

} // namespace jobdialogwidgets
