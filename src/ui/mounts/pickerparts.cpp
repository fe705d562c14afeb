/*
 * Builds the heading row and the captioned, framed column as widgets without a parent, which the
 * caller has to place in a layout or parent itself.
 */
#include "mounts/pickerparts.h"

#include "kit/customcontainerindlg.h"
#include "kit/customdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace pickerparts {

QWidget* titleRow(const QString& title, QAbstractButton** close)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialog::makeTitle(title), 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("closeButton"));
    button->setAutoRaise(true);
    button->setText(QStringLiteral("\u2715"));
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    // Nothing is connected to the button here; the caller does that through `close`, which is
    // written without a check and so must not be null.
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    *close = button;
    return row;
}

QWidget* labelledBox(const QString& label, QWidget* child, int width)
{
    auto* column = new QWidget;
    column->setFixedSize(width, 520);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* caption = new QLabel(label + QStringLiteral(":"));
    caption->setTextFormat(Qt::PlainText);
    QFont font = caption->font();
    font.setPixelSize(16);
    caption->setFont(font);
    layout->addWidget(caption);
    // The box takes 480 of the column's 520 px and the gap another 10, which leaves 30 px for the
    // 16 px caption.
    layout->addWidget(new CustomContainerInDlg(child, width, 480, QMargins(4, 4, 4, 4)));
    layout->addStretch(1);
    return column;
}

} // namespace pickerparts
