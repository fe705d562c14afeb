/*
 * Builds and fills the form for creating or editing a mount. openDialog() makes sure that mount
 * options exist, shows the dialog and waits for its result. The constructor gathers remotes and
 * drives, builds the widgets from them, sets initial values and then applies new-mount defaults or
 * loads the stored mount; both routes end in ready(), unless loading fails and the dialog is
 * rejected. Code that changes widgets sets m_filling, which keeps the remote, drive and
 * folder-mode handlers from taking those changes for the user's.
 */
#include "mounts/mountdialog.h"

#include "connections/connectioncontroller.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "kit/linkbutton.h"
#include "kit/dialogkeys.h"
#include "kit/apptheme.h"
#include "kit/customcontainerindlg.h"
#include "kit/customfilledbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "mounts/browsefolderselectdialog.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountform.h"
#include "mounts/pickerparts.h"
#include "remotes/fetchremotelist.h"
#include "shell/appcontext.h"
#include "telemetry/usagedatacollector.h"
#include "util/detachedtask.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Given to the leading labels of the remote and target rows, so that the fields after them start
// at the same position.
constexpr int kLabelWidth = 54;
constexpr int kContentWidth = 800;
constexpr int kContentHeight = 420;
constexpr int kTextFieldWidth = 250;
constexpr int kDropDownWidth = 200;
constexpr int kRowLabelPixels = 16;

// Dynamic property that openDialog() sets on dismissible dialogs and isOpen() looks for.
const char* kOpenedByShow = "openedByShow";

QLabel* rowLabel(const QString& text, int width = -1)
{
    auto* label = new QLabel(text + u':');
    // Plain text keeps a label with markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(kRowLabelPixels);
    label->setFont(font);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

QLineEdit* textField(const QString& objectName, int width = -1, const QString& hint = {})
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    // The default of -1 leaves the width to the layout.
    if (width > 0)
        field->setFixedWidth(width);
    field->setPlaceholderText(hint);
    return field;
}

QCheckBox* checkBox(const QString& objectName)
{
    auto* box = new QCheckBox;
    box->setObjectName(objectName);
    return box;
}

// An underlined text button ("Browse").
QPushButton* linkButton(const QString& text, const QString& objectName)
{
    auto* button = new LinkButton(text);
    button->setObjectName(objectName);
    return button;
}

QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

MountOptions optionsOf(const MountController& mounts)
{
    // The dialog writes the chosen mount type and cache mode into its own options, so it starts
    // from a copy of the controller's.
    if (mounts.mountOptions())
        return MountOptions::copy(*mounts.mountOptions());
    // Only reached when a dialog is built directly; openDialog makes sure there are options.
    return MountOptions(MountOption(false, QString(), false), VFSOption(VFSOption::Values{}), {});
}

// Turns "a/b" into "/a/b" and an empty path into "/"; a path that already starts with a slash
// comes back unchanged.
QString withLeadingSlash(const QString& path)
{
    return path.startsWith(u'/') ? path : QString(u'/' + path);
}

// Removes one trailing character at most: "work:" becomes "work" for a colon, and "a//" becomes
// "a/" for a slash.
QString withoutTrailing(QString text, QChar character)
{
    if (text.endsWith(character) && text.size() > 0)
        text.chop(1);
    return text;
}

} // namespace

// The widgets that CustomDialog's constructor takes. They have to exist before the base class is
// built, when no member of MountDialog can be used yet, so make() creates them up front and the
// private constructor passes them on and connects them.
struct MountDialog::Parts {
    QWidget* title = nullptr;
    QAbstractButton* close = nullptr;
    QWidget* holder = nullptr;
    QWidget* body = nullptr;
    CustomFilledButton* cancel = nullptr;
    CustomFilledButton* save = nullptr;
    CustomFilledButton* saveAndMount = nullptr;

    static Parts make(bool editMode)
    {
        const AppLocalizations& l10n = AppLocalizations::of();
        Parts parts;
        parts.title = pickerparts::titleRow(editMode ? l10n.editMount() : l10n.mount(), &parts.close);
        // The holder starts with an empty layout; the constructor adds the form once the members
        // that buildContent() reads are set.
        parts.holder = new QWidget;
        auto* layout = new QVBoxLayout(parts.holder);
        layout->setContentsMargins(0, 0, 0, 0);
        parts.body = new CustomContainerInDlg(parts.holder, kContentWidth, kContentHeight, QMargins(6, 6, 6, 6));
        // The form's columns keep their width (the dialog scrolls sideways on a narrow
        // screen); its height gives way, so that the buttons below stay in the window.
        parts.body->setMinimumWidth(kContentWidth);
        parts.cancel = new CustomFilledButton(l10n.cancel(), {});
        parts.cancel->setObjectName(QStringLiteral("cancelButton"));
        parts.save = new CustomFilledButton(editMode ? l10n.saveChanges() : l10n.save(), {});
        parts.save->setObjectName(QStringLiteral("saveButton"));
        // The third button stays null in edit mode; actions() and the constructor test for that.
        if (!editMode) {
            parts.saveAndMount = new CustomFilledButton(l10n.saveAndMount(), {});
            parts.saveAndMount->setObjectName(QStringLiteral("saveAndMountButton"));
        }
        return parts;
    }

