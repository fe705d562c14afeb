#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// A labelled text field with its description under it. The typed text reaches the callback
// 500 ms after the last keystroke, once; an edit still waiting when the row goes is written
// then (flush), so the last keystrokes are never lost. In password form the text is obscured
// until the eye button shows it.
class TextInputRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 500;

    TextInputRow(const QString& initialValue, bool isPassword, std::function<void(const QString&)> onChanged,
                 QWidget* parent = nullptr);
    ~TextInputRow() override;

    // The label is shown unchanged (callers append ":").
    void setTexts(const QString& label, const QString& description);
    // Shows a stored value, unless the user is editing the field (it has the focus or an edit
    // waits to be reported).
    void setValue(const QString& value);
    // Reports a waiting edit at once.
    void flush();
    bool hasPendingEdit() const;

    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    QLabel* description() const { return m_description; }
    QToolButton* visibilityButton() const { return m_eye; }
    bool passwordVisible() const { return m_passwordVisible; }

private:
    void updateEcho();

    QLabel* m_label;
    QLineEdit* m_field;
    QLabel* m_description;
    QToolButton* m_eye = nullptr;
    QTimer* m_debounceTimer;
    std::function<void(const QString&)> m_onChanged;
    bool m_isPassword;
    bool m_passwordVisible = false;
};
