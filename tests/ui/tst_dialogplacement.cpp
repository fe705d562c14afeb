// Where every window and box of the application opens is the window manager's to decide, so it
// is measured under a real one: an X server of 1024 x 768 with openbox and a tray host, the
// whole application on it against the real rclone, each window opened the user's way
// (appopeners.h). The frame the window manager gives it (measured from outside, decorations
// included) lies centred over the frame of the window it belongs to, or over the screen's work
// area where that window is hidden (the tray's Exit question with the window in the tray), and
// wholly inside the work area; a window its creator placed keeps that place. No window manager's
// title bar stands above a window's own title row. It keeps its centre when it grows, and a box
// it raises opens centred over it and outlives it: once the window closes, the box is still
// open and Enter answers it.
#include "appopeners.h"
#include "xdesktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using appopeners::OpenedApp;
using appopeners::Opener;

namespace {

constexpr int kPlaceMs = 10000;
// How long a frame stays where it is before it counts as placed: the window manager has
// framed the window and handled what the application asked for meanwhile.
constexpr int kSettledMs = 300;
// What rounding leaves between a centre computed from odd sizes and the frame.
constexpr int kSlack = 2;

QRect centredWithin(const QSize& size, const QRect& over, const QRect& area)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return placed;
}

QString text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class TestDialogPlacement : public QObject {
    Q_OBJECT
public:
    explicit TestDialogPlacement(const xdesktop::Desktop& desktop) : m_desktop(desktop) {}

private:
    const xdesktop::Desktop& m_desktop;
    std::unique_ptr<OpenedApp> m_app;

    QDialog* open(const Opener& opener)
    {
        m_app.reset();
        m_app = std::make_unique<OpenedApp>(m_desktop.workArea());
        if (!m_app->ready())
            return nullptr;
        QDialog* dialog = appopeners::openWith(*m_app, opener);
        if (!dialog)
            qWarning("%s did not open", opener.name);
        return dialog;
    }

    // The frame the window manager gives `window` once it has framed it and the frame has stayed
    // the same for kSettledMs; none when it does not settle within kPlaceMs (or is not shown).
    std::optional<QRect> settledFrame(const QWidget* window) const
    {
        std::optional<QRect> last;
        QElapsedTimer unchanged;
        QDeadlineTimer deadline(kPlaceMs);
        while (!deadline.hasExpired()) {
            QTest::qWait(20);
            const std::optional<QRect> frame = m_desktop.frameOf(window);
            if (!frame || frame != last) {
                last = frame;
                unchanged.start();
            } else if (unchanged.elapsed() >= kSettledMs) {
                return frame;
            }
        }
        return std::nullopt;
    }

    // What is wrong with where `window` is once the window manager has placed it: its frame is
    // not where the rule puts it (centred over its parent's frame, or over the work area where
    // its parent is hidden; where its creator placed it, for a window placed so), or it is not
    // on the screen. Empty when it is right.
    QString misplaced(const QWidget* window, bool creatorPlaced) const
    {
        const std::optional<QRect> frame = settledFrame(window);
        if (!frame)
            return window->objectName() + QStringLiteral(" is not on the screen, or does not stay in one place");
        const QRect area = m_desktop.workArea();
        if (!area.contains(*frame))
            return QStringLiteral("%1 at %2 reaches out of the work area %3").arg(window->objectName(), text(*frame), text(area));
        // A window with the window manager's decorations (a file picker) is placed before they
        // are known: its frame may stand off by them.
        const QList<int> decorations = m_desktop.decorations(window);
        const int slack = kSlack + (decorations.size() == 4 ? decorations.at(2) + decorations.at(3) : 0);
        if (creatorPlaced) {
            // Where its creator put it, as the application sees it.
            const QRect placed = window->frameGeometry();
            return (frame->topLeft() - placed.topLeft()).manhattanLength() <= slack
                       ? QString()
                       : QStringLiteral("%1 at %2, not where its creator put it (%3)")
                             .arg(window->objectName(), text(*frame), text(placed));
        }
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        std::optional<QRect> over = area;
        if (parent && parent->isVisible())
            over = settledFrame(parent);
        if (!over)
            return QStringLiteral("%1's window (%2) is not on the screen")
                .arg(window->objectName(), QString::fromLatin1(parent->metaObject()->className()));
        const QRect expected = centredWithin(frame->size(), *over, area);
        if ((frame->topLeft() - expected.topLeft()).manhattanLength() <= slack)
            return QString();
        return QStringLiteral("%1 at %2, not at %3 over %4 (%5)")
            .arg(window->objectName(), text(*frame), text(expected),
                 parent && parent->isVisible() ? parent->objectName() : QStringLiteral("the work area"), text(*over));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSharedRclone());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // The tray host has taken the tray, as a desktop's panel has.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), xdesktop::kStartMs);
    }

    void cleanup()
    {
        m_app.reset();
        RcloneServer::shared().printOutputIfFailed();
    }

    void placedWhereTheRulePutsIt_data()
    {
        QTest::addColumn<Opener>("opener");
        for (const Opener& opener : appopeners::all())
            QTest::newRow(opener.name) << opener;
    }
    void placedWhereTheRulePutsIt()
    {
        QFETCH(Opener, opener);
        QPointer<QDialog> dialog = open(opener);
        QVERIFY(dialog);
        QString why = misplaced(dialog, opener.creatorPlaced);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // A window of its own (a file picker) has the window manager's title bar; the others
        // have their own title row and none above it.
        if (!qobject_cast<QFileDialog*>(dialog)) {
            const QList<int> decorations = m_desktop.decorations(dialog);
            QVERIFY2(decorations.size() == 4 && decorations.at(2) == 0,
                     qPrintable(QStringLiteral("a title bar of the window manager's above its own: %1")
                                    .arg(QString::number(decorations.value(2, -1)))));
        }
        if (opener.busy)
            return;

        // Grown by what it shows, it keeps its centre.
        if (!opener.creatorPlaced && dialog->maximumSize().width() > dialog->width()) {
            const QSize grown =
                (dialog->size() + QSize(120, 60)).boundedTo(dialog->maximumSize()).boundedTo(m_desktop.workArea().size());
            dialog->resize(grown);
            why = misplaced(dialog, false);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("grown: ") + why));
        }

        // A box it raises opens centred over it and outlives it.
        const QList<QPointer<QDialog>> before = m_app->shown().shownNow();
        showAlertDialog(QStringLiteral("OK"), QStringLiteral("Saved."), dialog, QStringLiteral("Notice"));
        QPointer<QDialog> box = m_app->waitForNewDialog(before);
        QVERIFY(box);
        why = misplaced(box, false);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        dialog->done(QDialog::Rejected);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(box && box->isVisible(), "the box went with the window that raised it");
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box.data()));
        QSignalSpy answered(box.data(), &QDialog::accepted);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QTRY_COMPARE(answered.size(), 1);
    }
};

int main(int argc, char** argv)
{
    return xdesktop::run<TestDialogPlacement>(argc, argv, QSize(1024, 768), true);
}

#include "tst_dialogplacement.moc"
