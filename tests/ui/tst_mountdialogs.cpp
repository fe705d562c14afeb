// The mount dialog and the mount manager on the offscreen platform against the real rclone and
// a real database file: a new mount saved and mounted through FUSE, shown mounted in the
// manager, opened in the file manager and unmounted from it; the defaults of a Windows and a
// Linux host; an edit keeping the saved status; duplicates, refusals and deletions.
#include "awaittask.h"
#include "dialogs.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "temppreferences.h"

#include "connections/connectioncontroller.h"
#include "db/database.h"
#include "db/mount.h"
#include "jobs/alertnotifier.h"
#include "kit/customiconbutton.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "mounts/mountcontroller.h"
#include "mounts/mountdialog.h"
#include "mounts/mountdriver.h"
#include "mounts/mountmanagerdlg.h"
#include "rclone/apicalllog.h"
#include "rclone/apicalllognotifier.h"
#include "platform/fusemounts.h"
#include "remotes/fetchremotelist.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/shellservices.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

const QString kRemote = QStringLiteral("disk");

// What a FUSE mount needs on this machine; empty when it is all there.
QString fuseMissing()
{
    if (!QFile::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("no /dev/fuse on this machine");
    if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("fusermount")).isEmpty())
        return QStringLiteral("neither fusermount3 nor fusermount is installed");
    return {};
}

QString alertMessage()
{
    QDialog* dialog = topDialog();
    if (!dialog)
        return {};
    const QLabel* label = dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"));
    return label ? label->text() : QString();
}

QString alertTitle()
{
    QDialog* dialog = topDialog();
    if (!dialog)
        return {};
    const QLabel* label = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    return label ? label->text() : QString();
}

template <typename T>
T* part(const QWidget* parent, const QString& name)
{
    return parent ? parent->findChild<T*>(name) : nullptr;
}

