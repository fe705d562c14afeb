#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <initializer_list>

// The user-visible texts of one language: one accessor per key and one function per
// message with parameters. The accessors are generated from the text tables in
// resources/l10n (English is the reference; a text a translated table lacks answers in
// English, and Traditional Chinese falls back to Simplified Chinese first). Instances are
// immutable and live as long as the process.
//
// Views ask AppLocalizations::of() each time they build a text and never keep the result,
// so a change of language (Localization::apply) shows at once.
class AppLocalizations {
public:
    // The texts of the language in use.
    static const AppLocalizations& of();

    // "en", "de", "es", "fr", "ja", "ko", "zh" or "zh_TW".
    QString localeName() const;

    // True when the locale's language is one of de, en, es, fr, ja, ko, zh (any country).
    static bool isSupported(const QLocale& locale);
    // de, en, es, fr, ja, ko, zh and zh with country TW, in this order.
    static QList<QLocale> supportedLocales();

    // Plain texts and messages; keys that are C++ keywords end with "_" (delete_, export_,
    // import_). Integers show in plain digits; texts are inserted unchanged.
#include "l10n/applocalizationsmembers.inc"

private:
    struct Argument {
        QStringView name;
        QStringView value;
    };

    explicit AppLocalizations(int table) : m_table(table) { }

    // A constant text of this language, without allocation.
    QString text(int row) const
    {
        const QStringView view = s_tables[m_table][row];
        return QString::fromRawData(view.data(), view.size());
    }
    // The text at `row` with each {name} replaced by the argument of that name.
    QString fill(int row, std::initializer_list<Argument> arguments) const;
    // 0, 1 or 2: the zero, one or other form of a counted message for `count`.
    int pluralForm(qint64 count) const;

    static const AppLocalizations& forTable(int table);

    static const QStringView* const s_tables[];
    static const char* const s_localeNames[];

    int m_table;

    friend const AppLocalizations& lookupAppLocalizations(const QLocale& locale);
};

// The texts for `locale`: zh with country TW answers Traditional Chinese; otherwise the
// language alone decides (zh with any other country or none answers Simplified Chinese).
// An unsupported language is a programming error: throws std::invalid_argument with
// the message "AppLocalizations.delegate failed to load unsupported locale "<locale>". ..."
const AppLocalizations& lookupAppLocalizations(const QLocale& locale);
