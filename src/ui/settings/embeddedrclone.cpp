/*
 * Builds the settings page for the application's own rclone and keeps it in step with the stored
 * settings. An edit goes from its row to the settings controller; the controller's `changed`
 * signal then makes the page take a new snapshot and write it back into the rows. The database
 * folder takes another path: its edit starts a coroutine that moves the database while the row is
 * locked. Refreshing also recomputes whether a restart is pending, which drives the banner. Both
 * coroutines watch the page through a QPointer, since it can be destroyed while they wait.
 */
#include "settings/embeddedrclone.h"

#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/densecheckboxlisttile.h"
#include "settings/dropdownformfield.h"
#include "settings/settingsactions.h"
#include "settings/settingscommon.h"
#include "settings/settingsstyle.h"
#include "settings/settingscontroller.h"
#include "settings/textinputrow.h"
#include "settings/titledbordercontainer.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

namespace {

// The drop-down lists the levels in this order, so debug is its first entry.
constexpr RcloneLogLevel kLevels[] = {RcloneLogLevel::debug, RcloneLogLevel::info, RcloneLogLevel::notice,
                                      RcloneLogLevel::error};

} // namespace

// Builds the rows from the first snapshot, in the order they appear on the page. The row callbacks
// hold the settings controller by reference, so it must outlive the page.
EmbeddedRclone::EmbeddedRclone(AppContext& context, SettingsActions& actions, PathPicker picker, QWidget* parent)
    : SettingsCategory(parent)
    , m_context(context)
    , m_actions(actions)
    , m_lastState(context.core().settings().state())
{
    SettingsController& settings = context.core().settings();
    SettingsCommon& common = actions.common();
    const SettingsState& state = m_lastState;
    // A restart that is already pending keeps its old baseline. Capturing again here would make
    // the edited values the reference, and opening the page would lose the difference the banner
    // stands for. Only with nothing pending does the current state become the baseline.
    m_restartRequired = common.rcloneRestartPending();
    if (!common.rcloneRestartPending())
        common.captureBaseline(state);

    // The restart line stays in place; the rest scrolls.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("rcloneRestartBanner"));
    auto* bannerIcon = new QLabel(m_banner);
    bannerIcon->setPixmap(QIcon(QStringLiteral(":/icons/settings/warning.svg")).pixmap(20, 20));
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    m_bannerText->setStyleSheet(QStringLiteral("color: #FF5252;"));
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    bannerLayout->addWidget(bannerIcon);
    // The stretch gives the text the spare width, which leaves the button at the right edge.
    bannerLayout->addWidget(m_bannerText, 1);
    // The banner keeps its room while hidden, so that the restart button beside it stays where
    // it is when the banner comes and goes (a click aimed at the button never lands on it).
    QSizePolicy bannerPolicy = m_banner->sizePolicy();
    bannerPolicy.setRetainSizeWhenHidden(true);
    m_banner->setSizePolicy(bannerPolicy);
    // The click starts the coroutine and returns at once. The continuation is empty because
    // `restartRclone()` refreshes the page itself.
    m_restartButton = new CustomFilledButton(QString(), [this] { QCoro::connect(restartRclone(), this, [] {}); },
                                             true, this);
    m_restartButton->setObjectName(QStringLiteral("restartEmbeddedRcloneButton"));
    auto* restartLine = new QHBoxLayout;
    restartLine->setContentsMargins(16, 12, 16, 8);
    restartLine->addWidget(m_banner, 1);
    restartLine->addWidget(m_restartButton);

    // Created without a parent; the scroll area takes ownership in `setWidget` below.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(12);

    m_killRcloneWithApp = new DenseCheckboxListTile(
        [&settings](bool value) { settings.updateKillRcloneWithApp(value); }, content);
    m_killRcloneWithApp->setObjectName(QStringLiteral("stopRcloneOnAppExitTile"));
    layout->addWidget(m_killRcloneWithApp);

    // Shared builder for the path rows. It holds `picker`, a constructor parameter, by reference,
    // so it must not be kept or called after the constructor. `selectFolder` is true for folders
    // and false for files; the log file name passes no value. Rows report after a pause unless
    // told otherwise.
    auto location = [&picker, content](const char* name, const QString& value, std::optional<bool> selectFolder,
                                       std::function<void(const QString&)> onChanged,
                                       LocationRow::Report report = LocationRow::Report::afterPause) {
        auto* row = new LocationRow(value, selectFolder, picker, std::move(onChanged), report, content);
        row->setObjectName(QLatin1String(name));
        return row;
    };

    m_pathBox = new TitledBorderContainer(content);
    m_pathBox->setObjectName(QStringLiteral("pathSettingsBox"));
    m_rcloneLocation = location("rcloneLocationRow", state.localRcloneLocation, false,
                                [&settings](const QString& text) { settings.updateLocalRcloneLocation(text); });
    // The configuration location always picks a file.
    m_rcloneConfigLocation = location("rcloneConfigLocationRow", state.localRcloneConfigLocation, false,
                                      [&settings](const QString& text) { settings.updateLocalRcloneConfigLocation(text); });
    // Each report moves the database, so it comes only from Browse, Enter or leaving the field.
    m_databaseFolder = location(
        "databaseFolderRow", state.databaseFolder, true,
        [this](const QString& text) { QCoro::connect(moveDatabase(text), this, [] {}); },
        LocationRow::Report::onEditingFinished);
    m_defaultDownloadFolder = location("defaultDownloadFolderRow", state.defaultDownloadFolder, true,
                                       [&settings](const QString& text) { settings.updateDefaultDownloadFolder(text); });
    m_defaultUploadFolder = location("defaultUploadFolderRow", state.defaultUploadFolder, true,
                                     [&settings](const QString& text) { settings.updateDefaultUploadFolder(text); });
    // The order of this list is the order of the rows in the box.
    for (LocationRow* row :
         {m_rcloneLocation, m_rcloneConfigLocation, m_databaseFolder, m_defaultDownloadFolder, m_defaultUploadFolder})
        m_pathBox->body()->addWidget(row);
    layout->addWidget(m_pathBox);

    m_advancedBox = new TitledBorderContainer(content);
    m_advancedBox->setObjectName(QStringLiteral("advancedOptionsBox"));
    m_rcloneGlobalFlags = new TextInputRow(state.rcloneGlobalFlags, false,
                                           [&settings](const QString& text) { settings.updateRcloneGlobalFlags(text); },
                                           content);
    m_rcloneGlobalFlags->setObjectName(QStringLiteral("rcloneGlobalFlagsRow"));
    m_rcloneConfigPassword = new TextInputRow(
        state.rcloneConfigPassword, true, [&settings](const QString& text) { settings.updateRcloneConfigPassword(text); },
        content);
    m_rcloneConfigPassword->setObjectName(QStringLiteral("rcloneConfigPasswordRow"));
    m_advancedBox->body()->addWidget(m_rcloneGlobalFlags);
    m_advancedBox->body()->addWidget(m_rcloneConfigPassword);
    layout->addWidget(m_advancedBox);

    m_loggingBox = new TitledBorderContainer(content);
    m_loggingBox->setObjectName(QStringLiteral("loggingConfigurationBox"));
    // The callback only writes the setting. The rows that depend on it are enabled or disabled by
    // the refresh that follows the `changed` signal.
    m_logEnabled = new DenseCheckboxListTile([&settings](bool value) { settings.updateRcloneLogEnabled(value); }, content);
    m_logEnabled->setObjectName(QStringLiteral("rcloneLogEnabledTile"));
    m_rcloneLogFolder = location("rcloneLogFolderRow", state.rcloneLogFolder, true,
                                 [&settings](const QString& text) { settings.updateRcloneLogFolder(text); });
    m_rcloneLogFile = location("rcloneLogFileRow", state.rcloneLogFileName, std::nullopt,
                               [&settings](const QString& text) { settings.updateRcloneLogFileName(text); });
    m_logLevelLabel = new QLabel(content);
    // The drop-down hands back a level's title, which is parsed into a level again. A title that
    // `fromName` doesn't recognise leaves the setting unchanged, so the two functions must stay
    // inverse to each other.
    m_logLevel = new DropdownFormField(
        [&settings](const QVariant& title) {
            if (const auto level = rcloneloglevel::fromName(title.toString()))
                settings.updateRcloneLogLevel(*level);
        },
        content);
    m_logLevel->setObjectName(QStringLiteral("rcloneLogLevelField"));
    // The title serves as both label and value, because `refresh()` selects the entry by title. A
    // level without an entry here would be shown as the first one, debug.
    for (RcloneLogLevel level : kLevels)
        m_logLevel->addItem(rcloneloglevel::title(level), rcloneloglevel::title(level));
    // What DEBUG costs: rclone logs every value it is sent.
    m_logLevelDebugWarning = new QLabel(content);
    m_logLevelDebugWarning->setObjectName(QStringLiteral("rcloneLogLevelDebugWarning"));
    m_logLevelDebugWarning->setTextFormat(Qt::PlainText);
    m_logLevelDebugWarning->setWordWrap(true);
    m_logLevelDebugWarning->setStyleSheet(QStringLiteral("color: #FF5252;"));
    // The casts give the braced list a single element type; the loop would not compile with a mix
    // of widget pointer types.
    for (QWidget* row : {static_cast<QWidget*>(m_logEnabled), static_cast<QWidget*>(m_rcloneLogFolder),
                         static_cast<QWidget*>(m_rcloneLogFile), static_cast<QWidget*>(m_logLevelLabel),
                         static_cast<QWidget*>(m_logLevel), static_cast<QWidget*>(m_logLevelDebugWarning)})
        m_loggingBox->body()->addWidget(row);
    layout->addWidget(m_loggingBox);
    layout->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("embeddedRcloneScroll"));
    // The scroll area now owns `content` and, through it, the rows created above.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always present keeps the width of the rows constant when the content
    // grows or shrinks, for example when the DEBUG warning appears.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(restartLine);
    outer->addWidget(scroll, 1);

    refresh();
    // The snapshot is replaced before the refresh because `refresh()` reads `m_lastState`, not the
    // controller; the other order would show the previous values. With `this` as the context, the
    // connection ends with the page.
    connect(&settings, &SettingsController::changed, this, [this] {
        m_lastState = m_context.core().settings().state();
        refresh();
    });
    // The constructor sets no translated text itself: `retranslateUi()` is reached only through
    // this binding.
    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
}

