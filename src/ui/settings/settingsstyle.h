#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;

// The shared look of the settings categories.
namespace settingsstyle {

// The caption style: small body text in grey (shade 600).
void applyCaptionStyle(QLabel* label);
// A caption label (plain text, wrapped).
QLabel* caption(QWidget* parent = nullptr);
// A heading in large body text.
QLabel* heading(QWidget* parent = nullptr);
// A compact check box followed by its label, several of which share one line. The callback
// receives each change the user makes.
QCheckBox* jobTypeCheckbox(std::function<void(bool)> onChanged, QWidget* parent = nullptr);
// Sets a check box without reporting it as a change.
void setCheckedQuietly(QCheckBox* box, bool checked);

} // namespace settingsstyle
