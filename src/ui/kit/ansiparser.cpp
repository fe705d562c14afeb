/*
 * Splits text into coloured runs with a three-state scan, one character at a time. Plain
 * characters gather in a buffer; when a sequence completes, the buffer becomes a run in the
 * colours held so far, and only then may handleCodes change them. Colours and runs live in the
 * parser, so successive parse and addText calls add to one list.
 */
#include "kit/ansiparser.h"

namespace {
constexpr QChar kEsc = QChar(27);
const QColor kRed = QColor(0xF4, 0x43, 0x36);
const QColor kGreen = QColor(0x4C, 0xAF, 0x50);
const QColor kYellow = QColor(0xFF, 0xEB, 0x3B);
const QColor kOrange = QColor(0xFF, 0x98, 0x00);
const QColor kBlue = QColor(0x21, 0x96, 0xF3);
const QColor kMagenta = QColor(0xFF, 0x00, 0xFF);
const QColor kPurple = QColor(0x9C, 0x27, 0xB0);
const QColor kCyan = QColor(0x00, 0xBC, 0xD4);
} // namespace

AnsiParser::AnsiParser(bool isDarkMode)
    : m_isDarkMode(isDarkMode)
{
}

AnsiSpan AnsiParser::createSpan(const QString& text) const
{
    return {text, m_foreground, m_background};
}

void AnsiParser::addText(const QString& text, std::optional<QColor> color)
{
    if (color)
        m_foreground = *color;
    // Appended even when the text is empty, whereas parse skips empty runs.
    m_spans.append(createSpan(text));
}

void AnsiParser::parse(const QString& text)
{
    enum class State { Text, Escape, Parameters };
    State state = State::Text;
    QString buffer;
    QString escape;
    QList<int> parameters;
    int number = 0;
    auto flush = [&] {
        if (!buffer.isEmpty()) {
            m_spans.append(createSpan(buffer));
            buffer.clear();
        }
    };
    for (const QChar c : text) {
        switch (state) {
        case State::Text:
            if (c == kEsc) {
                // The raw sequence is kept so that it can go back into the text if it proves not
                // to be a colour code.
                escape = c;
                parameters.clear();
                number = 0;
                state = State::Escape;
            } else {
                buffer.append(c);
            }
            break;
        case State::Escape:
            escape.append(c);
            if (c == u'[') {
                state = State::Parameters;
            } else {
                buffer.append(escape);
                state = State::Text;
            }
            break;
        case State::Parameters:
            escape.append(c);
            if (c >= u'0' && c <= u'9') {
                // Clamped so an absurdly long parameter cannot overflow.
                number = qMin(number * 10 + (c.unicode() - u'0'), 1000000);
            } else if (c == u';') {
                parameters.append(number);
                number = 0;
            } else {
                // Text before the sequence must become a run first, or it would take on the new
                // colours.
                flush();
                if (c == u'm') {
                    // The last parameter has no semicolon after it, so it is added here: "1;31"
                    // stores 1 at the semicolon and 31 at the "m". With no digits at all, 0 is
                    // added, which resets the colours.
                    parameters.append(number);
                    handleCodes(parameters);
                } else {
                    // The sequence starts a new run together with the text that follows it.
                    buffer.append(escape);
                }
                state = State::Text;
            }
            break;
        }
    }
    flush();
}

void AnsiParser::handleCodes(QList<int> codes)
{
    if (codes.isEmpty())
        codes.append(0);
    const bool dark = m_isDarkMode;
    // Codes apply in order, so a later one overrides an earlier one: 0 then 31 resets both
    // colours, then sets a red foreground.
    for (int code : codes) {
        switch (code) {
        case 0:
            m_foreground = Qt::black;
            m_background = Qt::transparent;
            break;
        case 30: m_foreground = Qt::black; break;
        case 31: m_foreground = kRed; break;
        case 32: m_foreground = kGreen; break;
        case 33: m_foreground = dark ? kYellow : kOrange; break;
        case 34: m_foreground = kBlue; break;
        case 35: m_foreground = dark ? kMagenta : kPurple; break;
        case 36: m_foreground = kCyan; break;
        case 37: m_foreground = dark ? QColor(Qt::white) : QColor(Qt::black); break;
        case 39: m_foreground = Qt::black; break;
        // Gives no fill, just as 49 does, so whatever lies behind the text shows through.
        case 40: m_background = Qt::transparent; break;
        case 41: m_background = kRed; break;
        case 42: m_background = kGreen; break;
        case 43: m_background = dark ? kYellow : kOrange; break;
        case 44: m_background = kBlue; break;
        case 45: m_background = dark ? kMagenta : kPurple; break;
        case 46: m_background = kCyan; break;
        case 47: m_background = dark ? QColor(Qt::white) : QColor(Qt::black); break;
        case 49: m_background = Qt::transparent; break;
        default: break;
        }
    }
}
