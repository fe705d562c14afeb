#pragma once

// Every dialog the application's window code can open, read from its sources: each place that
// makes a dialog (a QDialog or QMessageBox, a subclass of one, or one built on the spot) and the
// name a test finds it by once it is shown. A dialog made on the spot is named where it is made
// (`dialog->setObjectName(QStringLiteral("..."))` on the variable that holds it); where a function
// makes dialogs for its callers, returning one or taking its name as a parameter, each call is a
// place of its own, named by its caller. A dialog class made in one place only is found by its
// class name. A place that gives no name is reported, as is a dialog the window code can only
// open without a name (QMessageBox's and QFileDialog's static functions).

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace dialogsources {

struct Place {
    QString where;  // file:line
    QString name;   // object name, or class name; empty where none was found
};

struct Found {
    QList<Place> places;
    // The classes that are dialogs, for the report.
    QStringList classes;
};

namespace detail {

// The dialog classes of Qt.
inline const QSet<QString>& qtDialogs()
{
    static const QSet<QString> classes{
        QStringLiteral("QDialog"),        QStringLiteral("QMessageBox"),  QStringLiteral("QFileDialog"),
        QStringLiteral("QInputDialog"),   QStringLiteral("QProgressDialog"), QStringLiteral("QColorDialog"),
        QStringLiteral("QFontDialog"),    QStringLiteral("QErrorMessage"), QStringLiteral("QWizard"),
        QStringLiteral("QPrintDialog"),   QStringLiteral("QPageSetupDialog")};
    return classes;
}

// A source with its comments and the insides of its string literals blanked (lengths kept, so
// that positions and lines agree); `text` keeps them.
struct Source {
    QString path;
    QString text;
    QString code;

    int lineOf(qsizetype at) const { return int(text.left(at).count(u'\n')) + 1; }
};

inline QString blanked(const QString& text)
{
    QString code = text;
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < code.size() ? code.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/')
                state = Line;
            else if (c == u'/' && next == u'*')
                state = Block;
            else if (c == u'"')
                state = String;
            else if (c == u'\'')
                state = Char;
            continue;
        case Line:
            if (c == u'\n')
                state = Code;
            else
                code[i] = u' ';
            continue;
        case Block:
            if (c == u'*' && next == u'/') {
                code[i] = code[i + 1] = u' ';
                ++i;
                state = Code;
            } else if (c != u'\n') {
                code[i] = u' ';
            }
            continue;
        case String:
        case Char:
            if (c == u'\\') {
                code[i] = u' ';
                if (i + 1 < code.size())
                    code[++i] = u' ';
            } else if (c == (state == String ? u'"' : u'\'')) {
                state = Code;
            } else if (c != u'\n') {
                code[i] = u' ';
            }
            continue;
        }
    }
    return code;
}

// A function defined in a source: its name (unqualified), its parameters' names and its body.
struct Function {
    QString name;
    QStringList parameters;
    qsizetype bodyStart = 0;  // after its '{'
    qsizetype bodyEnd = 0;    // at its '}'
};

// The index of the bracket that closes the one at `open` in `code`, or -1.
inline qsizetype closing(const QString& code, qsizetype open)
{
    const QChar opening = code.at(open);
    const QChar closer = opening == u'(' ? u')' : opening == u'{' ? u'}' : u']';
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code.at(i) == opening)
            ++depth;
        else if (code.at(i) == closer && --depth == 0)
            return i;
    }
    return -1;
}

// The index of the bracket that opens the one that closes at `close`, or -1.
inline qsizetype opening(const QString& code, qsizetype close)
{
    const QChar closer = code.at(close);
    const QChar opener = closer == u')' ? u'(' : closer == u'}' ? u'{' : u'[';
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (code.at(i) == closer)
            ++depth;
        else if (code.at(i) == opener && --depth == 0)
            return i;
    }
    return -1;
}

