/*
 * Shows the form that creates or edits one remote; m_form holds the values and the widgets mirror
 * them. Typing in a field writes to m_form and then refreshes the error lines. A change of
 * structure, such as another upstream row or the advanced toggle, alters the state first and then
 * calls rebuild, which discards the page and builds a new one from m_form. The constructor draws a
 * first page at once, and loadStored later fills in the stored remote or the NAS data and draws
 * again. Folder picks are coroutines, which check after the wait that the dialog is still there
 * before they write the result.
 */
#include "remotes/remoteadddialog.h"

#include "connections/providers.h"
#include "context/corecontext.h"
#include "kit/apptheme.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "rclone/api.h"
#include "remotes/fetchremotelist.h"
#include "remotes/remoteitem.h"
#include "util/applog.h"
#include "util/detachedtask.h"
#include "util/remotepath.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kFormWidth = 700;
constexpr int kFormHeight = 607;
constexpr int kCliHeight = 177;

// A page of the form: it asks for the form's size (at least what its rows ask for) and takes
// less where its window has less room; the options then scroll.
class FormPage : public QWidget {
public:
    explicit FormPage(QSize preferred) : m_preferred(preferred) {}
    // Takes the larger value in each direction: rows asking for 750 × 400 on a page that prefers
    // 700 × 570 give 750 × 570.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(m_preferred); }

private:
    QSize m_preferred;
};

// Plain text is set explicitly because option help is shown through this label; otherwise Qt could
// take angle brackets in it for markup.
QLabel* wrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The label is not hidden here. Its caller adds it to m_fieldErrors, and updateFieldErrors decides
// whether it shows.
QLabel* errorLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("fieldError"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::current().errorText.name()));
    // Its line stays when it hides, so that the fields below never move while the user types.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

QToolButton* iconButton(const QString& objectName, const QString& text, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* folderButton()
{
    auto* button = iconButton(QStringLiteral("folderButton"), QString(), QStringLiteral("Select remote & folder"));
    button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    return button;
}

// A field, its trailing buttons and its error below, as one column.
QWidget* fieldColumn(const QString& label, QLineEdit* field, const QList<QToolButton*>& trailing, QLabel* error)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("font-size: 11px;"));
    layout->addWidget(caption);
    auto* line = new QHBoxLayout;
    line->setSpacing(2);
    line->addWidget(field, 1);
    for (QToolButton* button : trailing)
        line->addWidget(button);
    layout->addLayout(line);
    // Without an error label no line is reserved, so the columns of optional fields are lower.
    if (error)
        layout->addWidget(error);
    return column;
}

// A row of the form: the field column at one third and the help beside it at two thirds.
QWidget* formRow(QWidget* field, QWidget* help)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(field, 1);
    // The stretch stands in for missing help, so that the field still gets one third of the row
    // and not all of it.
    if (help)
        layout->addWidget(help, 2);
    else
        layout->addStretch(2);
    return row;
}

// `number` counts from 1: for an option named "upstreams" and number 2 the hint reads "e.g.
// upstreams* : remote:path 2".
QString upstreamHint(const Option& option, int number)
{
    return QStringLiteral("e.g. ") + option.name + QStringLiteral("* : remote:path ") + QString::number(number);
}

} // namespace

// The widgets that CustomDialog takes as constructor arguments and that the form keeps as members.
// Bundling them lets the public constructor make each one once for both uses.
struct RemoteAddDialog::Parts {
    QWidget* heading;
    QWidget* body;
    CustomFilledButton* cancel;
    CustomFilledButton* save;
};