// Passes on text that the rows have not reported yet. The database folder is left out because its
// callback does not just store a path, it moves the database.
void EmbeddedRclone::flushEdits()
{
    for (LocationRow* row : {m_rcloneLocation, m_rcloneConfigLocation, m_defaultDownloadFolder, m_defaultUploadFolder,
                             m_rcloneLogFolder, m_rcloneLogFile})
        row->flush();
    m_rcloneGlobalFlags->flush();
    m_rcloneConfigPassword->flush();
}

void EmbeddedRclone::retranslateUi()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_bannerText->setText(texts.rcloneRestartRequired());
    m_restartButton->setText(texts.restartEmbeddedRclone());
    // The new text can need another width, so the layout is told to ask for the button's size
    // again.
    m_restartButton->updateGeometry();
    m_killRcloneWithApp->setTexts(texts.stopRcloneOnAppExit(), texts.stopRcloneOnAppExitSubtitle());
    m_pathBox->setTitle(texts.pathSettings());
    m_rcloneLocation->setTexts(texts.localRcloneLocation(), texts.localRcloneLocationSubtitle(), texts.browse());
    m_rcloneConfigLocation->setTexts(texts.localRcloneConfigLocation(), texts.localRcloneConfigLocationSubtitle(),
                                     texts.browse());
    m_databaseFolder->setTexts(texts.databaseFolder(), texts.databaseFolderSubtitle(), texts.browse());
    m_defaultDownloadFolder->setTexts(texts.defaultDownloadFolder(), texts.defaultDownloadFolderSubtitle(),
                                      texts.browse());
    m_defaultUploadFolder->setTexts(texts.defaultUploadFolder(), texts.defaultUploadFolderSubtitle(), texts.browse());
    m_advancedBox->setTitle(texts.advancedOptions());
    // The colon is added here, so the translated label must come without one.
    m_rcloneGlobalFlags->setTexts(texts.globalFlag() + u':', texts.globalFlagDescription());
    m_rcloneConfigPassword->setTexts(texts.rcloneConfigPassword() + u':', texts.rcloneConfigPasswordDescription());
    m_loggingBox->setTitle(texts.loggingConfiguration());
    m_logEnabled->setTexts(texts.embeddedRcloneLogEnabled(), texts.embeddedRcloneLogEnabledSubtitle());
    m_rcloneLogFolder->setTexts(texts.rcloneLogFolder(), texts.rcloneLogFolderSubtitle(), texts.browse());
    m_rcloneLogFile->setTexts(texts.logFileName(), texts.logFileNameSubtitle(), texts.browse());
    m_logLevelLabel->setText(texts.embeddedRcloneLogLevel() + u':');
    m_logLevel->setHelperText(texts.rcloneLogLevelSubtitle());
    m_logLevelDebugWarning->setText(texts.rcloneLogLevelDebugWarning());
}

