// The theme and the shared dialog and button components.
#include "kit/apptheme.h"
#include "kit/themecolorscheme.h"
#include "kit/customcontainericonbutton.h"
#include "kit/customdialog.h"
#include "kit/customfilledbutton.h"
#include "kit/customiconbutton.h"
#include "kit/customtabitem.h"
#include "kit/dialogrules.h"
#include "kit/draggabledialog.h"
#include "testmain.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

namespace {
// Sends the enter or leave event straight to the widget, so a hover needs no real pointer.
// sendEvent() delivers synchronously: the widget has handled the event when this returns.
void hover(QWidget* widget, bool enter)
{
    if (enter) {
        // The first two positions are local and window coordinates; both are (2, 2) because the
        // buttons tested here are windows of their own.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }
}
} // namespace

class TestComponents : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a colour and a brightness, then the three roles expected from them.
    void themeRoles_data()
    {
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("primary");
        QTest::addColumn<QRgb>("secondary");
        QTest::addColumn<QRgb>("background");
        QTest::newRow("blue dark") << QRgb(0xFF2196F3) << true << materialcolors::blue700 << materialcolors::blue400
                                   << QRgb(0xFF121212);
        QTest::newRow("orange light") << materialcolors::orange500 << false << QRgb(0xFFFF9012) << QRgb(0xFFF5BE43)
                                      << QRgb(0xFFFFFFFF);
        // A colour outside the palette falls back to blue: 0xFF123456 in light mode yields blue400
        // and blue200.
        QTest::newRow("unknown colour is blue") << QRgb(0xFF123456) << false << materialcolors::blue400
                                                << materialcolors::blue200 << QRgb(0xFFFFFFFF);
        QTest::newRow("yellow dark") << materialcolors::yellow500 << true << materialcolors::yellow900
                                     << materialcolors::yellow700 << QRgb(0xFF121212);
    }
    void themeRoles()
    {
        QFETCH(QRgb, colour);
        QFETCH(bool, dark);
        // The fixed C locale keeps the machine's own language settings out of the theme.
        const AppTheme theme = AppTheme::createTheme(QColor::fromRgba(colour), dark ? Brightness::Dark : Brightness::Light,
                                                     QLocale::c());
        QTEST(theme.primary.rgba(), "primary");
        QTEST(theme.secondary.rgba(), "secondary");
        QTEST(theme.background.rgba(), "background");
        // The surface has no column because here it follows the brightness alone: grey800 when
        // dark, 0xFFECECEC when light.
        QCOMPARE(theme.surface.rgba(), dark ? materialcolors::grey800 : QRgb(0xFFECECEC));
        QVERIFY(!theme.fontFamily.isEmpty());
    }

