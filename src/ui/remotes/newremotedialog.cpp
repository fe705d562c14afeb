/*
 * Shows the providers as a grid of icon cells on category tabs, narrowed by a search field. The
 * constructor takes the full list once, and each change of the search text derives the shown list
 * from it and rebuilds the tabs. A click on a cell opens the remote form for that entry. The NAS
 * button in the heading starts a detached coroutine that works on the full list, whatever the
 * search shows.
 */
#include "remotes/newremotedialog.h"

#include "connections/providers.h"
#include "context/corecontext.h"
#include "kit/apptheme.h"
#include "kit/custommainmenubutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "remotes/nasoffer.h"
#include "remotes/remoteadddialog.h"
#include "remotes/remotefolderpick.h"
#include "remotes/remoteitem.h"
#include "shell/appcontext.h"
#include "shell/shellservices.h"
#include "util/detachedtask.h"

#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The order of the tabs. It is the same in each rebuild, which lets rebuildTabs restore the
// selected tab by its index alone.
constexpr RemoteTabCategory kTabs[] = {RemoteTabCategory::all,     RemoteTabCategory::personal,
                                       RemoteTabCategory::s3_compatible, RemoteTabCategory::servers,
                                       RemoteTabCategory::virtual_, RemoteTabCategory::business};
// Used for the grid positions and for the cell width in buildCell, so a change here also resizes
// the cells.
constexpr int kColumns = 6;

} // namespace

// The widgets that the base class takes as constructor arguments and that the constructor body
// fills afterwards.
struct NewRemoteDialog::Parts {
    QWidget* heading;
    QWidget* body;
};

// The dialog deletes itself on close, so a caller that keeps the returned pointer must guard it,
// for example with a QPointer.
NewRemoteDialog* NewRemoteDialog::showDialog(QWidget* context, AppContext& app)
{
    auto* dialog = new NewRemoteDialog(app, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dlgutil::openDismissible(dialog);
    return dialog;
}

NewRemoteDialog::NewRemoteDialog(AppContext& app, QWidget* parent)
    : NewRemoteDialog(app, Parts{new QWidget, new QWidget}, parent)
{
}

// m_shown starts as a copy of m_providers, so m_providers has to stay declared before it: members
// are initialised in the order of their declaration.
NewRemoteDialog::NewRemoteDialog(AppContext& app, Parts parts, QWidget* parent)
    : CustomDialog(parts.heading, parts.body, {}, 25, parent),
      m_app(app),
      m_providers(getNewRemoteProviderItems(app.core().providers().providers())),
      m_shown(m_providers),
      m_heading(parts.heading)
{
    setObjectName(QStringLiteral("newRemoteDialog"));
    buildHeading();

    parts.body->setFixedSize(620, 615);
    auto* outer = new QVBoxLayout(parts.body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pickerPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background on the panel; a bare rule would also reach the widgets
    // inside it.
    panel->setStyleSheet(QStringLiteral("#pickerPanel { background: %1; border-radius: 10px; }")
                             .arg(AppTheme::current().surfaceBright.name()));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search Provider"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(readableIcon(QStringLiteral(":/icons/kit/search.svg")), QLineEdit::LeadingPosition);
    // The filter starts from the full list and not from the shown one, so deleting characters
    // brings entries back.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_shown = filterSearchResults(m_providers, text);
        rebuildTabs();
    });
    layout->addWidget(m_search);
    layout->addSpacing(10);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("categoryTabs"));
    m_tabs->setUsesScrollButtons(true);
    layout->addWidget(m_tabs, 1);
    outer->addWidget(panel);
    rebuildTabs();
}

// Each name is a tab's label, part of its page's object name and the key that inTab compares with
// remotecategory::name. Changing a string here therefore also changes which entries the tab holds.
QString NewRemoteDialog::tabName(RemoteTabCategory category)
{
    switch (category) {
    case RemoteTabCategory::all: return QStringLiteral("all");
    case RemoteTabCategory::personal: return QStringLiteral("personal");
    case RemoteTabCategory::s3_compatible: return QStringLiteral("s3_compatible");
    case RemoteTabCategory::servers: return QStringLiteral("servers");
    case RemoteTabCategory::virtual_: return QStringLiteral("virtual");
    case RemoteTabCategory::business: return QStringLiteral("business");
    }
    return {};
}

bool NewRemoteDialog::inTab(const NewRemoteProviderItem& entry, RemoteTabCategory category)
{
    if (category == RemoteTabCategory::all)
        return true;
    return remotecategory::name(entry.providerInfo.category) == tabName(category);
}

// An empty text keeps the whole list in its order. The text is matched as typed, spaces included.
QList<NewRemoteProviderItem> NewRemoteDialog::filterSearchResults(const QList<NewRemoteProviderItem>& entries,
                                                                  const QString& text)
{
    if (text.isEmpty())
        return entries;
    const QString needle = text.toLower();
    QList<NewRemoteProviderItem> shown;
    for (const NewRemoteProviderItem& entry : entries) {
        if (entry.name.toLower().contains(needle) || entry.providerInfo.displayName.toLower().contains(needle))
            shown.append(entry);
    }
    return shown;
}

// A text of 150 characters becomes pieces of 65, 65 and 20, so the result ends with a line break
// too. An empty text stays empty. The cuts ignore word boundaries.
QString NewRemoteDialog::wrapText(const QString& text)
{
    QString wrapped;
    for (qsizetype start = 0; start < text.size(); start += 65)
        wrapped += text.mid(start, 65) + u'\n';
    return wrapped;
}

