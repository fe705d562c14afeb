/*
 * Provides the small labels and rows from which the dialog's pages are put together, and the
 * filter for job names. The builders return widgets without a parent, which the caller places in a
 * layout.
 */
#include "jobs/jobdialogwidgets.h"

#include "kit/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Letters a to z and A to Z, digits, "_", "-", blanks, "(" and ")".
bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-' || u == u' ' || u == u'(' || u == u')';
}

} // namespace

namespace jobdialogwidgets {

// Drops unwanted characters and moves the cursor back by one for each dropped before it: "a/b"
// with the cursor at 3 becomes "ab" with the cursor at 2. An unchanged text is not set again,
// which would needlessly reset the undo history.
void keepNameCharacters(QLineEdit* field, const QString& text)
{
    QString kept;
    int cursor = field->cursorPosition();
    for (int i = 0; i < text.size(); ++i) {
        if (isNameCharacter(text.at(i)))
            kept.append(text.at(i));
        else if (i < field->cursorPosition())
            --cursor;
    }
    if (kept != text) {
        // setText moves the cursor to the end, so the position is restored after it.
        field->setText(kept.left(kNameLength));
        field->setCursorPosition(std::max(0, cursor));
    }
}

QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    QPalette palette = label->palette();
    // Faded, yet readable on the dialog's surface in both themes.
    QColor faded = AppTheme::current().onSurface;
    faded.setAlphaF(0.72);
    palette.setColor(QPalette::WindowText, faded);
    label->setPalette(palette);
    return label;
}

// Callers rely on the item order: the widgets take indices from 0 on, and the stretch, if wanted,
// comes last. The new row becomes the parent of the widgets.
QWidget* hbox(std::initializer_list<QWidget*> widgets, bool stretchAtEnd)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    if (stretchAtEnd)
        layout->addStretch(1);
    return row;
}

} // namespace jobdialogwidgets