// Writes `m_lastState` into the rows. It does not fetch anything from the controller, so the
// caller must have updated the snapshot first.
void EmbeddedRclone::refresh()
{
    const SettingsState& state = m_lastState;
    m_restartRequired = m_actions.common().updateRestartPending(state);
    m_banner->setVisible(m_restartRequired);
    m_killRcloneWithApp->setValue(state.killRcloneWithApp);
    m_rcloneLocation->setValue(state.localRcloneLocation);
    m_rcloneConfigLocation->setValue(state.localRcloneConfigLocation);
    // During a move the row keeps the folder the user entered. Without this check, a change to
    // another setting would put the stored folder over it.
    if (!m_actions.databaseMoveRunning())
        m_databaseFolder->setValue(state.databaseFolder);
    m_defaultDownloadFolder->setValue(state.defaultDownloadFolder);
    m_defaultUploadFolder->setValue(state.defaultUploadFolder);
    m_rcloneGlobalFlags->setValue(state.rcloneGlobalFlags);
    m_rcloneConfigPassword->setValue(state.rcloneConfigPassword);
    m_logEnabled->setValue(state.rcloneLogEnabled);
    m_rcloneLogFolder->setValue(state.rcloneLogFolder);
    m_rcloneLogFile->setValue(state.rcloneLogFileName);
    m_rcloneLogFolder->setRowEnabled(state.rcloneLogEnabled);
    m_rcloneLogFile->setRowEnabled(state.rcloneLogEnabled);
    // `setValue` does not report back, so showing the stored level cannot start another settings
    // update.
    m_logLevel->setValue(rcloneloglevel::title(state.rcloneLogLevel));
    m_logLevel->setActive(state.rcloneLogEnabled);
    // Depends on the level alone, so the warning also shows while logging is switched off.
    m_logLevelDebugWarning->setVisible(state.rcloneLogLevel == RcloneLogLevel::debug);
}