// The dialog deletes itself on close, so the returned pointer must not be used unguarded after
// that.
RemoteAddDialog* RemoteAddDialog::showDialog(QWidget* context, CoreContext& core, Options options)
{
    auto* dialog = new RemoteAddDialog(core, std::move(options), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}

RemoteAddDialog::RemoteAddDialog(CoreContext& core, Options options, QWidget* parent)
    : RemoteAddDialog(core, std::move(options),
                      // Built before `options` moves: the delegated constructor takes it by reference.
                      Parts{new QWidget, new QWidget,
                            new CustomFilledButton(AppLocalizations::of().cancel(), {}),
                            new CustomFilledButton(options.editRemoteName ? AppLocalizations::of().save()
                                                                          : AppLocalizations::of().addRemote(),
                                                   {})},
                      parent)
{
}

// `options` has to stay a reference. Passed by value, it could be moved from before the public
// constructor reads editRemoteName for the save button's text. m_form reads m_options, which must
// therefore be declared ahead of it in the class.
RemoteAddDialog::RemoteAddDialog(CoreContext& core, Options&& options, Parts parts, QWidget* parent)
    : CustomDialog(parts.heading, parts.body, {parts.cancel, parts.save}, 25, parent),
      m_core(core),
      m_options(std::move(options)),
      m_form(m_options.editRemoteName ? RemoteForm::Mode::edit : RemoteForm::Mode::create),
      m_heading(parts.heading),
      m_body(parts.body),
      m_cancelButton(parts.cancel),
      m_saveButton(parts.save)
{
    setObjectName(QStringLiteral("remoteAddDialog"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QAbstractButton::clicked, this, &RemoteAddDialog::onSavePressed);
    dialogkeys::setConfirmButton(this, m_saveButton);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The layout attaches itself to m_heading. rebuildHeading casts m_heading's layout back to a
    // QHBoxLayout without a check, so it has to exist, with this type, before the first rebuild.
    new QHBoxLayout(m_heading);

    // Name and provider go into m_form before the first rebuild, because the page is drawn from
    // m_form alone.
    if (m_options.editRemoteName)
        m_form.setRemoteName(*m_options.editRemoteName);
    if (m_options.providerItem)
        m_form.setProvider(*m_options.providerItem);
    // Without a provider this first page has no option rows; they appear with the rebuild in
    // loadStored.
    rebuild();

    // A direct child of the dialog and in no layout, so rebuild, which empties only the heading
    // and body layouts, leaves it in place.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("loadingOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    m_overlay->setStyleSheet(QStringLiteral("#loadingOverlay { background: rgba(0, 0, 0, 120); }"));
    auto* spinner = new QProgressBar(m_overlay);
    // Equal limits of 0 turn the bar into a busy indicator that shows no progress value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 8);
    spinner->setObjectName(QStringLiteral("spinner"));
    auto* cancelAuth = new QToolButton(m_overlay);
    cancelAuth->setObjectName(QStringLiteral("cancelAuthButton"));
    cancelAuth->setText(QStringLiteral("\u2715"));
    cancelAuth->setFixedSize(18, 18);
    cancelAuth->setStyleSheet(QStringLiteral(
        "QToolButton { background: #9e9e9e; color: white; border-radius: 9px; font-size: 9px; border: none; }"));
    connect(cancelAuth, &QToolButton::clicked, this, &RemoteAddDialog::cancelAuthorisation);
    m_overlay->hide();

    // After the first frame: the stored remote, then the NAS prefill.
    QPointer<RemoteAddDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            runDetached(self->loadStored(), QStringLiteral("Loading the remote to edit"));
    });
}

RemoteAddDialog::~RemoteAddDialog() = default;

// Decides the page, the title and whether the save button shows. The test for a provider comes
// first, so providerInfo is read only when one is set.
bool RemoteAddDialog::showsCommandLinePage() const
{
    return m_form.hasProvider() && m_form.providerInfo().isCliType;
}

