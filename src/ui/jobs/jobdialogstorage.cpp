/*
 * Builds the page where a job gets its name, source, destinations, kind and direction, and keeps
 * that page in step with the members holding those choices. initializeTabInfo fills the places
 * from the open explorer panels, and refreshStorage copies the state into the widgets, so the page
 * must be built before any refresh. A click on a Select or Add button starts the folder picker as
 * a detached task; its answer arrives later through a callback that changes the members and then
 * refreshes. Rows for extra destinations are not edited in place but rebuilt from
 * m_extraDestinations after a change.
 */
#include "jobs/jobdialog.h"

#include "context/corecontext.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "jobs/jobdialogwidgets.h"
#include "kit/apptheme.h"
#include "l10n/applocalizations.h"
#include "mounts/browseremotefolderdialog.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/remotepath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace jobdialogwidgets;

namespace {

// Width in pixels of the left column. Lines without a label start with a spacer this wide, which
// lines up the swap button, the add button and the extra destinations with the rows above.
constexpr int kLabelColumn = 100;

// A one-line text cut with an ellipsis to the width it is given; the whole text is its
// tooltip.
class ElidingLabel : public QLabel {
public:
    // Plain text matters because a folder name may contain characters that QLabel would otherwise
    // take for markup.
    ElidingLabel()
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Keeps the whole text apart from the shown one. Cutting what is already displayed would lose
    // the tail for good, and the label could not grow back when the dialog gets wider.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }
    // Neither hint takes its width from the displayed text, which changes with every cut. The
    // minimum is the fixed 120 and the preferred width is that of the full text, so a shortened
    // label still asks for the room it would need uncut.
    QSize minimumSizeHint() const override { return {minimumWidth(), QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // A label narrower than its minimum, as it can be before its first layout, is treated as 120
    // wide, so the text is not cut to less than the row will offer.
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(width(), minimumWidth()))); }

    QString m_full;
};

// Removes a single trailing colon: "gdrive:" becomes "gdrive", "a::" becomes "a:", and a text
// without one is returned unchanged.
QString stripOneColon(const QString& text)
{
    return text.endsWith(u':') ? text.chopped(1) : text;
}