// Works in three steps: ask, restart, refresh. The page may be gone after each wait, so `self` is
// checked before its members are used again.
QCoro::Task<void> EmbeddedRclone::restartRclone()
{
    QPointer<EmbeddedRclone> self(this);
    SettingsActions& actions = m_actions;
    // Logged before the question, so a restart that the user then cancels is counted too.
    actions.logUsageEvent(QStringLiteral("click_restart_rclone"));
    const AppLocalizations& texts = AppLocalizations::of();
    // Each button closes the dialog with its own result, and that value becomes `proceed`.
    auto asking = showChoiceDialog(texts.warning(), texts.confirmRestartRclone(),
                                   {ButtonAction{texts.proceed(), [] { closeTopDialog(true); }, true},
                                    ButtonAction{texts.cancel(), [] { closeTopDialog(false); }}});
    const bool proceed = co_await std::move(asking);
    if (!self || !proceed)
        co_return;
    // The snapshot is read after the answer, so it includes settings that changed while the
    // question was open.
    auto restarting = actions.restartRclone(m_lastState);
    co_await std::move(restarting);
    // Recomputes the pending restart, so the banner need not wait for the next settings change.
    if (self)
        refresh();
}

// `folder` is taken by value because the coroutine outlives the call that started it; a reference
// to the row's text could dangle after the first wait.
QCoro::Task<void> EmbeddedRclone::moveDatabase(QString folder)
{
    QPointer<EmbeddedRclone> self(this);
    SettingsActions& actions = m_actions;
    // Only one move runs at a time; a folder reported during it is dropped.
    if (actions.databaseMoveRunning())
        co_return;
    // Locked before the wait, so no second folder can be entered while the database is moving.
    m_databaseFolder->setRowEnabled(false);
    auto moving = actions.moveDatabaseFolder(folder);
    const DatabaseMoveResult result = co_await std::move(moving);
    if (!self || result.busy)
        co_return;
    m_databaseFolder->setRowEnabled(true);
    if (result.moved)
        co_return;
    const AppLocalizations& texts = AppLocalizations::of();
    // Only this error code has its own text; other failures show the message that came with the
    // result.
    const QString message = result.errorCode == QStringLiteral("permission_denied")
                                ? texts.databaseSetPathPermissionErrorMsg()
                                : texts.databaseSetPathUnableMoveMsg(result.errorMessage);
    // The warning is not awaited, so the line below resets the row while the dialog is still open.
    runDetached(showChoiceDialog(texts.warning(), message, {ButtonAction{texts.ok(), [] { closeTopDialog(); }}}, true),
                QStringLiteral("The database move warning"));
    // Read from the controller at this moment, since `refresh()` left this row alone during the
    // move.
    m_databaseFolder->setValue(m_context.core().settings().state().databaseFolder, true);
}