QByteArray readThrough(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void click(QWidget* widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The manager's row of a saved mount.
QWidget* rowOf(const MountManagerDlg* manager, qint64 id)
{
    for (QWidget* row : manager->findChildren<QWidget*>(QStringLiteral("mountRow"))) {
        if (row->property("mountId").toLongLong() == id && !row->property("mountId").isNull())
            return row;
    }
    return nullptr;
}

} // namespace

// Receives what the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

class TestMountDialogs : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempPreferences> m_preferences;
    std::unique_ptr<QTemporaryDir> m_dbDir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<QWidget> m_window;
    ConnectionInfoPtr m_connection;
    UrlSink m_sink;

    // Selects the shared rclone as a host running `os`; `thisMachine`: as the embedded rclone.
    void select(const QString& os, bool thisMachine)
    {
        m_connection = rcloneConnection();
        m_connection->isInternal = thisMachine;
        API::setConnectionSource([connection = m_connection] { return connection; });
        m_context->core().connections().setSelectedConnection(m_connection);
        // The probe writes the os rclone reports; the host's os is set after it.
        QTRY_VERIFY(m_connection->connected);
        m_connection->setOsDirect(os);
    }

    QString key() const { return m_context->core().connections().selectedConnectionInfo(); }

    // Opens the dialog for a new mount as the explorer and the tray do, once it is ready.
    QPointer<MountDialog> openMountDialog()
    {
        MountDialog::showDialog(m_window.get(), *m_context, -1);
        QPointer<MountDialog> dialog;
        const bool shown = QTest::qWaitFor([&dialog] {
            dialog = qobject_cast<MountDialog*>(visibleDialog(QStringLiteral("mountDialog")));
            return dialog != nullptr;
        });
        if (shown && !QTest::qWaitFor([&dialog] { return !dialog || (dialog->isReady() && dialog->isDriverChecked()); },
                                      10000))
            qWarning("the mount dialog did not get ready");
        return dialog;
    }

    QPointer<MountManagerDlg> openManager()
    {
        MountManagerDlg::showDialog(m_window.get(), *m_context);
        QPointer<MountManagerDlg> manager = qobject_cast<MountManagerDlg*>(visibleDialog("mountManagerDlg"));
        if (manager && manager->isLoading()) {
            QSignalSpy loaded(manager.data(), &MountManagerDlg::loaded);
            loaded.wait(10000);
        }
        return manager;
    }

    // Runs an action of the manager that ends with an alert, and closes the alert.
    QString runManagerAction(MountManagerDlg* manager, QWidget* button, bool closeAlert = true)
    {
        QSignalSpy done(manager, &MountManagerDlg::actionDone);
        click(button);
        if (done.isEmpty())
            done.wait(20000);
        const QString message = alertMessage();
        if (closeAlert && topDialog() && topDialog() != manager)
            topDialog()->accept();
        return message;
    }

    void chooseRemote(MountDialog* dialog, const QString& name)
    {
        auto* combo = part<QComboBox>(dialog, "remoteCombo");
        QVERIFY(combo);
        const int index = combo->findData(name);
        QVERIFY(index >= 0);
        combo->setCurrentIndex(index == combo->currentIndex() ? -1 : combo->currentIndex());
        combo->setCurrentIndex(index);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(RcloneServer::shared().start(&error), qPrintable(error));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init()
    {
        m_preferences = std::make_unique<TempPreferences>();
        m_dbDir = std::make_unique<QTemporaryDir>();
        Preferences::store().setValue(Database::folderSettingKey(), m_dbDir->path());
        m_context = std::make_unique<AppContext>(
            CoreContext::Options{.loadStoredJobGroups = false, .sessionBusNotifications = false});
        selectSharedRclone();
        // A remote of type "local" (the fixture's own remotes are aliases, which are not offered).
        RcloneServer::shared().call(QStringLiteral("config/create"),
                                    QJsonObject{{QStringLiteral("name"), kRemote},
                                                {QStringLiteral("type"), QStringLiteral("local")},
                                                {QStringLiteral("parameters"), QJsonObject()}});
        QVERIFY(awaitTask(m_context->core().remotes().fetchAllRemoteDetails()));
        awaitTask(m_context->core().mounts().init());
        QVERIFY(m_context->core().mounts().mountOptions());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1024, 768);
        m_window->show();
        m_sink.urls.clear();
    }

    void cleanup()
    {
        // Whatever a test mounted goes, whether it passed or not.
        RcloneServer::shared().call(QStringLiteral("mount/unmountall"));
        closeAllDialogs();
        m_window.reset();
        checkNoPasswordLogged();
        m_connection.reset();
        m_context.reset();
        m_dbDir.reset();
        m_preferences.reset();
    }

    // What a new mount starts with on each kind of host.
    void defaultsPerHost_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("thisMachine");
        QTest::addColumn<QString>("parent");  // "-" on a Windows host
        QTest::newRow("windows") << "windows" << false << "-";
        QTest::newRow("linux, another machine") << "linux" << false << "/mnt";
        QTest::newRow("linux, the embedded rclone") << "linux" << true << QString(QDir::homePath() + "/mnt");
    }

    void defaultsPerHost()
    {
        QFETCH(QString, os);
        QFETCH(bool, thisMachine);
        QFETCH(QString, parent);
        select(os, thisMachine);
        const QPointer<MountDialog> dialog = openMountDialog();
        QVERIFY(dialog);
        QVERIFY(MountDialog::isOpen());
        // Only non-alias remotes are offered; the first is chosen with the root as its path.
        QCOMPARE(dialog->remoteItemNames(), QStringList{kRemote});
        QCOMPARE(dialog->selectedRemote(), std::optional<QString>(kRemote));
        QCOMPARE(part<QLineEdit>(dialog, "remotePathField")->text(), QStringLiteral("/"));
        QCOMPARE(part<QLineEdit>(dialog, "folderNameField")->text(), kRemote);
        const MountOptions& options = dialog->mountOptions();
        QVERIFY(!options.mountTypes.isEmpty());
        QCOMPARE(options.selectedMountType, options.mountTypes.first());
        QCOMPARE(part<QComboBox>(dialog, "cacheModeCombo")->currentText(), QStringLiteral("writes"));
        QCOMPARE(part<QLineEdit>(dialog, "cacheMaxSizeField")->text(), QStringLiteral("1073741824"));
        QCOMPARE(part<QLineEdit>(dialog, "cacheMaxAgeField")->text(), QStringLiteral("3600000000000"));
        QCOMPARE(part<QLineEdit>(dialog, "dirCacheTimeField")->text(), QStringLiteral("300000000000"));
        QVERIFY(part<QLabel>(dialog, "cacheMaxSizeDescription")->text().endsWith("(1.00 GB)"));
        QVERIFY(part<QLabel>(dialog, "cacheMaxAgeDescription")->text().endsWith("(60.00 minutes)"));
        QVERIFY(part<QLabel>(dialog, "dirCacheTimeDescription")->text().endsWith("(5.00 minutes)"));
        for (const char* box : {"networkModeCheck", "readOnlyCheck", "allowOtherCheck", "autoMountCheck"})
            QVERIFY2(!part<QCheckBox>(dialog, box)->isChecked(), box);
        QVERIFY(!part<QWidget>(dialog, "advancedOptions")->isVisible());
        QVERIFY(part<QWidget>(dialog, "saveAndMountButton"));

        if (os == QLatin1String("windows")) {
            QVERIFY(dialog->isWindowsHost());
            QCOMPARE(dialog->selectedDrive(), std::optional<QString>(QStringLiteral("Auto:")));
            auto* drives = part<QComboBox>(dialog, "driveCombo");
            QVERIFY(drives);
            QCOMPARE(drives->count(), 27);
            QCOMPARE(drives->currentData().toString(), QStringLiteral("Auto:"));
            QVERIFY(!dialog->isFolderMode());
            QVERIFY(!part<QLineEdit>(dialog, "targetPathField")->isVisible());
            QVERIFY(part<QCheckBox>(dialog, "folderModeCheck")->isVisible());
            QVERIFY(!part<QWidget>(dialog, "permissionsRow"));
        } else {
            QVERIFY(!dialog->isWindowsHost());
            QVERIFY(!part<QComboBox>(dialog, "driveCombo"));
            QCOMPARE(part<QLineEdit>(dialog, "targetPathField")->text(), parent);
            QVERIFY(part<QWidget>(dialog, "permissionsRow"));
            QCOMPARE(part<QLineEdit>(dialog, "dirPermsField")->text(), QStringLiteral("777"));
            QCOMPARE(part<QLineEdit>(dialog, "filePermsField")->text(), QStringLiteral("666"));
        }
        // On this machine the driver check looks for FUSE and says how to install it.
        if (thisMachine && !mountdriver::isFuseInstalled()) {
            QCOMPARE(alertMessage(), AppLocalizations::of().fuseNotInstalled());
            topDialog()->accept();
        }
        // The advanced options show on request.
        click(part<QWidget>(dialog, "advancedToggle"));
        QVERIFY(part<QWidget>(dialog, "advancedOptions")->isVisible());
        QVERIFY(!topDialog());

        // A second open while this one is shown does nothing.
        MountDialog::showDialog(m_window.get(), *m_context, -1);
        QTest::qWait(50);
        QCOMPARE(m_window->findChildren<MountDialog*>().size(), 1);
    }

    // The whole way through FUSE: "Save and mount" creates the folder, saves the mount and
    // mounts it; the manager shows it mounted, opens its folder (only on this machine) and
    // unmounts it.
    void saveAndMountThenManage()
    {
        const QString missing = fuseMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE is not available: ") + missing));
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/hello.txt", "hello through the mount");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString mountPoint = base.path() + "/docs";
        select(QStringLiteral("linux"), true);

        QPointer<MountDialog> dialog = openMountDialog();
        QVERIFY(dialog);
        // No driver notice: this machine has FUSE.
        QVERIFY(!topDialog());
        chooseRemote(dialog, kRemote);
        part<QLineEdit>(dialog, "remotePathField")->setText(rclone.folder("left") + "/docs");
        part<QLineEdit>(dialog, "targetPathField")->setText(base.path());
        auto* folderName = part<QLineEdit>(dialog, "folderNameField");
        folderName->clear();
        QTest::keyClicks(folderName, "../docs");
        click(part<QWidget>(dialog, "saveAndMountButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(alertMessage(), AppLocalizations::of().mountSuccess(), 10000);
        QCOMPARE(alertTitle(), QString(AppLocalizations::of().mount() + " (" + mountPoint + ")"));
        topDialog()->accept();
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/hello.txt"), QByteArray("hello through the mount"), 10000);

        QList<Mount> saved = awaitTask(Mount::getAll());
        QCOMPARE(saved.size(), 1);
        const Mount& record = saved.first();
        QCOMPARE(record.rcloneInfo.value(), key());
        QCOMPARE(record.remoteName.value(), kRemote);
        QCOMPARE(record.mountPoint.value(), mountPoint);
        // The row says what the mount did at once, before any refresh.
        QCOMPARE(record.status.value(), QStringLiteral("mounted"));
        QCOMPARE(record.allowNonEmpty.value(), 1);
        QCOMPARE(record.vfsCacheMode.value(), QStringLiteral("writes"));
        QCOMPARE(record.vfsDirPerms.value(), QStringLiteral("777"));
        const qint64 id = record.id.value();

        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QWidget* row = rowOf(manager, id);
        QVERIFY(row);
        QCOMPARE(part<QLabel>(row, "rowStatus")->text(), QStringLiteral("Status: mounted"));
        QCOMPARE(part<QLabel>(row, "rowTitle")->toolTip(),
                 QString(kRemote + ':' + rclone.folder("left") + "/docs -> " + mountPoint));
        QCOMPARE(awaitTask(Mount::getMount(id))->status.value(), QStringLiteral("mounted"));
        QVERIFY(!part<QWidget>(row, "mountButton"));
        auto* edit = part<CustomIconButton>(row, "editButton");
        auto* remove = part<CustomIconButton>(row, "deleteButton");
        QVERIFY(edit->isDisabled() && remove->isDisabled());
        QCOMPARE(edit->toolTip(), AppLocalizations::of().cannotEditMounted());
        QCOMPARE(remove->toolTip(), AppLocalizations::of().cannotDeleteMounted());
        QVERIFY(!part<CustomIconButton>(row, "openButton")->isDisabled());

        // Open hands the mount folder to the desktop.
        click(part<QWidget>(row, "openButton"));
        QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(mountPoint)});
        // Another machine's folder is not opened: the user is told instead.
        m_connection->isInternal = false;
        const QString refused = runManagerAction(manager, part<QWidget>(row, "openButton"));
        QCOMPARE(refused, QString(AppLocalizations::of().failedToOpenMountPath() + ": " + mountPoint));
        QCOMPARE(m_sink.urls.size(), 1);
        m_connection->isInternal = true;

        const QString unmounted = runManagerAction(manager, part<QWidget>(row, "unmountButton"));
        QCOMPARE(unmounted, AppLocalizations::of().unmountSuccess());
        QVERIFY(!QFile::exists(mountPoint + "/hello.txt"));
        row = rowOf(manager, id);
        QVERIFY(row);
        QCOMPARE(part<QLabel>(row, "rowStatus")->text(), QStringLiteral("Status: unmounted"));
        QVERIFY(part<QWidget>(row, "mountButton"));
        QVERIFY(part<CustomIconButton>(row, "openButton")->isDisabled());
        QCOMPARE(awaitTask(Mount::getMount(id))->status.value(), QStringLiteral("unmounted"));

        // Mounted again from the manager, then everything unmounted at once.
        QCOMPARE(runManagerAction(manager, part<QWidget>(row, "mountButton")), AppLocalizations::of().mountSuccess());
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(mountPoint + "/hello.txt"), QByteArray("hello through the mount"), 10000);
        QCOMPARE(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QStringLiteral("Status: mounted"));
        QCOMPARE(runManagerAction(manager, part<QWidget>(manager, "unmountAllButton")),
                 AppLocalizations::of().unmountAllSuccess());
        QCOMPARE(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QStringLiteral("Status: unmounted"));
    }

    // An edit loads the saved values, keeps the saved status and last error, and writes the
    // changed ones; a folder mount of a Windows host opens in folder mode.
    void editKeepsTheStatus()
    {
        select(QStringLiteral("windows"), false);
        Mount mount;
        mount.rcloneInfo = key();
        mount.remoteName = kRemote;
        mount.remotePath = QStringLiteral("/Photos");
        mount.mountPoint = QStringLiteral("C:/Users/ann/Cloud");
        mount.mountCmdType = QStringLiteral("mount");
        mount.vfsCacheMode = QStringLiteral("full");
        mount.vfsCacheMaxSize = QStringLiteral("536870912");
        mount.readOnly = qint64(1);
        mount.autoMount = qint64(1);
        const qint64 id = awaitTask(Mount::insert(mount));
        awaitTask(Mount::updateStatus(id, QStringLiteral("error"), QStringLiteral("Mount command failed")));

        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QWidget* row = rowOf(manager, id);
        QVERIFY(row);
        QCOMPARE(part<QLabel>(row, "rowStatus")->text(), QStringLiteral("Status: error - Mount command failed"));
        click(part<QWidget>(row, "editButton"));
        QPointer<MountDialog> dialog;
        QTRY_VERIFY(visibleDialog(QStringLiteral("mountDialog")));
        dialog = qobject_cast<MountDialog*>(visibleDialog(QStringLiteral("mountDialog")));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isReady() && dialog->isDriverChecked());
        QVERIFY(!dialog->isLoading() && dialog->isEditMode());
        QVERIFY(!part<QWidget>(dialog, "saveAndMountButton"));
        QCOMPARE(part<QAbstractButton>(dialog, "saveButton")->text(), AppLocalizations::of().saveChanges());
        QCOMPARE(dialog->selectedRemote(), std::optional<QString>(kRemote));
        QCOMPARE(part<QLineEdit>(dialog, "remotePathField")->text(), QStringLiteral("/Photos"));
        QVERIFY(dialog->isFolderMode());
        QCOMPARE(dialog->selectedDrive(), std::optional<QString>(QStringLiteral("C:/")));
        QCOMPARE(part<QLineEdit>(dialog, "targetPathField")->text(), QStringLiteral("Users/ann"));
        QCOMPARE(part<QLineEdit>(dialog, "folderNameField")->text(), QStringLiteral("Cloud"));
        QCOMPARE(part<QComboBox>(dialog, "cacheModeCombo")->currentText(), QStringLiteral("full"));
        QVERIFY(part<QLabel>(dialog, "cacheMaxSizeDescription")->text().endsWith("(512.00 MB)"));
        // Absent texts stay empty, with an empty pair of brackets.
        QCOMPARE(part<QLineEdit>(dialog, "cacheMaxAgeField")->text(), QString());
        QVERIFY(part<QLabel>(dialog, "cacheMaxAgeDescription")->text().endsWith("( minutes)"));
        QVERIFY(part<QCheckBox>(dialog, "readOnlyCheck")->isChecked());
        QVERIFY(part<QCheckBox>(dialog, "autoMountCheck")->isChecked());

        part<QLineEdit>(dialog, "volumeNameField")->setText(QStringLiteral("Pictures"));
        QSignalSpy done(manager.data(), &MountManagerDlg::actionDone);
        click(part<QWidget>(dialog, "saveButton"));
        QVERIFY(done.wait(10000));
        QTRY_VERIFY(!dialog);
        const std::optional<Mount> stored = awaitTask(Mount::getMount(id));
        QVERIFY(stored);
        QCOMPARE(stored->status.value(), QStringLiteral("error"));
        QCOMPARE(stored->lastError.value(), QStringLiteral("Mount command failed"));
        QCOMPARE(stored->volumeName.value(), QStringLiteral("Pictures"));
        QCOMPARE(stored->mountPoint.value(), QStringLiteral("C:/Users/ann/Cloud"));
        QCOMPARE(stored->vfsFilePerms.value(), QString());
        QCOMPARE(stored->allowNonEmpty.value(), 0);
        QCOMPARE(awaitTask(Mount::getAll()).size(), 1);
        QCOMPARE(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QStringLiteral("Status: error - Mount command failed"));
    }

    // "Auto:" saves the highest free letter; saving the same place again adds no record.
    void windowsDriveLetterAndDuplicates()
    {
        select(QStringLiteral("windows"), false);
        for (int round = 0; round < 2; ++round) {
            const QPointer<MountDialog> dialog = openMountDialog();
            QVERIFY(dialog);
            QSignalSpy finished(dialog.data(), &QDialog::finished);
            // The first round's mount took Z:; the second chooses it by hand.
            if (round == 1) {
                auto* drives = part<QComboBox>(dialog, "driveCombo");
                QTRY_COMPARE(dialog->driveStatus().value("Z:"), kRemote);
                drives->setCurrentIndex(drives->findData(QStringLiteral("Z:")));
            }
            click(part<QWidget>(dialog, "saveButton"));
            QVERIFY(finished.wait(10000));
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        }
        const QList<Mount> saved = awaitTask(Mount::getAll());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().mountPoint.value(), QStringLiteral("Z:"));
        QCOMPARE(saved.first().vfsDirPerms.value(), QString());
    }

    // A new mount of a place already saved with other options asks first: Cancel keeps the
    // dialog open and the saved options; Replace saves the form's options over them.
    void samePlaceWithOtherOptionsAsksFirst()
    {
        auto& rclone = RcloneServer::shared();
        select(QStringLiteral("linux"), false);
        const auto fillTarget = [&rclone](MountDialog* dialog) {
            part<QLineEdit>(dialog, "targetPathField")->setText(rclone.folder("left"));
            part<QLineEdit>(dialog, "folderNameField")->setText(QStringLiteral("place"));
        };
        QPointer<MountDialog> dialog = openMountDialog();
        QVERIFY(dialog);
        fillTarget(dialog);
        QSignalSpy firstSaved(dialog.data(), &QDialog::finished);
        click(part<QWidget>(dialog, "saveButton"));
        QVERIFY(firstSaved.wait(10000));
        QList<Mount> saved = awaitTask(Mount::getAll());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().readOnly.value(), 0);

        dialog = openMountDialog();
        QVERIFY(dialog);
        fillTarget(dialog);
        part<QCheckBox>(dialog, "readOnlyCheck")->setChecked(true);
        const AppLocalizations& l10n = AppLocalizations::of();
        const QString question = l10n.mountSavedWithOtherOptions(kRemote, rclone.folder("left") + "/place");
        for (const QString& answer : {l10n.cancel(), l10n.replace()}) {
            click(part<QWidget>(dialog, "saveButton"));
            QTRY_COMPARE_WITH_TIMEOUT(alertMessage(), question, 10000);
            QCOMPARE(alertTitle(), l10n.replaceSavedMount());
            QSignalSpy finished(dialog.data(), &QDialog::finished);
            QAbstractButton* button = nullptr;
            for (QAbstractButton* candidate : topDialog()->findChildren<QAbstractButton*>()) {
                if (candidate->text() == answer)
                    button = candidate;
            }
            QVERIFY(button);
            button->click();
            if (answer == l10n.cancel()) {
                QTRY_VERIFY(!topDialog() || topDialog() == dialog);
                QVERIFY(dialog && dialog->isVisible());
                QCOMPARE(awaitTask(Mount::getAll()).first().readOnly.value(), 0);
            } else {
                QVERIFY(finished.wait(10000));
                QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
            }
        }
        saved = awaitTask(Mount::getAll());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().readOnly.value(), 1);
    }

    // Refusals keep the dialog open and save nothing.
    void refusalsSaveNothing()
    {
        auto& rclone = RcloneServer::shared();
        select(QStringLiteral("linux"), false);
        rclone.writeFile("left", "full/file.txt", "x");
        QPointer<MountDialog> dialog = openMountDialog();
        QVERIFY(dialog);
        part<QLineEdit>(dialog, "targetPathField")->setText(rclone.folder("left"));
        part<QLineEdit>(dialog, "folderNameField")->setText(QStringLiteral("full"));
        click(part<QWidget>(dialog, "saveButton"));
        QTRY_COMPARE_WITH_TIMEOUT(alertMessage(), AppLocalizations::of().mountPointNotEmpty(rclone.folder("left") + "/full"),
                                  10000);
        topDialog()->accept();
        part<QLineEdit>(dialog, "folderNameField")->setText(QStringLiteral(".."));
        click(part<QWidget>(dialog, "saveButton"));
        QTRY_COMPARE(alertMessage(), AppLocalizations::of().mountFolderNameRequired());
        QCOMPARE(alertTitle(), AppLocalizations::of().validationError());
        topDialog()->accept();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(awaitTask(Mount::getAll()).isEmpty());

        // An absent folder is made on the rclone host.
        part<QLineEdit>(dialog, "folderNameField")->setText(QStringLiteral("fresh"));
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        click(part<QWidget>(dialog, "saveButton"));
        QVERIFY(finished.wait(10000));
        QVERIFY(QFileInfo(rclone.folder("left") + "/fresh").isDir());
        QCOMPARE(awaitTask(Mount::getAll()).first().mountPoint.value(), QString(rclone.folder("left") + "/fresh"));
    }

    // The play button goes through the same mount point checks as the dialog: a folder with
    // something in it is refused with the reason, which the row shows too. The embedded rclone
    // ending under the open manager is told with the folders it no longer serves.
    void managerSaysWhyAndWhatWasUnmounted()
    {
        select(QStringLiteral("linux"), true);
        QTemporaryDir full;
        QVERIFY(full.isValid());
        QFile mine(full.path() + "/mine.txt");
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.close();
        Mount mount;
        mount.rcloneInfo = key();
        mount.remoteName = kRemote;
        mount.remotePath = RcloneServer::shared().folder("left");
        mount.mountPoint = full.path();
        mount.mountCmdType = QStringLiteral("mount");
        const qint64 id = awaitTask(Mount::insert(mount));

        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        const QString reason = AppLocalizations::of().mountPointNotEmpty(full.path());
        QCOMPARE(runManagerAction(manager, part<QWidget>(rowOf(manager, id), "mountButton")),
                 QString(AppLocalizations::of().failedMount() + "\n\n" + reason));
        QTRY_COMPARE(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QString("Status: error - " + reason));
        QVERIFY(QFile::exists(full.path() + "/mine.txt"));

        Q_EMIT m_context->core().mounts().embeddedMountsReleased({QStringLiteral("/mnt/a"), QStringLiteral("/mnt/b")});
        QTRY_COMPARE(alertMessage(), AppLocalizations::of().mountsUnmountedAfterStop(QStringLiteral("/mnt/a\n/mnt/b")));
        topDialog()->accept();
    }

    // "Unmount all" from the manager and from the tray: a folder that stays in use is named
    // with the reason, the others are unmounted and the manager's list says so; once the
    // folder is free, it goes too.
    void unmountAllNamesAFolderInUse()
    {
        const QString missing = fuseMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE is not available: ") + missing));
        auto& rclone = RcloneServer::shared();
        rclone.writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        select(QStringLiteral("linux"), true);
        MountController& mounts = m_context->core().mounts();
        const QStringList points{base.path() + "/one", base.path() + "/two"};
        QList<qint64> ids;
        for (const QString& point : points) {
            QVERIFY(QDir().mkpath(point));
            Mount mount;
            mount.rcloneInfo = key();
            mount.remoteName = kRemote;
            mount.remotePath = rclone.folder("left") + "/docs";
            mount.mountPoint = point;
            mount.mountCmdType = QStringLiteral("mount");
            mount.id = awaitTask(Mount::insert(mount));
            ids.append(mount.id.value());
            QVERIFY(awaitTask(mounts.mountRemote(mount, ViewHandle::alwaysShown())));
            QTRY_COMPARE_WITH_TIMEOUT(readThrough(point + "/hello.txt"), QByteArray("hello"), 10000);
        }
        QFile held(points.first() + "/hello.txt");
        QVERIFY(held.open(QIODevice::ReadOnly));
        const AppLocalizations& l10n = AppLocalizations::of();
        const QString inUse = QString(l10n.unmountAllFailed() + "\n\n" + l10n.mountPointInUse(points.first()));

        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QCOMPARE(runManagerAction(manager, part<QWidget>(manager, "unmountAllButton")), inUse);
        QVERIFY(fusemounts::isMountPoint(points.first()));
        QVERIFY(!fusemounts::isMountPoint(points.last()));
        // The list shows what is mounted now.
        QCOMPARE(part<QLabel>(rowOf(manager, ids.first()), "rowStatus")->text(), QStringLiteral("Status: mounted"));
        QCOMPARE(part<QLabel>(rowOf(manager, ids.last()), "rowStatus")->text(), QStringLiteral("Status: unmounted"));
        manager->reject();

        // The tray's entry, as the running application wires it, once the saved statuses are
        // brought up to date as its menu does.
        compositionroot::wireServices(*m_context);
        awaitTask(mounts.configuredMounts());
        awaitTask(m_context->shellServices().unmountAll());
        QCOMPARE(m_context->core().alerts().state().message, inUse);
        QVERIFY(fusemounts::isMountPoint(points.first()));
        held.close();
        awaitTask(m_context->shellServices().unmountAll());
        QVERIFY(!fusemounts::isMountPoint(points.first()));
    }

    // The tray's "Unmount all" sends the selected connection's mounts only: the one request is
    // the selected rclone's own Unmount all, a row another connection saved as mounted is not
    // sent to it, and stays as it is.
    void trayUnmountAllKeepsToTheSelectedConnection()
    {
        select(QStringLiteral("linux"), true);
        compositionroot::wireServices(*m_context);
        Mount elsewhere;
        elsewhere.rcloneInfo = QStringLiteral("http://10.0.0.2:5572_(linux)");
        elsewhere.remoteName = kRemote;
        elsewhere.mountPoint = QStringLiteral("/mnt/elsewhere");
        elsewhere.status = QStringLiteral("mounted");
        const qint64 id = awaitTask(Mount::insert(elsewhere));
        m_context->core().callLog().clearLogs();

        awaitTask(m_context->shellServices().unmountAll());
        int unmounts = 0;
        for (const APICallLog& entry : m_context->core().callLog().state())
            unmounts += entry.name == QLatin1String("Unmount") ? 1 : 0;
        QCOMPARE(unmounts, 1);
        QVERIFY(!m_context->core().alerts().state().visible);
        QCOMPARE(awaitTask(Mount::getMount(id))->status.value(), QStringLiteral("mounted"));
    }

    // The tray's Unmount all is the manager's: it asks rclone and the kernel, not the saved
    // status. A folder the kernel holds whose row reads "unmounted" is unmounted when the
    // selected rclone serves it, and named as still mounted when another rclone does.
    void trayUnmountAllAsksRcloneAndTheKernel_data()
    {
        QTest::addColumn<bool>("servedBySelected");
        QTest::newRow("served by the selected rclone") << true;
        QTest::newRow("held through another rclone") << false;
    }
    void trayUnmountAllAsksRcloneAndTheKernel()
    {
        QFETCH(bool, servedBySelected);
        const QString missing = fuseMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE is not available: ") + missing));
        RcloneServer other;
        RcloneServer* server = &RcloneServer::shared();
        if (!servedBySelected) {
            QString error;
            QVERIFY2(other.start(&error), qPrintable(error));
            server = &other;
        }
        server->writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Unmounted before the folder goes, so that it can be removed.
        auto unmountAll = qScopeGuard([server] { server->call(QStringLiteral("mount/unmountall")); });
        select(QStringLiteral("linux"), true);
        compositionroot::wireServices(*m_context);
        const QString docs = server->folder("left") + QStringLiteral("/docs");
        Mount saved;
        saved.rcloneInfo = key();
        saved.remoteName = kRemote;
        saved.remotePath = docs;
        saved.mountPoint = base.path();
        saved.mountCmdType = QStringLiteral("mount");
        saved.status = QStringLiteral("unmounted");
        awaitTask(Mount::insert(saved));
        server->call(QStringLiteral("mount/mount"), QJsonObject{{QStringLiteral("fs"), docs},
                                                                {QStringLiteral("mountPoint"), base.path()},
                                                                {QStringLiteral("mountType"), QStringLiteral("mount")}});
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(base.path() + "/hello.txt"), QByteArray("hello"), 10000);

        awaitTask(m_context->shellServices().unmountAll());
        const AlertState alert = m_context->core().alerts().state();
        if (servedBySelected) {
            QTRY_VERIFY_WITH_TIMEOUT(!fusemounts::isMountPoint(base.path()), 10000);
            QVERIFY2(!alert.visible, qPrintable(alert.message));
        } else {
            QVERIFY(fusemounts::isMountPoint(base.path()));
            QVERIFY(alert.visible);
            QVERIFY2(alert.message.contains(AppLocalizations::of().mountPointStillMounted(base.path())),
                     qPrintable(alert.message));
        }
    }

    // The automatic mounts after the embedded rclone came back (as after an "Unmount all" cut
    // by its end) show in the open manager without a reload by hand.
    void managerShowsTheAutoMountsAfterARestart()
    {
        const QString missing = fuseMissing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("FUSE is not available: ") + missing));
        RcloneServer::shared().writeFile("left", "docs/hello.txt", "hello");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // Unmounted before the folders go, so that they can be removed.
        auto unmountAll = qScopeGuard([] { RcloneServer::shared().call(QStringLiteral("mount/unmountall")); });
        select(QStringLiteral("linux"), true);
        Mount mount;
        mount.rcloneInfo = key();
        mount.remoteName = kRemote;
        mount.remotePath = RcloneServer::shared().folder("left") + "/docs";
        mount.mountPoint = base.path();
        mount.mountCmdType = QStringLiteral("mount");
        mount.autoMount = qint64(1);
        mount.status = QStringLiteral("unmounted");
        const qint64 id = awaitTask(Mount::insert(mount));
        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QCOMPARE(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QStringLiteral("Status: unmounted"));

        awaitTask(m_context->core().mounts().autoMount(0, ViewHandle::alwaysShown()));
        QTRY_COMPARE_WITH_TIMEOUT(readThrough(base.path() + "/hello.txt"), QByteArray("hello"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(rowOf(manager, id), "rowStatus")->text(), QStringLiteral("Status: mounted"),
                                  10000);
    }

    // Delete asks first; cancelling keeps the row; a delete that does not happen says so.
    void deleteFromTheManager()
    {
        select(QStringLiteral("linux"), false);
        Mount mount;
        mount.rcloneInfo = key();
        mount.remoteName = kRemote;
        mount.mountPoint = QStringLiteral("/mnt/none");
        const qint64 kept = awaitTask(Mount::insert(mount));
        mount.mountPoint = QStringLiteral("/mnt/gone");
        const qint64 gone = awaitTask(Mount::insert(mount));

        QPointer<MountManagerDlg> manager = openManager();
        QVERIFY(manager);
        QCOMPARE(manager->mounts().size(), 2);
        QCOMPARE(part<QLabel>(rowOf(manager, kept), "rowStatus")->text(), QStringLiteral("Status: configured"));

        auto answer = [](const QString& label) {
            QTRY_VERIFY(topDialog() && topDialog()->findChild<QAbstractButton*>("choiceButton"));
            for (QAbstractButton* button : topDialog()->findChildren<QAbstractButton*>("choiceButton")) {
                if (button->text() == label) {
                    button->click();
                    return;
                }
            }
            QFAIL(qPrintable("no button " + label));
        };
        QSignalSpy done(manager.data(), &MountManagerDlg::actionDone);
        click(part<QWidget>(rowOf(manager, kept), "deleteButton"));
        answer(AppLocalizations::of().cancel());
        QVERIFY(done.wait(10000));
        QCOMPARE(awaitTask(Mount::getAll()).size(), 2);

        click(part<QWidget>(rowOf(manager, kept), "deleteButton"));
        answer(AppLocalizations::of().delete_());
        QVERIFY(done.wait(10000));
        QCOMPARE(alertMessage(), AppLocalizations::of().mountConfigDeleted());
        topDialog()->accept();
        QCOMPARE(manager->mounts().size(), 1);

        // The row went behind the manager's back: the delete fails and says so.
        QVERIFY(awaitTask(Mount::remove(gone)));
        click(part<QWidget>(rowOf(manager, gone), "deleteButton"));
        answer(AppLocalizations::of().delete_());
        QVERIFY(done.wait(10000));
        QCOMPARE(alertMessage(), AppLocalizations::of().failedToDeleteMountConfig());
        topDialog()->accept();
        QVERIFY(manager->mounts().isEmpty());
        QVERIFY(part<QLabel>(manager, "noSavedMountsLabel")->isVisible());
    }
};

NIMBARA_TEST_MAIN(TestMountDialogs)
#include "tst_mountdialogs.moc"
