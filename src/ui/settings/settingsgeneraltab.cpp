/*
 * Places the General view above a button that restores the default settings. Edits are held by the
 * inner view, so flushEdits() passes the dialog's request on to it. The button starts
 * resetSettings(), which asks first and then awaits the restore through SettingsActions.
 */
#include "settings/settingsgeneraltab.h"

#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/general.h"
#include "settings/settingsactions.h"
#include "settings/settingsstyle.h"
#include "shell/appcontext.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

SettingsGeneralTab::SettingsGeneralTab(AppContext& context, SettingsActions& actions, QWidget* parent)
    : SettingsCategory(parent)
    , m_actions(actions)
    , m_general(new General(context, actions, this))
    , m_resetButton(new CustomFilledButton(QString(), [this] { QCoro::connect(resetSettings(), this, [] {}); }, true, this))
    , m_resetCaption(settingsstyle::caption(this))
{
    m_resetButton->setObjectName(QStringLiteral("restoreDefaultSettingsButton"));
    m_resetCaption->setAlignment(Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(6);
    // The stretch gives the spare height to the General view and keeps the button and its caption
    // at the bottom.
    layout->addWidget(m_general, 1);
    auto* buttonLine = new QHBoxLayout;
    buttonLine->setContentsMargins(16, 0, 16, 0);
    buttonLine->addStretch(1);
    buttonLine->addWidget(m_resetButton);
    layout->addLayout(buttonLine);
    auto* captionLine = new QHBoxLayout;
    captionLine->setContentsMargins(16, 0, 16, 0);
    captionLine->addStretch(1);
    captionLine->addWidget(m_resetCaption);
    layout->addLayout(captionLine);
    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
}

void SettingsGeneralTab::flushEdits()
{
    // The dialog knows only this outer view; without the call, edits waiting in the inner one
    // would be lost when the tab is left.
    m_general->flushEdits();
}

void SettingsGeneralTab::retranslateUi()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_resetButton->setText(texts.restoreDefaultSettings());
    m_resetButton->updateGeometry();
    m_resetCaption->setText(texts.restoreDefaultSettingsSubtitle());
}

QCoro::Task<void> SettingsGeneralTab::resetSettings()
{
    // The view can be deleted while the question is open, so self is checked before m_actions is
    // read.
    QPointer<SettingsGeneralTab> self(this);
    const AppLocalizations& texts = AppLocalizations::of();
    // The two answers are fixed English labels.
    auto asking = showChoiceDialog(texts.restoreDefaultSettings(), texts.restoreDefaultSettingsContent(),
                                   {ButtonAction{QStringLiteral("OK"), [] { closeTopDialog(true); }, true},
                                    ButtonAction{QStringLiteral("Cancel"), [] { closeTopDialog(false); }}});
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    // The actions outlive this view: the restart finishes even when the dialog closes.
    SettingsActions& actions = m_actions;
    auto restoring = actions.restoreDefaults();
    // The view may also go during this wait, so nothing after it may touch a member.
    co_await std::move(restoring);
}
