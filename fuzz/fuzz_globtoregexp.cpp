// The comparison's exclusion patterns, typed by the user, turned into regular expressions:
// every text either converts into a valid expression anchored like the pattern, which a path
// can be matched against, or fails with a message that names the pattern. A name without
// any glob syntax matches itself.
#include "fuzzinput.h"

#include "compare/rclonefilter.h"

#include <QRegularExpression>

namespace {

bool isPlainName(const QString& glob)
{
    if (glob.isEmpty())
        return false;
    for (const QChar c : glob) {
        if (!c.isLetterOrNumber() && c != u'_' && c != u' ')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString glob = QString::fromUtf8(fuzzinput::bytes(data, size));
    try {
        const QRegularExpression expression = RcloneFilter::globToRegExp(glob);
        const QString pattern = expression.pattern();
        fuzzinput::check(expression.isValid(), "a converted pattern is a valid expression");
        fuzzinput::check(pattern.endsWith(u'$'), "the expression is anchored at the end");
        fuzzinput::check(pattern.startsWith(glob.startsWith(u'/') ? QStringLiteral("^/") : QStringLiteral("(^|/)")),
                         "the expression is anchored as the pattern says");
        const QRegularExpressionMatch match = expression.match(u'/' + glob);
        if (isPlainName(glob))
            fuzzinput::check(match.hasMatch(), "a plain name matches itself");
        static_cast<void>(expression.match(QStringLiteral("/dir/sub/file.txt")));

        // The same text as a rule of a filter (which trims it first), deciding a file.
        RcloneFilter filter;
        try {
            filter.addRule(u'-' + glob);
        } catch (const GlobFormatError&) {
        }
        filter.shouldExclude(QStringLiteral("base/") + glob, QStringLiteral("base"), false);
        filter.takeDroppedPatterns();
    } catch (const GlobFormatError& error) {
        fuzzinput::check(error.message().contains(glob.startsWith(u'/') ? glob.mid(1) : glob),
                         "a failure names the pattern");
    }
    return 0;
}
