// Window geometry per display configuration: the saved text, its parse rules, restoring with
// the saved or the default placement, start minimised, and the save 2 seconds (here
// shortened) after the last of a burst of window events, in the main window only.
#include "temppreferences.h"

#include "settings/preferences.h"
#include "shell/appcontext.h"
#include "shell/shellwindows.h"
#include "shell/windowhelpers.h"
#include "shell/nimbara.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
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
        window.move(100, 50);
        window.resize(900, 700);
        windowhelpers::saveWindowPositionAndSizeToPrefs(&window);
        const QString key = windowhelpers::displayConfigurationId();
        QCOMPARE(Preferences::store().value(key).toString(), QStringLiteral("100.0-50.0-1024.0-768.0"));
        // Another arrangement of displays keeps its own geometry.
        Preferences::store().setValue(key + QStringLiteral("-1920.0-0.0-1920.0-1080.0"), QStringLiteral("2000.0-10.0-1300.0-900.0"));

        QWidget restored;
        QVERIFY(windowhelpers::restoreWindowPositionAndSizeFromPrefs(&restored, true));
        QCOMPARE(restored.size(), QSize(1024, 768));
        QCOMPARE(restored.pos(), QPoint(100, 50));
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
        QCOMPARE(window.size(), QSize(1024, 768));
        QCOMPARE(window.minimumSize(), QSize(1024, 768));
        QRect centred(QPoint(), QSize(1024, 768));
        centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        QCOMPARE(window.pos(), centred.topLeft());
        QVERIFY(window.isVisible());
        // The unreadable value stays until the next save.
        if (!saved.isEmpty())
            QCOMPARE(Preferences::store().value(key).toString(), saved);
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
        Preferences::store().setValue(windowhelpers::displayConfigurationId(), QStringLiteral("10.0-20.0-1100.0-800.0"));
        QWidget window;
        QVERIFY(windowhelpers::restoreWindowPositionAndSizeFromPrefs(&window, windowId == 0));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.pos(), QPoint(10, 20));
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
    std::unique_ptr<TempPreferences> m_prefs;
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