    QList<QWidget*> actions() const
    {
        QList<QWidget*> list{cancel, save};
        if (saveAndMount)
            list.append(saveAndMount);
        return list;
    }
};

// ---------------------------------------------------------------------------------------
// Opening

bool MountDialog::isOpen()
{
    // Searches the application's widgets instead of keeping a flag, so nothing has to be reset
    // when a dialog goes away. Dialogs opened with dismissible false lack the property and are not
    // counted.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* dialog = qobject_cast<MountDialog*>(widget);
        if (dialog && dialog->property(kOpenedByShow).toBool() && dialog->isVisible())
            return true;
    }
    return false;
}

void MountDialog::showDialog(QWidget* context, AppContext& app, int panelIndex)
{
    if (isOpen())
        return;
    app.core().usage().logEvent(QStringLiteral("show_mount_dialog"));
    // Passes no mount id, so this route opens the form for a new mount.
    runDetached(openDialog(context, app, panelIndex, std::nullopt, true), QStringLiteral("The mount dialog"));
}

QCoro::Task<bool> MountDialog::openDialog(QWidget* context, AppContext& app, int panelIndex,
                                          std::optional<qint64> mountId, bool dismissible)
{
    // The await below can outlast the widget that asked for the dialog; the guarded pointer turns
    // null in that case.
    const QPointer<QWidget> guard(context);
    MountController& mounts = app.core().mounts();
    if (!mounts.mountOptions()) {
        // The options come with the connection; ask once more before giving up.
        auto fetch = mounts.init();
        co_await std::move(fetch);
    }
    // Tested again because the fetch may have ended without options. The caller then gets false
    // and no dialog is built.
    if (!mounts.mountOptions()) {
        const AppLocalizations& l10n = AppLocalizations::of();
        showAlertDialog(l10n.ok(), l10n.mountOptionsUnavailable(), guard, l10n.error());
        co_return false;
    }
    // Falls back to the active window when the context was null or has been destroyed meanwhile.
    QWidget* parent = guard ? guard->window() : QApplication::activeWindow();
    auto* dialog = new MountDialog(app, panelIndex, mountId, parent);
    // The dialog frees itself on closing, so after the wait below the code uses the returned
    // result and not the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dismissible) {
        dialog->setProperty(kOpenedByShow, true);
        dlgutil::closeOnOutsideClick(dialog);
    }
    // Prepared before open(), so that the wait is in place by the time the dialog can be closed.
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    const int result = co_await std::move(finished);
    // Cancel and the close button reject the dialog and therefore give false.
    co_return result == QDialog::Accepted;
}

// The presence of a mount id selects edit mode, here for the title and buttons and later for
// m_isEditMode.
MountDialog::MountDialog(AppContext& app, int panelIndex, std::optional<qint64> mountId, QWidget* parent)
    : MountDialog(app, panelIndex, mountId, Parts::make(mountId.has_value()), parent)
{
}

// ---------------------------------------------------------------------------------------
// Start-up

namespace {

// Collects the root names from explorer panel 0; while that panel does not exist the list is
// empty.
QStringList localRootNames(AppContext& app)
{
    QStringList names;
    if (ExplorerPanelView* left = app.explorerSession().panel(0)) {
        for (const RemoteItem& root : left->localRootItems())
            names.append(root.remoteName);
    }
    return names;
}

} // namespace

// The order of steps matters: host type, remote names and drives come first because buildContent()
// creates rows from them, applyInitialOptions() follows because it writes into those widgets, and
// the defaults or the loaded mount come last because they overwrite the initial values.
MountDialog::MountDialog(AppContext& app, int panelIndex, std::optional<qint64> mountId, Parts parts,
                         QWidget* parent)
    : CustomDialog(parts.title, parts.body, parts.actions(), 25, parent),
      m_app(app),
      m_panelIndex(panelIndex),
      m_mountId(mountId),
      m_mountOptions(optionsOf(app.core().mounts()))
{
    setObjectName(QStringLiteral("mountDialog"));
    const ConnectionController& connections = app.core().connections();
    m_windowsHost = connections.isWindows();
    // Aliases are not offered for mounting, and null entries of the list are skipped.
    for (const auto& item : app.core().remotes().remoteItemList()) {
        if (item && item->remoteType != QLatin1String("alias"))
            m_remoteItemNames.append(item->remoteName);
    }
    m_isEditMode = mountId.has_value();
    m_localDrives = localRootNames(app);
    if (m_windowsHost) {
        m_driveLetters = mountform::driveLetters();
        // Skips the first entry of the list and marks a letter as local when its root is known:
        // "C:" matches the root name "C:/".
        for (const QString& letter : m_driveLetters.mid(1)) {
            if (m_localDrives.contains(letter + u'/'))
                m_driveStatus.insert(letter, mountform::kLocalDrive);
        }
    }

    // The cast relies on Parts::make() having given the holder a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(parts.holder->layout());
    layout->addWidget(buildContent());
    connect(parts.close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(parts.save, &QAbstractButton::clicked, this,
            [this] { runDetached(handleSaveAction(), QStringLiteral("Saving the mount")); });
    dialogkeys::setConfirmButton(this, parts.save);
    if (parts.saveAndMount) {
        connect(parts.saveAndMount, &QAbstractButton::clicked, this,
                [this] { runDetached(handleSaveAndMountAction(), QStringLiteral("Saving and mounting")); });
    }

    applyInitialOptions();
    // A QCoro task runs at once until it first suspends, so loadMount() has already switched to
    // the spinner before the constructor goes on.
    if (m_isEditMode) {
        runDetached(loadMount(*mountId), QStringLiteral("Loading the mount"));
    } else {
        // Deferred to the event loop so that ready() is emitted after the constructor has
        // returned, when a caller can have connected to it. Passing this as the context drops the
        // call if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this] {
            applyNewMountDefaults();
            m_ready = true;
            Q_EMIT ready();
        });
    }
    // Started from the event loop in both modes. The second task does not wait for the first to
    // finish, so neither can rely on the other's result.
    QTimer::singleShot(0, this, [this] {
        runDetached(refreshDrivesAfterStart(), QStringLiteral("Listing the drives"));
        runDetached(checkMountDriver(), QStringLiteral("Checking the mount driver"));
    });
}

