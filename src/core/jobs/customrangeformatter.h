#pragma once

#include <QString>

// The input rule of one schedule field: keeps a typed list of numbers, ranges a-b and
// stepped ranges a-b/s valid for the field's bounds, letting a trailing separator through
// while the user types.
class CustomRangeFormatter {
public:
    CustomRangeFormatter(int min, int max);

    int min() const { return m_min; }
    int max() const { return m_max; }

    // The value to keep after an edit from oldValue to newValue: newValue when acceptable,
    // otherwise oldValue.
    QString formatEditUpdate(const QString& oldValue, const QString& newValue) const;

    // Whether a text may stand in the field (including a trailing separator while typing).
    bool accepts(const QString& text) const;

    // Whether a text holds only the characters the field lets in: digits, ",", "-" and "/".
    static bool hasOnlyFieldCharacters(const QString& text);

private:
    bool partInBounds(const QString& part) const;
    bool inBounds(const QString& number) const;

    int m_min;
    int m_max;
};