// A folder of a local disk root starts with "/".
QString folderFor(const QString& remote, const QString& folder)
{
    // For a local disk "home/me" becomes "/home/me" and an empty folder becomes "/". The folder of
    // any other remote is returned as it came.
    if (remotepath::isLocalFs(remote) && !folder.startsWith(u'/'))
        return u'/' + folder;
    return folder;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Storage step

QString JobDialog::jobName() const
{
    return m_nameField->text();
}

// Takes the source from the panel at m_panelIndex and the target from another panel, and sets only
// the members. No widget is touched, so a refresh has to follow if the page already exists.
void JobDialog::initializeTabInfo()
{
    ExplorerSession& session = m_context.explorerSession();
    const int sourceIndex = m_panelIndex;
    // With two or more panels, panel 0 is paired with panel 1 and any other panel with panel 0.
    // With a single panel both indices are the same, so source and target start at the same place.
    const int targetIndex = session.panelCount() >= 2 ? (sourceIndex == 0 ? 1 : 0) : sourceIndex;
    // A missing panel answers with an empty pair, which the checks below treat like a panel
    // without an open folder.
    auto answer = [&session](int index) {
        ExplorerPanelView* panel = session.panel(index);
        return panel ? panel->getCurrentRemoteAndPath() : QPair<QString, QString>();
    };
    const auto [sourceAnswer, sourceFolder] = answer(sourceIndex);
    const auto [targetAnswer, targetFolder] = answer(targetIndex);
    // A panel without an open folder gives no place: that side stays empty for the user to
    // choose, never the root of a disk.
    if (!sourceAnswer.isEmpty()) {
        // The colon has to go first, because folderFor decides by the stripped remote whether the
        // folder needs a leading slash.
        m_sourceRemote = stripOneColon(sourceAnswer);
        m_sourcePath = folderFor(m_sourceRemote, sourceFolder);
    }
    if (!targetAnswer.isEmpty()) {
        m_targetRemote = stripOneColon(targetAnswer);
        m_targetPath = folderFor(m_targetRemote, targetFolder);
    }
}

// Creates the widgets that the refresh methods write to. Signals of the radio buttons are
// connected only after their starting state is set, so no handler runs while the page is half
// built.
QWidget* JobDialog::buildConfigureStorage()
{
    const AppLocalizations& texts = AppLocalizations::of();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 12, 4);
    layout->setSpacing(10);

    m_nameField = new QLineEdit;
    m_nameField->setObjectName(QStringLiteral("jobNameField"));
    // The same limit that keepNameCharacters cuts to when it rewrites the text.
    m_nameField->setMaxLength(kNameLength);
    m_nameField->setPlaceholderText(texts.allowedCharacters());
    // Characters outside the allowed set are dropped as they are typed or pasted.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [field = m_nameField](const QString& text) { keepNameCharacters(field, text); });
    if (m_mode != JobDialogMode::oneTime) {
        auto* nameRow = new QWidget;
        auto* nameLayout = new QGridLayout(nameRow);
        nameLayout->setContentsMargins(0, 0, 0, 0);
        auto* nameLabel = boldLabel(QStringLiteral("* ") + texts.jobName() + QStringLiteral(" :"));
        nameLabel->setBuddy(m_nameField);
        nameLayout->addWidget(nameLabel, 0, 0);
        nameLayout->addWidget(m_nameField, 0, 1);
        auto* allowed = noteLabel(texts.allowedCharacters());
        allowed->setObjectName(QStringLiteral("allowedCharactersNote"));
        nameLayout->addWidget(allowed, 1, 1);
        nameLayout->setColumnStretch(1, 1);
        layout->addWidget(nameRow);
    } else {
        // A one-time job shows no name, but the field still exists because jobName reads it. It
        // needs the page as its parent to be destroyed with it, and must be hidden or it would
        // appear on the page outside the layout.
        m_nameField->setParent(page);
        m_nameField->hide();
    }

    // Leaves out the end stretch of hbox and gives the stretch to index 1 instead, so the location
    // row takes all the width beside the label.
    auto labelled = [](const QString& text, QWidget* row) {
        auto* label = boldLabel(text);
        label->setFixedWidth(kLabelColumn);
        auto* line = hbox({label, row}, false);
        static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
        return line;
    };
    // The index has a meaning for the extra slot alone; source and target pass -1.
    m_sourceRow = buildLocationRow(LocationSlot::source, -1);
    layout->addWidget(labelled(texts.source() + u':', m_sourceRow));

    m_swapButton = new QToolButton;
    m_swapButton->setObjectName(QStringLiteral("swapButton"));
    // In the text colour: it stands out from the button's own grey in either theme.
    m_swapButton->setIcon(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/swap.svg")));
    m_swapButton->setToolTip(texts.source() + QStringLiteral(" ⇄ ") + texts.destination());
    m_swapButton->setAccessibleName(m_swapButton->toolTip());
    m_swapButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_swapButton, &QToolButton::clicked, this, &JobDialog::swapSourceAndDestination);
    auto* swapSpacer = new QWidget;
    swapSpacer->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({swapSpacer, m_swapButton}));

    m_targetRow = buildLocationRow(LocationSlot::target, -1);
    layout->addWidget(labelled(texts.destination() + u':', m_targetRow));

    // Starts empty. Its rows are made by rebuildAdditionalDestinations, which has to run for
    // entries already in m_extraDestinations to show up.
    auto* extras = new QWidget;
    extras->setObjectName(QStringLiteral("extraDestinations"));
    m_extraLayout = new QVBoxLayout(extras);
    m_extraLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(extras);

    m_addDestinationButton = new QPushButton(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/add.svg")),
                                             texts.add() + u' ' + texts.destination());
    m_addDestinationButton->setObjectName(QStringLiteral("addDestinationButton"));
    m_addDestinationButton->setAutoDefault(false);
    connect(m_addDestinationButton, &QPushButton::clicked, this, &JobDialog::addDestination);
    auto* addSpacer = new QWidget;
    addSpacer->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({addSpacer, m_addDestinationButton}));

    m_syncChoice = new QRadioButton(texts.sync());
    m_syncChoice->setObjectName(QStringLiteral("syncChoice"));
    m_copyChoice = new QRadioButton(texts.copy());
    m_copyChoice->setObjectName(QStringLiteral("copyChoice"));
    // The group makes the two buttons exclude each other whatever widget they sit in, so this pair
    // and the direction pair stay independent of how the rows are nested.
    auto* kinds = new QButtonGroup(page);
    kinds->addButton(m_syncChoice);
    kinds->addButton(m_copyChoice);
    (m_dlgType == JobDialogType::copy ? m_copyChoice : m_syncChoice)->setChecked(true);
    // Connected after setChecked, since the handler ends in refreshStorage and that needs
    // m_directionRow and m_notice, which are created further down. One connection is enough: in an
    // exclusive pair, choosing either button toggles the copy button.
    connect(m_copyChoice, &QRadioButton::toggled, this, [this](bool copy) {
        m_dlgType = copy ? JobDialogType::copy : JobDialogType::sync;
        m_title->setText(dialogTitle());
        refreshStorage();
    });
    auto* typeLabel = boldLabel(texts.jobType() + u':');
    typeLabel->setFixedWidth(kLabelColumn);
    layout->addWidget(hbox({typeLabel, m_syncChoice, m_copyChoice}));

    m_oneWayChoice = new QRadioButton(texts.modifyingDestinationOnly());
    m_oneWayChoice->setObjectName(QStringLiteral("oneWayChoice"));
    m_bothWaysChoice = new QRadioButton(texts.bidirection());
    m_bothWaysChoice->setObjectName(QStringLiteral("bothWaysChoice"));
    auto* directions = new QButtonGroup(page);
    directions->addButton(m_oneWayChoice);
    directions->addButton(m_bothWaysChoice);
    // This is just the starting look. If m_syncDirection is already 1, refreshStorage ticks the
    // other button.
    m_oneWayChoice->setChecked(true);
    // The direction is 0 for one way and 1 for both ways. The handler also reaches rows of the
    // advanced page, so that page has to exist by the time a user or a refresh toggles this
    // button.
    connect(m_bothWaysChoice, &QRadioButton::toggled, this, [this](bool both) {
        m_syncDirection = both ? 1 : 0;
        refreshDirectionDependents();
    });
    auto* directionLabel = boldLabel(texts.syncDirection() + u':');
    m_directionRow = new QWidget;
    m_directionRow->setObjectName(QStringLiteral("syncDirectionRow"));
    auto* directionLayout = new QGridLayout(m_directionRow);
    directionLayout->setContentsMargins(0, 0, 0, 0);
    directionLayout->addWidget(directionLabel, 0, 0, 1, 2);
    directionLayout->addWidget(m_oneWayChoice, 1, 1);
    directionLayout->addWidget(m_bothWaysChoice, 2, 1);
    // The title spans both columns while the choices sit in column 1, which places them in line
    // with the location rows.
    directionLayout->setColumnMinimumWidth(0, kLabelColumn);
    directionLayout->setColumnStretch(1, 1);
    layout->addWidget(m_directionRow);

    m_createEmptyDir = new QCheckBox(texts.createEmptyDir());
    m_createEmptyDir->setObjectName(QStringLiteral("createEmptyDirBox"));
    m_createEmptyDir->setChecked(true);
    layout->addWidget(m_createEmptyDir);

    // Left empty here; refreshStorage supplies the text and colour for the current kind and
    // direction.
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("jobNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);
    layout->addStretch(1);
    return page;
}

