// Window geometry per display configuration: the saved text, its parse rules, restoring with
// the saved or the default placement kept on the display, start minimised, and the save 2
// seconds (here shortened) after the last of a burst of window events, in the main window
// only; the main window's close button with and without a tray. Runs on two offscreen
// displays of its own (see main()).
#include "temppreferences.h"

#include "jobs/corestatsnotifier.h"
#include "kit/dlgutil.h"
#include "l10n/applocalizations.h"
#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/compositionroot.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"
#include "shell/nimbara.h"
#include "testdisplays.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <optional>

Q_DECLARE_METATYPE(std::optional<WindowPositionAndSize>)

namespace {
// The context of window `windowId` of a process of `version`.
std::unique_ptr<AppContext> windowContext(int windowId, const QString& version = QStringLiteral("0.0.0"))
{
    CoreContext::Options options{.loadStoredJobGroups = false, .sessionBusNotifications = false};
    options.process.windowId = windowId;
    options.process.serverPort = 0;
    options.process.appVersion = version;
    return std::make_unique<AppContext>(options);
}
} // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_prefs = std::make_unique<TempPreferences>();
    }
    void cleanup()
    {
        m_prefs.reset();
    }

    void parseWindowInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<WindowPositionAndSize>>("expected");
        using G = WindowPositionAndSize;
        QTest::newRow("saved form") << QStringLiteral("100.0-50.0-1024.0-768.0") << std::optional<G>(G{100, 50, 1024, 768});
        QTest::newRow("integers") << QStringLiteral("1-2-3-4") << std::optional<G>(G{1, 2, 3, 4});
        QTest::newRow("fractions") << QStringLiteral("1.5-2.25-1280.5-800.0") << std::optional<G>(G{1.5, 2.25, 1280.5, 800});
        QTest::newRow("negative x") << QStringLiteral("-300.0-50.0-1024.0-768.0") << std::optional<G>();
        QTest::newRow("negative y") << QStringLiteral("10.0--5.0-1024.0-768.0") << std::optional<G>();
        QTest::newRow("three parts") << QStringLiteral("1.0-2.0-3.0") << std::optional<G>();
        QTest::newRow("five parts") << QStringLiteral("1-2-3-4-5") << std::optional<G>();
        QTest::newRow("word") << QStringLiteral("left-2-3-4") << std::optional<G>();
        QTest::newRow("empty part") << QStringLiteral("1-2--4") << std::optional<G>();
        QTest::newRow("empty") << QStringLiteral("") << std::optional<G>();
        QTest::newRow("not a number") << QStringLiteral("nan-2-3-4") << std::optional<G>();
        QTest::newRow("infinite") << QStringLiteral("inf-2-3-4") << std::optional<G>();
    }
    void parseWindowInfo()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<WindowPositionAndSize>, expected);
        QCOMPARE(windowhelpers::_parseWindowInfo(text), expected);
    }

    void numbersAndDisplayKey()
    {
        QCOMPARE(windowhelpers::formatGeometryNumber(1024), QStringLiteral("1024.0"));
        QCOMPARE(windowhelpers::formatGeometryNumber(1.5), QStringLiteral("1.5"));
        QCOMPARE(windowhelpers::formatGeometryNumber(0), QStringLiteral("0.0"));
        QCOMPARE(windowhelpers::formatGeometryNumber(-300), QStringLiteral("-300.0"));
        QString expected = QStringLiteral("display-config");
        const auto screens = QGuiApplication::screens();
        QVERIFY(!screens.isEmpty());
        for (const QScreen* screen : screens) {
            const QRect area = screen->availableGeometry();
            expected += QStringLiteral("-%1.0-%2.0-%3.0-%4.0").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        }
        QCOMPARE(windowhelpers::displayConfigurationId(), expected);
    }

    void saveAndRestorePerDisplayKey()
    {
        QWidget window;
        window.move(800, 50);
        window.resize(900, 700);
        windowhelpers::saveWindowPositionAndSizeToPrefs(&window);
        const QString key = windowhelpers::displayConfigurationId();
        QCOMPARE(Preferences::store().value(key).toString(), QStringLiteral("800.0-50.0-1024.0-768.0"));
        // Another arrangement of displays keeps its own geometry.
        Preferences::store().setValue(key + QStringLiteral("-1920.0-0.0-1920.0-1080.0"), QStringLiteral("2000.0-10.0-1300.0-900.0"));

        QWidget restored;
        QVERIFY(windowhelpers::restoreWindowPositionAndSizeFromPrefs(&restored, true));
        QCOMPARE(restored.size(), QSize(1024, 768));
        QCOMPARE(restored.pos(), QPoint(800, 50));
        QCOMPARE(restored.minimumSize(), QSize(800, 600));
        QVERIFY(restored.isVisible());
        QCOMPARE(restored.windowTitle(), QStringLiteral("Nimbara"));
    }

    void defaultPlacement_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("nothing saved") << QString();
        QTest::newRow("left of the primary display") << QStringLiteral("-300.0-50.0-1024.0-768.0");
        QTest::newRow("unreadable") << QStringLiteral("{\"x\":1}");
    }
    void defaultPlacement()
    {
        QFETCH(QString, saved);
        const QString key = windowhelpers::displayConfigurationId();
        if (!saved.isEmpty())
            Preferences::store().setValue(key, saved);
        QWidget window;
        QVERIFY(!windowhelpers::restoreWindowPositionAndSizeFromPrefs(&window, true));
        // The default 1024 x 768 does not fit the primary display: it takes the whole of it,
        // title bar included, rather than hanging over its edges.
        QCOMPARE(QRect(window.pos(), window.size()), primaryArea());
        QCOMPARE(window.minimumSize(), primaryArea().size());
        QVERIFY(window.isVisible());
        // The unreadable value stays until the next save.
        if (!saved.isEmpty())
            QCOMPARE(Preferences::store().value(key).toString(), saved);
    }

    void savedGeometryIsKeptOnItsScreen_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QRect>("placed");
        QTest::addColumn<QSize>("least");
        const QSize savedLeast(800, 600);
        QTest::newRow("fits the large display") << "800.0-50.0-1024.0-768.0" << QRect(800, 50, 1024, 768) << savedLeast;
        QTest::newRow("larger than the large display")
            << "710.0-10.0-2500.0-1500.0" << QRect(700, 0, 1920, 1080) << savedLeast;
        QTest::newRow("over the large display's right and bottom edges")
            << "2000.0-500.0-1024.0-768.0" << QRect(1596, 312, 1024, 768) << savedLeast;
        QTest::newRow("smaller than the least size") << "720.0-10.0-300.0-200.0" << QRect(720, 10, 800, 600) << savedLeast;
        QTest::newRow("larger than the primary display")
            << "10.0-10.0-1024.0-768.0" << QRect(0, 0, 700, 450) << QSize(700, 450);
        QTest::newRow("outside every display") << "5000.0-3000.0-1024.0-768.0" << QRect(0, 0, 700, 450) << QSize(700, 450);
    }
    // The whole window, title bar included, lies on the display that shows most of the saved
    // geometry (the primary one when none does).
    void savedGeometryIsKeptOnItsScreen()
    {
        QFETCH(QString, saved);
        QFETCH(QRect, placed);
        QFETCH(QSize, least);
        QCOMPARE(primaryArea(), QRect(0, 0, 700, 450));
        Preferences::store().setValue(windowhelpers::displayConfigurationId(), saved);
        QWidget window;
        QVERIFY(windowhelpers::restoreWindowPositionAndSizeFromPrefs(&window, true));
        QCOMPARE(QRect(window.pos(), window.size()), placed);
        QCOMPARE(window.minimumSize(), least);
    }

    void startMinimisedKeepsEveryWindowHidden_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::newRow("main window") << 0;
        QTest::newRow("secondary window") << 2;
    }
    void startMinimisedKeepsEveryWindowHidden()
    {
        QFETCH(int, windowId);
        Preferences::store().setValue(QStringLiteral("kvora.startMinimized"), true);
        Preferences::store().setValue(windowhelpers::displayConfigurationId(), QStringLiteral("710.0-20.0-1100.0-800.0"));
        QWidget window;
        QVERIFY(windowhelpers::restoreWindowPositionAndSizeFromPrefs(&window, windowId == 0, windowId));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.pos(), QPoint(710, 20) + QPoint(32, 32) * windowId);
    }

    void secondaryWindowsCascade_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("windowId");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("main window") << "710.0-20.0-1100.0-800.0" << 0 << QPoint(710, 20);
        QTest::newRow("first secondary window") << "710.0-20.0-1100.0-800.0" << 1 << QPoint(742, 52);
        QTest::newRow("second secondary window") << "710.0-20.0-1100.0-800.0" << 2 << QPoint(774, 84);
        // Kept on the display: a step that would cross its edge stops at the edge.
        QTest::newRow("at the display's corner") << "1520.0-280.0-1100.0-800.0" << 3 << QPoint(1520, 280);
        // The default size fills the small primary display: no room for a step.
        QTest::newRow("nothing saved, a full display") << QString() << 1 << QPoint(0, 0);
    }
    // A secondary window opens down and to the right of the main window's place, so it is seen
    // to open instead of covering the main window exactly; it never leaves the display.
    void secondaryWindowsCascade()
    {
        QFETCH(QString, saved);
        QFETCH(int, windowId);
        QFETCH(QPoint, placed);
        if (!saved.isEmpty())
            Preferences::store().setValue(windowhelpers::displayConfigurationId(), saved);
        QWidget window;
        windowhelpers::restoreWindowPositionAndSizeFromPrefs(&window, windowId == 0, windowId);
        QCOMPARE(window.pos(), placed);
    }

    void burstOfEventsSavesOnceInMainWindowOnly_data()
    {
        QTest::addColumn<int>("windowId");
        QTest::addColumn<int>("saves");
        QTest::newRow("main window") << 0 << 1;
        QTest::newRow("secondary window") << 1 << 0;
    }
    void burstOfEventsSavesOnceInMainWindowOnly()
    {
        QFETCH(int, windowId);
        QFETCH(int, saves);
        std::unique_ptr<AppContext> context = windowContext(windowId);
        Nimbara root(*context);
        root.setGeometrySaveDelay(200);
        QSignalSpy saved(&root, &Nimbara::windowGeometrySaved);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        for (int i = 0; i < 5; ++i) {
            root.move(40 + i * 10, 30);
            QTest::qWait(20);
        }
        root.resize(1200, 900);
        QTest::qWait(600);
        QCOMPARE(saved.size(), saves);
        const QString stored = Preferences::store().value(windowhelpers::displayConfigurationId()).toString();
        if (saves)
            QCOMPARE(stored, QStringLiteral("%1.0-%2.0-1200.0-900.0").arg(root.pos().x()).arg(root.pos().y()));
        else
            QVERIFY(stored.isEmpty());
    }

    void closeButtonOfTheMainWindow_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("jobRunning");
        QTest::newRow("with a tray") << true << false;
        QTest::newRow("without a tray") << false << false;
        QTest::newRow("without a tray, a copy running") << false << true;
    }
    // With a tray the window hides there after the notice; without one it could not be
    // reached again, so closing quits the way the tray's Exit does, without the notice: with
    // work under way it asks Exit's question first, and Cancel keeps everything running.
    void closeButtonOfTheMainWindow()
    {
        QFETCH(bool, tray);
        QFETCH(bool, jobRunning);
        std::unique_ptr<AppContext> context = windowContext(0);
        QList<int> exits;
        context->windows().setExitHandler([&exits](int code) { exits.append(code); });
        context->windows().setSystemTrayAvailable(tray);
        if (jobRunning) {
            // The application's own quit sequence, and a copy under way.
            compositionroot::wireServices(*context);
            context->core().coreStats().setState({JobStatsItemJobId{7, StatsItem(), true}});
        }
        QPointer<Nimbara> root = new Nimbara(*context);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        if (jobRunning) {
            auto question = [] {
                for (QDialog* dialog : dlgutil::openDialogs()) {
                    // The question's own message, not one of a dialog it was raised over.
                    auto* message = dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"));
                    if (message && message->window() == dialog
                        && message->text() == AppLocalizations::of().confirmQuitAppAndCancelAllActiveTransfers())
                        return dialog;
                }
                return static_cast<QDialog*>(nullptr);
            };
            root->close();
            QTRY_VERIFY(question());
            question()->reject();
            QTRY_VERIFY(!question());
            QCoreApplication::processEvents();
            QVERIFY(exits.isEmpty());
            QVERIFY(root && root->isVisible());
            root->close();
            QTRY_VERIFY(question());
            closeTopDialog(true);
            QTRY_COMPARE(exits, QList<int>{0});
            QVERIFY(!root);
            return;
        }
        root->close();
        if (tray) {
            QDialog* notice = nullptr;
            QTRY_VERIFY((notice = root->findChild<QDialog*>(QStringLiteral("trayNoticeDialog"))));
            notice->findChild<QAbstractButton*>(QStringLiteral("noticeButton"))->click();
            QTRY_VERIFY(!root->isVisible());
            QVERIFY(exits.isEmpty());
            delete root;
            return;
        }
        QTRY_COMPARE(exits, QList<int>{0});
        QVERIFY(!root);  // the quit sequence destroys the window
        QVERIFY(!Preferences::store().contains(QStringLiteral("tray_already_warned")));
    }

    void rootViewFrame()
    {
        std::unique_ptr<AppContext> context = windowContext(0, QStringLiteral("1.2.3"));
        Nimbara root(*context);
        QCOMPARE(root.frameTitle(), QStringLiteral("Nimbara 1.2.3"));
        QVERIFY(root.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(root.mainPage());
        QCOMPARE(root.centralWidget(), root.mainPage());
        QCOMPARE(context->windows().mainWindow(), &root);
    }

private:
    static QRect primaryArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    std::unique_ptr<TempPreferences> m_prefs;
};

int main(int argc, char** argv)
{
    // Two displays side by side as windows see them: a 1400 x 900 display at scale factor 2
    // (700 x 450) as the primary, and a 1920 x 1080 one to its right. The offscreen platform
    // adds its displays in the order of their names; the first added is the primary one.
    return testdisplays::run<TestWindowGeometry>(argc, argv, R"({"screens": [
        {"name": "1 primary", "x": 0, "y": 0, "width": 700, "height": 450, "logicalDpi": 96},
        {"name": "2 large", "x": 700, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96}]})");
}

#include "tst_windowgeometry.moc"
