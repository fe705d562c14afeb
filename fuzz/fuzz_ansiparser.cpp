// The ANSI colour parser over any text (the first byte picks the dark or the light theme):
// runs are never empty, carry only the colours of its palette and hold no more than the
// text; a text without ESC comes back as one run of itself.
#include "fuzzinput.h"

#include "kit/ansiparser.h"

#include <QSet>

namespace {

bool inPalette(const QColor& colour)
{
    static const QSet<QRgb> palette = {0xFF000000, 0xFFF44336, 0xFF4CAF50, 0xFFFFEB3B, 0xFFFF9800, 0xFF2196F3,
                                       0xFFFF00FF, 0xFF9C27B0, 0xFF00BCD4, 0xFFFFFFFF};
    return colour.alpha() == 0 || palette.contains(colour.rgba());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(fuzzinput::bytes(data + 1, size - 1));
    AnsiParser parser((data[0] & 1) != 0);
    parser.parse(text);
    qsizetype total = 0;
    for (const AnsiSpan& span : parser.spans()) {
        fuzzinput::check(!span.text.isEmpty(), "no empty run");
        fuzzinput::check(inPalette(span.foreground) && inPalette(span.background), "colours of the palette only");
        total += span.text.size();
    }
    fuzzinput::check(total <= text.size(), "the runs hold no more than the text");
    if (!text.contains(QChar(27))) {
        fuzzinput::check(text.isEmpty() ? parser.spans().isEmpty()
                                        : parser.spans().size() == 1 && parser.spans().first().text == text,
                         "a text without ESC is one run of itself");
    }
    return 0;
}
