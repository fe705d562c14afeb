#pragma once

#include <QString>

#include <memory>

// The modification time of a listing entry, as rclone writes it
// ("2024-05-06T07:08:09.123456789+02:00"). Kept as its text, since the Date column orders by
// the text, but inside the record: a text of ASCII characters that fits (every time rclone
// writes does) needs no allocation of its own, where a QString costs about a hundred bytes
// per entry. Any other text is kept as it is.
class ModTime {
public:
    ModTime() = default;
    ModTime(const QString& text);  // NOLINT: stands where the text did
    ModTime& operator=(const QString& text) { return *this = ModTime(text); }
    // From UTF-8 text, without a QString on the way when it is ASCII.
    static ModTime fromUtf8(const char* text, qsizetype size);

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT
    bool isEmpty() const { return m_size == 0 && !m_other; }
    // Character-code order of the texts, as QString::compare with Qt::CaseSensitive.
    int compare(const ModTime& other) const;

    friend bool operator==(const ModTime& a, const ModTime& b) { return a.compare(b) == 0; }
    friend bool operator!=(const ModTime& a, const ModTime& b) { return !(a == b); }

private:
    static constexpr int kInline = 39;
    char m_text[kInline] = {};
    quint8 m_size = 0;
    std::shared_ptr<const QString> m_other;  // a text that does not fit inline
};
