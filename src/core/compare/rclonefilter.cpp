/*
 * Decides whether a file path is left out, using glob rules turned into regular expressions.
 * addRule parses a line into sign and pattern and has globToRegExp translate it once;
 * shouldExclude reduces a path to its form below the base and tests it against the rules in the
 * order they were added. A rule whose match fails is marked in m_dropped, which runs parallel to
 * m_rules, and its pattern waits in m_newlyDropped for takeDroppedPatterns.
 */
#include "compare/rclonefilter.h"

#include "util/applog.h"

#include <QDir>

QString FilterRule::toString() const
{
    return (isInclude ? QStringLiteral("+ ") : QStringLiteral("- ")) + pattern;
}

void RcloneFilter::addRule(const QString& line)
{
    QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(u'#'))
        return;
    // A line without a sign counts as an include rule. "- *.tmp" becomes an exclude rule with the
    // pattern "*.tmp".
    bool include = true;
    if (text.startsWith(u'-')) {
        include = false;
        text = text.mid(1).trimmed();
    } else if (text.startsWith(u'+')) {
        text = text.mid(1).trimmed();
    }
    // The translation may throw GlobFormatError, so it comes before the appends: a bad line leaves
    // both lists as they were, in step with each other.
    FilterRule rule{text, globToRegExp(text), include};
    m_rules.append(std::move(rule));
    m_dropped.append(false);
    if (include)
        m_hasIncludeRules = true;
}

void RcloneFilter::addRules(const QStringList& lines)
{
    for (const QString& line : lines)
        addRule(line);
}

void RcloneFilter::clearRules()
{
    m_rules.clear();
    m_dropped.clear();
    m_newlyDropped.clear();
    m_hasIncludeRules = false;
}

QRegularExpression RcloneFilter::globToRegExp(QString glob)
{
    QString re;
    // A leading "/" ties the pattern to the base folder; without it the match may start at any
    // path segment. "*.tmp" becomes "(^|/)[^/]*\.tmp$".
    if (glob.startsWith(u'/')) {
        glob.remove(0, 1);
        re = QStringLiteral("^/");
    } else {
        re = QStringLiteral("(^|/)");
    }
    // A folder pattern stands for everything below it: "/docs/" ends up as "^/docs/.*$".
    if (glob.endsWith(u'/'))
        glob += QStringLiteral("**");

    int stars = 0;
    int depth = 0;
    bool inBraces = false;
    bool inRegex = false;
    bool afterRegex = false;
    QChar previous;
    const auto fail = [&glob](const char* what) { throw GlobFormatError(QString::fromLatin1(what) + glob); };
    const auto writeStars = [&] {
        if (stars == 1)
            re += QStringLiteral("[^/]*");
        else if (stars == 2)
            re += QStringLiteral(".*");
        else if (stars > 2)
            fail("Too many stars in glob: ");
        stars = 0;
    };

    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob.at(i);
        // A raw section may end in three braces when its own expression ends in one. "{{a{2}}}"
        // has become "(a{2)" by now; taking off the ")" and adding "})" gives "(a{2})".
        if (afterRegex && c == u'}') {
            re.chop(1);
            re += QStringLiteral("})");
            afterRegex = false;
            previous = c;
            continue;
        }
        if (inRegex) {
            if (c == u'}' && previous == u'}') {
                // The section ends: its ".*" (and every earlier one) stays inside one segment.
                static const QRegularExpression anyRun(QStringLiteral("(?<!\\\\)\\.\\*"));
                re.replace(anyRun, QStringLiteral("[^/]*"));
                // The first closing brace was copied before the second showed it to be a
                // delimiter, so it is taken out again.
                re.chop(1);
                re += u')';
                inRegex = false;
                afterRegex = true;
            } else {
                re += c;
            }
            previous = c;
            continue;
        }
        afterRegex = false;
        // Stars are counted and written only when their run ends, since one stays within a
        // segment, two cross "/" and three are refused.
        if (c != u'*' && stars > 0)
            writeStars();
        // Inside a character class, characters are copied as they are. depth counts the brackets,
        // so "[[:alpha:]]" ends at its last one.
        if (depth > 0) {
            re += c;
            if (c == u'[')
                ++depth;
            else if (c == u']')
                --depth;
            previous = c;
            continue;
        }
        switch (c.unicode()) {
        case u'\\': {
            // A character class escape stays one; any other escaped character is taken out
            // of the glob's own syntax and handed to the expression as escaped there.
            if (i + 1 < glob.size()) {
                const QChar next = glob.at(++i);
                re += u'\\';
                re += next;
                previous = next;
                continue;
            }
            re += QStringLiteral("\\\\");
            break;
        }
        case u'*':
            ++stars;
            break;
        case u'?':
            re += QStringLiteral("[^/]");
            break;
        case u'[':
            re += c;
            depth = 1;
            break;
        case u']':
            fail("Mismatched ']' in glob ");
            break;
        case u'{':
            if (inBraces && previous == u'{') {
                inBraces = false;
                inRegex = true;
            } else if (inBraces) {
                fail("Can't nest '{' '}' in glob ");
            } else {
                re += u'(';
                inBraces = true;
            }
            break;
        case u'}':
            if (!inBraces)
                fail("Mismatched '{' and '}' in glob ");
            re += u')';
            inBraces = false;
            break;
        case u',':
            re += inBraces ? u'|' : u',';
            break;
        case u'.':
        case u'+':
        case u'(':
        case u')':
        case u'|':
        case u'^':
        case u'$':
        case u'-':
            re += u'\\';
            re += c;
            break;
        default:
            re += c;
            break;
        }
        previous = c;
    }
    writeStars();
    if (depth > 0)
        fail("Mismatched '[' and ']' in glob ");
    if (inBraces)
        fail("Mismatched '{' and '}' in glob ");
    if (inRegex)
        fail("Mismatched '{{' and '}}' in glob ");
    re += u'$';

    QRegularExpression expression(re);
    if (!expression.isValid()) {
        throw GlobFormatError(QStringLiteral("Bad glob pattern '") + glob + QStringLiteral("' (regexp '") + re
                              + QStringLiteral("'): ") + expression.errorString());
    }
    expression.optimize();
    return expression;
}

