/*
 * Builds the Interface settings page: theme, drag-and-drop confirmation, visible job types,
 * notification dialogs and rclone help. Each control writes its change to the settings controller,
 * and the `changed` signal brings `refresh()`, which shows the stored state in all the controls.
 * The theme colour is stored as a number but chosen by name, so one table of names and colours
 * translates in both directions. Translated texts are set apart from the values, in
 * `retranslateUi()`.
 */
#include "settings/interface.h"

#include "kit/retranslate.h"
#include "l10n/applocalizations.h"
#include "settings/densecheckboxlisttile.h"
#include "settings/dropdownformfield.h"
#include "settings/settingsstyle.h"
#include "settings/settingscontroller.h"
#include "settings/titledbordercontainer.h"
#include "shell/appcontext.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// Makes a plain 24 by 24 square of the colour. The number is read as alpha, red, green, blue:
// 0xFF2196F3 is opaque with red 33, green 150 and blue 243. `fromRgba` keeps the alpha byte, so an
// entry without the leading FF would not be opaque.
QIcon swatch(quint32 colour)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(QColor::fromRgba(colour));
    return QIcon(pixmap);
}

} // namespace

// The one table behind the drop-down, its swatches and both lookups. Its order is the order of the
// entries. The names must be unique, because a choice is matched to its colour by name. The list
// is built on the first call and lives until the program ends, so the returned reference stays
// valid.
const QList<QPair<QString, quint32>>& Interface::themeColors()
{
    static const QList<QPair<QString, quint32>> colours = {
        {QStringLiteral("Cyan"), 0xFF00BCD4},   {QStringLiteral("Blue"), 0xFF2196F3},
        {QStringLiteral("Green"), 0xFF4CAF50},  {QStringLiteral("Yellow"), 0xFFFFEB3B},
        {QStringLiteral("Red"), 0xFFF44336},    {QStringLiteral("Purple"), 0xFF9C27B0},
        {QStringLiteral("Orange"), 0xFFFF9800},
    };
    return colours;
}

// Finds the name for a stored colour: 0xFF4CAF50 gives "Green", while a number missing from the
// table, such as 0xFF000000, gives "Blue".
QString Interface::themeColorLabel(quint32 value)
{
    for (const auto& entry : themeColors()) {
        if (entry.second == value)
            return entry.first;
    }
    // This name must exist in the table; otherwise the drop-down would fall back to its first
    // entry, Cyan.
    return QStringLiteral("Blue");
}

// Creates the controls from top to bottom and then fills them from the stored state. The callbacks
// hold the settings controller by reference, so it must outlive the page.
Interface::Interface(AppContext& context, QWidget* parent)
    : SettingsCategory(parent)
    , m_context(context)
{
    SettingsController& settings = context.core().settings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    // Creates a tile and adds it at once, so the order of the calls is the order on the page.
    // Without `into` the tile goes straight onto the page; the notification tiles pass the layout
    // of their box.
    auto tile = [this, layout](const char* name, std::function<void(bool)> onChanged, QVBoxLayout* into = nullptr) {
        auto* row = new DenseCheckboxListTile(std::move(onChanged), this);
        row->setObjectName(QLatin1String(name));
        (into ? into : layout)->addWidget(row);
        return row;
    };

    // The tile knows two modes only: clearing it writes light.
    m_darkMode = tile("darkModeTile", [&settings](bool dark) {
        settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    });
    m_themeColorTitle = settingsstyle::heading(this);
    layout->addWidget(m_themeColorTitle);
    m_themeColor = new DropdownFormField(
        [&settings](const QVariant& label) {
            // The chosen name is turned back into its colour. A name that isn't in the table
            // changes nothing.
            for (const auto& entry : themeColors()) {
                if (entry.first == label.toString()) {
                    settings.updateThemeColor(entry.second);
                    return;
                }
            }
        },
        this);
    m_themeColor->setObjectName(QStringLiteral("themeColorField"));
    for (const auto& entry : themeColors()) {
        m_themeColor->addItem(entry.first, entry.first, swatch(entry.second));
        // The entry just added is the last one, so its index is the count minus one.
        const int index = m_themeColor->comboBox()->count() - 1;
        // Draws the entry's text in its own colour, beside the swatch.
        m_themeColor->comboBox()->setItemData(index, QColor::fromRgba(entry.second), Qt::ForegroundRole);
    }
    // Matches the size of the swatches, so they are not scaled down to the style's default icon
    // size.
    m_themeColor->comboBox()->setIconSize(QSize(24, 24));
    layout->addWidget(m_themeColor);
    m_confirmDragAndDrop = tile("confirmDragAndDropTile", [&settings](bool value) {
        settings.updateConfirmDragAndDrop(value);
    });

    m_jobTypes = new TitledBorderContainer(this);
    m_jobTypes->setObjectName(QStringLiteral("jobTypesBox"));
    auto* jobTypeLine = new QHBoxLayout;
    m_download = settingsstyle::jobTypeCheckbox([&settings](bool value) { settings.updateShowDownloadJobs(value); }, this);
    m_download->setObjectName(QStringLiteral("showDownloadJobs"));
    m_upload = settingsstyle::jobTypeCheckbox([&settings](bool value) { settings.updateShowUploadJobs(value); }, this);
    m_upload->setObjectName(QStringLiteral("showUploadJobs"));
    m_sync = settingsstyle::jobTypeCheckbox([&settings](bool value) { settings.updateShowSyncJobs(value); }, this);
    m_sync->setObjectName(QStringLiteral("showSyncJobs"));
    jobTypeLine->addWidget(m_download);
    jobTypeLine->addSpacing(16);
    jobTypeLine->addWidget(m_upload);
    jobTypeLine->addSpacing(16);
    jobTypeLine->addWidget(m_sync);
    // The stretch takes the spare width and keeps the three check boxes together on the left.
    jobTypeLine->addStretch(1);
    m_jobTypes->body()->addLayout(jobTypeLine);
    layout->addWidget(m_jobTypes);

    m_notifications = new TitledBorderContainer(this);
    m_notifications->setObjectName(QStringLiteral("notificationDialogsBox"));
    // Tiles created with this layout land inside the box instead of directly on the page.
    QVBoxLayout* box = m_notifications->body();
    m_showJobStateLog = tile("showJobStateLogTile", [&settings](bool value) { settings.updateShowJobStateLog(value); }, box);
    m_showComparisonCompleted = tile("showComparisonCompletedTile", [&settings](bool value) {
        settings.updateShowComparisonCompleted(value);
    }, box);
    m_confirmDeleteFilesCompare = tile("confirmDeleteFilesCompareTile", [&settings](bool value) {
        settings.updateConfirmDeleteFilesCompare(value);
    }, box);
    m_showSyncCompletion = tile("showSyncCompletionNotificationTile", [&settings](bool value) {
        settings.updateShowSyncCompletionNotification(value);
    }, box);
    m_showNetworkErrorDialog = tile("showNetworkErrorDialogTile", [&settings](bool value) {
        settings.updateShowNetworkErrorDialog(value);
    }, box);
    layout->addWidget(m_notifications);
    // No layout is passed, so this tile stands on the page itself, below the notification box.
    m_showRcloneHelp = tile("showRcloneHelpTile", [&settings](bool value) { settings.updateShowRcloneHelp(value); });
    layout->addStretch(1);

    // Fills the controls before the signal is connected; from then on each settings change repeats
    // it.
    refresh();
    connect(&settings, &SettingsController::changed, this, &Interface::refresh);
    retranslate::bind(context.core().localization(), this, [this] { retranslateUi(); });
}

