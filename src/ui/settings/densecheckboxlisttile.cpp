/*
 * Lays out a check box beside a title and subtitle, and makes the whole row act as the box: clicks
 * on the row are passed to the box, whose clicked signal alone calls the callback.
 */
#include "settings/densecheckboxlisttile.h"

#include "settings/settingsstyle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

DenseCheckboxListTile::DenseCheckboxListTile(std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_box(new QCheckBox(this))
    , m_title(new QLabel(this))
    , m_subtitle(settingsstyle::caption(this))
    , m_onChanged(std::move(onChanged))
{
    // Shows markup characters in a title literally.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    row->addWidget(m_box, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    // clicked, unlike toggled, is not emitted by setChecked(), so changes made in code are not
    // reported.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_onChanged)
            m_onChanged(checked);
    });
}

void DenseCheckboxListTile::setTexts(const QString& title, const QString& subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
}

void DenseCheckboxListTile::setValue(bool value)
{
    settingsstyle::setCheckedQuietly(m_box, value);
}

bool DenseCheckboxListTile::value() const
{
    return m_box->isChecked();
}

// Releasing outside the row cancels the click. The box handles its own mouse events, so a click on
// it does not toggle twice.
void DenseCheckboxListTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A click anywhere on the row toggles it, as on the box.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        m_box->click();
    QWidget::mouseReleaseEvent(event);
}