// Runs detached, so the dialog may be closed during either wait. `self` is therefore tested after
// each co_await, before a member is touched again.
QCoro::Task<void> RemoteAddDialog::loadStored()
{
    QPointer<RemoteAddDialog> self(this);
    if (m_options.editRemoteName) {
        // The stored remote is matched against the provider list, so the list has to be there
        // first. It is fetched only when empty; otherwise the one already loaded serves.
        if (m_core.providers().providers().isEmpty()) {
            auto load = m_core.providers().fetchProviders();
            co_await std::move(load);
            if (!self)
                co_return;
        }
        auto fetch = API::fetchRemoteDetails(*m_options.editRemoteName);
        const QJsonObject config = co_await std::move(fetch);
        if (!self)
            co_return;
        // When this fails, the page drawn by the constructor stays as it is and only the log tells
        // of it.
        if (m_form.loadStored(getNewRemoteProviderItems(m_core.providers().providers()), config))
            rebuild();
        else
            appLogDebug(QStringLiteral("The remote to edit has no known type: ") + *m_options.editRemoteName);
    }
    // Comes after the stored values, so the prefill works on the form as they left it, and needs
    // its own rebuild to become visible.
    if (m_options.nas) {
        m_form.prefillNas(*m_options.nas);
        rebuild();
    }
    // Also sent when there was nothing to load and when the type was unknown. It is not sent when
    // the dialog went away during a wait.
    Q_EMIT storedLoaded();
}

// Replaces the whole page, so pointers to its fields must not be kept across a call. Typed text
// survives because the edit handlers have already put it into m_form.
void RemoteAddDialog::rebuild()
{
    rebuildHeading();
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater leaves the widget alive until control returns to the event loop; hiding
            // it keeps the old page from showing beside the new one until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These entries point at fields of the old page. They are dropped before the builders below,
    // which register the new fields.
    m_fieldErrors.clear();
    m_nameField = nullptr;
    const bool cli = showsCommandLinePage();
    // The command line page has no fields to save.
    m_saveButton->setVisible(!cli);
    m_bodyLayout->addWidget(cli ? buildCommandLinePage() : buildOptionsPage());
    // Has to come last, as the labels it shows or hides are made by the page builders. It also
    // marks empty required fields as soon as the page opens.
    updateFieldErrors();
}

