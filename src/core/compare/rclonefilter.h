#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A glob that cannot be turned into a regular expression; the message says why. The message
// is kept whole: a pattern may hold a NUL, which would end what() early.
class GlobFormatError : public std::runtime_error {
public:
    explicit GlobFormatError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One include ("+") or exclude ("-") rule with its glob converted once.
struct FilterRule {
    QString pattern;
    QRegularExpression regex;
    bool isInclude = false;

    // "+ pattern" or "- pattern".
    QString toString() const;
};

// An ordered list of filter rules in the style of rclone's filter files, deciding whether a
// compared file is left out. The last rule whose expression matches a path decides; with
// any include rule a path that no rule matches is left out.
class RcloneFilter {
public:
    const QList<FilterRule>& rules() const { return m_rules; }
    bool hasIncludeRules() const { return m_hasIncludeRules; }

    // Parses one rule line ("- *.tmp", "+ keep.txt", a bare glob is an include rule; blank
    // lines and "#" comments add nothing). Raises GlobFormatError; nothing is added then.
    void addRule(const QString& line);
    // addRule for each line in order; the first failure ends the call, the rules added
    // before it stay.
    void addRules(const QStringList& lines);
    void clearRules();

    // The glob as an anchored regular expression. Raises GlobFormatError.
    static QRegularExpression globToRegExp(QString glob);

    // Whether the entry at fullPath is left out; folders never are. The path is taken
    // relative to basePath when it lies in it (a whole path segment), else as it stands.
    // A rule whose expression fails while matching (PCRE2's match limit on a runaway raw
    // expression) counts as not matching and is dropped for the rest of this filter's life.
    bool shouldExclude(const QString& fullPath, const QString& basePath, bool isDirectory);

    // The relative path that the rules are matched against: always starts with "/".
    static QString relativePath(const QString& fullPath, const QString& basePath);

    // The patterns dropped since the last call, each reported once.
    QStringList takeDroppedPatterns();

private:
    QList<FilterRule> m_rules;
    QList<bool> m_dropped;
    QStringList m_newlyDropped;
    bool m_hasIncludeRules = false;
};
