/*
 * Makes the icons, small widgets and row layouts of the comparison window with their common
 * settings. Apart from the layout, which belongs to the widget passed in, the pieces come without
 * a parent, so the caller must place them in a layout or delete them.
 */
#include "compare/comparewidgets.h"

#include "kit/apptheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

namespace comparewidgets {

QIcon compareIcon(const QString& name)
{
    return readableIcon(QStringLiteral(":/icons/compare/") + name + QStringLiteral(".svg"));
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    // Plain text keeps Qt from reading markup into a text that happens to look like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout* rowLayout(QWidget* widget, int spacing)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(spacing);
    return layout;
}

QFrame* divider(bool vertical, const QColor& colour)
{
    auto* line = new QFrame;
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The default colour is invalid and leaves the palette's own; a plain frame draws its line in
    // WindowText.
    if (colour.isValid()) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, colour);
        line->setPalette(palette);
    }
    if (vertical)
        line->setContentsMargins(0, 8, 0, 8);
    return line;
}

QToolButton* imageButton(const QString& objectName, const QIcon& icon, int iconSize, int boxSize)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(boxSize, boxSize);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace comparewidgets
