#pragma once

#include <QColor>
#include <QString>

#include <chrono>

class QWidget;

// A transient notice at the bottom of the window of `context` (the main page when none is
// given) that removes itself after `duration`. Colours left invalid take the theme's.
void showSnackBar(QWidget* context, const QString& text,
                  std::chrono::milliseconds duration = std::chrono::milliseconds(4000), QColor background = {},
                  QColor foreground = {});
