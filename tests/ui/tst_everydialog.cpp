// Every window and box the application opens, opened the user's way in the whole application
// against the real rclone (appopeners.h), follows the rules of every dialog: it opens active
// with the focus in its first field, else on its confirming button, never on a link or a close
// mark; Enter presses its confirming button (in a window without one it presses nothing) and
// Escape closes it. It opens centred over its window (over the screen where that window is
// hidden) without a title bar of the window manager's above its own, and keeps its centre as
// it grows; a box it raises just before it closes stays open, over the window beneath, and
// answers Enter. Its texts stand out from their background by 4.5:1 and its icons and control
// outlines by 3:1, in the light and the dark theme.
#include "appopeners.h"
#include "contrast.h"
#include "dialogs.h"
#include "testdisplays.h"

#include "connections/connectionmanagerdialog.h"
#include "info/transfererrorsheet.h"
#include "kit/dialogkeys.h"
#include "remotes/newremotedialog.h"
#include "remotes/remoteadddialog.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>

using appopeners::OpenedApp;
using appopeners::Opener;

namespace {

// The display (see main()): a 1400 x 900 screen.
QRect screenArea()
{
    return testdisplays::availableArea(0);
}

// A field the user types into.
bool isField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// A field of `dialog` that the keyboard reaches (Tab stops there).
bool hasField(const QDialog* dialog)
{
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (widget->window() == dialog && isField(widget) && widget->isVisibleTo(dialog) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return true;
    }
    return false;
}

// A link or a close mark: what the focus never starts on.
bool isLinkOrMark(const QWidget* widget)
{
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QToolButton*>(widget) ||
           (button && button->font().underline());
}

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return QStringLiteral("%1 \"%2\" (%3) in %4")
        .arg(widget->objectName(), button ? button->text() : QString(),
             QString::fromLatin1(widget->metaObject()->className()), widget->window()->objectName());
}

// The shown button of `dialog` named `name`, or with `name` as its text.
QAbstractButton* shownButton(QDialog* dialog, const QString& name)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->window() == dialog && button->isVisibleTo(dialog) &&
            (button->objectName() == name || button->text() == name))
            return button;
    }
    return nullptr;
}

// Where a frame of `size` centred over `over` lies, kept inside the screen.
QRect centredOver(const QSize& size, const QRect& over)
{
    const QRect area = screenArea();
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return placed;
}

// The frame of `window` lies centred over its parent's frame, or over the screen where its
// parent is hidden (or it has none).
QString offCentre(const QWidget* window)
{
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QRect over = parent && parent->isVisible() ? parent->frameGeometry() : screenArea();
    const QRect frame = window->frameGeometry();
    const QRect expected = centredOver(frame.size(), over);
    if ((frame.topLeft() - expected.topLeft()).manhattanLength() <= 2)
        return QString();
    return QStringLiteral("%1 at %2,%3 (%4 x %5), not at %6,%7 over %8")
        .arg(window->objectName())
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(expected.x())
        .arg(expected.y())
        .arg(parent && parent->isVisible() ? parent->objectName() : QStringLiteral("the screen"));
}

} // namespace