// Without a selected connection the answer is false. applyNewMountDefaults() uses it to choose the
// parent folder on hosts other than Windows.
bool MountDialog::embeddedConnection() const
{
    const ConnectionInfoPtr selected = m_app.core().connections().selectedConnection();
    return selected && selected->isInternal;
}

// Creates two pages whose order setLoading() relies on: index 0 is the spinner, index 1 the form.
// It has to run before applyInitialOptions(), applyNewMountDefaults() and
// populateFieldsFromData(), which write to the form's widgets.
QWidget* MountDialog::buildContent()
{
    m_stack = new QStackedWidget;
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // An empty range turns the bar into a busy indicator, as there is no progress figure to show.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(14);
    layout->addWidget(buildRemoteRow());
    layout->addWidget(buildTargetRow());
    layout->addWidget(buildAutoMountRow());

    const AppLocalizations& l10n = AppLocalizations::of();
    auto* toggle = new QPushButton(l10n.showAdvancedOptions());
    toggle->setObjectName(QStringLiteral("advancedToggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    QPalette palette = toggle->palette();
    palette.setColor(QPalette::ButtonText, AppTheme::current().link);
    toggle->setPalette(palette);
    m_advancedToggle = toggle;
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    m_advanced = buildAdvancedOptions();
    m_advanced->setVisible(false);
    layout->addWidget(m_advanced);
    layout->addStretch(1);
    connect(toggle, &QPushButton::clicked, this, [this, toggle] {
        // isVisibleTo() asks whether the options would show if the dialog were visible.
        // isVisible() is also false while the dialog or the form page is hidden, and would then
        // give the wrong state to toggle from.
        const bool show = !m_advanced->isVisibleTo(this);
        m_advanced->setVisible(show);
        const AppLocalizations& texts = AppLocalizations::of();
        toggle->setText(show ? texts.hideAdvancedOptions() : texts.showAdvancedOptions());
    });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form needs no sideways scrolling of its own, since Parts::make() gives its container a
    // minimum width of kContentWidth.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    m_stack->addWidget(scroll);
    m_stack->setCurrentIndex(1);
    return m_stack;
}

QWidget* MountDialog::buildRemoteRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* row = new QWidget;
    auto* layout = rowLayout(row);
    layout->addWidget(rowLabel(l10n.mount(), kLabelWidth));
    m_remoteCombo = new QComboBox;
    m_remoteCombo->setObjectName(QStringLiteral("remoteCombo"));
    m_remoteCombo->setFixedWidth(kDropDownWidth);
    m_remoteCombo->setIconSize(QSize(20, 20));
    const QIcon localIcon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& name : std::as_const(m_remoteItemNames)) {
        QIcon icon;
        if (const auto item = m_app.core().remotes().getRemoteItem(name))
            icon = readableIcon(item->getIconPath());
        // Covers both a remote that was not found and an icon that yields no pixmap.
        if (icon.pixmap(20, 20).isNull())
            icon = localIcon;
        // The name is stored as item data as well, because later lookups use findData() and the
        // handler reads itemData().
        m_remoteCombo->addItem(icon, name, name);
    }
    // Adding the first item to an empty combo box makes it current, so the selection is cleared
    // here. The handler is connected afterwards because chooseRemote() writes to m_remotePath and
    // m_folderName, which have not been created yet.
    m_remoteCombo->setCurrentIndex(-1);
    connect(m_remoteCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            chooseRemote(m_remoteCombo->itemData(index).toString());
    });
    layout->addWidget(m_remoteCombo);
    m_remotePath = textField(QStringLiteral("remotePathField"), -1, l10n.path());
    layout->addWidget(m_remotePath, 1);
    auto* browse = linkButton(l10n.browse(), QStringLiteral("browseRemoteButton"));
    connect(browse, &QPushButton::clicked, this,
            [this] { runDetached(browseRemotePath(), QStringLiteral("Choosing the remote folder")); });
    layout->addWidget(browse);
    return row;
}

