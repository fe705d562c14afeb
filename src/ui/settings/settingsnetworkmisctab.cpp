/*
 * Builds a scrolling page with two titled boxes: one holds the proxy and connection manager
 * buttons, the other the application log button. A press records a usage event without waiting for
 * it and then opens what the button stands for. addButton() creates the buttons and captions
 * without text, and retranslateUi() fills them in.
 */
#include "settings/settingsnetworkmisctab.h"

#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/logviewer.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/settingsstyle.h"
#include "settings/titledbordercontainer.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace {

// A button half as wide as the box, in the type of the dialog's other buttons, and its
// caption under it.
CustomFilledButton* addButton(QVBoxLayout* box, const char* name, std::function<void()> onPressed, QLabel** caption,
                              QWidget* parent)
{
    // The button is returned and its caption comes back through the pointer, since retranslateUi()
    // needs both.
    auto* button = new CustomFilledButton(QString(), std::move(onPressed), true, parent);
    button->setObjectName(QLatin1String(name));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button, 1);
    line->addStretch(1);
    box->addLayout(line);
    *caption = settingsstyle::caption(parent);
    box->addWidget(*caption);
    return button;
}

} // namespace

SettingsNetworkMiscTab::SettingsNetworkMiscTab(AppContext& context, QWidget* parent)
    : SettingsCategory(parent)
    , m_context(context)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);

    // The lambdas below capture this reference, which means the collector itself and not a local
    // variable. They stay valid after the constructor returns, as long as the collector outlives
    // the tab.
    UsageDataCollector& usage = context.core().usage();
    m_network = new TitledBorderContainer(content);
    m_network->setObjectName(QStringLiteral("networkBox"));
    m_proxy = addButton(
        m_network->body(), "proxySettingsButton",
        [this, &usage] {
            runDetached(usage.logEvent(QStringLiteral("click_proxy_settings")), QStringLiteral("Recording a usage event"));
            openProxySettings();
        },
        &m_proxyCaption, m_network);
    m_network->body()->addSpacing(20);
    m_connections = addButton(
        m_network->body(), "rcloneConnectionManagerButton",
        [this, &usage] {
            runDetached(usage.logEvent(QStringLiteral("click_rclone_connection_manager")), QStringLiteral("Recording a usage event"));
            m_context.shellServices().showConnectionManager(this);
        },
        &m_connectionsCaption, m_network);
    layout->addWidget(m_network);

    m_etc = new TitledBorderContainer(content);
    m_etc->setObjectName(QStringLiteral("diagnosticsBox"));
    m_applicationLog = addButton(
        m_etc->body(), "applicationLogButton",
        [this, &usage] {
            runDetached(usage.logEvent(QStringLiteral("click_application_log")), QStringLiteral("Recording a usage event"));
            openLogView(this);
        },
        &m_applicationLogCaption, m_etc);
    layout->addWidget(m_etc);
    // Takes up the spare height, so the boxes stay at the top when the page is taller than its
    // content.
    layout->addStretch(1);

    auto* scroll = new QScrollArea(this);
    // The scroll area takes ownership of content, which was created without a parent.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // An always visible bar keeps the width of the content the same whether or not it needs
    // scrolling.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Bound after the boxes, buttons and captions exist, because retranslateUi() writes to them
    // without checking for null.
    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
}

void SettingsNetworkMiscTab::openProxySettings()
{
    // The button has already recorded its click, so one press records two events:
    // click_proxy_settings and then this one.
    runDetached(m_context.core().usage().logEvent(QStringLiteral("show_proxy_settings_dlg")),
                QStringLiteral("Recording a usage event"));
    showFeatureComingSoonDialog(this);
}

void SettingsNetworkMiscTab::retranslateUi()
{
    // The texts are fetched anew on each call, so the labels follow the language in use at that
    // moment.
    const AppLocalizations& texts = AppLocalizations::of();
    m_network->setTitle(texts.network());
    m_proxy->setText(texts.proxySettings());
    m_proxyCaption->setText(texts.proxySettingsSubtitle());
    m_connections->setText(texts.rcloneConnectionManager());
    m_connectionsCaption->setText(texts.rcloneConnectionManagerSubtitle());
    m_etc->setTitle(texts.diagnostics());
    m_applicationLog->setText(texts.applicationLog());
    m_applicationLogCaption->setText(texts.applicationLogSubtitle());
}