// The arguments between the parentheses at `open` and its closing one, split at the top level.
inline QStringList arguments(const QString& code, const QString& text, qsizetype open)
{
    const qsizetype close = closing(code, open);
    QStringList parts;
    if (close < 0)
        return parts;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = code.at(i);
        if (c == u'(' || c == u'{' || c == u'[' || c == u'<')
            ++depth;
        else if (c == u')' || c == u'}' || c == u']' || c == u'>')
            --depth;
        else if (c == u',' && depth == 0) {
            parts.append(text.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    if (close > start)
        parts.append(text.mid(start, close - start).trimmed());
    return parts;
}

// The functions of a source whose bodies are not inside another function's: a brace that
// follows a parameter list (and its qualifiers, or a constructor's member initialisers).
inline QList<Function> functions(const Source& source)
{
    static const QRegularExpression nameBefore(QStringLiteral("([A-Za-z_~]\\w*)\\s*$"));
    static const QRegularExpression after(QStringLiteral("^((const|override|final|noexcept|mutable)\\s*)*$|^:|^->"));
    static const QSet<QString> statements{QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("while"),
                                          QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("return")};
    const QString& code = source.code;
    QList<Function> found;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code.at(i) != u'{')
            continue;
        // What stands before the brace, back to the end of the previous statement or block.
        qsizetype from = i - 1;
        while (from >= 0 && code.at(from) != u';' && code.at(from) != u'}' && code.at(from) != u'{')
            --from;
        // A brace inside parentheses, or one that initialises a member or a value, opens no body.
        static const QRegularExpression initialised(
            QStringLiteral("\\b(?!(?:const|override|final|noexcept|mutable)\\b)\\w+\\s*$"));
        const QString head = code.mid(from + 1, i - from - 1);
        if (head.count(u'(') != head.count(u')') || initialised.match(head).hasMatch())
            continue;
        const qsizetype open = code.indexOf(u'(', from + 1);
        if (open < 0 || open > i)
            continue;
        const qsizetype close = closing(code, open);
        const QRegularExpressionMatch name = nameBefore.match(code.mid(from + 1, open - from - 1));
        if (close < 0 || close > i || !name.hasMatch() || statements.contains(name.captured(1)) ||
            !after.match(code.mid(close + 1, i - close - 1).trimmed()).hasMatch())
            continue;
        const qsizetype end = closing(code, i);
        if (end < 0)
            continue;
        Function function;
        function.name = name.captured(1);
        for (const QString& parameter : arguments(code, code, open)) {
            const QRegularExpressionMatch last = nameBefore.match(parameter.section(u'=', 0, 0).trimmed());
            function.parameters.append(last.hasMatch() ? last.captured(1) : QString());
        }
        function.bodyStart = i + 1;
        function.bodyEnd = end;
        found.append(function);
        i = end;  // what is inside belongs to it
    }
    return found;
}

// A call or a construction that makes a dialog: where it is, in which function, and what
// holds it.
struct Making {
    const Source* source = nullptr;
    const Function* function = nullptr;
    qsizetype at = 0;
    qsizetype end = 0;  // after the expression's closing parenthesis
    QString className;  // for a construction
};

} // namespace detail

