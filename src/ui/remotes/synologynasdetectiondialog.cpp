/*
 * Lets the user pick a discovered NAS and returns that choice to an awaiting caller. setDevices()
 * takes the discovery's results, settles the selection and has rebuildRows() recreate the table; a
 * rescan goes through the same path. The row widgets write port edits straight into the shared
 * device objects, while the selection, method and check box are kept in members. Only
 * connectWithNimbara() gathers these into the choice, and it must do so before accepting, because
 * showDialog() reads it when the dialog finishes.
 */
#include "remotes/synologynasdetectiondialog.h"

#include "kit/linkbutton.h"
#include "kit/dialogkeys.h"
#include "kit/dlgutil.h"
#include "kit/snackbar.h"
#include "remotes/synologydiscoveryservice.h"
#include "settings/settingscontroller.h"
#include "util/detachedtask.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first entry must equal the initial value of m_connectionMethod: the combo box is filled
// before its signal is connected, so its initial selection is not reported.
const QStringList kConnectionMethods = {QStringLiteral("WebDAV"), QStringLiteral("SMB"), QStringLiteral("FTP"),
                                        QStringLiteral("SFTP")};
constexpr int kMaxWidth = 900;

// The text can be selected with the mouse, so that an IP or MAC address can be copied from the
// table.
QLabel* centredLabel(const QString& text, bool heading = false)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (heading) {
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    return label;
}

// Takes 80 percent of the window's width, within 560 to 900: 1000 gives 800, 600 gives 480 and is
// raised to 560, 1920 gives 1536 and is cut to 900. Without a window 900 is assumed, which gives
// 720.
int dialogWidth(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    const int available = window ? window->width() : kMaxWidth;
    return std::clamp(int(available * 0.8), 560, kMaxWidth);
}

} // namespace

// Suspends until the dialog finishes. The result lives in the coroutine's frame, where the
// finished handler writes it, so it outlasts the dialog.
QCoro::Task<std::optional<NasOfferChoice>> SynologyNASDetectionDialog::showDialog(
    QWidget* context, SynologyDiscoveryService& discovery, SettingsController& settings,
    std::function<bool(const QUrl&)> openUrl)
{
    // The setting says whether detection is on, the check box whether to turn it off, hence the
    // negation.
    auto* dialog = new SynologyNASDetectionDialog(discovery, !settings.state().autoDetectSynologyNAS,
                                                  std::move(openUrl), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(dialogWidth(context));
    QPointer<SynologyNASDetectionDialog> guard(dialog);
    auto finished = dlgutil::untilFinished(dialog);
    dialog->open();
    // The dialog is deleted once it closes: its choice is read at `finished`, before that.
    std::optional<NasOfferChoice> choice;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &choice] { choice = dialog->choice(); });
    co_await std::move(finished);
    co_return choice;
}

