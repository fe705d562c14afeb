/*
 * Builds the General settings page, which handles two kinds of values. The language and the
 * start-up and detection switches live in the settings snapshot, and `refresh()` shows them again
 * after each change. The app lock is not part of that refresh: it is read and written through
 * `SettingsActions`, and its handlers correct their own controls. Switch and password depend on
 * each other: turning the lock on without a password leaves a waiting flag, and the next password
 * stored completes the change. When a write fails, the controls return to what is stored and an
 * error is shown.
 */
#include "settings/general.h"

#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/densecheckboxlisttile.h"
#include "settings/dropdownformfield.h"
#include "settings/settingsactions.h"
#include "settings/settingsstyle.h"
#include "settings/settingscontroller.h"
#include "settings/textinputrow.h"
#include "shell/appcontext.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// The fixed English names the language drop-down shows, in the order of UILanguage.
const char* const kLanguageNames[] = {"English",          "Korean",   "French",  "German", "Chinese Simplified",
                                      "Chinese Traditional", "Japanese", "Spanish"};

} // namespace

// Creates the rows and connects them. The app-lock controls start empty, with the password row
// hidden, until `loadAppLock()` has read their values.
General::General(AppContext& context, SettingsActions& actions, QWidget* parent)
    : SettingsCategory(parent)
    , m_context(context)
    , m_actions(actions)
    , m_scrollController(new QScrollArea(this))
{
    SettingsController& settings = context.core().settings();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    m_languageTitle = settingsstyle::heading(content);
    layout->addWidget(m_languageTitle);
    m_language = new DropdownFormField(
        [&settings](const QVariant& value) { settings.updateUILanguage(uilanguage::fromIndex(value.toInt())); },
        content);
    m_language->setObjectName(QStringLiteral("languageField"));
    // The index is both the entry's value and the position in `kLanguageNames`, so the array needs
    // a name for each index below `kCount`, in enum order. For example, index 3 shows "German" and
    // is handed to `uilanguage::fromIndex` as 3.
    for (int index = 0; index < uilanguage::kCount; ++index)
        m_language->addItem(QString::fromLatin1(kLanguageNames[index]), index);
    layout->addWidget(m_language);

    m_launchAtLogin = new DenseCheckboxListTile(
        [this](bool enabled) {
            // This change can fail. The user's click has already toggled the tile, so on failure
            // it is set back to the stored value.
            if (!m_actions.setLaunchAtLogin(enabled)) {
                m_launchAtLogin->setValue(m_context.core().settings().state().launchAtLogin);
                showStoreError(AppLocalizations::of().launchAtLoginFailed());
            }
        },
        content);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLoginTile"));
    m_startMinimized = new DenseCheckboxListTile([&settings](bool value) { settings.updateStartMinimized(value); }, content);
    m_startMinimized->setObjectName(QStringLiteral("startMinimizedTile"));
    m_autoDetectNas =
        new DenseCheckboxListTile([&settings](bool value) { settings.updateAutoDetectSynologyNAS(value); }, content);
    m_autoDetectNas->setObjectName(QStringLiteral("autoDetectSynologyNASTile"));
    m_appLock = new DenseCheckboxListTile([this](bool value) { onAppLockChanged(value); }, content);
    m_appLock->setObjectName(QStringLiteral("appLockTile"));
    m_appLockPasswordRow = new TextInputRow(QString(), true,
                                            [this](const QString& text) { onAppLockPasswordChanged(text); }, content);
    m_appLockPasswordRow->setObjectName(QStringLiteral("appLockPasswordRow"));
    m_appLockPasswordRow->hide();
    m_appLockNote = new QLabel(content);
    m_appLockNote->setObjectName(QStringLiteral("appLockNote"));
    m_appLockNote->setWordWrap(true);
    m_appLockNote->setTextFormat(Qt::PlainText);
    m_appLockNote->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    m_appLockNote->hide();
    // The casts give the list one element type, which the loop needs.
    for (QWidget* row : {static_cast<QWidget*>(m_launchAtLogin), static_cast<QWidget*>(m_startMinimized),
                         static_cast<QWidget*>(m_autoDetectNas), static_cast<QWidget*>(m_appLock)})
        layout->addWidget(row);
    // The left margin of 40 sets the password row and its note in from the tiles above, as details
    // of the app lock.
    auto* indented = new QVBoxLayout;
    indented->setContentsMargins(40, 0, 0, 0);
    indented->addWidget(m_appLockPasswordRow);
    indented->addWidget(m_appLockNote);
    layout->addLayout(indented);
    layout->addStretch(1);

    m_scrollController->setObjectName(QStringLiteral("generalScroll"));
    m_scrollController->setWidget(content);
    m_scrollController->setWidgetResizable(true);
    m_scrollController->setFrameShape(QFrame::NoFrame);
    m_scrollController->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scrollController);

    refresh();
    connect(&settings, &SettingsController::changed, this, &General::refresh);
    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
    // Runs from the event loop, once the constructor has returned, so reading the store does not
    // hold up building the page. With `this` as the receiver, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(0, this, &General::loadAppLock);
}

// The password is the only typed text on this page; the other controls report a choice as it is
// made.
void General::flushEdits()
{
    m_appLockPasswordRow->flush();
}

