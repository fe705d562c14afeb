// The main page's layout in a whole window against the real rclone, on displays of the sizes
// users have: the information panel gives the file tables room for their rows on a low screen
// or with a large font until the user sizes it, and keeps its height on a tall screen. The
// status bar's connection line says whether the window is connected.
#include "awaittask.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "strangerlistener.h"
#include "wiredapp.h"
#include "testdisplays.h"

#include "connections/connectioncontroller.h"
#include "rclone/api.h"
#include "explorer/explorerlisttable.h"
#include "info/infoview.h"
#include "shell/appcontext.h"
#include "shell/mainpage.h"
#include "shell/nimbara.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

// The displays (see main()): 0 is a 1400 x 900 screen at scale 2, 1 a 1024 x 768 one, 2 a
// 1400 x 900 one.
using testdisplays::availableArea;

int rowsShown(const ExplorerListTable* table)
{
    return table->viewport()->height() / ExplorerListTable::kRowHeight;
}

} // namespace

class TestMainPageLayout : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WiredApp> m_app;

    // The root window filling display `screen`, its first file table shown.
    std::unique_ptr<Nimbara> showRoot(int screen, ExplorerListTable** table)
    {
        m_app->context().core().connections().setSelectedConnection(selectSharedRclone());
        auto root = std::make_unique<Nimbara>(m_app->context());
        root->setGeometry(availableArea(screen));
        root->show();
        if (!QTest::qWaitForWindowExposed(root.get()))
            return nullptr;
        QTest::qWait(0);
        if (!QTest::qWaitFor([&] { return (*table = root->findChild<ExplorerListTable*>()) && (*table)->isVisible(); },
                             kWaitMs))
            return nullptr;
        QCoreApplication::sendPostedEvents();
        return root;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSharedRclone());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void init() { m_app = std::make_unique<WiredApp>(); }

    void cleanup()
    {
        RcloneServer::shared().printOutputIfFailed();
        m_app.reset();
    }

    // Until the user drags its edge, the information panel gives way, down to its own header
    // row (whole, with its buttons), so that the file table keeps room for three rows; where
    // there is room it keeps the height it starts with. A 700 x 450 window has room for the
    // header and two rows and a part.
    void fileTableHasRoomForRows_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<double>("fontScale");
        QTest::addColumn<int>("infoHeight");  // -1: what leaves the table its rows
        QTest::newRow("scale 2") << 0 << 1.0 << -1;
        QTest::newRow("1024 x 768, large font") << 1 << 1.5 << -1;
        QTest::newRow("1024 x 768") << 1 << 1.0 << 240;
        QTest::newRow("1400 x 900") << 2 << 1.0 << 240;
    }
    void fileTableHasRoomForRows()
    {
        QFETCH(int, screen);
        QFETCH(double, fontScale);
        QFETCH(int, infoHeight);
        const QFont font = QApplication::font();
        const auto restoreFont = qScopeGuard([font] { QApplication::setFont(font); });
        QFont large = font;
        large.setPointSizeF(font.pointSizeF() * fontScale);
        QApplication::setFont(large);
        ExplorerListTable* table = nullptr;
        auto root = showRoot(screen, &table);
        QVERIFY(root);
        auto* page = root->findChild<MainPage*>();
        QVERIFY(page);
        InfoView* info = page->infoView();
        auto* header = info->findChild<QWidget*>(QStringLiteral("infoViewHeader"));
        QVERIFY(header);
        const int headerHeight = header->sizeHint().height();
        const QString shown = QStringLiteral("room for %1 rows in a %2 px high table, the information panel %3 px high")
                                  .arg(rowsShown(table))
                                  .arg(table->height())
                                  .arg(info->height());
        QVERIFY2(rowsShown(table) >= 2, qPrintable(shown));
        QVERIFY2(rowsShown(table) >= 3 || info->height() == headerHeight, qPrintable(shown));
        if (infoHeight >= 0)
            QCOMPARE(info->height(), infoHeight);
        // The header row is whole and inside the window.
        QCOMPARE(header->height(), headerHeight);
        QVERIFY(header->mapTo(root.get(), QPoint(0, header->height())).y() <= root->height());
        QCOMPARE(root->geometry(), availableArea(screen));
    }

    // Once the user drags the edge, the drag's own bounds hold, from the height shown: never
    // below 100, even where that leaves the table fewer rows; the height is kept on a
    // larger window.
    void dragStartsFromTheHeightShown()
    {
        ExplorerListTable* table = nullptr;
        auto root = showRoot(0, &table);
        QVERIFY(root);
        auto* page = root->findChild<MainPage*>();
        QVERIFY(page->infoView()->height() < 100);
        page->dragInfoViewHandle(-10);
        QCOMPARE(page->infoViewHeight(), 100.0);
        QTRY_COMPARE(page->infoView()->height(), 100);
        page->dragInfoViewHandle(5);  // at 110 or less, down is ignored
        QCOMPARE(page->infoViewHeight(), 100.0);
        root->setGeometry(availableArea(2));
        QTRY_COMPARE(root->height(), availableArea(2).height());
        QCOMPARE(page->infoView()->height(), 100);
    }

    // A selected rclone that refuses the window's credential (status 401) answers, but the
    // window is not connected to it: the status bar says so instead of "Connected".
    void refusedCredentialShowsInTheStatusBar()
    {
        ConnectionInfoPtr wrong = connectionTo(RcloneServer::shared().url(), RcloneServer::shared().user(),
                                               QStringLiteral("wrong"));
        m_app->context().core().connections().setSelectedConnection(wrong);
        Nimbara root(m_app->context());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* status = root.findChild<QLabel*>(QStringLiteral("connectionInfo"));
        QVERIFY(status);
        const QString refused = QStringLiteral("rclone refused the user name or password (") + wrong->remoteAddress + u')';
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), refused, kWaitMs);
        awaitTask(API::fetchRemoteItems());
        QCOMPARE(status->text(), refused);

        // The right credential: connected.
        m_app->context().core().connections().setSelectedConnection(rcloneConnection());
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
    }

    // A selected connection whose port another user's program holds: nothing is sent to it,
    // and the status bar says whose it is.
    void strangerListenerShowsInTheStatusBar()
    {
        if (!StrangerListener::canRunAs(StrangerListener::User::nobody))
            QSKIP("only root can run a listener as another user");
        StrangerListener stranger(StrangerListener::User::nobody, StrangerListener::Peers::every);
        QVERIFY2(stranger.port() > 0, qPrintable(stranger.error()));
        const ConnectionInfoPtr held = connectionTo(QStringLiteral("http://127.0.0.1:%1").arg(stranger.port()),
                                                    QStringLiteral("me"), QStringLiteral("my-password"));
        m_app->context().core().connections().setSelectedConnection(held);
        Nimbara root(m_app->context());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto* status = root.findChild<QLabel*>(QStringLiteral("connectionInfo"));
        QVERIFY(status);
        const QString shown = QStringLiteral("rclone is not reachable (") + held->remoteAddress + QStringLiteral("): ");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(shown), kWaitMs);
        QVERIFY2(status->text().contains(QLatin1String("\"nobody\"")), qPrintable(status->text()));
        m_app->context().core().connections().setSelectedConnection(rcloneConnection());
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Connected to rclone v")), kWaitMs);
        const std::optional<StrangerListener::Tally> tally = stranger.stop();
        QVERIFY(tally.has_value());
        QCOMPARE(tally->bytes, qint64(0));
    }
};

int main(int argc, char** argv)
{
    return testdisplays::run<TestMainPageLayout>(argc, argv, R"({"screens": [
        {"name": "1 scale 2", "x": 0, "y": 0, "width": 700, "height": 450, "logicalDpi": 96},
        {"name": "2 small", "x": 700, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
        {"name": "3 large", "x": 1724, "y": 0, "width": 1400, "height": 900, "logicalDpi": 96}]})");
}

#include "tst_mainpagelayout.moc"