void NewRemoteDialog::buildHeading()
{
    auto* layout = new QHBoxLayout(m_heading);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CustomDialog::makeTitle(AppLocalizations::of().newRemote()));
    layout->addStretch(1);
    ShellServices& shell = m_app.shellServices();
    // The callable may be unset, so that is tested before the call. The question is asked once,
    // when the heading is built; devices found later add no button to a picker that is already
    // open.
    if (shell.nasDevicesFound && shell.nasDevicesFound()) {
        auto* nas = new CustomMainMenuButton(QIcon::fromTheme(QStringLiteral("list-add")),
                                             QStringLiteral("Detected Synology NAS"), [this] {
                                                 runDetached(addDetectedNas(), QStringLiteral("Adding a detected NAS"));
                                             });
        nas->setObjectName(QStringLiteral("detectedNasButton"));
        layout->addWidget(nas);
    }
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip(AppLocalizations::of().close());
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
}

void NewRemoteDialog::rebuildTabs()
{
    // Read before the pages go, since removing them changes the index. On the first call there are
    // no tabs and it is -1, which the last line turns into 0.
    const int current = m_tabs->currentIndex();
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        // removeTab only takes the page out of the tab widget and does not delete it, so the page
        // is fetched first and disposed of here.
        m_tabs->removeTab(0);
        page->deleteLater();
    }
    for (RemoteTabCategory category : kTabs) {
        auto* grid = new QWidget;
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(10);
        int cell = 0;
        for (const NewRemoteProviderItem& entry : std::as_const(m_shown)) {
            if (!inTab(entry, category))
                continue;
            // Cells fill the rows from the left: with six columns, cell 7 lands in row 1, column
            // 1, both counted from 0.
            layout->addWidget(buildCell(entry), cell / kColumns, cell % kColumns);
            ++cell;
        }
        // Columns without a cell get the same share, so a single search hit keeps its place at the
        // left instead of moving to the middle.
        for (int column = 0; column < kColumns; ++column)
            layout->setColumnStretch(column, 1);
        // An empty row below the cells takes the spare height and holds them at the top. For 8
        // cells the last used row is 1 and the stretch goes to row 2.
        layout->setRowStretch(cell / kColumns + 1, 1);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("tab_") + tabName(category));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(grid);
        m_tabs->addTab(scroll, tabName(category));
    }
    m_tabs->setCurrentIndex(std::max(0, current));
}

QWidget* NewRemoteDialog::buildCell(const NewRemoteProviderItem& entry)
{
    auto* cell = new QPushButton;
    cell->setObjectName(QStringLiteral("providerCell"));
    cell->setProperty("provider", entry.providerInfo.provider);
    cell->setFlat(true);
    cell->setCursor(Qt::PointingHandCursor);
    cell->setToolTip(wrapText(entry.description));
    const QColor hover = AppTheme::current().primary;
    cell->setStyleSheet(QStringLiteral("QPushButton#providerCell { border: none; border-radius: 8px; }"
                                       "QPushButton#providerCell:hover { background: rgba(%1, %2, %3, 35); }")
                            .arg(hover.red())
                            .arg(hover.green())
                            .arg(hover.blue()));
    // From the body's 620 px go the side margins of the panel and of the grid (20 each), five gaps
    // of 10 and a further 16. That leaves 514, so a cell is 85 px wide and int(85 / 0.8) = 106 px
    // high. A change to the body's width or to those margins has to be repeated here.
    const int width = (620 - 20 - 20 - 10 * (kColumns - 1) - 16) / kColumns;
    cell->setFixedSize(width, int(width / 0.8));
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(2, 6, 2, 2);
    layout->setSpacing(8);
    // This RemoteItem is built only to ask it for the icon path.
    RemoteItemExtras extras;
    extras.provider = entry.providerInfo.displayName;
    const RemoteItem icon(QStringLiteral("provider"), entry.name, extras);
    auto* image = new QLabel;
    image->setPixmap(readableIcon(icon.getIconPath()).pixmap(40, 40));
    image->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    auto* name = new QLabel;
    name->setObjectName(QStringLiteral("providerName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    // The theme's text colour: the panel behind the names is dark in the dark theme.
    name->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::current().onSurface.name()));
    const QFontMetrics metrics(name->font());
    // The name may fill two lines of the 81 px between the side margins, less 8 px: 81 * 2 - 8 =
    // 154 px. A longer name is cut with an ellipsis, and the tooltip shows it in full.
    name->setText(metrics.elidedText(entry.providerInfo.displayName, Qt::ElideRight, (width - 4) * 2 - 8));
    name->setToolTip(entry.providerInfo.displayName);
    name->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
    layout->addWidget(name, 1);
    // The handler keeps its own copy because `entry` refers into m_shown, which the next search
    // replaces.
    const NewRemoteProviderItem copy = entry;
    connect(cell, &QPushButton::clicked, this, [this, copy] { showRemoteAddDialog(copy); });
    return cell;
}

// editRemoteName stays unset, so the form starts in create mode.
void NewRemoteDialog::showRemoteAddDialog(const NewRemoteProviderItem& entry)
{
    RemoteAddDialog::Options options;
    options.pickFolder = remotefolderpick::forApp(m_app);
    options.title = AppLocalizations::of().newRemote();
    options.providerItem = entry;
    RemoteAddDialog::showDialog(this, m_app.core(), std::move(options));
}

// Passes the full list, so that a search in progress cannot hide the provider the device needs.
// The result is dropped: the picker stays open whether or not a remote was saved.
QCoro::Task<void> NewRemoteDialog::addDetectedNas()
{
    auto offer = nasoffer::offerDetectedNas(m_app, this, m_providers);
    co_await std::move(offer);
}
