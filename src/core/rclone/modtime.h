#pragma once

#include <QString>

#include <cstdint>

// The modification time of a listing entry, as rclone writes it
// ("2024-05-06T07:08:09.123456789+02:00"). Kept as its text, since the Date column orders by
// the text, but packed into the record: the characters times are written with ('+', '-', '.',
// the digits, ':', 'T' and 'Z') take four bits each, so a time needs no allocation of its own
// and the record stays small (a listing holds hundreds of thousands of them). Any other text
// is kept as it is.
class ModTime {
public:
    ModTime() = default;
    ModTime(const QString& text);  // NOLINT: stands where the text did
    ModTime& operator=(const QString& text) { return *this = ModTime(text); }
    // From UTF-8 text, without a QString on the way when it packs.
    static ModTime fromUtf8(const char* text, qsizetype size);

    ModTime(const ModTime& other);
    ModTime(ModTime&& other) noexcept;
    ModTime& operator=(const ModTime& other);
    ModTime& operator=(ModTime&& other) noexcept;
    ~ModTime();

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT
    bool isEmpty() const { return m_bytes[0] == 0; }
    // Character-code order of the texts, as QString::compare with Qt::CaseSensitive.
    int compare(const ModTime& other) const;

    friend bool operator==(const ModTime& a, const ModTime& b) { return a.compare(b) == 0; }
    friend bool operator!=(const ModTime& a, const ModTime& b) { return !(a == b); }

private:
    // m_bytes[0]: the number of characters packed, or kOther when the text is held apart;
    // then two characters a byte, the first in the high half. Held apart, the text is a
    // QString of its own whose address sits at kOtherAt.
    static constexpr int kBytes = 24;
    static constexpr std::uint8_t kOther = 0xFF;
    static constexpr int kMaxPacked = (kBytes - 1) * 2;
    static constexpr int kOtherAt = 8;

    bool isOther() const { return m_bytes[0] == kOther; }
    const QString* other() const;
    void setOther(const QString& text);
    void release();

    alignas(8) std::uint8_t m_bytes[kBytes] = {};
};
