// Every text stands out from what is painted behind it (WCAG's 4.5:1) in the light and the
// dark theme, whether the window was built in that theme or the theme changed while it was
// shown: the main page with its local tab and the remote cards of an empty panel against
// the real rclone (and the card offering to add storage where there is none), and every tab
// of the settings dialog, the tabs of the information panel (selected or not) and the lines
// the remote form and the connection form write under their required fields, and the names
// of the provider picker. The close
// buttons in the corners of the job and comparison windows stand out from those windows, and
// so do the outlines of unchecked boxes and round choices and the icons of the information
// panel's tabs (3:1, as graphics), and the arrows of the calendars' month bars.
#include "awaittask.h"
#include "contrast.h"
#include "rcloneconnection.h"
#include "rcloneserver.h"
#include "wiredapp.h"

#include "compare/syncfoldercomparedlg.h"
#include "connections/connectioncontroller.h"
#include "connections/newconnectiondialog.h"
#include "connections/providers.h"
#include "info/infoview.h"
#include "kit/apptheme.h"
#include "kit/customtabitem.h"
#include "mounts/mountdialog.h"
#include "remotes/newremotedialog.h"
#include "remotes/newremoteprovideritem.h"
#include "remotes/remoteadddialog.h"
#include "explorer/explorerlistview.h"
#include "explorer/explorerpanelview.h"
#include "explorer/explorersession.h"
#include "explorer/remotepanel.h"
#include "jobs/jobdialog.h"
#include "kit/datepickerfield.h"
#include "jobs/jobmanager.h"
#include "settings/settingscontroller.h"
#include "settings/settingsdialog.h"
#include "shell/appcontext.h"
#include "shell/mainpage.h"
#include "shell/nimbara.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QCursor>
#include <QDialog>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QScrollArea>
#include <QToolButton>
#include <QTest>

#include <memory>

namespace {
constexpr int kWaitMs = 20000;
}

