// The NAS dialog over devices a real discovery found on loopback addresses.
#include "remotes/synologynasdetectiondialog.h"

#include "awaittask.h"
#include "loopbacknas.h"

#include "kit/snackbar.h"
#include "remotes/synologydiscoveryservice.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Reads the row's strings from the device model, not from its labels, in the order name, ip, mac.
// The caller compares them as one list, so the order matters; the row must exist, as at() does not
// accept an index out of range.
QStringList rowTexts(SynologyNASDetectionDialog& dialog, int row)
{
    QStringList texts;
    // The braces make a list of one copied device, so the loop body runs once.
    for (const SynologyDevice& device : {*dialog.devices().at(row)})
        texts << device.name << device.ip << device.mac;
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Every test builds its own discovery and dialog, so none depends on another. Widgets
// are looked up by object name, with the row number at the end for those of a row; renaming one
// makes findChild return null.
class TestSynologyNasDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutDevicesShowsThePlaceholder()
    {
        auto discovery = loopbackNasDiscovery({});
        SynologyNASDetectionDialog dialog(*discovery, false, {});
        // An empty discovery still gives one row, the placeholder, so a size of 1 does not mean a
        // device was found.
        QCOMPARE(dialog.devices().size(), 1);
        QCOMPARE(rowTexts(dialog, 0), (QStringList{QStringLiteral("No NAS found"), QStringLiteral("N/A"), QStringLiteral("N/A")}));
        QVERIFY(!dialog.selectedIndex());
        QVERIFY(!dialog.findChild<QRadioButton*>(QStringLiteral("selectRow0"))->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->isEnabled());
        // The placeholder has no page to open.
        int opened = 0;
        SynologyNASDetectionDialog counting(*discovery, false, [&opened](const QUrl&) { return bool(++opened); });
        counting.findChild<QPushButton*>(QStringLiteral("openDsm0"))->click();
        QCOMPARE(opened, 0);
    }

    void withDevicesSelectsTheFirstAndReturnsTheChoice_data()
    {
        QTest::addColumn<bool>("autoDetectionOff");
        QTest::addColumn<bool>("tickFooter");
        // The expected flag is autoDetectionOff || tickFooter: false for this row and true for the
        // other two. Ticking is not combined with detection off, where the box starts checked and
        // a click would clear it.
        QTest::newRow("detection on, footer left") << false << false;
        QTest::newRow("detection on, footer ticked") << false << true;
        QTest::newRow("detection off") << true << false;
    }
    void withDevicesSelectsTheFirstAndReturnsTheChoice()
    {
        QFETCH(bool, autoDetectionOff);
        QFETCH(bool, tickFooter);
        auto discovery = loopbackNasDiscovery({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")});
        SynologyNASDetectionDialog dialog(*discovery, autoDetectionOff, {});
        QCOMPARE(dialog.devices().size(), 2);
        QCOMPARE(dialog.selectedIndex(), std::optional<int>(0));
        QCOMPARE(dialog.connectionMethod(), QStringLiteral("WebDAV"));
        auto* footer = dialog.findChild<QCheckBox*>(QStringLiteral("disableAutoDetection"));
        QCOMPARE(footer->isChecked(), autoDetectionOff);
        if (tickFooter)
            footer->click();
        // The second row and SFTP both differ from the preselected row 0 and WebDAV, so a dialog
        // that returned its defaults would fail below.
        dialog.findChild<QRadioButton*>(QStringLiteral("selectRow1"))->click();
        dialog.findChild<QComboBox*>(QStringLiteral("connectionMethod"))->setCurrentText(QStringLiteral("SFTP"));
        dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // QVERIFY leaves the test on failure, so an empty choice is never dereferenced below.
        QVERIFY(dialog.choice());
        QCOMPARE(dialog.choice()->connectionMethod, QStringLiteral("SFTP"));
        QCOMPARE(dialog.choice()->device.value(QStringLiteral("ip")).toString(), QStringLiteral("127.0.0.3"));
        QCOMPARE(dialog.choice()->device.value(QStringLiteral("name")).toString(), QStringLiteral("Synology-3"));
        QCOMPARE(dialog.choice()->disableAutoDetection, autoDetectionOff || tickFooter);
    }

    void dsmPortFollowsTheFieldAndStaysWithTheDevice()
    {
        auto discovery = loopbackNasDiscovery({QStringLiteral("127.0.0.2")});
        // Declared before both dialogs, whose opener writes to it by reference.
        QList<QUrl> opened;
        auto opener = [&opened](const QUrl& url) {
            opened.append(url);
            return true;
        };
        {
            // This dialog is destroyed at the end of the block, so the second one cannot read the
            // port from its field.
            SynologyNASDetectionDialog dialog(*discovery, false, opener);
            auto* port = dialog.findChild<QLineEdit*>(QStringLiteral("dsmPort0"));
            // Text that is not a number leaves the device's port at 5001; the valid 5002 then
            // replaces it.
            port->setText(QStringLiteral("50x2"));
            QCOMPARE(dialog.devices().at(0)->dsmPort, 5001);
            port->setText(QStringLiteral("5002"));
            dialog.findChild<QPushButton*>(QStringLiteral("openDsm0"))->click();
        }
        // Reopened before the next discovery, the device keeps its port.
        SynologyNASDetectionDialog again(*discovery, false, opener);
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("dsmPort0"))->text(), QStringLiteral("5002"));
        again.findChild<QPushButton*>(QStringLiteral("openDsm0"))->click();
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.2:5002")), QUrl(QStringLiteral("https://127.0.0.2:5002"))}));
    }

    void anAddressNothingOpensSaysSo()
    {
        auto discovery = loopbackNasDiscovery({QStringLiteral("127.0.0.2")});
        QWidget window;
        window.resize(1000, 700);
        window.show();
        // On the heap because closing deletes it; the opener returns false to stand for a failed
        // launch.
        auto* dialog = new SynologyNASDetectionDialog(*discovery, false, [](const QUrl&) { return false; }, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->findChild<QPushButton*>(QStringLiteral("openDsm0"))->click();
        QStringList shown;
        // Both the window and the dialog are searched, since either may hold the bar. Finding one
        // twice does no harm, as only its presence is tested.
        for (SnackBar* bar : window.window()->findChildren<SnackBar*>())
            shown.append(bar->text());
        for (SnackBar* bar : dialog->findChildren<SnackBar*>())
            shown.append(bar->text());
        // contains() compares whole entries, so the message must end with the address, without a
        // port.
        QVERIFY2(shown.contains(QStringLiteral("Could not launch https://127.0.0.2")), qPrintable(shown.join('|')));
        dialog->close();
    }

    void rescanShowsTheNewDevicesAndTheCloseIconGivesNoChoice()
    {
        // A service whose last discovery was emptied; the rescan asks the network again.
        auto found = loopbackNasDiscovery({QStringLiteral("127.0.0.2")});
        found->clearDiscoveredDevices();
        SynologyNASDetectionDialog empty(*found, false, {});
        QVERIFY(!empty.selectedIndex());
        auto scan = empty.refreshDevices();
        // The scan is already under way when refreshDevices() returns, so the busy state is
        // checked before waiting for it.
        QVERIFY(empty.isScanning());
        QVERIFY(!empty.findChild<QToolButton*>(QStringLiteral("rescanButton"))->isEnabled());
        awaitTask(std::move(scan));
        QVERIFY(!empty.isScanning());
        // The placeholder also counts as one row; the address on the next line tells the found
        // device from it.
        QCOMPARE(empty.devices().size(), 1);
        QCOMPARE(empty.devices().at(0)->ip, QStringLiteral("127.0.0.2"));
        QCOMPARE(empty.selectedIndex(), std::optional<int>(0));
        QVERIFY(empty.findChild<QPushButton*>(QStringLiteral("connectButton"))->isEnabled());

        empty.findChild<QToolButton*>(QStringLiteral("closeButton"))->click();
        QCOMPARE(empty.result(), int(QDialog::Rejected));
        // Row 0 is still selected here, so a selection alone must not count as a choice.
        QVERIFY(!empty.choice());
    }
};

NIMBARA_TEST_MAIN(TestSynologyNasDialog)
#include "tst_synologynasdialog.moc"