QString RcloneFilter::relativePath(const QString& fullPath, const QString& basePath)
{
    QString base = basePath;
    while (base.endsWith(u'/'))
        base.chop(1);
    QString relative = fullPath;
    if (!base.isEmpty()) {
        // Only whole segments count: with the base "/docs", "/docs/a.txt" becomes "/a.txt" while
        // "/docs2/a.txt" stays whole. The index in the next branch is in range because a path
        // equal to the base is taken out here.
        if (fullPath == base)
            relative = QStringLiteral("/");
        else if (fullPath.startsWith(base) && fullPath.at(base.size()) == u'/')
            relative = fullPath.mid(base.size());
    }
    relative = QDir::cleanPath(relative);
    relative.replace(u'\\', u'/');
    while (relative.contains(QStringLiteral("//")))
        relative.replace(QStringLiteral("//"), QStringLiteral("/"));
    // Expressions from patterns with a leading "/" begin with "^/", so the path must start with
    // one too.
    if (!relative.startsWith(u'/'))
        relative.prepend(u'/');
    return relative;
}

bool RcloneFilter::shouldExclude(const QString& fullPath, const QString& basePath, bool isDirectory)
{
    if (isDirectory)
        return false;
    const QString relative = relativePath(fullPath, basePath);
    // With at least one include rule, a file that no rule matches is left out; with exclude rules
    // alone it stays.
    bool excluded = m_hasIncludeRules;
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        if (m_dropped.at(i))
            continue;
        const FilterRule& rule = m_rules.at(i);
        const QRegularExpressionMatch match = rule.regex.match(relative);
        if (!match.isValid()) {
            // The expression gave up (a runaway raw section): it matches nothing from now on.
            m_dropped[i] = true;
            m_newlyDropped.append(rule.pattern);
            appLogWarning(QStringLiteral("Filter rule \"") + rule.toString()
                          + QStringLiteral("\" failed while matching and is ignored from now on"));
            continue;
        }
        // The loop goes on after a match, so the last matching rule decides. With "+ *.txt" before
        // "- a.txt", b.txt is kept and a.txt is left out.
        if (match.hasMatch())
            excluded = !rule.isInclude;
    }
    return excluded;
}

QStringList RcloneFilter::takeDroppedPatterns()
{
    // Hands the list over and empties it, so the next call gives only patterns dropped since this
    // one.
    return std::exchange(m_newlyDropped, {});
}