// Makes an empty row for one place; refreshLocationRow fills it in. The slot and index are fixed
// in the row's click handler, so an extra row is valid only as long as its entry keeps its
// position in the list.
QWidget* JobDialog::buildLocationRow(LocationSlot slot, int extraIndex)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    // refreshLocationRow finds this label and the text label by their object names, so renaming
    // one here means renaming it there too.
    icon->setObjectName(QStringLiteral("locationIcon"));
    icon->setFixedSize(25, 25);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* text = new ElidingLabel;
    text->setObjectName(QStringLiteral("locationText"));
    layout->addWidget(text, 1);
    auto* select = new QPushButton(onSurfaceIcon(QStringLiteral(":/icons/job_dialog/folder.svg")),
                                   AppLocalizations::of().select());
    select->setObjectName(QStringLiteral("selectButton"));
    select->setAutoDefault(false);
    select->setMinimumWidth(65);
    connect(select, &QPushButton::clicked, this, [this, slot, extraIndex] { chooseLocation(slot, extraIndex); });
    layout->addWidget(select);
    row->setObjectName(slot == LocationSlot::source   ? QStringLiteral("sourceRow")
                       : slot == LocationSlot::target ? QStringLiteral("destinationRow")
                                                      : QStringLiteral("extraDestinationRow"));
    return row;
}

