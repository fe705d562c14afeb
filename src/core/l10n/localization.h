#pragma once

#include "l10n/uilanguage.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AppLocalizations;
class QTranslator;

// The language of the user interface for the whole window process, owned by the context.
// The settings apply the stored language before the first view is built and again when the
// user picks another; views read AppLocalizations::of() (the texts of the language applied
// last by the live instance) and rebuild their texts on languageChanged (see
// ui/kit/retranslate.h).
class Localization : public QObject {
    Q_OBJECT
public:
    explicit Localization(QObject* parent = nullptr);
    ~Localization() override;

    // The texts of the language the live instance applied last (english before any).
    static const AppLocalizations& currentTexts();

    // The language applied last (english before the first apply).
    UILanguage language() const;
    // The texts of that language.
    const AppLocalizations& texts() const;

    // Switches the user interface to `language`: its texts become current, the application
    // locale becomes the language's locale (QLocale's default), Qt's own translations of
    // its standard texts for that locale are installed when present on this machine, and
    // languageChanged is emitted, which every open view answers by rebuilding its texts.
    // Nothing happens, and nothing is emitted, when `language` is the one applied already.
    void apply(UILanguage language);

Q_SIGNALS:
    void languageChanged();

private:
    void installQtTranslations(const QLocale& locale);

    std::optional<UILanguage> m_applied;
    const AppLocalizations* m_texts;
    QPointer<QTranslator> m_qtTranslator;
};
