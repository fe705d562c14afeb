#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

// The small pieces the comparison window's parts are built from.
namespace comparewidgets {

// One of the comparison's own images, in colours that stand out from the theme's surfaces.
QIcon compareIcon(const QString& name);
QLabel* plainLabel(const QString& text = QString());
// A row with 8 pixels at both ends.
QHBoxLayout* rowLayout(QWidget* widget, int spacing = 6);
// A divider line; a vertical one keeps 8 pixels free above and below.
QFrame* divider(bool vertical, const QColor& colour = QColor());
// A flat button showing only an image.
QToolButton* imageButton(const QString& objectName, const QIcon& icon, int iconSize, int boxSize);

} // namespace comparewidgets
