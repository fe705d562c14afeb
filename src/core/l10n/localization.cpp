/*
 * Holds the interface language and gives access to its texts. Applying a language selects the text
 * table, makes this instance the one currentTexts answers from, sets Qt's default locale and
 * exchanges Qt's own translations. The signal comes last, so its receivers already read the new
 * texts.
 */
#include "l10n/localization.h"

#include "l10n/applocalizations.h"
#include "util/applog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// The instance whose language the texts follow: the one that applied a language last.
Localization* s_active = nullptr;
} // namespace

const AppLocalizations& Localization::currentTexts()
{
    // English answers before a language has been applied, and again once the active instance is
    // destroyed.
    return s_active ? s_active->texts()
                    : lookupAppLocalizations(uilanguage::locale(UILanguage::english));
}

Localization::Localization(QObject* parent)
    : QObject(parent), m_texts(&lookupAppLocalizations(uilanguage::locale(UILanguage::english)))
{
}

Localization::~Localization()
{
    // Another instance may have applied a language since; its claim on the texts must survive this
    // destructor.
    if (s_active == this)
        s_active = nullptr;
    if (m_qtTranslator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_qtTranslator);
}

UILanguage Localization::language() const
{
    return m_applied.value_or(UILanguage::english);
}

const AppLocalizations& Localization::texts() const
{
    return *m_texts;
}

void Localization::apply(UILanguage language)
{
    // Until the first call nothing counts as applied, so applying English first still does the
    // full setup although language() already reports English.
    if (m_applied == language)
        return;
    const QLocale locale = uilanguage::locale(language);
    m_applied = language;
    m_texts = &lookupAppLocalizations(locale);
    s_active = this;
    QLocale::setDefault(locale);
    installQtTranslations(locale);
    appLogInfo(QStringLiteral("User interface language: %1").arg(m_texts->localeName()));
    Q_EMIT languageChanged();
}

void Localization::installQtTranslations(const QLocale& locale)
{
    if (!QCoreApplication::instance())
        return;
    // Qt searches all installed translators, so one left behind would still answer for texts the
    // new one lacks.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
    }
    // Debian ships these in qt6-translations-l10n; without them Qt's dialogs stay English.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(this);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        appLogDebug(QStringLiteral("No Qt translations for %1 in %2").arg(locale.name(), folder));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    m_qtTranslator = translator;
}