void RemoteAddDialog::rebuildHeading()
{
    auto* layout = static_cast<QHBoxLayout*>(m_heading->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Spacings and the stretch are layout items without a widget, so for them only the item
        // itself is deleted.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const AppLocalizations& l10n = AppLocalizations::of();
    // The command line page is titled as an addition even in edit mode.
    const bool add = !m_form.isEditMode() || showsCommandLinePage();
    layout->addWidget(CustomDialog::makeTitle(add ? l10n.add() : l10n.edit()));
    if (m_form.hasProvider()) {
        const RemoteProviderInfo& info = m_form.providerInfo();
        RemoteItemExtras extras;
        extras.provider = info.displayName;
        const RemoteItem icon(QStringLiteral("provider"), m_form.providerItem().name, extras);
        auto* image = new QLabel;
        image->setPixmap(readableIcon(icon.getIconPath()).pixmap(40, 40));
        layout->addSpacing(12);
        layout->addWidget(image);
        auto* name = new QLabel(m_form.providerDisplayName());
        name->setObjectName(QStringLiteral("providerName"));
        name->setTextFormat(Qt::PlainText);
        QFont font = name->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        name->setFont(font);
        layout->addWidget(name);
    }
    layout->addStretch(1);
    auto* close = iconButton(QStringLiteral("closeButton"), QStringLiteral("\u2715"), l10n.close());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
}

QWidget* RemoteAddDialog::buildOptionsPage()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    // The preferred height is 607 - 37 = 570 px; the scroll area takes up whatever a window with
    // less room lacks.
    auto* page = new FormPage(QSize(kFormWidth, kFormHeight - 37));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* cli = new CustomFilledButton(l10n.launchCLITerminal(), [this] { onClickedUseCLI(); });
    cli->setObjectName(QStringLiteral("launchCliButton"));
    top->addWidget(cli);
    layout->addLayout(top);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("optionsArea"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(10, 10, 10, 10);
    rowsLayout->addWidget(buildNameRow());
    if (m_form.hasProvider()) {
        // Has to run before the loop, because buildVirtualUpstreamsSection draws one row for each
        // upstream that the form already holds.
        if (m_form.upstreamKind() != RemoteForm::UpstreamKind::none)
            m_form.ensureUpstreamsInit();
        // `index` is the place in the full option list, not among the visible rows. The handlers
        // of each row capture it and hand it back to m_form, so hidden options must be skipped
        // without renumbering.
        for (int index = 0; index < m_form.options().size(); ++index) {
            if (!m_form.isOptionVisible(index, m_showAdvanced))
                continue;
            rowsLayout->addWidget(buildOptionRow(index));
        }
        auto* toggle = new QPushButton(m_showAdvanced ? l10n.hideAdvancedOptions() : l10n.showAdvancedOptions());
        toggle->setObjectName(QStringLiteral("advancedToggle"));
        toggle->setFlat(true);
        connect(toggle, &QPushButton::clicked, this, [this] {
            m_showAdvanced = !m_showAdvanced;
            // The rebuild waits for the event loop, so that this button's click is fully handled
            // before the page holding it is replaced.
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        auto* toggleRow = new QHBoxLayout;
        toggleRow->addWidget(toggle);
        toggleRow->addStretch(1);
        rowsLayout->addLayout(toggleRow);
    }
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    layout->addWidget(m_scroll, 1);
    return page;
}

QWidget* RemoteAddDialog::buildNameRow()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    m_nameField = new QLineEdit(m_form.remoteName());
    m_nameField->setObjectName(QStringLiteral("remoteNameField"));
    m_nameField->setReadOnly(m_form.isEditMode());
    const QString label = m_form.isEditMode()
                              ? QString(l10n.remoteName() + QStringLiteral("* (") + l10n.readOnly() + u')')
                              : QString(l10n.remoteName() + u'*');
    QLabel* error = errorLabel(l10n.thisFieldIsRequired());
    // The name is required in both modes, unlike a password option, which may stay empty in edit
    // mode.
    m_fieldErrors.append(FieldError{m_nameField, error, true});
    // textChanged also reports text set by code, whereas the option fields listen to textEdited.
    // The initial text is passed to the field's constructor, before this connection exists, and so
    // does not come back through it.
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_form.setRemoteName(text);
        updateFieldErrors();
    });
    auto* help = new QWidget;
    auto* helpLayout = new QHBoxLayout(help);
    helpLayout->setContentsMargins(0, 14, 0, 0);
    helpLayout->addWidget(wrappedLabel(l10n.addNewRemoteName()), 1);
    auto* info = new QLabel;
    info->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    info->setObjectName(QStringLiteral("remoteNameInfo"));
    info->setToolTip(l10n.newRemoteNameMsg());
    helpLayout->addWidget(info);
    return formRow(fieldColumn(label, m_nameField, {}, error), help);
}

