// The output of rclone commands run through core/command: the JSON log lines taken apart
// (also how the job runner reads a command's log) and the failure at its end.
#include "fuzzinput.h"

#include "rclone/api.h"
#include "util/global.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString output = QString::fromUtf8(fuzzinput::bytes(data, size));
    const QStringList pieces = extractJsonStrings(output);
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        fuzzinput::check(piece.startsWith(u'{') && piece.endsWith(u'}'), "a piece is brace-delimited");
        const qsizetype at = output.indexOf(piece, from);
        fuzzinput::check(at >= from, "pieces are parts of the output, in order, not overlapping");
        from = at + piece.size();
    }
    API::commandError(output);
    return 0;
}
