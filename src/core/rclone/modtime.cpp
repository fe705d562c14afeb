/*
 * Packs a time's text into a fixed byte array at four bits a character, and falls back to an owned
 * heap QString when the text is too long or has a character outside the alphabet. Byte 0 tells the
 * two forms apart, and copying, moving, comparing and destroying all branch on it or carry it
 * along.
 */
#include "rclone/modtime.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The sixteen characters, in the order of their codes: the packed values order as they do.
constexpr char kAlphabet[] = "+-.0123456789:TZ";
constexpr std::uint8_t kNone = 0xFF;

constexpr std::array<std::uint8_t, 128> codeTable()
{
    std::array<std::uint8_t, 128> table{};
    for (auto& code : table)
        code = kNone;
    // Stops at 16, so the literal's terminating null gets no code.
    for (std::uint8_t i = 0; i < 16; ++i)
        table[size_t(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<std::uint8_t, 128> kCodes = codeTable();

std::uint8_t codeOf(char16_t c)
{
    return c < 128 ? kCodes[c] : kNone;
}

// Packs `size` characters that `at` gives; false when one is not of the alphabet.
template<typename At>
bool pack(std::uint8_t* bytes, qsizetype size, At at)
{
    for (qsizetype i = 0; i < size; ++i) {
        const std::uint8_t code = codeOf(at(i));
        if (code == kNone)
            return false;
        // ORs into place, so the bytes must start zeroed. "20" has codes 5 and 3 and becomes 0x53.
        bytes[1 + i / 2] |= i % 2 ? code : std::uint8_t(code << 4);
    }
    // Set last: a failed pack leaves the count at 0 but may leave half bytes behind, which the
    // callers clear.
    bytes[0] = std::uint8_t(size);
    return true;
}

} // namespace

ModTime::ModTime(const QString& text)
{
    const bool packed = text.size() <= kMaxPacked
        && pack(m_bytes, text.size(), [&text](qsizetype i) { return text.at(i).unicode(); });
    if (!packed) {
        std::memset(m_bytes, 0, kBytes);
        setOther(text);
    }
}

ModTime ModTime::fromUtf8(const char* text, qsizetype size)
{
    ModTime time;
    const bool packed = size <= kMaxPacked
        && pack(time.m_bytes, size, [text](qsizetype i) { return char16_t(static_cast<unsigned char>(text[i])); });
    if (!packed) {
        std::memset(time.m_bytes, 0, kBytes);
        time.setOther(QString::fromUtf8(text, size));
    }
    return time;
}

ModTime::ModTime(const ModTime& other)
{
    if (other.isOther())
        setOther(*other.other());
    else
        std::memcpy(m_bytes, other.m_bytes, kBytes);
}

ModTime::ModTime(ModTime&& other) noexcept
{
    // The bytes may hold the address of an owned text; zeroing the source leaves it empty, so only
    // one destructor deletes that text.
    std::memcpy(m_bytes, other.m_bytes, kBytes);
    std::memset(other.m_bytes, 0, kBytes);
}

ModTime& ModTime::operator=(const ModTime& other)
{
    // The copy is made before anything is released, so a failed allocation leaves this value as it
    // was.
    if (this != &other)
        *this = ModTime(other);
    return *this;
}

ModTime& ModTime::operator=(ModTime&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(m_bytes, other.m_bytes, kBytes);
        std::memset(other.m_bytes, 0, kBytes);
    }
    return *this;
}

ModTime::~ModTime()
{
    release();
}

const QString* ModTime::other() const
{
    const QString* text = nullptr;
    std::memcpy(&text, m_bytes + kOtherAt, sizeof text);
    return text;
}

// Frees nothing held before, so call it only on a value that owns no text.
void ModTime::setOther(const QString& text)
{
    const QString* held = new QString(text);
    m_bytes[0] = kOther;
    std::memcpy(m_bytes + kOtherAt, &held, sizeof held);
}

void ModTime::release()
{
    if (isOther())
        delete other();
    std::memset(m_bytes, 0, kBytes);
}

QString ModTime::toString() const
{
    if (isOther())
        return *other();
    const int size = m_bytes[0];
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < size; ++i) {
        const std::uint8_t byte = m_bytes[1 + i / 2];
        out[i] = char16_t(kAlphabet[i % 2 ? byte & 0x0F : byte >> 4]);
    }
    return text;
}

int ModTime::compare(const ModTime& other) const
{
    if (isOther() || other.isOther())
        return QString::compare(toString(), other.toString(), Qt::CaseSensitive);
    // Two characters a byte, the first in the high half: whole bytes order as their
    // character pairs do.
    const int common = std::min(m_bytes[0], other.m_bytes[0]);
    if (const int order = std::memcmp(m_bytes + 1, other.m_bytes + 1, size_t(common / 2)); order != 0)
        return order;
    // With 5 characters in common, two whole bytes were compared and the fifth sits in the high
    // half of byte 3; the low half may already belong to the longer text.
    if (common % 2) {
        const int mine = m_bytes[1 + common / 2] >> 4;
        const int theirs = other.m_bytes[1 + common / 2] >> 4;
        if (mine != theirs)
            return mine - theirs;
    }
    // Equal so far, so the shorter text comes first. The count also tells "2" from "2+", whose
    // packed bytes are identical because '+' has code 0.
    return int(m_bytes[0]) - int(other.m_bytes[0]);
}