inline Found find(const QString& root)
{
    using namespace detail;
    QList<Source> sources;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Source source;
        source.path = QDir(root).relativeFilePath(file.fileName());
        source.text = QString::fromUtf8(file.readAll());
        source.code = blanked(source.text);
        sources.append(source);
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.path < b.path; });

    // The dialog classes: Qt's and every class derived from one, and whether each has a
    // meta-object of its own (a class name a test can see).
    QSet<QString> dialogs = qtDialogs();
    QSet<QString> ownMeta;
    static const QRegularExpression derived(
        QStringLiteral("\\bclass\\s+(\\w+)\\s*(?:final\\s*)?:\\s*(?:public\\s+)?([\\w:]+)[^{;]*\\{"));
    for (bool grew = true; grew;) {
        grew = false;
        for (const Source& source : std::as_const(sources)) {
            for (const QRegularExpressionMatch& match : derived.globalMatch(source.code)) {
                if (!dialogs.contains(match.captured(1)) && dialogs.contains(match.captured(2))) {
                    dialogs.insert(match.captured(1));
                    grew = true;
                    const qsizetype open = match.capturedEnd() - 1;
                    const qsizetype close = closing(source.code, open);
                    if (source.code.mid(open, close - open).contains(QStringLiteral("Q_OBJECT")))
                        ownMeta.insert(match.captured(1));
                }
            }
        }
    }

    QHash<QString, QList<Function>> functionsOf;
    for (const Source& source : std::as_const(sources))
        functionsOf.insert(source.path, functions(source));
    const auto functionAt = [&](const Source& source, qsizetype at) -> const Function* {
        for (const Function& function : functionsOf[source.path]) {
            if (function.bodyStart <= at && at < function.bodyEnd)
                return &function;
        }
        return nullptr;
    };

    Found found;
    found.classes = QStringList(dialogs.cbegin(), dialogs.cend());
    found.classes.sort();

    // Every construction of a dialog class in a function.
    QList<Making> constructions;
    QHash<QString, int> constructionsOf;
    static const QRegularExpression made(QStringLiteral("\\bnew\\s+(\\w+)\\s*[({]|\\b(\\w+)\\s+\\w+\\s*[({;]"));
    for (const Source& source : std::as_const(sources)) {
        for (const QRegularExpressionMatch& match : made.globalMatch(source.code)) {
            const QString className = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            if (!dialogs.contains(className))
                continue;
            const Function* function = functionAt(source, match.capturedStart());
            if (!function) {
                // A declaration (a member, a parameter) makes nothing; anything else is a
                // construction this reading cannot follow.
                if (!match.captured(1).isEmpty())
                    found.places.append({QStringLiteral("%1:%2 (outside a function this reading follows)")
                                             .arg(source.path)
                                             .arg(source.lineOf(match.capturedStart())),
                                         QString()});
                continue;
            }
            Making making{&source, function, match.capturedStart(), match.capturedEnd(), className};
            if (source.code.at(match.capturedEnd() - 1) == u'(')
                making.end = closing(source.code, match.capturedEnd() - 1) + 1;
            constructions.append(making);
            constructionsOf[className] += 1;
        }
        static const QRegularExpression statics(
            QStringLiteral("\\b(QMessageBox::(question|information|warning|critical|about\\w*)|"
                           "(QFileDialog|QInputDialog|QColorDialog|QFontDialog)::get\\w+)\\s*\\("));
        for (const QRegularExpressionMatch& match : statics.globalMatch(source.code))
            found.places.append({QStringLiteral("%1:%2 (%3, which gives its dialog no name)")
                                     .arg(source.path)
                                     .arg(source.lineOf(match.capturedStart()))
                                     .arg(match.captured(1)),
                                 QString()});
    }

    // What holds the dialog made at `making`: the variable it is assigned to (or declared as),
    // "return" where the function returns it at once.
    const auto holder = [](const Making& making) -> QString {
        const QString& code = making.source->code;
        const QString before = code.mid(making.function->bodyStart, making.at - making.function->bodyStart);
        const qsizetype statement = std::max({before.lastIndexOf(u';'), before.lastIndexOf(u'{'), before.lastIndexOf(u'}')});
        const QString head = before.mid(statement + 1).trimmed();
        if (head == QLatin1String("return"))
            return QStringLiteral("return");
        static const QRegularExpression assigned(QStringLiteral("([\\w.]+)\\s*=$"));
        const QRegularExpressionMatch match = assigned.match(head);
        if (match.hasMatch())
            return match.captured(1);
        // `QDialog dialog(...)`: the declared name.
        static const QRegularExpression declared(QStringLiteral("^\\w+\\s+(\\w+)\\s*[({;]"));
        const QRegularExpressionMatch declaration = declared.match(code.mid(making.at, making.end - making.at));
        return declaration.hasMatch() ? declaration.captured(1) : QString();
    };

    // The name given to what `variable` holds in the function after `from`: a literal, or the
    // parameter (by its index) that the function passes on.
    struct Naming {
        QString literal;
        int parameter = -1;
        bool returned = false;
    };
    const auto naming = [](const Making& making, const QString& variable) {
        Naming result;
        if (variable == QLatin1String("return")) {
            result.returned = true;
            return result;
        }
        if (variable.isEmpty())
            return result;
        const QString body = making.source->text.mid(making.end, making.function->bodyEnd - making.end);
        const QRegularExpression named(QRegularExpression::escape(variable) +
                                       QStringLiteral("\\s*(->|\\.)\\s*setObjectName\\s*\\(\\s*"
                                                      "(QStringLiteral\\s*\\(\\s*\"([^\"]+)\"\\s*\\)|(\\w+))\\s*\\)"));
        const QRegularExpressionMatch match = named.match(body);
        if (match.hasMatch()) {
            if (!match.captured(3).isEmpty())
                result.literal = match.captured(3);
            else
                result.parameter = int(making.function->parameters.indexOf(match.captured(4)));
            return result;
        }
        const QRegularExpression returned(QStringLiteral("\\breturn\\s+") + QRegularExpression::escape(variable) +
                                          QStringLiteral("\\s*;"));
        result.returned = returned.match(body).hasMatch();
        return result;
    };

    // The calls of a function that makes dialogs for its callers.
    const auto callsOf = [&](const Function* maker) {
        QList<Making> calls;
        const QRegularExpression call(QStringLiteral("\\b") + QRegularExpression::escape(maker->name) +
                                      QStringLiteral("\\s*\\("));
        for (const Source& source : std::as_const(sources)) {
            if (!source.path.endsWith(QLatin1String(".cpp")))
                continue;
            for (const QRegularExpressionMatch& match : call.globalMatch(source.code)) {
                const Function* function = functionAt(source, match.capturedStart());
                if (!function || function == maker)
                    continue;
                calls.append({&source, function, match.capturedStart(), closing(source.code, match.capturedEnd() - 1) + 1, {}});
            }
        }
        return calls;
    };

    std::function<void(const Making&, int)> resolve = [&](const Making& making, int depth) {
        const QString where = QStringLiteral("%1:%2").arg(making.source->path).arg(making.source->lineOf(making.at));
        const Naming name = naming(making, holder(making));
        if (!name.literal.isEmpty()) {
            found.places.append({where, name.literal});
            return;
        }
        // A dialog class made here alone is found by its class.
        if (!making.className.isEmpty() && ownMeta.contains(making.className) &&
            constructionsOf.value(making.className) == 1) {
            found.places.append({where, making.className});
            return;
        }
        if (depth < 4 && (name.returned || name.parameter >= 0)) {
            const QList<Making> calls = callsOf(making.function);
            for (const Making& call : calls) {
                if (name.parameter >= 0) {
                    const QStringList given = arguments(call.source->code, call.source->text,
                                                        call.source->code.indexOf(u'(', call.at));
                    static const QRegularExpression literal(QStringLiteral("^QStringLiteral\\s*\\(\\s*\"([^\"]+)\"\\s*\\)$"));
                    const QRegularExpressionMatch match = literal.match(given.value(name.parameter));
                    found.places.append({QStringLiteral("%1:%2").arg(call.source->path).arg(call.source->lineOf(call.at)),
                                         match.hasMatch() ? match.captured(1) : QString()});
                } else {
                    resolve(call, depth + 1);
                }
            }
            if (!calls.isEmpty())
                return;
        }
        found.places.append({where, QString()});
    };
    for (const Making& making : std::as_const(constructions))
        resolve(making, 0);
    return found;
}

} // namespace dialogsources