void General::retranslateUi()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_languageTitle->setText(texts.language());
    m_language->setHelperText(texts.selectLanguageSubtitle());
    m_launchAtLogin->setTexts(texts.launchAtLogin(), texts.launchAtLoginSubtitle());
    m_startMinimized->setTexts(texts.startMinimized(), texts.startMinimizedSubtitle());
    m_autoDetectNas->setTexts(texts.autoDetectSynologyNAS(), texts.autoDetectSynologyNASSubtitle());
    m_appLock->setTexts(texts.enableAppLock(), texts.enableAppLockSubtitle());
    m_appLockPasswordRow->setTexts(texts.appLockPassword() + u':', texts.appLockPasswordDescription());
    // The note's text depends on its kind, so the remembered kind is shown again in the new
    // language.
    showAppLockNote(m_appLockNoteKind);
}

// Leaves the app-lock controls alone, so a change to another setting does not disturb a password
// being typed.
void General::refresh()
{
    const SettingsState& state = m_context.core().settings().state();
    m_language->setValue(uilanguage::toIndex(state.uiLanguage));
    m_launchAtLogin->setValue(state.launchAtLogin);
    m_startMinimized->setValue(state.startMinimized);
    m_autoDetectNas->setValue(state.autoDetectSynologyNAS);
}

void General::loadAppLock()
{
    const bool enabled = m_actions.appLockFlag();
    m_appLockPassword = m_actions.appLockPassword();
    m_appLock->setValue(enabled);
    m_appLockPasswordRow->field()->setText(m_appLockPassword);
    // The password row is shown only while the lock is on.
    m_appLockPasswordRow->setVisible(enabled);
}

// Tries to store the switch and handles three results: stored, no password yet, or a failed write.
void General::onAppLockChanged(bool enabled)
{
    const AppLockChange change = m_actions.setAppLockEnabled(enabled);
    if (change == AppLockChange::storeFailed) {
        // The flag is read again after the failure, so switch and row show what is really stored,
        // not what was clicked.
        const bool stored = m_actions.appLockFlag();
        m_appLock->setValue(stored);
        m_appLockPasswordRow->setVisible(stored);
        showStoreError(AppLocalizations::of().secureSettingSaveFailed());
        return;
    }
    // Without a password the switch stays on here, and the lock goes on with the password.
    m_appLockWaitsForPassword = change == AppLockChange::needsPassword;
    // Any result other than `needsPassword` has just cleared the waiting flag, and the note goes
    // with it.
    showAppLockNote(m_appLockWaitsForPassword ? AppLockNote::needsPassword : AppLockNote::none);
    // Follows the switch, not the stored flag: while the lock waits for a password, the row must
    // be visible so that one can be typed.
    m_appLockPasswordRow->setVisible(enabled);
    if (!enabled)
        return;
    // The password row comes into view.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = m_scrollController->verticalScrollBar();
        // Without a start value the animation begins at the bar's current position. It deletes
        // itself when it stops, and the page as parent covers being destroyed earlier.
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(300);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setEndValue(bar->maximum());
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// Stores the password and, if the switch is waiting for one, turns the lock on afterwards.
void General::onAppLockPasswordChanged(const QString& password)
{
    const AppLockChange change = m_actions.setAppLockPassword(password);
    // The password was not accepted. If the lock is still waiting, the note keeps asking for one;
    // otherwise it says that the earlier password stays.
    if (change == AppLockChange::needsPassword) {
        showAppLockNote(m_appLockWaitsForPassword ? AppLockNote::needsPassword : AppLockNote::passwordKept);
        return;
    }
    if (change == AppLockChange::storeFailed) {
        // The field goes back to the stored password. The waiting flag is untouched, so a later
        // successful attempt can still turn the lock on.
        m_appLockPassword = m_actions.appLockPassword();
        m_appLockPasswordRow->field()->setText(m_appLockPassword);
        showStoreError(AppLocalizations::of().secureSettingSaveFailed());
        return;
    }
    m_appLockPassword = password;
    showAppLockNote(AppLockNote::none);
    if (!m_appLockWaitsForPassword)
        return;
    // Cleared before the attempt, so a failure here is not repeated with the next password. The
    // password is already stored at this point, which enabling the lock depends on.
    m_appLockWaitsForPassword = false;
    if (m_actions.setAppLockEnabled(true) != AppLockChange::stored) {
        m_appLock->setValue(m_actions.appLockFlag());
        // Reads the switch just set, so the row is hidden if the stored flag is off.
        m_appLockPasswordRow->setVisible(m_appLock->value());
        showStoreError(AppLocalizations::of().secureSettingSaveFailed());
    }
}

// Remembers the kind for `retranslateUi()`; `none` empties the note and hides it.
void General::showAppLockNote(AppLockNote kind)
{
    m_appLockNoteKind = kind;
    const AppLocalizations& texts = AppLocalizations::of();
    m_appLockNote->setText(kind == AppLockNote::needsPassword  ? texts.appLockNeedsPassword()
                           : kind == AppLockNote::passwordKept ? texts.appLockPasswordKept()
                                                               : QString());
    m_appLockNote->setVisible(kind != AppLockNote::none);
}

// Callers set their controls back to the stored values first, then report here.
void General::showStoreError(const QString& message)
{
    showMessageDialog(AppLocalizations::of().error(), message);
}