// Builds one of two rows. A Windows host gets a drive list plus folder-mode fields that
// setTargetFields() shows or hides; other hosts get a parent path and a folder name side by side.
// The drive list, browse button, error text and folder-mode box are created on a Windows host
// alone, so code that touches them has to test m_windowsHost or the pointer.
QWidget* MountDialog::buildTargetRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("targetRow"));
    auto* layout = rowLayout(row);
    layout->addWidget(rowLabel(l10n.target(), kLabelWidth));
    if (!m_windowsHost) {
        m_targetPath = textField(QStringLiteral("targetPathField"), kTextFieldWidth, l10n.path());
        layout->addWidget(m_targetPath);
        layout->addWidget(rowLabel(l10n.mountFolderName()));
        m_folderName = textField(QStringLiteral("folderNameField"), kTextFieldWidth);
        // textEdited fires for typing but not for setText(), so names filled in by code do not
        // count as the user's.
        connect(m_folderName, &QLineEdit::textEdited, this, [this] { m_folderNameEdited = true; });
        layout->addWidget(m_folderName);
        layout->addStretch(1);
        return row;
    }
    m_driveCombo = new QComboBox;
    m_driveCombo->setObjectName(QStringLiteral("driveCombo"));
    // Takes the item data, which is the bare drive name; the visible text may carry a status after
    // it.
    connect(m_driveCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            m_selectedDrive = m_driveCombo->itemData(index).toString();
    });
    layout->addWidget(m_driveCombo);
    // The folder-mode fields give way before the texts beside them are cut.
    m_targetPath = textField(QStringLiteral("targetPathField"), -1, l10n.path());
    m_targetPath->setMinimumWidth(90);
    m_targetPath->setMaximumWidth(180);
    connect(m_targetPath, &QLineEdit::textChanged, m_targetPath, [field = m_targetPath](const QString& text) {
        field->setToolTip(text);
    });
    layout->addWidget(m_targetPath);
    auto* browse = linkButton(l10n.browse(), QStringLiteral("browseTargetButton"));
    browse->setFixedWidth(80);
    QFont font = browse->font();
    font.setPixelSize(13);
    browse->setFont(font);
    connect(browse, &QPushButton::clicked, this,
            [this] { runDetached(browseTargetPath(), QStringLiteral("Choosing the mount folder")); });
    m_targetBrowse = browse;
    layout->addWidget(browse);
    // The field and its error text share this parent, so that setTargetFields() can hide both
    // through parentWidget().
    auto* nameColumn = new QWidget;
    auto* nameLayout = new QVBoxLayout(nameColumn);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(2);
    m_folderName = textField(QStringLiteral("folderNameField"), -1, l10n.mountFolderName());
    m_folderName->setMinimumWidth(90);
    m_folderName->setMaximumWidth(140);
    m_folderNameError = new QLabel(l10n.thisFieldIsRequired());
    m_folderNameError->setObjectName(QStringLiteral("folderNameError"));
    QPalette palette = m_folderNameError->palette();
    palette.setColor(QPalette::WindowText, AppTheme::current().error);
    m_folderNameError->setPalette(palette);
    nameLayout->addWidget(m_folderName);
    nameLayout->addWidget(m_folderNameError);
    // Updates the error text as the name changes. Outside folder mode no name is required, so the
    // error stays hidden there.
    connect(m_folderName, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_folderName->setToolTip(text);
        m_folderNameError->setVisible(m_isFolderMode && text.isEmpty());
    });
    layout->addWidget(nameColumn);
    m_folderModeCheck = checkBox(QStringLiteral("folderModeCheck"));
    // setTargetFields() ticks this box itself. Without the m_filling test that would call
    // setFolderMode() and replace the drive and path just being set.
    connect(m_folderModeCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            setFolderMode(on);
    });
    layout->addWidget(m_folderModeCheck);
    m_folderModeLabel = new QLabel(l10n.mountLocalPath());
    m_folderModeLabel->setToolTip(l10n.mountLocalPath());
    QFont labelFont = m_folderModeLabel->font();
    labelFont.setPixelSize(kRowLabelPixels);
    m_folderModeLabel->setFont(labelFont);
    layout->addWidget(m_folderModeLabel, 1);
    // Brings the new widgets into drive-letter mode. It comes last because setTargetFields() uses
    // the widgets made above.
    setTargetFields(false, mountform::kAutoDrive, QString(), QString());
    return row;
}

QWidget* MountDialog::buildAutoMountRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* row = new QWidget;
    auto* layout = rowLayout(row);
    m_autoMountCheck = checkBox(QStringLiteral("autoMountCheck"));
    connect(m_autoMountCheck, &QCheckBox::toggled, this, [this](bool on) { m_autoMount = on; });
    layout->addWidget(m_autoMountCheck);
    auto* label = new QLabel(l10n.autoMount());
    QFont font = label->font();
    font.setPixelSize(kRowLabelPixels);
    label->setFont(font);
    layout->addWidget(label);
    auto* description = new QLabel(l10n.autoMountDescription());
    QFont small = description->font();
    small.setPixelSize(14);
    description->setFont(small);
    QPalette palette = description->palette();
    QColor dimmed = AppTheme::current().onSurface;
    // An alpha of 150 out of 255 leaves the text about 59 percent opaque, so it recedes behind the
    // label.
    dimmed.setAlpha(150);
    palette.setColor(QPalette::WindowText, dimmed);
    description->setPalette(palette);
    description->setMinimumWidth(0);
    // The Ignored policy stops a long description from widening the form; the label takes the
    // space that is left, and text beyond it is cut.
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(description, 1);
    auto* info = new QLabel;
    info->setObjectName(QStringLiteral("autoMountInfo"));
    info->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(18, 18));
    info->setToolTip(l10n.autoMountDescriptionTooltipMsg());
    layout->addWidget(info);
    return row;
}