// Builds the title, table, method and footer parts, and calls setDevices() last because
// rebuildRows() needs the grid and the connect button to exist.
SynologyNASDetectionDialog::SynologyNASDetectionDialog(SynologyDiscoveryService& discovery, bool disableAutoDetection,
                                                       std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : CustomDialog(new QWidget, new QWidget, {}, 25, parent),
      m_discovery(discovery),
      m_openUrl(std::move(openUrl)),
      m_disableAutoDetection(disableAutoDetection)
{
    setObjectName(QStringLiteral("synologyNasDialog"));
    setModal(true);

    auto* header = new QHBoxLayout(titleWidget());
    header->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    QIcon image(QStringLiteral(":/icons/remote_icons/Synology.svg"));
    if (image.isNull())
        image = QIcon(QStringLiteral(":/icons/nimbara.svg"));
    icon->setPixmap(image.pixmap(40, 40));
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Synology NAS Detected"));
    QFont titleFont = title->font();
    titleFont.setPointSize(24);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("rescanButton"));
    m_refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    // A theme without the refresh icon would leave the button blank, so a glyph is shown instead.
    if (m_refresh->icon().isNull())
        m_refresh->setText(QStringLiteral("\u21bb"));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(QStringLiteral("Rescan for NAS devices"));
    // refreshDevices() is a coroutine and a click handler cannot await it, so it runs detached.
    connect(m_refresh, &QToolButton::clicked, this,
            [this] { runDetached(refreshDevices(), QStringLiteral("Rescanning for NAS devices")); });
    header->addWidget(m_refresh);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);

    auto* body = new QVBoxLayout(content());
    body->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral("The following Synology NAS devices have been detected on your local "
                                            "network. Select one to connect with Nimbara."));
    intro->setWordWrap(true);
    body->addWidget(intro);
    // A reply proves only that something on the network answered: say so.
    auto* unverified = new QLabel(QStringLiteral("Devices are listed as found on the network; their identity is not verified."));
    unverified->setObjectName(QStringLiteral("unverifiedNote"));
    unverified->setWordWrap(true);
    QFont noteFont = unverified->font();
    noteFont.setItalic(true);
    unverified->setFont(noteFont);
    body->addWidget(unverified);
    body->addSpacing(8);

    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("deviceTable"));
    m_grid = new QGridLayout(m_rows);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    // The column numbers follow the order of the headings in rebuildRows(); adding or moving a
    // column means changing both places.
    m_grid->setColumnMinimumWidth(0, 60);
    m_grid->setColumnMinimumWidth(5, 120);
    // Name, IP and MAC address each get twice the port column's share of the spare width: of 70
    // pixels, 20 each and 10 for the port. The select and link columns have no stretch.
    for (int column : {1, 2, 3})
        m_grid->setColumnStretch(column, 2);
    m_grid->setColumnStretch(4, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_rows);
    scroll->setMinimumHeight(160);
    body->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(new QLabel(QStringLiteral("Connection Method:")));
    m_methods = new QComboBox;
    m_methods->setObjectName(QStringLiteral("connectionMethod"));
    m_methods->addItems(kConnectionMethods);
    connect(m_methods, &QComboBox::currentTextChanged, this, [this](const QString& text) { m_connectionMethod = text; });
    bottom->addWidget(m_methods);
    m_connect = new QPushButton(QStringLiteral("Connect with Nimbara"));
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setStyleSheet(QStringLiteral("QPushButton { background: #1976d2; color: white; border-radius: 6px; "
                                            "padding: 6px 14px; } QPushButton:disabled { background: #90a4ae; }"));
    connect(m_connect, &QPushButton::clicked, this, &SynologyNASDetectionDialog::connectWithNimbara);
    dialogkeys::setConfirmButton(this, m_connect);
    bottom->addWidget(m_connect);
    body->addLayout(bottom);

    auto* footer = new QHBoxLayout;
    m_disableBox = new QCheckBox(QStringLiteral("Disable auto-detection of Synology NAS on Nimbara startup"));
    m_disableBox->setObjectName(QStringLiteral("disableAutoDetection"));
    m_disableBox->setChecked(m_disableAutoDetection);
    // The tick is only remembered here and travels with the choice; closing the dialog without
    // connecting discards it.
    connect(m_disableBox, &QCheckBox::toggled, this, [this](bool checked) { m_disableAutoDetection = checked; });
    footer->addWidget(m_disableBox);
    footer->addStretch(1);
    body->addLayout(footer);

    setDevices(discovery.discoveredDevices());
}

// The URL is left unset, and that is what marks the row: isPlaceholder() and launchDSM() both go
// by an empty URL, not by the name.
SynologyDevice SynologyNASDetectionDialog::placeholderDevice()
{
    SynologyDevice device;
    device.name = QStringLiteral("No NAS found");
    device.ip = QStringLiteral("N/A");
    device.mac = QStringLiteral("N/A");
    device.dsmPort = 5001;
    return device;
}

// A row out of range gives false, so a false result does not prove that the row exists;
// connectWithNimbara() checks the upper bound itself.
bool SynologyNASDetectionDialog::isPlaceholder(int row) const
{
    return row >= 0 && row < m_devices.size() && m_devices.at(row)->url.isEmpty();
}

// Copies the pointers, not the devices, so port edits change the objects that were passed in. Each
// call resets the selection to the first device, so a rescan forgets an earlier pick.
void SynologyNASDetectionDialog::setDevices(const QList<std::shared_ptr<SynologyDevice>>& found)
{
    m_devices = found;
    if (m_devices.isEmpty()) {
        // Keeps the table from being empty, while the missing selection keeps the connect button
        // disabled.
        m_devices.append(std::make_shared<SynologyDevice>(placeholderDevice()));
        m_selectedIndex.reset();
    } else {
        m_selectedIndex = 0;
    }
    rebuildRows();
}