class TestEveryDialog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<OpenedApp> m_app;

    // The application in the theme asked for, ready.
    bool openApp(bool dark = false)
    {
        m_app.reset();
        m_app = std::make_unique<OpenedApp>(screenArea(), dark);
        return m_app->ready();
    }

    QDialog* open(const Opener& opener)
    {
        QDialog* dialog = appopeners::openWith(*m_app, opener);
        if (!dialog)
            qWarning("%s did not open", opener.name);
        return dialog;
    }

    static void openerRows()
    {
        QTest::addColumn<Opener>("opener");
        for (const Opener& opener : appopeners::all())
            QTest::newRow(opener.name) << opener;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSharedRclone());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void cleanup()
    {
        m_app.reset();
        RcloneServer::shared().printOutputIfFailed();
    }

    // The window opens active with the focus in its first field, else on its confirming
    // button, never on a link or a close mark; Enter presses the confirming button (a window
    // without one: no button at all, and it stays); Escape closes it. Keys go where the
    // platform sends them: to the focus window.
    void enterConfirmsEscapeCancels_data() { openerRows(); }
    void enterConfirmsEscapeCancels()
    {
        QFETCH(Opener, opener);
        QVERIFY(openApp());
        QPointer<QDialog> dialog = open(opener);
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(!isLinkOrMark(focus), qPrintable(describe(focus)));
        QAbstractButton* confirm = opener.confirm.isEmpty() ? nullptr : shownButton(dialog, opener.confirm);
        QVERIFY2(opener.confirm.isEmpty() || confirm, qPrintable(opener.confirm));
        QCOMPARE(describe(dialogkeys::confirmButton(dialog)), describe(confirm));
        if (hasField(dialog))
            QVERIFY2(isField(focus), qPrintable(describe(focus)));
        else if (confirm && confirm->isEnabled())
            QVERIFY2(focus == confirm, qPrintable(describe(focus)));

        // Enter: the confirming button, and no other.
        struct Clicks {
            bool confirms;
            QString name;
            std::shared_ptr<QSignalSpy> spy;
        };
        QList<Clicks> clicks;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            clicks.append({button == confirm, describe(button), std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked)});
        const bool confirmEnabled = confirm && confirm->isEnabled();
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCoreApplication::processEvents();
        for (const Clicks& click : std::as_const(clicks)) {
            if (!click.confirms)
                QVERIFY2(click.spy->isEmpty(), qPrintable(QStringLiteral("Enter pressed ") + click.name));
        }
        if (confirmEnabled) {
            const auto pressed = std::find_if(clicks.cbegin(), clicks.cend(), [](const Clicks& click) {
                return click.confirms;
            });
            QVERIFY2(pressed->spy->size() == 1 || accepted.size() == 1, "Enter did not confirm");
        } else {
            QVERIFY2(dialog && dialog->isVisible(), "Enter closed a window that has nothing to confirm");
        }

        // Escape closes it (in the application anew: Enter may have quit it).
        QVERIFY(openApp());
        dialog = open(opener);
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY2(!dialog || !dialog->isVisible(), "Escape left it open");
    }

    // The window opens centred over its window, without a window manager's title bar over its
    // own title row, and keeps its centre when it grows. A box it raises opens centred over it
    // and outlives it: once the window closes, the box is still open and Enter answers it.
    void placedOverItsWindow_data() { openerRows(); }
    void placedOverItsWindow()
    {
        QFETCH(Opener, opener);
        QVERIFY(openApp());
        QPointer<QDialog> dialog = open(opener);
        QVERIFY(dialog);
        QVERIFY2((dialog->windowFlags() & Qt::FramelessWindowHint) || qobject_cast<QFileDialog*>(dialog),
                 "a title bar of the window manager's above its own");
        QTRY_VERIFY2(offCentre(dialog).isEmpty(), qPrintable(offCentre(dialog)));
        const QSize grown = (dialog->size() + QSize(120, 60)).boundedTo(dialog->maximumSize()).boundedTo(screenArea().size());
        dialog->resize(grown);
        QTRY_VERIFY2(offCentre(dialog).isEmpty(), qPrintable(QStringLiteral("grown: ") + offCentre(dialog)));

        const QList<QPointer<QDialog>> before = m_app->shown().shownNow();
        showAlertDialog(QStringLiteral("OK"), QStringLiteral("Saved."), dialog, QStringLiteral("Notice"));
        QPointer<QDialog> box = m_app->waitForNewDialog(before);
        QVERIFY(box);
        QVERIFY2(offCentre(box).isEmpty(), qPrintable(offCentre(box)));
        dialog->done(QDialog::Rejected);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(100);
        QVERIFY2(box && box->isVisible(), "the box went with the window that raised it");
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box.data()));
        QSignalSpy answered(box.data(), &QDialog::accepted);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QTRY_COMPARE(answered.size(), 1);
    }

    // Every text, icon and control outline of the window stands out from its background.
    void textsAndIconsStandOut_data()
    {
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            for (const Opener& opener : appopeners::all())
                QTest::addRow("%s, %s", opener.name, dark ? "dark" : "light") << opener << dark;
        }
    }
    void textsAndIconsStandOut()
    {
        QFETCH(Opener, opener);
        QFETCH(bool, dark);
        QVERIFY(openApp(dark));
        QDialog* dialog = open(opener);
        QVERIFY(dialog);
        QTest::qWait(50);
        const QList<contrast::Finding> findings = contrast::lowContrastIn(dialog);
        for (const contrast::Finding& finding : findings)
            qWarning("%s", qPrintable(finding.describe()));
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 below their contrast (above)").arg(findings.size())));
    }

    // The boxes raised deep inside the app stand out as every window does: a transfer's error
    // sheet (its red title and sign), the open-files notice (its orange warning sign), the
    // app-lock prompt (its red "Reset App"), the self-update question (its red Proceed) and
    // the drop question (the signs of the files it lists).
    void boxesStandOut_data()
    {
        const auto call = [](std::function<void(OpenedApp&)> open) {
            return [open](OpenedApp& app) {
                open(app);
                return true;
            };
        };
        const auto file = [](const QString& path, bool isDir) {
            FileItem item;
            item.setRemote(QStringLiteral("left"));
            item.setPath(path);
            item.name = path.section(u'/', -1);
            item.isDir = isDir;
            return item;
        };
        const QList<Opener> boxes{
            {"a transfer's error", call([](OpenedApp& app) {
                 TransferErrorSheet::showErrorSnackBar(&app.root(), QStringLiteral("permission denied"),
                                                       QStringLiteral("docs/a.txt"), QStringLiteral("copy failed"));
             }),
             QString()},
            {"too many open files",
             call([](OpenedApp& app) { runDetached(showTooManyOpenFilesDialog(&app.root()), QStringLiteral("The notice")); }),
             QString()},
            {"app lock",
             [](OpenedApp& app) {
                 app.core().windowProcess().appLockEnabled = true;
                 app.core().windowProcess().appLocked = true;
                 return app.chooseTrayEntry(TrayMenu::kShowWindow);
             },
             QString()},
            {"self update", appopeners::fromRibbon(2, QStringLiteral("rcloneConnections"),
                                                   [](OpenedApp&, QDialog* window) {
                                                       auto* manager = qobject_cast<ConnectionManagerDialog*>(window);
                                                       if (manager)
                                                           manager->confirmSelfUpdateDialog();
                                                       return manager != nullptr;
                                                   }),
             QString()},
            {"drop", call([file](OpenedApp& app) {
                 app.root().findChild<ExplorerView*>()->onDrop({file(QStringLiteral("docs/a.txt"), false),
                                                                file(QStringLiteral("docs"), true)},
                                                               file(QStringLiteral("exports"), true), false);
             }),
             QString()},
        };
        QTest::addColumn<Opener>("opener");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            for (const Opener& box : boxes)
                QTest::addRow("%s, %s", box.name, dark ? "dark" : "light") << box << dark;
        }
    }
    void boxesStandOut() { textsAndIconsStandOut(); }

    // A remote form opened from the provider picker gives the keyboard back to the picker's
    // search when it closes, saved or not: typing there filters the providers.
    void pickerSearchTakesTypingAfterAForm_data()
    {
        QTest::addColumn<int>("closing");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Cancel") << 0;
    }
    void pickerSearchTakesTypingAfterAForm()
    {
        QFETCH(int, closing);
        QVERIFY(openApp());
        QPointer<QDialog> picker = open({"picker", appopeners::fromRibbon(1, QStringLiteral("newRemote")), QString()});
        QVERIFY(picker);
        auto* search = picker->findChild<QLineEdit*>(QStringLiteral("searchField"));
        QTRY_VERIFY(search->hasFocus());
        QPushButton* tile = nullptr;
        for (QPushButton* cell : picker->findChildren<QPushButton*>(QStringLiteral("providerCell"))) {
            if (cell->property("provider").toString() == QLatin1String("sftp") && cell->isVisible())
                tile = cell;
        }
        QVERIFY(tile);
        const QList<QPointer<QDialog>> before = m_app->shown().shownNow();
        QTest::mouseClick(tile, Qt::LeftButton);
        QPointer<QDialog> form = m_app->waitForNewDialog(before);
        QVERIFY(qobject_cast<RemoteAddDialog*>(form));
        if (closing)
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key(closing));
        else
            shownButton(form, QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!form || !form->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(picker.data()));
        QTRY_VERIFY2(search->hasFocus(), qPrintable(describe(QApplication::focusWidget())));
        typeAtFocus(QStringLiteral("sftp"));
        QCOMPARE(search->text(), QStringLiteral("sftp"));
        int shown = 0;
        for (QPushButton* cell : picker->findChildren<QPushButton*>(QStringLiteral("providerCell")))
            shown += cell->isVisibleTo(picker) ? 1 : 0;
        QVERIFY2(shown >= 1 && shown < 10, qPrintable(QString::number(shown)));
    }
};

int main(int argc, char** argv)
{
    return testdisplays::run<TestEveryDialog>(argc, argv, R"({"screens": [
        {"name": "1400 x 900", "x": 0, "y": 0, "width": 1400, "height": 900, "logicalDpi": 96}]})");
}

#include "tst_everydialog.moc"