// Lays the options out in a grid of label, control and description. Controls that do not apply are
// still created and then hidden, because applyInitialOptions() and populateFieldsFromData() write
// to them without null tests.
QWidget* MountDialog::buildAdvancedOptions()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("advancedOptions"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Captures row by reference, so that each call moves on to the next grid line. The lambda must
    // not outlive this function.
    auto addRow = [grid, &row](const QString& label, QWidget* control, QWidget* description = nullptr) {
        grid->addWidget(rowLabel(label), row, 0);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        if (description)
            grid->addWidget(description, row, 2);
        ++row;
    };
    auto descriptionLabel = [](const QString& objectName) {
        auto* label = new QLabel;
        label->setObjectName(objectName);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };

    m_volumeName = textField(QStringLiteral("volumeNameField"), kTextFieldWidth);
    addRow(l10n.volumeName(), m_volumeName);
    m_mountType = new QComboBox;
    m_mountType->setObjectName(QStringLiteral("mountTypeCombo"));
    m_mountType->setFixedWidth(kDropDownWidth);
    m_mountType->addItems(m_mountOptions.mountTypes);
    // Connected after addItems(), so the combo box's own choice of the first entry does not reach
    // m_mountOptions; applyInitialOptions() stores it instead.
    connect(m_mountType, &QComboBox::currentTextChanged, this,
            [this](const QString& type) { m_mountOptions.selectedMountType = type; });
    if (!m_mountOptions.mountTypes.isEmpty()) {
        addRow(l10n.mountType(), m_mountType);
    } else {
        // With no types to offer there is no row for the combo box; the parent makes sure that it
        // is deleted along with the form.
        m_mountType->setParent(box);
        m_mountType->hide();
    }
    m_networkMode = checkBox(QStringLiteral("networkModeCheck"));
    addRow(l10n.networkDrive(), m_networkMode);
    m_readOnly = checkBox(QStringLiteral("readOnlyCheck"));
    addRow(l10n.readOnly(), m_readOnly);
    m_allowOther = checkBox(QStringLiteral("allowOtherCheck"));
    addRow(l10n.allowOther(), m_allowOther);
    m_cacheMode = new QComboBox;
    m_cacheMode->setObjectName(QStringLiteral("cacheModeCombo"));
    m_cacheMode->setFixedWidth(kDropDownWidth);
    m_cacheMode->addItems(m_mountOptions.cacheModes);
    connect(m_cacheMode, &QComboBox::currentTextChanged, this,
            [this](const QString& mode) { m_mountOptions.selectedCacheMode = mode; });
    addRow(l10n.cacheMode(), m_cacheMode);
    m_cacheMaxSize = textField(QStringLiteral("cacheMaxSizeField"), kTextFieldWidth);
    m_cacheMaxSizeDescription = descriptionLabel(QStringLiteral("cacheMaxSizeDescription"));
    addRow(l10n.cacheMaxSize(), m_cacheMaxSize, m_cacheMaxSizeDescription);
    m_cacheMaxAge = textField(QStringLiteral("cacheMaxAgeField"), kTextFieldWidth);
    m_cacheMaxAgeDescription = descriptionLabel(QStringLiteral("cacheMaxAgeDescription"));
    addRow(l10n.cacheMaxAge(), m_cacheMaxAge, m_cacheMaxAgeDescription);
    m_dirCacheTime = textField(QStringLiteral("dirCacheTimeField"), kTextFieldWidth);
    m_dirCacheTimeDescription = descriptionLabel(QStringLiteral("dirCacheTimeDescription"));
    addRow(l10n.dirCacheTime(), m_dirCacheTime, m_dirCacheTimeDescription);
    grid->setColumnStretch(2, 1);
    // Connected once the three fields and their labels exist, because refreshDescriptions() uses
    // them together whichever field changes.
    for (QLineEdit* field : {m_cacheMaxSize, m_cacheMaxAge, m_dirCacheTime})
        connect(field, &QLineEdit::textChanged, this, &MountDialog::refreshDescriptions);

    m_dirPerms = textField(QStringLiteral("dirPermsField"));
    m_filePerms = textField(QStringLiteral("filePermsField"));
    for (QLineEdit* field : {m_dirPerms, m_filePerms}) {
        field->setMinimumWidth(120);
        field->setMaximumWidth(kTextFieldWidth);
    }
    // The row spans the three grid columns, so its labels and fields need not line up with the
    // controls above. On a Windows host the two fields keep their values but stay out of sight.
    if (!m_windowsHost) {
        grid->addWidget(buildPermissionsRow(), row, 0, 1, 3);
    } else {
        m_dirPerms->hide();
        m_filePerms->hide();
        m_dirPerms->setParent(box);
        m_filePerms->setParent(box);
    }
    return box;
}