// Recreates all table widgets from m_devices and m_selectedIndex, so both must be up to date
// before the call.
void SynologyNASDetectionDialog::rebuildRows()
{
    // The layout item and its widget are freed separately, since taking an item out does not
    // delete the widget.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QStringList headings = {QStringLiteral("Select"),      QStringLiteral("Name"),     QStringLiteral("IP Address"),
                                  QStringLiteral("MAC Address"), QStringLiteral("DSM Port"), QStringLiteral("DSM Link")};
    for (int column = 0; column < headings.size(); ++column)
        m_grid->addWidget(centredLabel(headings.at(column), true), 0, column);

    auto* group = new QButtonGroup(m_rows);
    for (int row = 0; row < m_devices.size(); ++row) {
        // Held by value and captured that way below, so the device stays alive for the old row's
        // handlers even after a rescan has replaced m_devices.
        const std::shared_ptr<SynologyDevice> device = m_devices.at(row);
        const bool placeholder = isPlaceholder(row);
        auto* select = new QRadioButton;
        select->setObjectName(QStringLiteral("selectRow%1").arg(row));
        select->setEnabled(!placeholder);
        // An empty selection compares unequal to every row, so no button is checked then.
        select->setChecked(m_selectedIndex == row);
        // The row number serves as the button's id, which idClicked passes back as the new
        // selection. In the grid each device sits one row lower, below the headings.
        group->addButton(select, row);
        m_grid->addWidget(select, row + 1, 0, Qt::AlignCenter);
        m_grid->addWidget(centredLabel(device->name), row + 1, 1);
        m_grid->addWidget(centredLabel(device->ip), row + 1, 2);
        m_grid->addWidget(centredLabel(device->mac), row + 1, 3);
        auto* port = new QLineEdit(QString::number(device->dsmPort));
        port->setObjectName(QStringLiteral("dsmPort%1").arg(row));
        port->setAlignment(Qt::AlignCenter);
        port->setMaximumWidth(90);
        // Stores each readable number as it is typed: entering 5000 stores 5, 50, 500 and 5000 in
        // turn. Text that is no number, such as an emptied field, leaves the last value in place.
        connect(port, &QLineEdit::textChanged, this, [device](const QString& text) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok)
                device->dsmPort = value;
        });
        m_grid->addWidget(port, row + 1, 4, Qt::AlignCenter);
        auto* link = new LinkButton(QStringLiteral("Open DSM"));
        link->setObjectName(QStringLiteral("openDsm%1").arg(row));
        connect(link, &QPushButton::clicked, this, [this, device] { launchDSM(device); });
        m_grid->addWidget(link, row + 1, 5, Qt::AlignCenter);
    }
    // Stretches the row after the last device: three devices occupy rows 1 to 3, so it is row 4.
    m_grid->setRowStretch(int(m_devices.size()) + 1, 1);
    connect(group, &QButtonGroup::idClicked, this, [this](int row) {
        if (!isPlaceholder(row)) {
            m_selectedIndex = row;
            m_connect->setEnabled(true);
        }
    });
    // Brings the button in line with the selection setDevices() has just made; clicks on a row
    // update it afterwards.
    m_connect->setEnabled(m_selectedIndex.has_value());
}

QCoro::Task<void> SynologyNASDetectionDialog::refreshDevices()
{
    // The dialog can be closed and deleted during the scan, so its members are used again only
    // after this pointer has been checked.
    QPointer<SynologyNASDetectionDialog> self(this);
    m_isScanning = true;
    // Keeps a second scan from being started with the button while this one runs.
    m_refresh->setEnabled(false);
    SynologyDiscoveryService& discovery = m_discovery;
    // A discovery that already runs (the one of start-up) is waited for, not emptied.
    if (!discovery.isDiscovering())
        discovery.clearDiscoveredDevices();
    auto scan = discovery.startDiscovery();
    co_await std::move(scan);
    if (!self)
        co_return;
    // Reads the service's list only after the scan has ended, and replaces the rows and the
    // selection as a whole.
    setDevices(discovery.discoveredDevices());
    m_isScanning = false;
    m_refresh->setEnabled(true);
}

// Appends the port, including the user's edit, to the device's URL as text, so that URL must end
// with the host and carry no port or path of its own. A port such as 70000 makes the address
// invalid. That, a missing opener and an opener returning false all lead to the same message.
void SynologyNASDetectionDialog::launchDSM(const std::shared_ptr<SynologyDevice>& device)
{
    if (device->url.isEmpty())
        return;
    const QUrl address(device->url + QLatin1Char(':') + QString::number(device->dsmPort));
    if (!address.isValid() || !m_openUrl || !m_openUrl(address))
        showSnackBar(this, QStringLiteral("Could not launch ") + device->url);
}

void SynologyNASDetectionDialog::connectWithNimbara()
{
    // The order matters: the optional may be dereferenced only once it is known to hold a value.
    if (!m_selectedIndex || isPlaceholder(*m_selectedIndex) || *m_selectedIndex >= m_devices.size())
        return;
    NasOfferChoice choice;
    // Takes a snapshot of the device, so the choice does not depend on the dialog's rows or on
    // later edits.
    choice.device = m_devices.at(*m_selectedIndex)->toVariantMap();
    choice.connectionMethod = m_connectionMethod;
    choice.disableAutoDetection = m_disableAutoDetection;
    // Must be stored before accept(), which emits finished, where showDialog() collects it.
    m_choice = choice;
    accept();
}
