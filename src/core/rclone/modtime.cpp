#include "rclone/modtime.h"

#include <algorithm>
#include <cstring>

ModTime::ModTime(const QString& text)
{
    const bool fits = text.size() <= kInline
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0 && c.unicode() < 0x80; });
    if (!fits) {
        m_other = std::make_shared<const QString>(text);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        m_text[i] = char(text.at(i).unicode());
    m_size = quint8(text.size());
}

ModTime ModTime::fromUtf8(const char* text, qsizetype size)
{
    const bool fits = size <= kInline
        && std::all_of(text, text + size, [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
    if (!fits)
        return ModTime(QString::fromUtf8(text, size));
    ModTime time;
    std::memcpy(time.m_text, text, size_t(size));
    time.m_size = quint8(size);
    return time;
}

QString ModTime::toString() const
{
    if (m_other)
        return *m_other;
    return QString::fromLatin1(m_text, m_size);
}

int ModTime::compare(const ModTime& other) const
{
    if (m_other || other.m_other)
        return QString::compare(toString(), other.toString(), Qt::CaseSensitive);
    // ASCII: the bytes order as the characters' codes do.
    const int common = std::min(m_size, other.m_size);
    if (const int order = std::memcmp(m_text, other.m_text, size_t(common)); order != 0)
        return order;
    return int(m_size) - int(other.m_size);
}