// Joins remote and folder for display: "gdrive" and "docs" give "gdrive:docs". A remote ending in
// ":/" loses those two characters first, so "C:/" and "/Users/me" give "C:/Users/me" and not
// "C:/:/Users/me".
QString JobDialog::locationText(const QString& remote, const QString& path) const
{
    // The local disk of a Unix host is its root "/": the folder, which starts with "/",
    // says it all ("/:/home/me" would read as a remote named "/").
    if (remote == QLatin1String("/"))
        return remotepath::addLeadingSlash(path);
    QString shown = remote;
    if (shown.endsWith(QStringLiteral(":/")))
        shown.chop(2);
    return shown + u':' + path;
}

// Uses the icon of a configured remote if there is one and otherwise falls back to the local disk
// icon.
QString JobDialog::iconPathFor(const QString& remote) const
{
    if (const auto item = m_context.core().remotes().getRemoteItem(remote))
        return item->getIconPath();
    appLogDebug(QStringLiteral("Remote item not found for remote: ") + remote);
    // The search through the left panel's disks decides only whether the second debug line is
    // written; the returned icon is the same either way.
    bool found = false;
    if (ExplorerPanelView* left = m_context.explorerSession().panel(0)) {
        for (const RemoteItem& root : left->localRootItems())
            found = found || root.remoteName == remote;
    }
    if (!found)
        appLogDebug(QStringLiteral("No matching local disk found for remote: ") + remote +
                    QStringLiteral(", using default local."));
    return RemoteItem::getLocalIconPath();
}

void JobDialog::refreshLocationRow(QWidget* row, const QString& remote, const QString& path)
{
    auto* icon = row->findChild<QLabel*>(QStringLiteral("locationIcon"));
    // ElidingLabel has no Q_OBJECT macro, so findChild cannot look it up by its own type. The cast
    // holds because buildLocationRow creates an ElidingLabel under this name.
    auto* text = static_cast<ElidingLabel*>(row->findChild<QLabel*>(QStringLiteral("locationText")));
    if (remote.isEmpty()) {
        // Not chosen yet: nothing to show but the Select button.
        icon->clear();
        text->setFullText(QString());
        return;
    }
    icon->setPixmap(readableIcon(iconPathFor(remote)).pixmap(20, 20));
    text->setFullText(locationText(remote, path));
}

// Throws away the extra rows and makes new ones from m_extraDestinations. It has to run after
// every change to that list, because the rows carry indices: once entry 1 of three is removed, the
// former entry 2 must answer to index 1.
void JobDialog::rebuildAdditionalDestinations()
{
    while (QLayoutItem* item = m_extraLayout->takeAt(0)) {
        // Deletion is deferred because this method can be running inside the clicked signal of a
        // Remove button in that very row. The layout item is a separate object that takeAt hands
        // over, so it is deleted here as well.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_extraDestinations.size(); ++i) {
        QWidget* location = buildLocationRow(LocationSlot::extra, i);
        refreshLocationRow(location, m_extraDestinations.at(i).remote, m_extraDestinations.at(i).path);
        auto* remove = new QPushButton(onSurfaceIcon(QStringLiteral(":/icons/info_view/delete.svg")),
                                       AppLocalizations::of().remove());
        remove->setObjectName(QStringLiteral("removeDestinationButton"));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // The row outlives the rebuild until its deferred deletion, so the index is checked
            // against the current list before use.
            if (i < m_extraDestinations.size()) {
                m_extraDestinations.removeAt(i);
                rebuildAdditionalDestinations();
            }
        });
        auto* spacer = new QWidget;
        spacer->setFixedWidth(kLabelColumn);
        auto* line = hbox({spacer, location, remove}, false);
        static_cast<QHBoxLayout*>(line->layout())->setStretch(1, 1);
        m_extraLayout->addWidget(line);
    }
    // The swap button is shown only while there are no extra destinations, so the page is
    // refreshed after the list changes. New widgets join the end of Qt's focus chain, hence the
    // new tab order.
    refreshStorage();
    updateTabOrder();
}