    void disabledFilledButtonNeverCallsBack()
    {
        int pressed = 0;
        CustomFilledButton disabled(QStringLiteral("OK"), [&] { ++pressed; }, false);
        disabled.show();
        QTest::mouseClick(&disabled, Qt::LeftButton);
        QTest::keyClick(&disabled, Qt::Key_Space);
        QCOMPARE(pressed, 0);
        // The counter-check: the same click on an enabled button raises the shared count from 0 to
        // 1, so the 0 above is due to the disabled state.
        CustomFilledButton enabled(QStringLiteral("OK"), [&] { ++pressed; }, true);
        enabled.show();
        QTest::mouseClick(&enabled, Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    void iconButtonHoverRules()
    {
        // The three buttons below report into this one list, so the order of the steps matters.
        QList<bool> hovers;
        int presses = 0;
        // Without a press callback the button neither becomes hovered nor reports a hover.
        CustomIconButton noCallback(false, nullptr, QIcon(), [&](bool h) { hovers.append(h); });
        noCallback.resize(40, 40);
        hover(&noCallback, true);
        QVERIFY(!noCallback.isHovered());
        QVERIFY(hovers.isEmpty());

        CustomContainerIconButton disabled(true, [&] { ++presses; }, QStringLiteral("Copy"), QIcon(),
                                           [&](bool h) { hovers.append(h); });
        disabled.resize(80, 40);
        hover(&disabled, true);
        // A disabled container button still reports the hover, exactly once, but the click that
        // follows does not reach its callback.
        QCOMPARE(hovers, QList<bool>{true});
        QTest::mouseClick(&disabled, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(presses, 0);
        // Ends the hover before the list is emptied, so whatever the leave reports is dropped with
        // it.
        hover(&disabled, false);
        hovers.clear();

        CustomContainerIconButton active(false, [&] { ++presses; }, QStringLiteral("Copy"), QIcon(),
                                         [&](bool h) { hovers.append(h); });
        active.resize(80, 40);
        hover(&active, true);
        QVERIFY(active.isHovered());
        QTest::mouseClick(&active, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(presses, 1);
        QVERIFY(!active.isHovered());  // the highlight drops after a click
        // After the click has dropped the highlight, a leave and a fresh enter bring it back.
        hover(&active, false);
        hover(&active, true);
        QVERIFY(active.isHovered());
    }

    // Placed once, centred over its window; a later change of the window moves it no more.
    void draggableDialogStartsCentredOnItsWindow()
    {
        DialogRules rules;
        QMainWindow window;
        window.setGeometry(40, 30, 700, 500);
        window.show();
        auto* dialog = new DraggableDialog(new QLabel(QStringLiteral("job")), 300, 200, &window);
        // The close() at the end then deletes the dialog.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QCOMPARE(dialog->frameGeometry().center(), window.frameGeometry().center());
        const QPoint placed = dialog->pos();
        // Shrinking moves the window's centre, from about (390, 280) to (290, 230), so a dialog
        // centred a second time would end up elsewhere.
        window.resize(500, 400);
        // Hiding and showing again gives the dialog a second show event, the moment at which it
        // could be placed anew.
        dialog->hide();
        dialog->show();
        QCOMPARE(dialog->pos(), placed);
        dialog->close();
    }

    // Four chips with index 2 selected: its neighbours round the bottom corner that faces it, chip
    // 1 on the right and chip 3 on the left. Of the four, chip 1 alone shows a separator.
    void tabChipsCurveIntoTheSelectedTab()
    {
        QList<CustomTabItem*> tabs;
        for (int i = 0; i < 4; ++i) {
            CustomTabItem::Options options;
            options.label = QStringLiteral("tab %1").arg(i);
            options.index = i;
            options.selectedIndex = 2;
            options.isSelected = i == 2;
            tabs.append(new CustomTabItem(options));
        }
        QVERIFY(tabs[1]->roundsBottomRight() && !tabs[1]->roundsBottomLeft());
        QVERIFY(tabs[3]->roundsBottomLeft() && !tabs[3]->roundsBottomRight());
        QCOMPARE(tabs[0]->showsSeparator(), false);
        QCOMPARE(tabs[1]->showsSeparator(), true);
        QCOMPARE(tabs[2]->showsSeparator(), false);
        QCOMPARE(tabs[3]->showsSeparator(), false);
        // The chips were created without a parent, so the test has to delete them.
        qDeleteAll(tabs);

        CustomTabItem::Options hidden;
        // A negative width collapses the chip: both its size hint and its actual size are zero.
        hidden.width = -1;
        CustomTabItem none(hidden);
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        QCOMPARE(none.size(), QSize(0, 0));
    }

    void tabChipTapAndClose()
    {
        int taps = 0, closes = 0;
        CustomTabItem::Options options;
        options.label = QStringLiteral("left:");
        options.closable = true;
        options.onTap = [&] { ++taps; };
        options.onClose = [&] { ++closes; };
        CustomTabItem tab(options);
        tab.show();
        QTest::mouseClick(&tab, Qt::LeftButton, {}, QPoint(20, 16));
        // A click on the close button counts as a close and not as a tap as well, so taps stays at
        // 1 from the click before.
        QTest::mouseClick(&tab, Qt::LeftButton, {}, tab.closeButtonRect().center());
        QCOMPARE(taps, 1);
        QCOMPARE(closes, 1);
    }

    void dialogClosesWithEscape()
    {
        // The button may have a null callback, as the dialog is closed by key and the button is
        // not pressed.
        CustomDialog dialog(QStringLiteral("Title"), new QLabel(QStringLiteral("content")),
                            {new CustomFilledButton(QStringLiteral("OK"), nullptr)});
        QCOMPARE(dialog.verticalPadding(), 25);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Rejected is 0, which a new QDialog also holds as its result, so it is the visibility
        // check after this one that shows Escape took effect.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
};

NIMBARA_TEST_MAIN(TestComponents)
#include "tst_components.moc"
