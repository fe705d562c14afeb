// The inter-window channel's line reader, fed in pieces of any size as a socket may cut
// them: every message is one trimmed, non-empty line within the bound, and the reader
// refuses exactly when a line grows past the bound.
#include "fuzzinput.h"

#include "connections/commlinereader.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the piece size; the rest is what arrives.
    const size_t piece = data[0] % 64 + 1;
    CommLineReader reader;
    qsizetype lineLength = 0;
    bool tooLong = false;
    for (size_t at = 1; at < size; at += piece) {
        const size_t length = std::min(piece, size - at);
        for (size_t i = at; i < at + length && !tooLong; ++i) {
            lineLength = data[i] == '\n' ? 0 : lineLength + 1;
            tooLong = lineLength > CommLineReader::kMaxLineLength;
        }
        const bool accepted = reader.append(QByteArrayView(data + at, qsizetype(length)));
        fuzzinput::check(accepted == !tooLong, "refused exactly when a line passes the bound");
        for (const QString& message : reader.takeMessages()) {
            fuzzinput::check(!message.isEmpty(), "no empty message");
            fuzzinput::check(message.size() <= CommLineReader::kMaxLineLength, "a message within the bound");
            fuzzinput::check(message == message.trimmed(), "a message is trimmed");
            fuzzinput::check(!message.contains(u'\n'), "a message is one line");
        }
        if (!accepted)
            break;
    }
    return 0;
}