// Copies the members into the widgets. Ticking a radio button here fires its handler, which calls
// this method again; the nested call finds button and member in agreement and ticks nothing, so
// the recursion ends. For example, with direction 1 and the one-way button ticked, the both-ways
// button is ticked, its handler stores 1 again, and the inner refresh sees a match.
void JobDialog::refreshStorage()
{
    refreshLocationRow(m_sourceRow, m_sourceRemote, m_sourcePath);
    refreshLocationRow(m_targetRow, m_targetRemote, m_targetPath);
    // Swapping concerns one source and one destination, so the button disappears once there are
    // extra ones.
    m_swapButton->setVisible(m_extraDestinations.isEmpty());
    m_addDestinationButton->setEnabled(m_syncDirection == 0);
    const bool sync = m_dlgType == JobDialogType::sync;
    if (m_syncChoice->isChecked() != sync)
        (sync ? m_syncChoice : m_copyChoice)->setChecked(true);
    if (m_bothWaysChoice->isChecked() != (m_syncDirection == 1))
        (m_syncDirection == 1 ? m_bothWaysChoice : m_oneWayChoice)->setChecked(true);
    // The direction has a meaning for a sync only, so a copy hides the choice while
    // m_syncDirection keeps its value.
    m_directionRow->setVisible(sync);
    const AppLocalizations& texts = AppLocalizations::of();
    const AppTheme theme = AppTheme::current();
    // Starts from the label's own palette so that just the text colour changes. The theme is read
    // on each refresh, so a changed theme shows at the next one.
    QPalette palette = m_notice->palette();
    if (!sync) {
        m_notice->setText(texts.noticeCopy());
        palette.setColor(QPalette::WindowText, theme.link);
    } else {
        m_notice->setText(m_syncDirection == 1 ? texts.noticeBisync() : texts.noticeSync());
        palette.setColor(QPalette::WindowText, theme.errorText);
    }
    m_notice->setPalette(palette);
}

// Exchanges both halves of the two places together, since a folder belongs to its remote.
void JobDialog::swapSourceAndDestination()
{
    std::swap(m_sourceRemote, m_targetRemote);
    std::swap(m_sourcePath, m_targetPath);
    refreshStorage();
}

namespace {

// Waits for the picker and hands a chosen place (its remote and folder) to `chosen`, unless
// the dialog went away meanwhile.
QCoro::Task<> pickLocation(QPointer<JobDialog> dialog, AppContext& app, BrowseRemoteFolderDialog::Options options,
                           std::function<void(QString, QString)> chosen)
{
    // The dialog pointer, options and callback are parameters by value, so they live in the
    // coroutine frame for as long as the picker is open. The application context is a reference
    // and has to outlive the task.
    auto picking = BrowseRemoteFolderDialog::showDialog(dialog, app, std::move(options));
    // The dialog can be destroyed during this wait, so the guarded pointer is tested again
    // afterwards. An empty result means no place was picked, and the callback is then not called.
    const std::optional<FileItem> item = co_await std::move(picking);
    if (!dialog || !item)
        co_return;
    chosen(item->remote().value_or(QString()), item->path());
}

} // namespace

// Returns without waiting for the picker. The callback runs later, or not at all if nothing is
// picked or the dialog is gone, so callers must put all follow-up work into it.
void JobDialog::openRemoteFolderBrowser(const QString& remote, const QString& path,
                                        std::function<void(QString, QString)> chosen)
{
    // Opens on the row's remote (a configured remote or a local disk root, as the picker
    // lists it) and its folder.
    BrowseRemoteFolderDialog::Options options;
    if (const auto item = m_context.core().remotes().getRemoteItem(remote)) {
        options.remoteItem = *item;
    } else if (ExplorerPanelView* left = m_context.explorerSession().panel(0); left && !remote.isEmpty()) {
        // Each root is copied because its path is changed before it goes into the options; the
        // panel's own list stays as it is.
        for (RemoteItem root : left->localRootItems()) {
            if (root.remoteName == remote) {
                root.path = remotepath::removeLeadingSlash(root.path);
                options.remoteItem = root;
                break;
            }
        }
    }
    // A folder means something only within a remote. If the remote is empty or was not found,
    // neither is passed on.
    if (options.remoteItem)
        options.initPath = path;
    runDetached(pickLocation(this, m_context, std::move(options), std::move(chosen)),
                QStringLiteral("JobDialog.openRemoteFolderBrowser"));
}