QWidget* RemoteAddDialog::buildOptionRow(int index)
{
    const Option& option = m_form.options().at(index);
    // For these remotes the option holds several entries, so it gets an editor with one row for
    // each instead of a single field.
    if (m_form.hasVirtualUpstreams() && option.name == QLatin1String("upstreams"))
        return buildVirtualUpstreamsSection(index);

    // A fixed value makes the field read-only. Such a row also gets no picker button and no edit
    // handler, so nothing here can change the option.
    const std::optional<QString> fixed = m_form.fixedValue(option.name);
    auto* field = new QLineEdit(option.value);
    field->setObjectName(QStringLiteral("option_") + option.name);
    field->setReadOnly(fixed.has_value());
    // Masking and isPassword are separate questions: masking hides the characters, while
    // isPassword decides the placeholder and whether an empty field is accepted in edit mode.
    const bool masked = RemoteForm::isMasked(option);
    if (masked)
        field->setEchoMode(QLineEdit::Password);
    if (m_form.isEditMode() && option.isPassword)
        field->setPlaceholderText(AppLocalizations::of().unchangedWhenEmpty());

    QList<QToolButton*> trailing;
    if (masked) {
        auto* show = iconButton(QStringLiteral("showSecretButton"), AppLocalizations::of().showSecret(), QString());
        show->setCheckable(true);
        // With `field` as the context object the connection ends when the field is destroyed, so
        // the captured pointer is not used after that.
        connect(show, &QToolButton::toggled, field, [field, show](bool visible) {
            field->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
            show->setText(visible ? AppLocalizations::of().hideSecret() : AppLocalizations::of().showSecret());
        });
        trailing.append(show);
    }
    if (!fixed) {
        // A field gets at most one of these three helpers, and the order decides which: an option
        // of type bool that has examples opens the example sheet and not the true/false one.
        if (m_form.isRemotePathOption(option)) {
            QToolButton* folder = folderButton();
            connect(folder, &QToolButton::clicked, this, [this, index] {
                runDetached(pickRemotePath(index), QStringLiteral("Picking a remote folder"));
            });
            trailing.append(folder);
        } else if (!option.examples.isEmpty()) {
            auto* examples = iconButton(QStringLiteral("examplesButton"), QStringLiteral("\u25BE"), QString());
            connect(examples, &QToolButton::clicked, this, [this, index] { showExampleSheet(index); });
            trailing.append(examples);
        } else if (option.type == QLatin1String("bool")) {
            auto* choices = iconButton(QStringLiteral("boolButton"), QStringLiteral("\u25BE"), QString());
            connect(choices, &QToolButton::clicked, this, [this, index] { showBoolSheet(index); });
            trailing.append(choices);
        }
    }
    QLabel* error = nullptr;
    if (option.required) {
        error = errorLabel(QStringLiteral("This field is required"));
        // An empty password of a stored remote is kept, not missing.
        const bool required = !(m_form.isEditMode() && option.isPassword);
        // Registered even when `required` is false, because updateFieldErrors is what hides the
        // label; left out of the list, it would stay visible.
        m_fieldErrors.append(FieldError{field, error, required});
    }
    if (!fixed) {
        // textEdited reports typing but not setText. setOptionText can therefore fill the field
        // without coming back here, and stores the value itself.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            m_form.setOptionValue(index, text);
            updateFieldErrors();
        });
    }
    const QString label = option.required ? QString(option.name + u'*') : option.name;
    return formRow(fieldColumn(label, field, trailing, error), wrappedLabel(option.help));
}