// Sets the translated texts. The colour names are not among them: they stay in English because
// they are also the values by which a choice is looked up.
void Interface::retranslateUi()
{
    const AppLocalizations& texts = AppLocalizations::of();
    m_darkMode->setTexts(texts.darkMode(), texts.darkModeDescription());
    m_themeColorTitle->setText(texts.themeColor());
    m_themeColor->setHelperText(texts.themeSubtitle());
    m_confirmDragAndDrop->setTexts(texts.settingsConfirmDragAndDrop(), texts.settingsConfirmDragAndDropDescription());
    m_jobTypes->setTitle(texts.showJobTypes());
    m_jobTypes->setCaption(texts.showJobTypesSubtitle());
    m_download->setText(texts.download());
    m_upload->setText(texts.upload());
    m_sync->setText(texts.sync());
    m_notifications->setTitle(texts.notificationDialogs());
    m_notifications->setCaption(texts.notificationDialogsSubtitle());
    m_showJobStateLog->setTexts(texts.showJobStateLog(), texts.showJobStateLogSubtitle());
    m_showComparisonCompleted->setTexts(texts.showComparisonCompleted(), texts.showComparisonCompletedSubtitle());
    m_confirmDeleteFilesCompare->setTexts(texts.confirmDeleteFilesCompare(), texts.confirmDeleteFilesCompareSubtitle());
    m_showSyncCompletion->setTexts(texts.showSyncCompletionNotification(),
                                   texts.showSyncCompletionNotificationSubtitle());
    m_showNetworkErrorDialog->setTexts(texts.showNetworkErrorDialog(), texts.showNetworkErrorDialogSubtitle());
    m_showRcloneHelp->setTexts(texts.showRcloneHelp(), texts.showRcloneHelpSubtitle());
}

// Reads the controller's current state directly and keeps no copy on the page.
void Interface::refresh()
{
    const SettingsState& state = m_context.core().settings().state();
    // Any mode other than dark leaves the tile unchecked.
    m_darkMode->setValue(state.themeMode == ThemeMode::dark);
    // A colour missing from the table is shown as Blue, but the stored number stays, because
    // `setValue` does not report a choice.
    m_themeColor->setValue(themeColorLabel(state.themeColor));
    m_confirmDragAndDrop->setValue(state.confirmDragAndDrop);
    // These three are check boxes, not tiles, so they are set through a helper; a bare
    // `setChecked` emits `toggled` whenever the state changes.
    settingsstyle::setCheckedQuietly(m_download, state.showDownloadJobs);
    settingsstyle::setCheckedQuietly(m_upload, state.showUploadJobs);
    settingsstyle::setCheckedQuietly(m_sync, state.showSyncJobs);
    m_showJobStateLog->setValue(state.showJobStateLog);
    m_showComparisonCompleted->setValue(state.showComparisonCompleted);
    m_confirmDeleteFilesCompare->setValue(state.confirmDeleteFilesCompare);
    // The state field is called `showSyncCompletedNotification`, while its update method says
    // `Completion`; a search for one name misses the other.
    m_showSyncCompletion->setValue(state.showSyncCompletedNotification);
    m_showNetworkErrorDialog->setValue(state.showNetworkErrorDialog);
    m_showRcloneHelp->setValue(state.showRcloneHelp);
}
