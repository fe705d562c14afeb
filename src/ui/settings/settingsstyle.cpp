/*
 * Gives settings pages their label fonts, scaled from the label's own font, and their check boxes.
 * A check box change made by the user reaches a callback; one made through setCheckedQuietly()
 * does not.
 */
#include "settings/settingsstyle.h"

#include "kit/themecolorscheme.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>

namespace settingsstyle {

void applyCaptionStyle(QLabel* label)
{
    QFont font = label->font();
    // The factor applies to the label's present size, so a second call shrinks it again: 10 pt
    // becomes 8.5, then 7.225.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    // The theme's caption colour, through the application's style sheet: it follows a change
    // of theme while the dialog is open.
    label->setProperty("caption", true);
}

QLabel* caption(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyCaptionStyle(label);
    return label;
}

QLabel* heading(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QCheckBox* jobTypeCheckbox(std::function<void(bool)> onChanged, QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    // clicked follows a user's action, not setChecked(). The callback is called untested, so it
    // must not be empty.
    QObject::connect(box, &QCheckBox::clicked, box, [onChanged = std::move(onChanged)](bool checked) {
        onChanged(checked);
    });
    return box;
}

void setCheckedQuietly(QCheckBox* box, bool checked)
{
    // Holds back toggled and the state signals as well, until the function returns.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

} // namespace settingsstyle