// Expects m_dirPerms and m_filePerms to have been created by the caller; adding them to the layout
// makes the row their parent.
QWidget* MountDialog::buildPermissionsRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("permissionsRow"));
    auto* layout = rowLayout(row);
    layout->addWidget(rowLabel(l10n.dirPermissions()));
    layout->addWidget(m_dirPerms);
    layout->addSpacing(10);
    layout->addWidget(rowLabel(l10n.filePermissions()));
    layout->addWidget(m_filePerms);
    layout->addStretch(1);
    return row;
}

// Rebuilds the hints from the text now in the fields, giving bytes as megabytes and nanoseconds as
// minutes. It runs on each change of text, so the mountform helpers also receive empty and
// half-typed values.
void MountDialog::refreshDescriptions()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    const QString size = m_cacheMaxSize->text();
    QString sizeText = QStringLiteral("*") + l10n.cacheMaxSizeDescription() + u' ';
    // A size of "-1" gets the description without a converted figure.
    if (size != QLatin1String("-1"))
        sizeText += u'(' + mountform::formatBytesToMegabytes(size) + u')';
    m_cacheMaxSizeDescription->setText(sizeText);
    auto durationText = [&l10n](const QString& nanoseconds) -> QString {
        return QStringLiteral("*") + l10n.cacheMaxAgeDescription() + QStringLiteral(" (")
            + mountform::formatNanosecondsToMinutes(nanoseconds) + u' ' + l10n.minutes() + u')';
    };
    m_cacheMaxAgeDescription->setText(durationText(m_cacheMaxAge->text()));
    m_dirCacheTimeDescription->setText(durationText(m_dirCacheTime->text()));
}

// Gives the form a known state before either start-up route changes it; options that the chosen
// route does not set keep these values.
void MountDialog::applyInitialOptions()
{
    m_filling = true;
    // Stored directly as well as shown: index 0 is already current after addItems(), so
    // setCurrentIndex(0) emits nothing and the handler would not record the type. With an empty
    // list value(0) gives an empty string, and the index becomes -1.
    m_mountOptions.selectedMountType = m_mountOptions.mountTypes.value(0);
    m_mountType->setCurrentIndex(m_mountOptions.mountTypes.isEmpty() ? -1 : 0);
    // Takes the third cache mode. With fewer than three entries value(2) gives an empty string,
    // and the combo box ends up without a selection.
    m_mountOptions.selectedCacheMode = m_mountOptions.cacheModes.value(2);
    m_cacheMode->setCurrentIndex(2);
    m_networkMode->setChecked(false);
    m_allowOther->setChecked(false);
    m_readOnly->setChecked(false);
    m_cacheMaxSize->setText(mountform::kDefaultCacheMaxSize);
    m_cacheMaxAge->setText(mountform::kDefaultCacheMaxAge);
    m_dirCacheTime->setText(mountform::kDefaultDirCacheTime);
    m_filePerms->setText(mountform::kDefaultFilePerms);
    m_dirPerms->setText(mountform::kDefaultDirPerms);
    m_volumeName->clear();
    m_filling = false;
    // setText() with an unchanged text emits no signal, so the hints are refreshed explicitly.
    refreshDescriptions();
}

// Prefills a new mount from the explorer panel given by m_panelIndex. An index out of range or a
// missing panel leaves remote and path empty; the choice then falls to the first listed remote, or
// to none if the list is empty too.
void MountDialog::applyNewMountDefaults()
{
    QString remote;
    QString path;
    ExplorerSession& session = m_app.explorerSession();
    if (m_panelIndex >= 0 && m_panelIndex < session.panelCount()) {
        if (ExplorerPanelView* panel = session.panel(m_panelIndex)) {
            const QPair<QString, QString> current = panel->getCurrentRemoteAndPath();
            remote = current.first;
            path = current.second;
        }
    }
    // Selecting the remote below would otherwise run chooseRemote() as if the user had picked it.
    m_filling = true;
    // The panel's remote may end in a colon, which is dropped before the name is looked up in the
    // combo box.
    if (!remote.isEmpty())
        m_selectedRemote = withoutTrailing(remote, u':');
    else if (!m_remoteItemNames.isEmpty())
        m_selectedRemote = m_remoteItemNames.first();
    else
        m_selectedRemote.reset();
    m_remoteCombo->setCurrentIndex(m_selectedRemote ? m_remoteCombo->findData(*m_selectedRemote) : -1);
    m_remotePath->setText(withLeadingSlash(path));
    // The remote's name doubles as the suggested folder name; kNewMountName takes its place when
    // there is no remote.
    const QString folderName = m_selectedRemote.value_or(mountform::kNewMountName);
    if (m_windowsHost) {
        // Set before refreshDriveCombo(), which selects the entry that matches m_selectedDrive.
        m_selectedDrive = mountform::kAutoDrive;
        m_folderName->setText(folderName);
        refreshDriveCombo();
    } else {
        const ConnectionController& connections = m_app.core().connections();
        m_targetPath->setText(
            mountform::defaultUnixParent(embeddedConnection(), connections.isLinux(), QDir::homePath()));
        m_folderName->setText(folderName);
        if (connections.isMacOS() || connections.isLinux()) {
            m_dirPerms->setText(mountform::kDefaultDirPerms);
            m_filePerms->setText(mountform::kDefaultFilePerms);
        }
    }
    m_filling = false;
}