// Lets the user pick a new place for one row, starting from its current one, and stores the answer
// in the members for that slot.
void JobDialog::chooseLocation(LocationSlot slot, int extraIndex)
{
    QString remote;
    QString path;
    // A copy of the row's entry, taken before the picker opens. By the time the answer arrives the
    // list may have changed and the index may point to another entry, so the callback searches by
    // this copy instead.
    std::optional<ExtraDestination> entry;
    switch (slot) {
    case LocationSlot::source: remote = m_sourceRemote; path = m_sourcePath; break;
    case LocationSlot::target: remote = m_targetRemote; path = m_targetPath; break;
    case LocationSlot::extra:
        if (extraIndex < 0 || extraIndex >= m_extraDestinations.size())
            return;
        entry = m_extraDestinations.at(extraIndex);
        remote = entry->remote;
        path = entry->path;
        break;
    }
    QPointer<JobDialog> self(this);
    // The picker is given the folder without its leading slash. The callback puts the slash back
    // for a local disk: "/home/me" goes in as "home/me", and a picked "home/you" is stored as
    // "/home/you".
    openRemoteFolderBrowser(remote, remotepath::removeLeadingSlash(path),
                            [self, slot, entry](QString chosenRemote, QString chosenPath) {
                                if (!self)
                                    return;
                                if (remotepath::isLocalFs(chosenRemote))
                                    chosenPath = remotepath::addLeadingSlash(chosenPath);
                                switch (slot) {
                                case LocationSlot::source:
                                    self->m_sourceRemote = chosenRemote;
                                    self->m_sourcePath = chosenPath;
                                    break;
                                case LocationSlot::target:
                                    self->m_targetRemote = chosenRemote;
                                    self->m_targetPath = chosenPath;
                                    break;
                                case LocationSlot::extra:
                                    // The first entry that still names the row's place; it
                                    // keeps its child job, so the history follows it.
                                    for (ExtraDestination& item : self->m_extraDestinations) {
                                        // If the entry was removed while the picker was open,
                                        // nothing matches and the picked place is dropped. If two
                                        // entries name the same place, the break limits the change
                                        // to the first.
                                        if (item.remote == entry->remote && item.path == entry->path) {
                                            item.remote = chosenRemote;
                                            item.path = chosenPath;
                                            break;
                                        }
                                    }
                                    // The rebuild ends in refreshStorage itself, so this case
                                    // returns and does not fall out to the call below.
                                    self->rebuildAdditionalDestinations();
                                    return;
                                }
                                self->refreshStorage();
                            });
}

// Opens the picker without a starting place and appends the picked one. Extra destinations belong
// to one-way jobs, so the direction is checked here as well as through the disabled button.
void JobDialog::addDestination()
{
    if (m_syncDirection != 0)
        return;
    QPointer<JobDialog> self(this);
    openRemoteFolderBrowser(QString(), QString(), [self](QString remote, QString path) {
        if (!self || remote.isEmpty())
            return;
        // folderFor gives a local folder its leading slash, so the new entry has the same form as
        // places chosen through a row.
        self->m_extraDestinations.append({remote, folderFor(remote, path), std::nullopt});
        self->rebuildAdditionalDestinations();
    });
}

// Shows the resync and force-sync rows only for a two-way sync. Those rows come from
// buildAdvancedSettings, so both pages must be built before this runs.
void JobDialog::refreshDirectionDependents()
{
    const bool bothWays = m_syncDirection == 1;
    m_resyncRow->setVisible(bothWays);
    m_forceSyncRow->setVisible(bothWays);
    m_addDestinationButton->setEnabled(!bothWays);
    refreshStorage();
}
