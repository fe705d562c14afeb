#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

// A drop-down 300 units wide with its helper text under it in caption style. Only the user's
// choices reach the callback, with the chosen entry's value; while the field is not active
// (setActive(false)) a choice is ignored and the shown entry stays.
class DropdownFormField : public QWidget {
    Q_OBJECT
public:
    explicit DropdownFormField(std::function<void(const QVariant&)> onChanged, QWidget* parent = nullptr);

    void setHelperText(const QString& text);
    // Replaces the entries (label, value, optional icon) keeping the shown value.
    void clearItems();
    void addItem(const QString& label, const QVariant& value, const QIcon& icon = QIcon());
    // Shows the entry with `value` (the first one when none has it) without reporting it.
    void setValue(const QVariant& value);
    QVariant value() const;
    void setActive(bool active);
    QComboBox* comboBox() const { return m_combo; }

private:
    QComboBox* m_combo;
    QLabel* m_helper;
    std::function<void(const QVariant&)> m_onChanged;
    bool m_active = true;
    int m_shown = -1;
};