// Puts the path back to the root, because a path entered for the former remote need not exist on
// this one. The folder name follows the remote's until m_folderNameEdited is set, which the target
// row of hosts other than Windows does on typing.
void MountDialog::chooseRemote(const QString& name)
{
    m_selectedRemote = name;
    m_remotePath->setText(QStringLiteral("/"));
    if (!m_folderNameEdited)
        m_folderName->setText(name);
}

// Turning folder mode on starts from the place shown in explorer panel 0. Without that panel the
// drive stays empty, so refreshDriveCombo() takes the first local drive if there is one, and the
// path becomes "/". Turning it off returns to kAutoDrive with an empty path. The folder name is
// carried over both ways.
void MountDialog::setFolderMode(bool on)
{
    if (on) {
        QString drive;
        QString path;
        if (ExplorerPanelView* left = m_app.explorerSession().panel(0)) {
            const QPair<QString, QString> first = left->getCurrentRemoteAndPath(0);
            // A root named "C:/" is passed on as "C:".
            drive = withoutTrailing(first.first, u'/');
            path = first.second;
        }
        setTargetFields(true, drive, QString(u'/' + path), m_folderName->text());
    } else {
        setTargetFields(false, mountform::kAutoDrive, QString(), m_folderName->text());
    }
}

// Writes mode, drive, path and name together, whether for the freshly built row, a click on the
// folder-mode box or a loaded mount. On hosts other than Windows the drive is ignored and no
// widget is shown or hidden.
void MountDialog::setTargetFields(bool folderMode, const QString& drive, const QString& path,
                                  const QString& folderName)
{
    // Saved and restored instead of being reset to false, so that a caller which is itself filling
    // the form, such as populateFieldsFromData(), still has m_filling set afterwards.
    const bool wasFilling = m_filling;
    m_filling = true;
    // Mode and drive are set before refreshDriveCombo() runs, because it picks its list by the
    // mode and its selection by the drive.
    m_isFolderMode = folderMode;
    if (m_windowsHost) {
        // An empty drive stands for no choice, which refreshDriveCombo() resolves to the first
        // entry.
        m_selectedDrive = drive.isEmpty() ? std::nullopt : std::optional<QString>(drive);
        m_folderModeCheck->setChecked(folderMode);
        m_targetPath->setVisible(folderMode);
        m_targetBrowse->setVisible(folderMode);
        m_folderName->parentWidget()->setVisible(folderMode);
        m_driveCombo->setFixedWidth(folderMode ? 120 : kTextFieldWidth);
        refreshDriveCombo();
    }
    m_targetPath->setText(path);
    m_folderName->setText(folderName);
    // The error text exists on a Windows host alone, hence the test. It is updated here as well
    // because setText() emits no textChanged when the name stays the same, although the mode may
    // have changed.
    if (m_folderNameError)
        m_folderNameError->setVisible(folderMode && folderName.isEmpty());
    m_filling = wasFilling;
}

// Rebuilds the list around the chosen drive, so it can be called again whenever the mode, the
// drives or their status texts change.
void MountDialog::refreshDriveCombo()
{
    if (!m_driveCombo)
        return;
    const bool wasFilling = m_filling;
    // clear() and the first addItem() both change the current index. Without the flag the handler
    // would overwrite m_selectedDrive with the first entry before it is looked up below.
    m_filling = true;
    m_driveCombo->clear();
    const QStringList& entries = m_isFolderMode ? m_localDrives : m_driveLetters;
    for (const QString& entry : entries)
        m_driveCombo->addItem(QString(entry + u' ' + m_driveStatus.value(entry)), entry);
    // A chosen entry the list lacks (a folder mount's "C:/" against the refreshed "C:", a
    // letter taken since) is shown as it is.
    if (m_selectedDrive && m_driveCombo->findData(*m_selectedDrive) < 0)
        m_driveCombo->addItem(QString(*m_selectedDrive + u' ' + m_driveStatus.value(*m_selectedDrive)), *m_selectedDrive);
    // With nothing chosen the first entry becomes the choice, so that m_selectedDrive agrees with
    // what is shown; an empty list leaves both unset.
    if (!m_selectedDrive && m_driveCombo->count() > 0)
        m_selectedDrive = m_driveCombo->itemData(0).toString();
    m_driveCombo->setCurrentIndex(m_selectedDrive ? m_driveCombo->findData(*m_selectedDrive) : -1);
    m_filling = wasFilling;
}