class TestThemeContrast : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<WiredApp> m_app;

    void setTheme(ThemeMode mode)
    {
        // The root view follows the setting at once; a window opened without one takes the
        // theme from the application, installed here as the root view would.
        SettingsController& settings = m_app->context().core().settings();
        settings.updateThemeMode(mode);
        m_app->context().theme().apply(AppTheme::createTheme(QColor::fromRgba(settings.state().themeColor),
                                                             mode == ThemeMode::dark ? Brightness::Dark : Brightness::Light,
                                                             settings.state().locale));
    }

    // Shows the main window at 1400 x 900 until the second panel shows its remote cards and
    // they have measured their remotes.
    bool showWithItsCards(Nimbara& root)
    {
        root.resize(1400, 900);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            return false;
        ExplorerSession& session = m_app->context().explorerSession();
        return QTest::qWaitFor(
                   [&] { return session.panel(1) && !session.panel(1)->findChildren<RemotePanel*>().isEmpty(); },
                   kWaitMs) &&
               QTest::qWaitFor(
                   [&] { return root.findChildren<QWidget*>(QStringLiteral("usageProgress")).isEmpty(); }, kWaitMs);
    }

    static void expectReadable(QWidget* window, const char* where)
    {
        QApplication::processEvents();
        const QList<contrast::Finding> findings = contrast::lowContrastTexts(window);
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1:\n").arg(QLatin1String(where))
                                                 + contrast::report(findings)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(RcloneServer::shared().start());
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    void init() { m_app = std::make_unique<WiredApp>(); }

    void cleanup()
    {
        m_app.reset();
    }

    void textsStandOut_data()
    {
        QTest::addColumn<bool>("builtDark");
        QTest::addColumn<bool>("shownDark");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << true;
        QTest::newRow("switched to dark") << false << true;
        QTest::newRow("switched to light") << true << false;
    }
    void textsStandOut()
    {
        QFETCH(bool, builtDark);
        QFETCH(bool, shownDark);
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("Docs/a.txt"), "a");
        setTheme(builtDark ? ThemeMode::dark : ThemeMode::light);
        m_app->context().core().connections().setSelectedConnection(selectSharedRclone());

        Nimbara root(m_app->context());
        QVERIFY2(showWithItsCards(root), "the remote cards never showed their remotes measured");
        // The local tab's table with its summary.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                auto* summary = root.findChild<QLabel*>(QStringLiteral("explorerListSummary"));
                return summary && summary->isVisible() && !summary->text().isEmpty();
            }(),
            kWaitMs);

        // Dark mode is switched in the settings, with them open over the page.
        SettingsDialog* settings = SettingsDialog::showDialog(root.mainPage(), m_app->context());
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        setTheme(shownDark ? ThemeMode::dark : ThemeMode::light);
        expectReadable(&root, "main page");

        auto* tabs = settings->findChild<QTabBar*>(QStringLiteral("settingsTabs"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            expectReadable(settings, qPrintable(QStringLiteral("settings tab ") + tabs->tabText(tab)));
        }
        settings->close();
    }

    // Every icon and control outline of the main window stands out from what is around it
    // (3:1), its title bar's, its ribbon's and its panels' included, and so does every text
    // (4.5:1), in both themes, whether the window was built in that theme or the theme changed
    // while it was shown: measured on the rendered window, each drawing on its own. The
    // windows it opens are measured the same way by the rows of every dialog.
    void mainWindowIconsStandOut_data()
    {
        textsStandOut_data();
    }
    void mainWindowIconsStandOut()
    {
        QFETCH(bool, builtDark);
        QFETCH(bool, shownDark);
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("Docs/a.txt"), "a");
        RcloneServer::shared().writeFile(QStringLiteral("left"), QStringLiteral("Docs/b.pdf"), "b");
        setTheme(builtDark ? ThemeMode::dark : ThemeMode::light);
        m_app->context().core().connections().setSelectedConnection(selectSharedRclone());
        Nimbara root(m_app->context());
        QVERIFY2(showWithItsCards(root), "the remote cards never showed their remotes measured");
        setTheme(shownDark ? ThemeMode::dark : ThemeMode::light);
        QApplication::processEvents();
        const QList<contrast::Finding> findings = contrast::lowContrastIn(&root);
        for (const contrast::Finding& finding : findings)
            qWarning("%s", qPrintable(finding.describe()));
        QVERIFY2(findings.isEmpty(), qPrintable(QStringLiteral("%1 below their contrast (above)").arg(findings.size())));
    }

    // Without any remote, an empty panel offers to add storage on a card: its text stands out
    // from the card, hovered or not.
    void addStorageCardStandsOut_data()
    {
        textsStandOut_data();
    }
    void addStorageCardStandsOut()
    {
        QFETCH(bool, builtDark);
        QFETCH(bool, shownDark);
        QCursor::setPos(QPoint(5000, 5000));  // away from the card until it is hovered below
        setTheme(builtDark ? ThemeMode::dark : ThemeMode::light);
        m_app->context().core().connections().setSelectedConnection(selectSharedRclone());
        for (const char* name : RcloneServer::kRemotes)
            RcloneServer::shared().call(QStringLiteral("config/delete"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        Nimbara root(m_app->context());
        root.resize(1400, 900);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QWidget* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = root.findChild<QWidget*>(QStringLiteral("addYourStorageCard"))) && card->isVisible(),
                                 kWaitMs);
        QVERIFY(!card->underMouse());
        setTheme(shownDark ? ThemeMode::dark : ThemeMode::light);
        expectReadable(&root, "add storage card");
        QTest::mouseMove(card, card->rect().center());
        QTRY_VERIFY(card->underMouse());
        expectReadable(&root, "hovered add storage card");
    }

    // The tabs of the information panel, the selected one and the others, are painted with a
    // text colour that stands out from their fill: the painted pixels of each tab's label
    // reach 4.5:1 against the fill.
    void informationTabsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void informationTabsStandOut()
    {
        QFETCH(bool, dark);
        setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        InfoView view(m_app->context());
        view.resize(1200, 300);  // wide enough for the tabs' labels
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.findChildren<CustomTabItem*>().size() >= 3);
        const QList<CustomTabItem*> tabs = view.findChildren<CustomTabItem*>();
        QStringList low;
        for (CustomTabItem* tab : tabs) {
            if (!tab->isVisible())
                continue;
            QVERIFY2(tab->options().showLabel, "the labels are shown");
            const QImage image = tab->grab().toImage();
            const double scale = image.devicePixelRatio();
            // The label, right of the icon.
            const QRect label(QPoint(int(32 * scale), int(4 * scale)),
                              QPoint(int((tab->width() - 10) * scale) - 1, int((tab->height() - 4) * scale) - 1));
            const QColor fill = contrast::dominant(image, label);
            double best = 1;
            for (int y = label.top(); y <= label.bottom(); ++y) {
                for (int x = label.left(); x <= label.right(); ++x)
                    best = std::max(best, contrast::ratio(QColor::fromRgb(image.pixel(x, y)), fill));
            }
            if (best < 4.5)
                low.append(QStringLiteral("%1%2: %3:1 on %4")
                               .arg(tab->options().label, tab->options().isSelected ? QStringLiteral(" (selected)") : QString())
                               .arg(best, 0, 'f', 2)
                               .arg(fill.name()));
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join(u'\n')));
    }

    // The remote form and the connection form say "This field is required" under their empty
    // required fields: that line, and every other text of the forms, stands out; so do the
    // provider names of the picker that opens the remote form.
    void formsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("form");
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("remote form, %s", theme) << dark << "remote";
            QTest::addRow("connection form, %s", theme) << dark << "connection";
            QTest::addRow("provider picker, %s", theme) << dark << "picker";
        }
    }
    void formsStandOut()
    {
        QFETCH(bool, dark);
        QFETCH(QString, form);
        setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        m_app->context().core().connections().setSelectedConnection(selectSharedRclone());
        QWidget page;
        page.resize(1400, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QDialog* dialog = nullptr;
        if (form == QLatin1String("picker")) {
            Providers& providers = m_app->context().core().providers();
            QTRY_VERIFY_WITH_TIMEOUT((awaitTask(providers.fetchProviders()), !providers.providers().isEmpty()), kWaitMs);
            auto* picker = NewRemoteDialog::showDialog(&page, m_app->context());
            QVERIFY(QTest::qWaitForWindowExposed(picker));
            // The cells of the shown tab, laid out.
            const auto shownNames = [picker] {
                int shown = 0;
                for (QLabel* name : picker->findChildren<QLabel*>(QStringLiteral("providerName")))
                    shown += name->isVisibleTo(picker) && !name->visibleRegion().isEmpty() ? 1 : 0;
                return shown;
            };
            QTRY_VERIFY(shownNames() >= 6);
            expectReadable(picker, "provider picker");
            picker->close();
            return;
        }
        if (form == QLatin1String("remote")) {
            // The selection's own probe runs first; the list comes once it has answered.
            Providers& providers = m_app->context().core().providers();
            QTRY_VERIFY_WITH_TIMEOUT((awaitTask(providers.fetchProviders()), !providers.providers().isEmpty()), kWaitMs);
            RemoteAddDialog::Options options;
            for (const NewRemoteProviderItem& item :
                 getNewRemoteProviderItems(m_app->context().core().providers().providers())) {
                if (item.providerInfo.provider == QLatin1String("sftp"))
                    options.providerItem = item;
            }
            QVERIFY(options.providerItem);
            dialog = RemoteAddDialog::showDialog(&page, m_app->context().core(), std::move(options));
        } else {
            dialog = NewConnectionDialog::showDialog(&page, m_app->context(),
                                                     [](ConnectionInfoPtr) -> QCoro::Task<void> { co_return; });
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        int errors = 0;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisibleTo(dialog) && label->text() == QLatin1String("This field is required"))
                ++errors;
        }
        QVERIFY2(errors > 0, "the empty required fields say so");
        expectReadable(dialog, qPrintable(form));
        dialog->close();
    }

    // The buttons of a window's title row (its close mark, the Job Manager's menu of Export
    // and Import) stand out from the window (3:1, as a graphic).
    void closeButtonsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("button");
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("job dialog, %s", theme) << dark << "jobDialog" << "jobDialogClose";
            QTest::addRow("job manager, %s", theme) << dark << "jobManager" << "jobManagerClose";
            QTest::addRow("job manager's Export/Import menu, %s", theme) << dark << "jobManager" << "jobManagerGear";
            QTest::addRow("comparison, %s", theme) << dark << "syncFolderCompareDlg" << "closeButton";
        }
    }
    void closeButtonsStandOut()
    {
        QFETCH(bool, dark);
        QFETCH(QString, window);
        QFETCH(QString, button);
        setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        QWidget page;
        page.resize(1400, 900);
        page.show();
        QDialog* dialog = nullptr;
        if (window == QLatin1String("jobDialog"))
            dialog = JobDialog::showDialog(m_app->context(), &page, JobDialogMode::add, JobDialogType::sync);
        else if (window == QLatin1String("jobManager"))
            dialog = new JobManager(m_app->context(), std::nullopt, &page);
        else
            dialog = SyncFolderCompareDlg::showDialog(&page, m_app->context(), QString(), QString(), QString(), QString());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(dialog->objectName() == window);
        auto* close = dialog->findChild<QAbstractButton*>(button);
        QVERIFY(close && close->isVisible());
        // Its icon alone: the arrow of a menu it opens is drawn in the text colour.
        auto* tool = qobject_cast<QToolButton*>(close);
        QMenu* menu = tool ? tool->menu() : nullptr;
        if (menu)
            tool->setMenu(nullptr);
        const QImage image = dialog->grab().toImage();
        if (menu)
            tool->setMenu(menu);
        const QRect box = contrast::inPixels(QRect(close->mapTo(dialog, QPoint(0, 0)), close->size()), image);
        const QColor background = contrast::dominant(image, box);
        const double best = contrast::graphicRatio(image, box, background);
        QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("%1:1 on %2").arg(best, 0, 'f', 2).arg(background.name())));
        dialog->close();
    }

    // The previous and next month buttons of the calendars (the job dialog's schedule step, the
    // History date picker) show an arrow on the month bar: the drawing stands out from the bar
    // by 3:1, and the middle of it holds both the arrow's colour and the bar's (a line drawing,
    // not a filled disc).
    void calendarMonthArrowsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("calendar");
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("schedule step, %s", theme) << dark << "schedule";
            QTest::addRow("date picker, %s", theme) << dark << "datePicker";
        }
    }
    void calendarMonthArrowsStandOut()
    {
        QFETCH(bool, dark);
        QFETCH(QString, calendar);
        setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        QWidget page;
        page.resize(1400, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QDialog* dialog = nullptr;
        if (calendar == QLatin1String("schedule")) {
            JobDialog* jobDialog = JobDialog::showDialog(m_app->context(), &page, JobDialogMode::add, JobDialogType::sync);
            jobDialog->goToStep(4);
            dialog = jobDialog;
        } else {
            auto* field = new DatePickerField([](QDate) {}, {QStringLiteral("From"), QString()},
                                              QStringLiteral("yyyy-MM-dd"), &page);
            dialog = field->openPicker();
        }
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* shown = dialog->findChild<QCalendarWidget*>();
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QStringList wrong;
        for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
            auto* button = shown->findChild<QToolButton*>(QLatin1String(name));
            QVERIFY2(button && button->isVisible(), name);
            // A step taller than the dialog scrolls: the bar is looked at where the user scrolls to.
            for (QWidget* up = button->parentWidget(); up; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    area->ensureWidgetVisible(button);
                    break;
                }
            }
            const QImage image =
                dialog->grab(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())).toImage();
            const QColor bar = contrast::dominant(image, image.rect());
            const QList<contrast::Drawing> drawings =
                contrast::drawingsIn(image, image.rect().adjusted(1, 1, -1, -1), bar);
            if (drawings.size() != 1) {
                wrong.append(QStringLiteral("%1: %2 drawings").arg(QLatin1String(name)).arg(drawings.size()));
                continue;
            }
            const contrast::Drawing& arrow = drawings.first();
            // The middle half of the drawing: an arrow's lines with the bar between them.
            const QRect middle(arrow.box.center() - QPoint(arrow.box.width() / 4, arrow.box.height() / 4),
                               arrow.box.size() / 2);
            int ofArrow = 0;
            int ofBar = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y) {
                for (int x = middle.left(); x <= middle.right(); ++x) {
                    const double measured = contrast::ratio(QColor::fromRgb(image.pixel(x, y)), bar);
                    ofArrow += measured >= 3.0 ? 1 : 0;
                    ofBar += measured < 1.2 ? 1 : 0;
                }
            }
            if (arrow.ratio < 3.0 || ofArrow == 0 || ofBar == 0)
                wrong.append(QStringLiteral("%1: %2:1 on %3, its middle %4 px of the drawing's colour and %5 of the bar's")
                                 .arg(QLatin1String(name))
                                 .arg(arrow.ratio, 0, 'f', 2)
                                 .arg(bar.name())
                                 .arg(ofArrow)
                                 .arg(ofBar));
        }
        dialog->close();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // A control's outline and icon stand out from what is around them by 3:1: the unchecked
    // box of the mount dialog (its "Auto mount") and the borders of its text fields, the
    // unchecked round choices of the job dialog, and the icon of every tab of the
    // information panel, selected or not.
    void controlsStandOut_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("control");
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("unchecked check box, %s", theme) << dark << "checkBox";
            QTest::addRow("text field, %s", theme) << dark << "textField";
            QTest::addRow("unchecked radio button, %s", theme) << dark << "radioButton";
            QTest::addRow("tab icon, %s", theme) << dark << "tabIcon";
        }
    }
    void controlsStandOut()
    {
        QFETCH(bool, dark);
        QFETCH(QString, control);
        setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        QWidget page;
        page.resize(1400, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QStringList low;
        if (control == QLatin1String("tabIcon")) {
            InfoView view(m_app->context());
            view.resize(1200, 300);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTRY_VERIFY(view.findChildren<CustomTabItem*>().size() >= 3);
            for (CustomTabItem* tab : view.findChildren<CustomTabItem*>()) {
                if (!tab->isVisible())
                    continue;
                QVERIFY(!tab->options().icon.isNull());
                // The icon, 16 px square, 10 px from the tab's left edge before its label.
                const QImage image = tab->grab().toImage();
                const QColor fill = contrast::dominant(image, image.rect());
                const QRect icon = contrast::inPixels(QRect(10, (tab->height() - 16) / 2, 16, 16), image);
                const double measured = contrast::graphicRatio(image, icon, fill);
                if (measured < 3.0)
                    low.append(QStringLiteral("%1%2: %3:1 on %4")
                                   .arg(tab->options().label,
                                        tab->options().isSelected ? QStringLiteral(" (selected)") : QString())
                                   .arg(measured, 0, 'f', 2)
                                   .arg(fill.name()));
            }
        } else {
            QDialog* dialog = nullptr;
            QList<QAbstractButton*> boxes;
            QList<QLineEdit*> fields;
            if (control == QLatin1String("checkBox") || control == QLatin1String("textField")) {
                // The dialog opens with the mount options of the connected rclone.
                m_app->context().core().connections().setSelectedConnection(selectSharedRclone());
                MountDialog::showDialog(&page, m_app->context(), -1);
                QTRY_VERIFY_WITH_TIMEOUT((dialog = page.findChild<MountDialog*>()), kWaitMs);
                if (control == QLatin1String("checkBox"))
                    boxes.append(dialog->findChild<QCheckBox*>(QStringLiteral("autoMountCheck")));
                for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
                    if (control == QLatin1String("textField") && field->isVisibleTo(dialog) && !field->hasFocus())
                        fields.append(field);
                }
            } else {
                dialog = JobDialog::showDialog(m_app->context(), &page, JobDialogMode::add, JobDialogType::sync);
                for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
                    if (radio->isVisibleTo(dialog) && !radio->isChecked())
                        boxes.append(radio);
                }
            }
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QVERIFY((!boxes.isEmpty() && boxes.first()) || !fields.isEmpty());
            QApplication::processEvents();
            const QImage image = dialog->grab().toImage();
            // A field's border (the colour of its top edge, away from the rounded corners),
            // against what is around the field.
            for (QLineEdit* field : std::as_const(fields)) {
                const QRect area = contrast::inPixels(QRect(field->mapTo(dialog, QPoint(0, 0)), field->size()), image);
                const QColor around = contrast::dominantAround(image, area);
                const QColor border = contrast::dominant(image, QRect(area.left() + 8, area.top(), area.width() - 16, 1));
                const double measured = contrast::ratio(border, around);
                if (measured < 3.0)
                    low.append(QStringLiteral("%1: %2 border, %3:1 on %4")
                                   .arg(field->objectName(), border.name())
                                   .arg(measured, 0, 'f', 2)
                                   .arg(around.name()));
            }
            for (QAbstractButton* box : std::as_const(boxes)) {
                QVERIFY(box->isVisible() && !box->isChecked());
                QStyleOptionButton option;
                option.initFrom(box);
                const QStyle::SubElement indicator = qobject_cast<QRadioButton*>(box) ? QStyle::SE_RadioButtonIndicator
                                                                                     : QStyle::SE_CheckBoxIndicator;
                const QRect inBox = box->style()->subElementRect(indicator, &option, box);
                const QRect area = contrast::inPixels(QRect(box->mapTo(dialog, inBox.topLeft()), inBox.size()), image);
                const QColor around = contrast::dominantAround(image, area);
                const double measured = contrast::graphicRatio(image, area, around);
                if (measured < 3.0)
                    low.append(QStringLiteral("%1 \"%2\": %3:1 on %4")
                                   .arg(box->objectName(), box->text())
                                   .arg(measured, 0, 'f', 2)
                                   .arg(around.name()));
            }
            dialog->close();
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join(u'\n')));
    }
};

NIMBARA_TEST_MAIN(TestThemeContrast)
#include "tst_themecontrast.moc"
