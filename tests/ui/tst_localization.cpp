// A change of language reaches open widgets at once, without a restart; Qt's own
// standard texts follow the same language.
#include "l10n/applocalizations.h"
#include "l10n/localization.h"
#include "temppreferences.h"

#include "settings/settingscontroller.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "kit/retranslate.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests run between init, which builds temporary preferences and then an AppContext on English,
// and cleanup, which undoes both in reverse. They share one route: a widget is tied to the
// context's Localization with retranslate, or asks Qt for a standard text, then a language is
// applied and the text compared. Rebuild counters and signal spies show how often something
// happened, which the texts alone would not reveal.
class TestLocalization : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The preferences come first and go last, so the context does not outlive them.
        m_prefs = std::make_unique<TempPreferences>();
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        localization().apply(UILanguage::english);
    }
    void cleanup()
    {
        // Has to come before the context is reset, because localization() reaches through
        // m_context. Applying a language also changes the process-wide default QLocale, which
        // would outlast the context.
        localization().apply(UILanguage::english);
        m_context.reset();
        m_prefs.reset();
    }

    void openLabelFollowsTheLanguage()
    {
        QWidget window;
        auto* label = new QLabel(&window);
        label->setObjectName(u"mountLabel"_s);
        retranslate::bindText(localization(), label, &AppLocalizations::mount);
        auto* counts = new QLabel(&window);
        // A text with an argument needs a callback. It runs once on binding, which is why "3
        // files" is there before any language is applied.
        retranslate::bind(localization(), counts, [counts] { counts->setText(AppLocalizations::of().nFiles(3)); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->text(), u"Mount"_s);
        QCOMPARE(counts->text(), u"3 files"_s);

        // Created after init has applied English, so the counts below cover just the two switches
        // made here.
        QSignalSpy changed(&localization(), &Localization::languageChanged);
        localization().apply(UILanguage::german);
        QCOMPARE(changed.size(), 1);
        // Rebuilt during the switch itself, before any event is processed.
        QCOMPARE(window.findChild<QLabel*>(u"mountLabel"_s)->text(), u"Einbinden"_s);
        QCOMPARE(counts->text(), u"3 Dateien"_s);

        localization().apply(UILanguage::chineseTraditional);
        QCOMPARE(label->text(), u"掛載"_s);
        QCOMPARE(changed.size(), 2);
    }

    // The settings' language operation switches open views at once; choosing the language
    // already in use writes nothing.
    void settingsLanguageSwitchesOpenViews()
    {
        TempPreferences& prefs = *m_prefs;
        SettingsController& settings = m_context->core().settings();
        // init does not connect the setting with Localization. Without this call updateUILanguage
        // would have no shown route to the label.
        compositionroot::followLanguageSetting(*m_context);  // as at start-up
        QLabel label;
        retranslate::bindText(localization(), &label, &AppLocalizations::mount);
        settings.updateUILanguage(UILanguage::german);
        QCOMPARE(label.text(), u"Einbinden"_s);
        QVERIFY(prefs.rawContent().contains("kvora.uiLanguage=3"));
        const QByteArray before = prefs.rawContent();
        QSignalSpy changed(&settings, &SettingsController::uiLanguageChanged);
        settings.updateUILanguage(UILanguage::german);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(prefs.rawContent(), before);
        settings.updateUILanguage(UILanguage::french);
        // The expected text is looked up in the current language, so it follows whatever is
        // active; the next check pins that language to French.
        QCOMPARE(label.text(), AppLocalizations::of().mount());
        QCOMPARE(localization().language(), UILanguage::french);
        settings.updateUILanguage(UILanguage::english);
        QCOMPARE(label.text(), u"Mount"_s);
    }

    // The counter is 1 from binding and must stay 1: applying Japanese a second time neither
    // signals nor runs the callback.
    void theCurrentLanguageChangesNothing()
    {
        localization().apply(UILanguage::japanese);
        QLabel label;
        int rebuilds = 0;
        retranslate::bind(localization(), &label, [&] {
            ++rebuilds;
            label.setText(AppLocalizations::of().mount());
        });
        QCOMPARE(rebuilds, 1);
        QSignalSpy changed(&localization(), &Localization::languageChanged);
        localization().apply(UILanguage::japanese);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(rebuilds, 1);
        QCOMPARE(label.text(), u"マウント"_s);
    }

    void closedWidgetIsNotRebuilt()
    {
        int rebuilds = 0;
        {
            // The label dies with this inner scope, before the switch to French. A binding that
            // survived it would raise the count to 2; the counter itself lives outside, as the
            // callback refers to it.
            QLabel label;
            retranslate::bind(localization(), &label, [&] { ++rebuilds; });
        }
        localization().apply(UILanguage::french);
        QCOMPARE(rebuilds, 1);
    }

    void qtStandardTextsFollow()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + u"/qtbase_de.qm"_s))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        localization().apply(UILanguage::german);
        QCOMPARE(QLocale().name(), u"de_DE"_s);
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        // The ampersand marks the button's shortcut letter and is removed, since its place differs
        // between languages and styles.
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Abbrechen"_s);
        localization().apply(UILanguage::english);
        // This box existed before the switch, unlike the German case, so its text changes once the
        // language event has been delivered; hence the retry.
        QTRY_COMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Cancel"_s);
    }

private:
    Localization& localization() { return m_context->core().localization(); }

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<AppContext> m_context;
};

NIMBARA_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
