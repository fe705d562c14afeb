#pragma once

#include "settings/settingscategory.h"

class AppContext;
class DenseCheckboxListTile;
class DropdownFormField;
class QLabel;
class QScrollArea;
class SettingsActions;
class TextInputRow;

// The General category: the interface language, launch at login, start minimized, NAS
// detection, and the app lock with its password. Every row writes at once; the app-lock
// values go to the encrypted-value store.
class General : public SettingsCategory {
    Q_OBJECT
public:
    General(AppContext& context, SettingsActions& actions, QWidget* parent = nullptr);

    void flushEdits() override;

    QScrollArea* scrollController() const { return m_scrollController; }
    DropdownFormField* languageField() const { return m_language; }
    DenseCheckboxListTile* launchAtLoginTile() const { return m_launchAtLogin; }
    DenseCheckboxListTile* startMinimizedTile() const { return m_startMinimized; }
    DenseCheckboxListTile* autoDetectNasTile() const { return m_autoDetectNas; }
    DenseCheckboxListTile* appLockTile() const { return m_appLock; }
    TextInputRow* appLockPasswordRow() const { return m_appLockPasswordRow; }
    // What the app lock still needs, under its password row; hidden when nothing.
    QLabel* appLockNote() const { return m_appLockNote; }

private:
    enum class AppLockNote { none, needsPassword, passwordKept };

    void retranslateUi();
    // Shows the current settings snapshot.
    void refresh();
    // Reads the app-lock values from the encrypted-value store (after the first frame).
    void loadAppLock();
    void onAppLockChanged(bool enabled);
    void onAppLockPasswordChanged(const QString& password);
    void showAppLockNote(AppLockNote kind);
    void showStoreError(const QString& message);

    AppContext& m_context;
    SettingsActions& m_actions;
    QScrollArea* m_scrollController;
    QLabel* m_languageTitle;
    DropdownFormField* m_language;
    DenseCheckboxListTile* m_launchAtLogin;
    DenseCheckboxListTile* m_startMinimized;
    DenseCheckboxListTile* m_autoDetectNas;
    DenseCheckboxListTile* m_appLock;
    TextInputRow* m_appLockPasswordRow;
    QLabel* m_appLockNote;
    QString m_appLockPassword;
    // The switch was turned on while no password was stored: the lock goes on with the
    // first password typed.
    bool m_appLockWaitsForPassword = false;
    AppLockNote m_appLockNoteKind = AppLockNote::none;
};
