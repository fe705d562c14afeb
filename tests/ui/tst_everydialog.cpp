// Every window and box the application opens, opened the user's way in the whole application
// against the real rclone (appopeners.h), follows the rules of every dialog: it opens active
// with the focus in its first field that takes typing (found by typing into it), else on its
// confirming button, never on a link or a close mark; Enter presses its confirming button (in a
// window without one it presses nothing; in a list of choices without buttons it takes the
// choice in focus) and Escape closes it. Its texts stand out from their
// background by 4.5:1 and its icons and control outlines by 3:1, in the light and the dark
// theme. The opener table reaches every dialog the window code can open, as read from its
// sources. Where a window opens is the window manager's to decide: tst_dialogplacement
// measures that under a real one.
#include "appopeners.h"
#include "contrast.h"
#include "dialogs.h"
#include "dialogsources.h"
#include "testdisplays.h"

#include "connections/connectionmanagerdialog.h"
#include "info/transfererrorsheet.h"
#include "kit/dialogkeys.h"
#include "remotes/newremotedialog.h"
#include "remotes/remoteadddialog.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QToolButton>

using appopeners::OpenedApp;
using appopeners::Opener;

namespace {

// The display (see main()): a 1400 x 900 screen.
QRect screenArea()
{
    return testdisplays::availableArea(0);
}

// The text a widget shows for what was typed into it, and the property that holds it.
QMetaProperty textProperty(const QWidget* widget)
{
    const QMetaObject* meta = widget->metaObject();
    for (const char* name : {"plainText", "currentText", "text"}) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0 && meta->property(index).metaType().id() == QMetaType::QString)
            return meta->property(index);
    }
    return {};
}

// Whether typing reaches `widget` as text: with the keyboard's focus there, a typed key changes
// its text (a key that no list or choice of the application starts with, then a digit for a
// field that takes numbers only). Its text is put back afterwards.
bool takesTyping(QWidget* widget)
{
    const QMetaProperty property = textProperty(widget);
    if (!property.isValid())
        return false;
    widget->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([widget] { return widget->hasFocus(); }, 1000))
        return false;
    const QString before = property.read(widget).toString();
    bool changed = false;
    for (const char key : {'~', '7'}) {
        // A field that completes what is typed (a file name) may open a list of completions,
        // which takes the keyboard until it closes.
        QWindow* keys = QGuiApplication::focusWindow();
        QTest::keyClick(keys ? keys : widget->window()->windowHandle(), key);
        QCoreApplication::processEvents();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            // Closed, it leaves no window with the keyboard on this platform, where no window
            // manager hands it back: the dialog takes it again.
            popup->close();
            widget->window()->activateWindow();
            if (!QTest::qWaitFor([widget] { return QGuiApplication::focusWindow() == widget->window()->windowHandle(); }, 1000))
                qWarning("%s did not take the keyboard back", qPrintable(widget->window()->objectName()));
        }
        changed = property.read(widget).toString() != before;
        if (changed)
            break;
    }
    if (changed && property.isWritable())
        property.write(widget, before);
    return changed;
}

// The first widget of `dialog` in the keyboard's order that takes typing, or none.
QWidget* firstTypingField(QDialog* dialog)
{
    for (QWidget* widget = dialog->nextInFocusChain(); widget && widget != dialog; widget = widget->nextInFocusChain()) {
        if (widget->window() == dialog && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) && takesTyping(widget))
            return widget;
    }
    return nullptr;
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

        // Enter: the confirming button, and no other.
        struct Clicks {
            bool confirms;
            QString name;
            std::shared_ptr<QSignalSpy> spy;
        };
        QList<Clicks> clicks;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            clicks.append({button == confirm, describe(button), std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked)});
        // A first field that keeps Enter for its own action takes it: no button is pressed.
        const bool confirmEnabled = confirm && confirm->isEnabled() && !opener.firstFieldKeepsEnter;
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
        QCoreApplication::processEvents();
        for (const Clicks& click : std::as_const(clicks)) {
            if (!click.confirms || opener.firstFieldKeepsEnter)
                QVERIFY2(click.spy->isEmpty(), qPrintable(QStringLiteral("Enter pressed ") + click.name));
        }
        if (confirmEnabled) {
            const auto pressed = std::find_if(clicks.cbegin(), clicks.cend(), [](const Clicks& click) {
                return click.confirms;
            });
            QVERIFY2(pressed->spy->size() == 1 || accepted.size() == 1, "Enter did not confirm");
        } else if (opener.enterChooses) {
            QVERIFY2(accepted.size() == 1, "Enter did not take the choice in focus");
        } else {
            QVERIFY2(dialog && dialog->isVisible(), "Enter closed a window that has nothing to confirm");
        }

        // In the application anew (Enter may have quit it): the focus started in the first
        // field that takes typing, else on the confirming button; Escape closes it.
        QVERIFY(openApp());
        dialog = open(opener);
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(dialog.data()));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == dialog);
        QPointer<QWidget> started = QApplication::focusWidget();
        confirm = opener.confirm.isEmpty() ? nullptr : shownButton(dialog, opener.confirm);
        if (QWidget* field = firstTypingField(dialog))
            QCOMPARE(describe(started), describe(field));
        else if (confirm && confirm->isEnabled())
            QCOMPARE(describe(started), describe(confirm));
        if (started)
            started->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        if (opener.busy) {
            QCoreApplication::processEvents();
            QVERIFY2(dialog && dialog->isVisible(), "Escape closed a busy indicator whose work goes on");
            return;
        }
        QTRY_VERIFY2(!dialog || !dialog->isVisible(), "Escape left it open");
    }

    // The opener table reaches every dialog the window code can open: each place in src/ui that
    // makes one has a row that opens it, and each row opens a dialog made somewhere.
    void everyDialogHasAnOpener()
    {
        const dialogsources::Found found = dialogsources::find(QStringLiteral(NIMBARA_TEST_DATA_DIR "/../../src/ui"));
        QVERIFY2(found.places.size() > 40, qPrintable(QString::number(found.places.size())));
        QSet<QString> opened;
        for (const Opener& opener : appopeners::all())
            opened.insert(opener.opens);
        QStringList missing;
        QSet<QString> made;
        for (const dialogsources::Place& place : found.places) {
            made.insert(place.name);
            if (place.name.isEmpty())
                missing.append(place.where + QStringLiteral(": a dialog without a name a row could open it by"));
            else if (!opened.contains(place.name))
                missing.append(place.where + QStringLiteral(": ") + place.name + QStringLiteral(" has no opener"));
        }
        for (const QString& name : opened) {
            if (!made.contains(name))
                missing.append(name + QStringLiteral(": opened by a row, made nowhere in src/ui"));
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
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
        QPointer<QDialog> picker = open({"picker", QStringLiteral("NewRemoteDialog"), appopeners::fromRibbon(1, QStringLiteral("newRemote")), QString()});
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
