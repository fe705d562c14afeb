/*
 * Wraps a combo box with a helper text and reports only the user's picks. m_shown remembers the
 * accepted index, so that a pick made while inactive can be undone.
 */
#include "settings/dropdownformfield.h"

#include "settings/settingsstyle.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

DropdownFormField::DropdownFormField(std::function<void(const QVariant&)> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_combo(new QComboBox(this))
    , m_helper(settingsstyle::caption(this))
    , m_onChanged(std::move(onChanged))
{
    m_combo->setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_combo, 0, Qt::AlignLeft);
    layout->addWidget(m_helper);
    // activated is emitted for user picks only, even when the same item is picked again.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (!m_active) {
            const QSignalBlocker blocker(m_combo);
            m_combo->setCurrentIndex(m_shown);
            return;
        }
        m_shown = index;
        if (m_onChanged)
            m_onChanged(m_combo->itemData(index));
    });
}

void DropdownFormField::setHelperText(const QString& text)
{
    m_helper->setText(text);
}

// Leaves nothing accepted until setValue() is called, so call that after adding the items.
void DropdownFormField::clearItems()
{
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    m_shown = -1;
}

void DropdownFormField::addItem(const QString& label, const QVariant& value, const QIcon& icon)
{
    const QSignalBlocker blocker(m_combo);
    m_combo->addItem(icon, label, value);
}

void DropdownFormField::setValue(const QVariant& value)
{
    const QSignalBlocker blocker(m_combo);
    int index = m_combo->findData(value);
    // An unknown value shows the first item, or nothing in an empty list, without informing the
    // callback.
    if (index < 0)
        index = m_combo->count() > 0 ? 0 : -1;
    m_combo->setCurrentIndex(index);
    m_shown = index;
}

QVariant DropdownFormField::value() const
{
    return m_combo->currentData();
}

// The box is not disabled: it still opens, but a pick jumps back.
void DropdownFormField::setActive(bool active)
{
    m_active = active;
}