QWidget* RemoteAddDialog::buildVirtualUpstreamsSection(int index)
{
    const Option& option = m_form.options().at(index);
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("upstreamsEditor"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form keeps two kinds of list: pairs of directory and remote path, or single paths. Only
    // the list of the current kind is drawn.
    if (m_form.upstreamKind() == RemoteForm::UpstreamKind::combinePairs) {
        for (int row = 0; row < m_form.combinePairs().size(); ++row)
            layout->addWidget(buildCombineRow(row));
    } else {
        for (int row = 0; row < m_form.unionFields().size(); ++row)
            layout->addWidget(buildUnionRow(row, option));
    }
    auto* add = new QPushButton(QStringLiteral("+  Add Remote"));
    add->setObjectName(QStringLiteral("addUpstreamButton"));
    add->setFixedHeight(36);
    connect(add, &QPushButton::clicked, this, [this] {
        // The form gets the new entry first; the rebuild then draws a row for it, and rows already
        // there keep their text because it is read back from m_form.
        m_form.addUpstreamField();
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    layout->addLayout(addRow);
    return section;
}

QWidget* RemoteAddDialog::buildUnionRow(int row, const Option& option)
{
    auto* field = new QLineEdit(m_form.unionFields().at(row));
    field->setObjectName(QStringLiteral("upstreamField"));
    // For a required option named "upstreams" the first row is labelled "upstreams* : remote:path
    // 1". `row` counts from 0, the label from 1.
    const QString label = option.required
                              ? QString(option.name + QStringLiteral("* : remote:path ") + QString::number(row + 1))
                              : option.name;
    QLabel* error = option.required ? errorLabel(AppLocalizations::of().thisFieldIsRequired()) : nullptr;
    if (error)
        m_fieldErrors.append(FieldError{field, error, true});
    connect(field, &QLineEdit::textEdited, this, [this, row](const QString& text) {
        m_form.setUnionField(row, text);
        updateFieldErrors();
    });
    QToolButton* folder = folderButton();
    connect(folder, &QToolButton::clicked, this, [this, row] {
        runDetached(pickUnionUpstream(row), QStringLiteral("Picking an upstream"));
    });
    QWidget* help;
    // The first row carries the option's full help and no remove button, so it cannot be taken
    // away from here. Later rows show only the numbered hint beside their button.
    if (row == 0) {
        help = wrappedLabel(option.help + QStringLiteral(" \n") + upstreamHint(option, 1));
    } else {
        help = new QWidget;
        auto* helpLayout = new QHBoxLayout(help);
        helpLayout->setContentsMargins(0, 0, 0, 0);
        helpLayout->addWidget(wrappedLabel(upstreamHint(option, row + 1)), 1);
        auto* remove = iconButton(QStringLiteral("removeUpstreamButton"), QStringLiteral("\u2715"),
                                  QStringLiteral("Remove"));
        connect(remove, &QToolButton::clicked, this, [this, row] {
            // Removal shifts the rows below it, whose handlers still hold their old index. The
            // rebuild that follows gives each remaining row a handler with the right one.
            m_form.removeUpstreamField(row);
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        helpLayout->addWidget(remove);
    }
    return formRow(fieldColumn(label, field, {folder}, error), help);
}

// Both halves of a pair are required. Unlike in the single-path editor, the first row can be
// removed too.
QWidget* RemoteAddDialog::buildCombineRow(int row)
{
    const RemoteForm::CombinePair& pair = m_form.combinePairs().at(row);
    auto* dir = new QLineEdit(pair.dir);
    dir->setObjectName(QStringLiteral("combineDirField"));
    auto* remote = new QLineEdit(pair.remote);
    remote->setObjectName(QStringLiteral("combineRemoteField"));
    const QString required = AppLocalizations::of().thisFieldIsRequired();
    QLabel* dirError = errorLabel(required);
    QLabel* remoteError = errorLabel(required);
    m_fieldErrors.append(FieldError{dir, dirError, true});
    m_fieldErrors.append(FieldError{remote, remoteError, true});
    // One handler serves both fields, because setCombinePair takes the pair as a whole: typing in
    // one half has to pass the current text of the other along with it.
    auto sync = [this, row, dir, remote] {
        m_form.setCombinePair(row, dir->text(), remote->text());
        updateFieldErrors();
    };
    connect(dir, &QLineEdit::textEdited, this, sync);
    connect(remote, &QLineEdit::textEdited, this, sync);
    QToolButton* folder = folderButton();
    connect(folder, &QToolButton::clicked, this, [this, row] {
        runDetached(pickCombineRemote(row), QStringLiteral("Picking an upstream"));
    });
    auto* remove = iconButton(QStringLiteral("removeUpstreamButton"), QStringLiteral("\u2715"), QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this, row] {
        m_form.removeUpstreamField(row);
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(fieldColumn(QStringLiteral("Directory*"), dir, {}, dirError), 1);
    layout->addWidget(new QLabel(QStringLiteral("=")));
    layout->addWidget(fieldColumn(QStringLiteral("Remote Path*"), remote, {folder}, remoteError), 2);
    layout->addWidget(remove);
    return line;
}

// A field holding only spaces counts as empty, since the text is trimmed before the test. Entries
// that are not required always have their label hidden.
void RemoteAddDialog::updateFieldErrors()
{
    for (const FieldError& entry : std::as_const(m_fieldErrors)) {
        if (entry.field && entry.error)
            entry.error->setVisible(entry.required && entry.field->text().trimmed().isEmpty());
    }
}

// For values that do not come from typing: setText does not trigger the field's textEdited
// handler, so the form is updated here directly, along with the error lines.
void RemoteAddDialog::setOptionText(int index, const QString& text)
{
    m_form.setOptionValue(index, text);
    const Option& option = m_form.options().at(index);
    // The field is looked up by its object name and not by a kept pointer, because a rebuild may
    // have replaced it while a picker was open. When the option has no field on the page, only the
    // form changes.
    for (QLineEdit* field : findChildren<QLineEdit*>(QStringLiteral("option_") + option.name)) {
        field->setText(text);
    }
    updateFieldErrors();
}

void RemoteAddDialog::showExampleSheet(int index)
{
    // The empty heading leaves out the title, the help and the divider, so the sheet consists of
    // the list alone.
    showChoiceSheet(index, QString(), QString(), m_form.exampleCandidates(index));
}

void RemoteAddDialog::showBoolSheet(int index)
{
    const Option& option = m_form.options().at(index);
    Example yes;
    yes.value = QStringLiteral("true");
    Example no;
    no.value = QStringLiteral("false");
    // Neither choice has a help text, so each takes a single line; the option's own help stands
    // above the list instead.
    showChoiceSheet(index, option.name, option.help, {yes, no});
}

// Returns as soon as the sheet is open; the choice arrives later through `choose`. Closing the
// sheet without choosing leaves the option as it was.
void RemoteAddDialog::showChoiceSheet(int index, const QString& heading, const QString& help,
                                      const QList<Example>& choices)
{
    auto* sheet = new QDialog(this, Qt::FramelessWindowHint | Qt::Dialog);
    sheet->setObjectName(QStringLiteral("choiceSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading);
        title->setTextFormat(Qt::PlainText);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.3);
        title->setFont(font);
        layout->addWidget(title);
        layout->addWidget(wrappedLabel(help));
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        layout->addWidget(divider);
    }
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("choiceList"));
    list->setWordWrap(true);
    for (const Example& choice : choices) {
        auto* item = new QListWidgetItem(choice.help.isEmpty() ? choice.value
                                                               : QString(choice.value + u'\n' + choice.help));
        // The shown text may have the help on a second line, so the bare value travels separately
        // and is what reaches the option.
        item->setData(Qt::UserRole, choice.value);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        list->addItem(item);
    }
    layout->addWidget(list);
    auto choose = [this, sheet, index](QListWidgetItem* item) {
        if (!sheet->isVisible())
            return;  // a click that both picks and activates the item
        // Copied out before the sheet closes, because the sheet deletes itself on close and takes
        // the item with it.
        const QString value = item->data(Qt::UserRole).toString();
        sheet->accept();
        setOptionText(index, value);
    };
    connect(list, &QListWidget::itemClicked, sheet, choose);
    // From the keyboard: the arrows move through the choices and Enter takes one.
    connect(list, &QListWidget::itemActivated, sheet, choose);
    // Makes the first row current without selecting it: the keyboard has a place to start from,
    // but nothing looks chosen yet.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // Allows 48 px for each choice, plus 140 with a heading or 24 without, up to 420. Two choices
    // under a heading give 236 px; six would need 428 and are held at 420, where the list scrolls.
    const int height = std::min(420, int(choices.size()) * 48 + (heading.isEmpty() ? 24 : 140));
    sheet->resize(width(), height);
    // The sheet is a window of its own, so its position is given in screen coordinates. It lines
    // up with the dialog's bottom edge: a sheet of 236 px over a dialog of 700 px starts 464 px
    // down.
    sheet->move(mapToGlobal(QPoint(0, this->height() - height)));
    sheet->open();
}

// Not a coroutine itself: it works out the starting place and passes on the picker's task.
// m_options.pickFolder must be set, which both callers check first.
QCoro::Task<std::optional<FileItem>> RemoteAddDialog::pickFolderFrom(const QString& text)
{
    // The picker opens on the place the field names when its remote is configured.
    std::optional<QString> remote;
    QString path;
    if (!text.isEmpty()) {
        const remotepath::FsAndPath parts = remotepath::getFsAndPath(text);
        // For a remote that is not configured both values stay empty, so the picker gets no
        // starting place instead of one it could not open.
        if (m_core.remotes().getRemoteItem(parts.fs)) {
            remote = parts.fs;
            path = remotepath::removeLeadingSlash(parts.path);
        }
    }
    return m_options.pickFolder(this, remote, path);
}

QCoro::Task<void> RemoteAddDialog::pickRemotePath(int index)
{
    QPointer<RemoteAddDialog> self(this);
    const QString text = m_form.options().at(index).value;
    if (!m_options.pickFolder)
        co_return;
    auto pick = pickFolderFrom(text);
    const std::optional<FileItem> item = co_await std::move(pick);
    // No item means that the pick gave no result; the field then keeps its text.
    if (!self || !item)
        co_return;
    setOptionText(index, RemoteForm::remotePathValue(item->remote().value_or(QString()), item->path()));
}

QCoro::Task<void> RemoteAddDialog::pickUnionUpstream(int row)
{
    QPointer<RemoteAddDialog> self(this);
    // value() gives an empty text for a row that does not exist, where at() would require a valid
    // index. The quotes that an earlier pick may have added are taken off, so that the remote and
    // path can be read.
    const QString text = RemoteForm::stripOuterDoubleQuotes(m_form.unionFields().value(row));
    if (!m_options.pickFolder)
        co_return;
    auto pick = pickFolderFrom(text);
    const std::optional<FileItem> item = co_await std::move(pick);
    // The row is tested again after the wait, because the list may have become shorter while the
    // picker was open.
    if (!self || !item || row >= m_form.unionFields().size())
        co_return;
    QString value = RemoteForm::remotePathValue(item->remote().value_or(QString()), item->path());
    // Upstreams are stored as a list separated by spaces, so a path with a space needs quotes to
    // remain one entry: nas:My Files becomes "nas:My Files".
    if (value.contains(u' '))
        value = u'"' + value + u'"';
    m_form.setUnionField(row, value);
    // The upstream fields all share one object name, so the new value is shown by drawing the page
    // again and not by looking up a field.
    rebuild();
}

// Opens the picker without a starting place, whatever the field holds. The directory is read from
// the form only after the wait, so an edit made to it in the meantime is kept.
QCoro::Task<void> RemoteAddDialog::pickCombineRemote(int row)
{
    QPointer<RemoteAddDialog> self(this);
    if (!m_options.pickFolder)
        co_return;
    auto pick = m_options.pickFolder(this, std::nullopt, QString());
    const std::optional<FileItem> item = co_await std::move(pick);
    if (!self || !item || row >= m_form.combinePairs().size())
        co_return;
    m_form.setCombinePair(row, m_form.combinePairs().at(row).dir,
                          RemoteForm::remotePathValue(item->remote().value_or(QString()), item->path()));
    rebuild();
}

// Needs a provider in m_form, because the message names it; rebuild comes here only when
// showsCommandLinePage has confirmed that there is one.
QWidget* RemoteAddDialog::buildCommandLinePage()
{
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* page = new FormPage(QSize(kFormWidth, kCliHeight));
    page->setObjectName(QStringLiteral("commandLinePage"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(wrappedLabel(l10n.addRemoteCLIMsg(m_form.providerItem().name)));
    layout->addSpacing(25);
    const ConnectionInfoPtr connection = API::selectedConnection();
    // False both when no connection is selected and when the selected one is not internal; in
    // either case the note below is added to the page.
    const bool here = connection && connection->isInternal;
    auto* button = new CustomFilledButton(l10n.useCLIInstead(), [this] { onClickedUseCLI(); }, here);
    button->setObjectName(QStringLiteral("useCliButton"));
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    layout->addLayout(row);
    if (!here) {
        QLabel* note = wrappedLabel(l10n.commandLineConfiguresThisComputerOnly());
        note->setObjectName(QStringLiteral("commandLineNote"));
        layout->addWidget(note);
    }
    layout->addStretch(1);
    return page;
}
