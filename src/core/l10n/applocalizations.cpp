#include "l10n/applocalizations.h"

#include "l10n/localization.h"

#include <stdexcept>

namespace {

// Indexes of the tables, in the order of the supported locales.
enum Table { de, en, es, fr, ja, ko, zh, zhTw, tableCount };

int tableForLanguage(const QString& code)
{
    static const char* const codes[] = {"de", "en", "es", "fr", "ja", "ko", "zh"};
    for (int i = 0; i < int(std::size(codes)); ++i) {
        if (code == QLatin1String(codes[i]))
            return i;
    }
    return -1;
}

QString languageCode(const QLocale& locale)
{
    return QLocale::languageToCode(locale.language());
}

} // namespace

const AppLocalizations& AppLocalizations::of()
{
    return Localization::currentTexts();
}

QString AppLocalizations::localeName() const
{
    return QString::fromLatin1(s_localeNames[m_table]);
}

bool AppLocalizations::isSupported(const QLocale& locale)
{
    return tableForLanguage(languageCode(locale)) >= 0;
}

QList<QLocale> AppLocalizations::supportedLocales()
{
    return {QLocale(QLocale::German), QLocale(QLocale::English), QLocale(QLocale::Spanish),
            QLocale(QLocale::French), QLocale(QLocale::Japanese), QLocale(QLocale::Korean),
            QLocale(QLocale::Chinese), QLocale(QLocale::Chinese, QLocale::Taiwan)};
}

QString AppLocalizations::fill(int row, std::initializer_list<Argument> arguments) const
{
    // The generator has checked that every "{name}" of a text names an argument and that
    // no other brace occurs; arguments are inserted as they are and never read again.
    const QStringView pattern = s_tables[m_table][row];
    QString result;
    result.reserve(pattern.size() + 32);
    qsizetype from = 0;
    while (from < pattern.size()) {
        const qsizetype open = pattern.indexOf(u'{', from);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(u'}', open);
        if (close < 0) {
            result += pattern.mid(from);
            break;
        }
        result += pattern.mid(from, open - from);
        const QStringView name = pattern.mid(open + 1, close - open - 1);
        bool found = false;
        for (const Argument& argument : arguments) {
            if (argument.name == name) {
                result += argument.value;
                found = true;
                break;
            }
        }
        if (!found)
            result += pattern.mid(open, close - open + 1);
        from = close + 1;
    }
    return result;
}

int AppLocalizations::pluralForm(qint64 count) const
{
    if (count == 0)
        return 0;
    if (count == 1)
        return 1;
    // The plural category "one" of the common locale data for other whole numbers: -1 in
    // English, German and Spanish, -1 in French too (which also counts 0, handled above).
    // Japanese, Korean and Chinese have only "other"; no language here has "zero".
    switch (m_table) {
    case de:
    case en:
    case es:
    case fr:
        return count == -1 ? 1 : 2;
    default:
        return 2;
    }
}

const AppLocalizations& AppLocalizations::forTable(int table)
{
    static const AppLocalizations instances[] = {
        AppLocalizations(de), AppLocalizations(en), AppLocalizations(es), AppLocalizations(fr),
        AppLocalizations(ja), AppLocalizations(ko), AppLocalizations(zh), AppLocalizations(zhTw),
    };
    static_assert(std::size(instances) == tableCount);
    return instances[table];
}

const AppLocalizations& lookupAppLocalizations(const QLocale& locale)
{
    const QString language = languageCode(locale);
    if (language == u"zh" && QLocale::territoryToCode(locale.territory()) == u"TW")
        return AppLocalizations::forTable(zhTw);
    const int table = tableForLanguage(language);
    if (table < 0) {
        throw std::invalid_argument(
            QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                           "This is likely an issue with the localizations generation tool; "
                           "please report it.")
                .arg(locale.name())
                .toStdString());
    }
    return AppLocalizations::forTable(table);
}