void MountDialog::setLoading(bool loading)
{
    m_isLoading = loading;
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

// ---------------------------------------------------------------------------------------
// An edited mount

QCoro::Task<void> MountDialog::loadMount(qint64 id)
{
    // The dialog can be closed and deleted while the mount is being read, so the code after the
    // await needs a way to notice.
    const QPointer<MountDialog> self(this);
    const AppLocalizations& l10n = AppLocalizations::of();
    setLoading(true);
    QString failure;
    std::optional<Mount> mount;
    try {
        auto read = Mount::getMount(id);
        mount = co_await std::move(read);
        // A mount that does not exist is reported like a failed read, but without further detail.
        if (!mount)
            failure = l10n.failedToLoadMountConfig();
    } catch (const std::exception& error) {
        failure = l10n.failedToLoadMountConfig() + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    // Comes before the first use of a member after the await, because the object may be gone.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // The alert belongs to the parent, since reject() closes this dialog; the parent is read
        // beforehand for that reason.
        QWidget* context = parentWidget();
        setLoading(false);
        reject();
        showAlertDialog(l10n.ok(), failure, context, l10n.error());
        co_return;
    }
    m_existingMount = mount;
    populateFieldsFromData(*mount);
    setLoading(false);
    // Set before the signal, so that a slot which reads m_ready sees true.
    m_ready = true;
    Q_EMIT ready();
}

// Overwrites the initial options with the stored mount. m_filling is set meanwhile, so that
// selecting the remote does not reset path and folder name through chooseRemote().
void MountDialog::populateFieldsFromData(const Mount& mount)
{
    m_filling = true;
    m_selectedRemote = mount.remoteName.hasValue() ? std::optional<QString>(mount.remoteName.value()) : std::nullopt;
    int index = m_selectedRemote ? m_remoteCombo->findData(*m_selectedRemote) : -1;
    if (m_selectedRemote && index < 0) {
        // A remote that is gone (or an alias) still shows what the mount was saved with.
        m_remoteCombo->addItem(*m_selectedRemote, *m_selectedRemote);
        // addItem() appends, so with three remotes listed before, the new entry has index 3.
        index = m_remoteCombo->count() - 1;
    }
    m_remoteCombo->setCurrentIndex(index);
    m_remotePath->setText(mount.remotePath.valueOr(QString()));
    const QString point = mount.mountPoint.valueOr(QString());
    // Splits the stored mount point back into the fields of the target row; on a Windows host the
    // known drive letters and local drives go into that decision.
    const mountform::TargetFields target = m_windowsHost
                                               ? mountform::windowsTargetFields(point, m_driveLetters, m_localDrives)
                                               : mountform::unixTargetFields(point);
    setTargetFields(target.folderMode, target.drive, target.path, target.folderName);
    // A mount saved without a type or cache mode keeps the ones that applyInitialOptions() picked,
    // whereas the text fields below become empty when their value is missing.
    if (mount.mountCmdType.hasValue()) {
        m_mountOptions.selectedMountType = mount.mountCmdType.value();
        m_mountType->setCurrentIndex(m_mountType->findText(mount.mountCmdType.value()));
    }
    if (mount.vfsCacheMode.hasValue()) {
        m_mountOptions.selectedCacheMode = mount.vfsCacheMode.value();
        m_cacheMode->setCurrentIndex(m_cacheMode->findText(mount.vfsCacheMode.value()));
    }
    m_volumeName->setText(mount.volumeName.valueOr(QString()));
    m_cacheMaxSize->setText(mount.vfsCacheMaxSize.valueOr(QString()));
    m_cacheMaxAge->setText(mount.vfsCacheMaxAge.valueOr(QString()));
    m_dirCacheTime->setText(mount.vfsDirCacheTime.valueOr(QString()));
    m_filePerms->setText(mount.vfsFilePerms.valueOr(QString()));
    m_dirPerms->setText(mount.vfsDirPerms.valueOr(QString()));
    // The flags are stored as numbers: 1 ticks the box, while 0, a missing value or another number
    // leaves it clear.
    m_networkMode->setChecked(mount.networkMode.valueOr(0) == 1);
    m_allowOther->setChecked(mount.allowOther.valueOr(0) == 1);
    m_readOnly->setChecked(mount.readOnly.valueOr(0) == 1);
    m_autoMountCheck->setChecked(mount.autoMount.valueOr(0) == 1);
    // toggled fires on a change only, so the value is copied here in case the box already had the
    // right state.
    m_autoMount = m_autoMountCheck->isChecked();
    m_filling = false;
    refreshDescriptions();
}

// ---------------------------------------------------------------------------------------
// Browsing

QCoro::Task<void> MountDialog::browseRemotePath()
{
    // The picker needs a remote to list, so without one the click does nothing.
    if (!m_selectedRemote)
        co_return;
    const QPointer<MountDialog> self(this);
    auto pick = BrowseFolderSelectDialog::showDialog(this, m_app, *m_selectedRemote, m_remotePath->text());
    const std::optional<QString> chosen = co_await std::move(pick);
    // The dialog may have gone while the picker was open, and the picker may end without a choice;
    // in both cases nothing is written.
    if (self && chosen)
        m_remotePath->setText(withLeadingSlash(*chosen));
}

// Works like browseRemotePath(), with the selected drive in place of the remote and the target
// path as the starting folder.
QCoro::Task<void> MountDialog::browseTargetPath()
{
    if (!m_selectedDrive)
        co_return;
    const QPointer<MountDialog> self(this);
    auto pick = BrowseFolderSelectDialog::showDialog(this, m_app, *m_selectedDrive, m_targetPath->text());
    const std::optional<QString> chosen = co_await std::move(pick);
    if (self && chosen)
        m_targetPath->setText(withLeadingSlash(*chosen));
}
