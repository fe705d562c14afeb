#pragma once

#include <QString>

// The input rule of one schedule field: the schedule rule (schedule::checkField) for the
// field's bounds, letting through what is still being typed (schedule::checkTypedField).
class CustomRangeFormatter {
public:
    CustomRangeFormatter(int min, int max);

    int min() const { return m_min; }
    int max() const { return m_max; }

    // The value to keep after an edit from oldValue to newValue: newValue when acceptable,
    // otherwise oldValue.
    QString formatEditUpdate(const QString& oldValue, const QString& newValue) const;

    // Whether a text may stand in the field: acceptable, or the beginning of an acceptable
    // text while it is typed.
    bool accepts(const QString& text) const;

    // Whether a text holds only the characters the field lets in: digits, ",", "-" and "/".
    static bool hasOnlyFieldCharacters(const QString& text);

private:
    int m_min;
    int m_max;
};
