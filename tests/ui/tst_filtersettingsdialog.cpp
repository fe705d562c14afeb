// The comparison's filter settings dialog against a real preference file: the tree and size
// rebuilt from what is stored, OK storing what is ticked and typed, a refused size keeping
// what was stored, reset to the defaults, and every way of closing without storing.
#include "compare/filtersettingsdialog.h"
#include "compare/filtersettingsnotifier.h"
#include "dialogs.h"
#include "jobs/filtertreemodel.h"
#include "jobs/filtertreeview.h"
#include "kit/customfilledbutton.h"
#include "kit/dialogrules.h"
#include "l10n/applocalizations.h"
#include "settings/preferences.h"
#include "telemetry/usagedatacollector.h"
#include "temppreferences.h"
#include "testmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Group rows of the tree.
constexpr int kMusic = 0;
// Row of "*.mp3" inside the Music group. opensWhatIsStored() compares the label at this row, so a
// change in the order of the patterns shows up there before the box checks mislead.
constexpr int kMp3 = 21;
// The group holds several patterns: storing "*.gdoc" alone gives it a partly ticked box. Its child
// 0 is the row the tests toggle to untick "*.gdoc".
constexpr int kGoogleDocs = 4;
constexpr int kBoxDocs = 5;
// The last of the seven groups, and the one whose children come from the user. New patterns are
// appended, so the rows follow the order of adding.
constexpr int kOthers = 6;

// Builds the stored text of one rule through ExcludeRule's own toJson(), because the tests compare
// whole strings: a difference in any field makes two stored lists unequal.
QString text(ExcludeRuleType type, const QString& rule, bool checked = false, qint64 size = 0)
{
    return orderedjson::compactString(ExcludeRule{type, rule, checked, size}.toJson());
}
// A ticked pattern of the tree. Being in the list is what ticks it, so the isChecked field stays
// false even though the box is shown ticked.
QString exist(const QString& rule)
{
    return text(ExcludeRuleType::existRule, rule);
}
// A pattern the user added, with its own tick. When OK stores a ticked one, an exist() element
// with the same text goes along with it.
QString custom(const QString& rule, bool checked)
{
    return text(ExcludeRuleType::customRule, rule, checked);
}
// The size rule uses a fixed rule text, and its checked flag is separate from the number, so
// maxSize(false, 12) keeps 12 while the limit is off.
QString maxSize(bool checked, qint64 size)
{
    return text(ExcludeRuleType::maxSize, QStringLiteral("maxSize"), checked, size);
}

// An empty result does not tell an absent key from a stored empty list. Where that matters, as
// after a reset, use isStored().
QStringList stored()
{
    return Preferences::store().value(QStringLiteral("excludedFilters")).toStringList();
}
bool isStored()
{
    return Preferences::store().contains(QStringLiteral("excludedFilters"));
}
// Tests that start from a stored list call this before they create the FilterSettingsNotifier, so
// that the notifier and the dialog start from it.
void store(const QStringList& texts)
{
    Preferences::store().setValue(QStringLiteral("excludedFilters"), texts);
}

// With child left at -1 this is the group row itself, otherwise the pattern row below it. Ask
// again after rows were added instead of keeping the result, since a plain QModelIndex does not
// follow changes in the model.
QModelIndex node(const FilterSettingsDialog& dialog, int group, int child = -1)
{
    const FilterTreeModel& model = *dialog.treeModel();
    const QModelIndex index = model.index(group, 0);
    return child < 0 ? index : model.index(child, 0, index);
}
// For a group the answer can also be Qt::PartiallyChecked, when only some of its patterns are
// ticked.
Qt::CheckState box(const FilterSettingsDialog& dialog, int group, int child = -1)
{
    return node(dialog, group, child).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

// The user's patterns as "label" or "label ticked".
QStringList othersShown(const FilterSettingsDialog& dialog)
{
    QStringList shown;
    const QModelIndex others = node(dialog, kOthers);
    for (int row = 0; row < dialog.treeModel()->rowCount(others); ++row) {
        const QModelIndex child = dialog.treeModel()->index(row, 0, others);
        const bool ticked = child.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        QString label = child.data().toString();
        if (ticked)
            label += QStringLiteral(" ticked");
        shown.append(label);
    }
    return shown;
}

// Finds a widget at any depth by its object name, so renaming an object in the dialog breaks the
// tests here. The warning names what was missing, because the callers use the pointer without
// checking it.
template <typename T>
T* part(const QWidget& dialog, const QString& name)
{
    T* found = dialog.findChild<T*>(name);
    if (!found)
        qWarning("no widget named %s", qPrintable(name));
    return found;
}

// Looks up the common base class, so it works for every kind of button in the dialog. It sends a
// real mouse click, which a disabled button ignores, unlike a direct call of its slot.
void click(const QWidget& dialog, const QString& name)
{
    QTest::mouseClick(part<QAbstractButton>(dialog, name), Qt::LeftButton);
}

// A button of the topmost of the standard dialogs.
QAbstractButton* topButton(const QString& label)
{
    // Buttons are matched by their visible label, so callers pass the localized text. With no
    // dialog open, or no such label, the result is null.
    QDialog* top = topDialog();
    if (!top)
        return nullptr;
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}
QString topMessage()
{
    // Gives an empty string while no dialog, or none with a message label, is on top. That lets
    // QTRY_COMPARE poll it until the expected message appears.
    QDialog* top = topDialog();
    if (!top)
        return {};
    for (QLabel* label : top->findChildren<QLabel*>(QStringLiteral("dialogMessage")))
        return label->text();
    return {};
}

// Replaces whatever the field holds and adds it with the button. The other way in, typing and
// pressing Return, is exercised in okStoresWhatIsTickedAndTyped().
void typePattern(const FilterSettingsDialog& dialog, const QString& pattern)
{
    auto* field = part<QLineEdit>(dialog, QStringLiteral("patternField"));
    field->setText(pattern);
    click(dialog, QStringLiteral("addPatternButton"));
}

} // namespace

// Each test runs the same course: optionally store a list, create the notifier, open the dialog,
// change something, close it, then compare the stored list. Deletion of the dialog, seen as its
// QPointer turning null, is the sign that closing has finished.
class TestFilterSettingsDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> m_prefs;
    std::unique_ptr<UsageDataCollector> m_usage;
    // Not created by init(): every test makes it itself, after storing its starting list.
    // openDialog() dereferences it, so it must exist by then.
    std::unique_ptr<FilterSettingsNotifier> m_filters;
    // Parent of the dialogs, and the surface that the "click outside" case clicks on.
    std::unique_ptr<QWidget> m_window;

    // Opens the dialog through its entry point and waits until the stored list is shown.
    QPointer<FilterSettingsDialog> openDialog()
    {
        // The QPointer turns null when the dialog is deleted, and the tests wait for exactly that
        // after OK or Cancel.
        QPointer<FilterSettingsDialog> dialog = FilterSettingsDialog::showDialog(m_window.get(), *m_filters, *m_usage);
        // The pointer is tested first because the dialog may go away while waiting. A timeout only
        // warns; the caller's own QVERIFY has to fail the test.
        if (!QTest::qWaitFor([&] { return dialog && dialog->isLoaded() && dialog->isVisible(); }))
            qWarning("the filter settings did not load");
        return dialog;
    }

private Q_SLOTS:
    void init()
    {
        // QTest runs init() and cleanup() around every data row, so each row gets its own
        // preferences and a usage collector without events.
        m_prefs = std::make_unique<TempPreferences>();
        m_usage = std::make_unique<UsageDataCollector>(UsageCollectorOptions{});
        m_window = std::make_unique<QWidget>();
        // Large enough to leave the window's corner free beside the dialog, which the click at (3,
        // 3) in closingWithoutOkStoresNothing() relies on.
        m_window->resize(1000, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Dialogs go first, as a failed test may leave some open and they were given references to
        // the notifier and the collector. The preferences go last, so they outlive everything that
        // was created after them.
        closeAllDialogs();
        m_window.reset();
        m_filters.reset();
        m_usage.reset();
        m_prefs.reset();
    }


    void opensWhatIsStored_data()
    {
        // "musicMp3" is the box of the single pattern and "music" that of its group, so a row can
        // tell a partly ticked group from a ticked one.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Qt::CheckState>("musicMp3");
        QTest::addColumn<Qt::CheckState>("music");
        QTest::addColumn<Qt::CheckState>("googleDocs");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<bool>("sizeLimit");
        QTest::addColumn<QString>("size");

        QTest::newRow("nothing stored") << QStringList() << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked
                                        << QStringList() << false << QString();
        // A ticked pattern of the user's is stored twice, so it comes back ticked under "Others" and in "Music".
        QTest::newRow("a pattern in two groups")
            << QStringList{custom("*.mp3", true), custom("*.iso", false), exist("*.mp3"), exist("*.gdoc"),
                           maxSize(true, 7)}
            << Qt::Checked << Qt::PartiallyChecked << Qt::PartiallyChecked
            << QStringList{"*.mp3 ticked", "*.iso"} << true << "7";
        // Zero is a real limit: the field shows "0", whereas without a size rule it stays empty.
        QTest::newRow("size 0 switched on") << QStringList{maxSize(true, 0)} << Qt::Unchecked << Qt::Unchecked
                                            << Qt::Unchecked << QStringList() << true << "0";
        QTest::newRow("size kept while switched off") << QStringList{maxSize(false, 12)} << Qt::Unchecked
                                                      << Qt::Unchecked << Qt::Unchecked << QStringList() << false
                                                      << "12";
        // The tick belongs to the text, not to the element: "a" is stored once unticked and once
        // ticked, and both rows come back ticked.
        QTest::newRow("same text twice, ticked once") << QStringList{custom("a", false), custom("a", true)}
                                                      << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked
                                                      << QStringList{"a ticked", "a ticked"} << false << QString();
        // The first element is readable and would tick "*.mp3" on its own. Expecting it unticked
        // shows that the list is taken as a whole or not at all.
        QTest::newRow("an unreadable element loads nothing")
            << QStringList{exist("*.mp3"), QStringLiteral(R"({"type":"otherRule","rule":"a","isChecked":false,"size":0})")}
            << Qt::Unchecked << Qt::Unchecked << Qt::Unchecked << QStringList() << false << QString();
    }
    void opensWhatIsStored()
    {
        QFETCH(QStringList, texts);
        store(texts);
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        // Checked again here because openDialog() only warns when loading takes too long.
        QVERIFY(dialog && dialog->isLoaded());

        // Six fixed groups and "Others", which makes kOthers the last row.
        QCOMPARE(dialog->treeModel()->rowCount(), 7);
        QCOMPARE(node(*dialog, kMusic, kMp3).data().toString(), QStringLiteral("*.mp3"));
        QTEST(box(*dialog, kMusic, kMp3), "musicMp3");
        QTEST(box(*dialog, kMusic), "music");
        QTEST(box(*dialog, kGoogleDocs), "googleDocs");
        QTEST(othersShown(*dialog), "others");
        QTEST(part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->isChecked(), "sizeLimit");
        QTEST(part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->text(), "size");
        // Only the user's patterns can be removed.
        QVERIFY(!node(*dialog, kMusic, kMp3).data(FilterTreeModel::RemovableRole).toBool());
        for (int row = 0; row < dialog->treeModel()->rowCount(node(*dialog, kOthers)); ++row)
            QVERIFY(node(*dialog, kOthers, row).data(FilterTreeModel::RemovableRole).toBool());
        // Opening records its usage event, and nothing is written by looking.
        QCOMPARE(m_usage->events().size(), 1);
        QCOMPARE(QString::fromStdString(m_usage->events().first().value("event", std::string())),
                 QStringLiteral("show_filter_setting_dlg"));
        // Holds for the unreadable list too: it is shown as nothing but stays stored as it was.
        QCOMPARE(stored(), texts);
    }

    // Ticks, typed patterns and the size, stored by OK and shown again at the next opening.
    void okStoresWhatIsTickedAndTyped()
    {
        store({exist("*.gdoc"), maxSize(false, 3)});
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        // Toggles through the model instead of clicking in the tree, so the test does not depend
        // on where rows are drawn or whether a group is expanded.
        QVERIFY(dialog->treeModel()->toggle(node(*dialog, kMusic, kMp3)));
        QVERIFY(dialog->treeModel()->toggle(node(*dialog, kGoogleDocs, 0)));
        // Spaces around a pattern are dropped, so "  *.bak " becomes "*.bak". The second call then
        // offers a pattern that is already there and must not add another row.
        typePattern(*dialog, QStringLiteral("  *.bak "));
        typePattern(*dialog, QStringLiteral("*.bak"));
        auto* pattern = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        QTest::keyClicks(pattern, QStringLiteral("*.iso"));
        QTest::keyClick(pattern, Qt::Key_Return);
        QCOMPARE(pattern->text(), QString());
        QCOMPARE(othersShown(*dialog), (QStringList{"*.bak", "*.iso"}));
        // Adding a pattern opens its group, so the user sees the new row.
        QVERIFY(dialog->treeView()->isExpanded(node(*dialog, kOthers)));
        // Row 0 is "*.bak", the first one added. "*.iso" stays unticked, so both forms of a user's
        // pattern get stored.
        QVERIFY(dialog->treeModel()->toggle(node(*dialog, kOthers, 0)));
        part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->setChecked(true);
        auto* size = part<QLineEdit>(*dialog, QStringLiteral("sizeField"));
        size->clear();
        // The size is stored as a number, not as typed: "007" becomes 7, and the next opening
        // shows "7".
        QTest::keyClicks(size, QStringLiteral("007"));

        click(*dialog, QStringLiteral("okButton"));
        QTRY_VERIFY(!dialog);
        // The order is part of what is checked: first the user's patterns with their ticks, then
        // one exist() for each ticked pattern in tree order, then the size. "*.bak" therefore
        // appears twice and the unticked "*.iso" once, while "*.gdoc" is gone.
        const QStringList expected{custom("*.bak", true), custom("*.iso", false), exist("*.mp3"), exist("*.bak"),
                                   maxSize(true, 7)};
        QCOMPARE(stored(), expected);
        // OK has to update the notifier as well as the preference, since the next opening uses the
        // same notifier.
        QCOMPARE(m_filters->state().size(), expected.size());

        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(box(*dialog, kMusic, kMp3), Qt::Checked);
        QCOMPARE(box(*dialog, kGoogleDocs), Qt::Unchecked);
        QCOMPARE(othersShown(*dialog), (QStringList{"*.bak ticked", "*.iso"}));
        QCOMPARE(part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->text(), QStringLiteral("7"));
        QVERIFY(part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->isChecked());
    }

    void okStoresTheSizeRule_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("sizeLimit");
        QTest::addColumn<bool>("tickOthers");
        QTest::addColumn<QStringList>("expected");
        // The switch alone makes no rule: without a number there is no limit to store, and zero is
        // not put in its place.
        QTest::newRow("empty field, switch on: no size rule") << QString() << true << false << QStringList();
        QTest::newRow("zero switched on") << "0" << true << false << QStringList{maxSize(true, 0)};
        // 8796093022207 is 2^43 - 1 and has to match ExcludeRule::kMaxSize. It is stored although
        // the switch is off; one more is refused, as refusedSizeKeepsWhatIsStored() shows.
        QTest::newRow("the largest size") << "8796093022207" << false << false
                                          << QStringList{maxSize(false, ExcludeRule::kMaxSize)};
        // A group's tick is not stored itself, only its ticked patterns are, and "Others" has none
        // here.
        QTest::newRow("ticked empty Others stores nothing") << QString() << false << true << QStringList();
    }
    void okStoresTheSizeRule()
    {
        QFETCH(QString, size);
        QFETCH(bool, sizeLimit);
        QFETCH(bool, tickOthers);
        // Starting from a list that is not empty makes an empty result meaningful: it can only
        // come from OK having written. Unticking "*.gdoc" below leaves just the size and "Others"
        // to decide what is stored.
        store({exist("*.gdoc")});
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->treeModel()->toggle(node(*dialog, kGoogleDocs, 0)));
        // setText() also works while the field is disabled, which the rows with the switch off
        // need.
        part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->setText(size);
        part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->setChecked(sizeLimit);
        if (tickOthers) {
            QVERIFY(dialog->treeModel()->toggle(node(*dialog, kOthers)));
            QCOMPARE(box(*dialog, kOthers), Qt::Checked);
        }
        click(*dialog, QStringLiteral("okButton"));
        QTRY_VERIFY(!dialog);
        QTEST(stored(), "expected");
    }

    // A size the stored form cannot carry is refused before anything stored is touched; the
    // dialog stays open and says why, and a corrected size is stored.
    void refusedSizeKeepsWhatIsStored_data()
    {
        QTest::addColumn<QString>("size");
        QTest::newRow("one above the largest") << "8796093022208";
        // Exactly as many digits as the field accepts, and far beyond a 64-bit integer, so the
        // refusal also has to cover text that does not convert to a number.
        QTest::newRow("eighty digits") << QString(80, u'9');
    }
    void refusedSizeKeepsWhatIsStored()
    {
        QFETCH(QString, size);
        // The size rule is switched on, so the size field is enabled and takes the key clicks
        // below.
        const QStringList before{exist("*.gdoc"), maxSize(true, 5)};
        store(before);
        m_filters = std::make_unique<FilterSettingsNotifier>();
        const QList<ExcludeRule> stateBefore = m_filters->state();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        // A valid change made beside the bad size. It must not be stored by the refused OK, and
        // must still be there for the one that succeeds.
        typePattern(*dialog, QStringLiteral("*.iso"));
        auto* field = part<QLineEdit>(*dialog, QStringLiteral("sizeField"));
        field->clear();
        QTest::keyClicks(field, size);
        // The field keeps every digit, so it is OK that refuses the size and not the field that
        // shortens it.
        QCOMPARE(field->text(), size);

        click(*dialog, QStringLiteral("okButton"));
        QTRY_COMPARE(topMessage(), AppLocalizations::of().compareMaxSizeTooLarge());
        QCOMPARE(stored(), before);
        QCOMPARE(m_filters->state(), stateBefore);
        QVERIFY(dialog && dialog->isVisible());

        QTest::mouseClick(topButton(AppLocalizations::of().ok()), Qt::LeftButton);
        // Waits until the message is gone and the filter dialog is on top again, since a click on
        // its OK button would not get through before that.
        QTRY_COMPARE(topDialog(), static_cast<QDialog*>(dialog.data()));
        field->setText(QStringLiteral("6"));
        click(*dialog, QStringLiteral("okButton"));
        QTRY_VERIFY(!dialog);
        // "*.iso" was typed before the refusal and is stored now, so the user did not have to
        // enter it again.
        QCOMPARE(stored(), (QStringList{custom("*.iso", false), exist("*.gdoc"), maxSize(true, 6)}));
    }

    // The size counts only while its box is ticked: until then its field takes no typing and
    // the focus starts in the pattern field, the first that does; ticking the box moves the
    // focus into the size field, where typing goes and is stored.
    void sizeFieldTakesTypingOnlyWithItsBox()
    {
        DialogRules rules;
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        auto* size = part<QLineEdit>(*dialog, QStringLiteral("sizeField"));
        auto* pattern = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        // On failure the message names the widget that has the focus instead.
        QTRY_VERIFY2(pattern->hasFocus(), QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                                                      : "no focus");
        QVERIFY(!size->isEnabled());
        // A real click, where other tests call setChecked(), because the focus change being tested
        // follows from what the user does.
        QTest::mouseClick(part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck")), Qt::LeftButton);
        QTRY_VERIFY(size->hasFocus());
        // Types without naming a field, so the text arriving in the size field also proves where
        // the focus is.
        typeAtFocus(QStringLiteral("12"));
        QCOMPARE(size->text(), QStringLiteral("12"));
        click(*dialog, QStringLiteral("okButton"));
        QTRY_VERIFY(!dialog);
        QCOMPARE(stored(), (QStringList{maxSize(true, 12)}));
    }

    void sizeFieldKeepsDigitsOnly()
    {
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        // The field takes typing only while its box is ticked, so this has to come before the key
        // clicks.
        part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->setChecked(true);
        auto* field = part<QLineEdit>(*dialog, QStringLiteral("sizeField"));
        QTest::keyClicks(field, QStringLiteral("1a2-3 "));
        QCOMPARE(field->text(), QStringLiteral("123"));
        // Text put in as one piece is filtered too, not rejected: at position 1 of "123", "x9y"
        // shrinks to "9" and gives "1923". The cursor ends behind the one digit kept, at 2, not at
        // 4 as the three characters would suggest.
        field->setCursorPosition(1);
        field->insert(QStringLiteral("x9y"));
        QCOMPARE(field->text(), QStringLiteral("1923"));
        QCOMPARE(field->cursorPosition(), 2);
        QCOMPARE(field->maxLength(), 80);
    }

    void resetToDefault_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("thenOk");
        QTest::newRow("declined") << false << false;
        QTest::newRow("confirmed, then OK") << true << true;
        QTest::newRow("confirmed, then Cancel") << true << false;
    }
    void resetToDefault()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, thenOk);
        const AppLocalizations& texts = AppLocalizations::of();
        // Differs from the defaults in every part checked below: a user's pattern, a ticked Music
        // pattern and a size. "*.iso" is stored in both forms, so it is shown ticked.
        const QStringList before{custom("*.iso", true), exist("*.iso"), exist("*.mp3"), maxSize(true, 5)};
        store(before);
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        // Set up before the click so that no signal is missed; in the declined case it must still
        // be empty once the question has closed.
        QSignalSpy reset(dialog.data(), &FilterSettingsDialog::resetDone);

        click(*dialog, QStringLiteral("resetButton"));
        QTRY_COMPARE(topMessage(), texts.resetFiltersMsg());
        QTest::mouseClick(topButton(confirm ? texts.ok() : texts.cancel()), Qt::LeftButton);
        QTRY_COMPARE(topDialog(), static_cast<QDialog*>(dialog.data()));
        if (!confirm) {
            QCOMPARE(reset.size(), 0);
            QCOMPARE(stored(), before);
            QCOMPARE(othersShown(*dialog), QStringList{"*.iso ticked"});
            QCOMPARE(box(*dialog, kMusic, kMp3), Qt::Checked);
            return;
        }
        // The question closing and the reset finishing are separate moments, so the signal is
        // waited for before anything is checked.
        QTRY_COMPARE(reset.size(), 1);
        // The stored list is gone at once; the defaults are only shown.
        QVERIFY(!isStored());
        QVERIFY(m_filters->state().isEmpty());
        QCOMPARE(box(*dialog, kGoogleDocs), Qt::Checked);
        QCOMPARE(box(*dialog, kBoxDocs), Qt::Checked);
        QCOMPARE(box(*dialog, kMusic, kMp3), Qt::Unchecked);
        QCOMPARE(othersShown(*dialog), QStringList());
        QVERIFY(!part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->isChecked());
        QCOMPARE(part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->text(), QString());

        click(*dialog, thenOk ? QStringLiteral("okButton") : QStringLiteral("cancelButton"));
        QTRY_VERIFY(!dialog);
        // Cancel does not bring the old list back, since confirming has already removed it. The
        // next opening shows nothing ticked: the defaults appear through a reset, not because the
        // key is absent.
        if (!thenOk) {
            QVERIFY(!isStored());
            dialog = openDialog();
            QVERIFY(dialog);
            QCOMPARE(box(*dialog, kGoogleDocs), Qt::Unchecked);
            QCOMPARE(dialog->getEnabledFilterRules(), QStringList());
            return;
        }
        QStringList defaults;
        // The ten patterns of the two default groups in tree order, each as an exist() element. No
        // size element follows, because the reset left the size field empty.
        for (const char* pattern : {"*.gdoc", "*.gdraw", "*.gjam", "*.gform", "*.gscript", "*.gsheet", "*.gslides",
                                       "*.gtable", "*.boxnote", "*.webdoc"})
            defaults.append(exist(QLatin1String(pattern)));
        QCOMPARE(stored(), defaults);
    }

    // Cancel, the close button and a click outside store nothing; the next opening shows the
    // stored list again.
    void closingWithoutOkStoresNothing_data()
    {
        QTest::addColumn<QString>("how");
        // The value is the object name of the button to click; an empty one stands for the click
        // outside.
        QTest::newRow("Cancel") << "cancelButton";
        QTest::newRow("close button") << "closeButton";
        QTest::newRow("click outside") << QString();
    }
    void closingWithoutOkStoresNothing()
    {
        QFETCH(QString, how);
        const QStringList before{custom("*.iso", false), exist("*.gdoc"), maxSize(true, 5)};
        store(before);
        m_filters = std::make_unique<FilterSettingsNotifier>();
        QPointer<FilterSettingsDialog> dialog = openDialog();
        QVERIFY(dialog);
        // One change of each kind, a pattern, a group's tick, the size and its switch, so that
        // anything written by closing would alter the stored list.
        typePattern(*dialog, QStringLiteral("*.bak"));
        QVERIFY(dialog->treeModel()->toggle(node(*dialog, kMusic)));
        part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->setText(QStringLiteral("9"));
        part<QCheckBox>(*dialog, QStringLiteral("sizeLimitCheck"))->setChecked(false);

        // The click goes to the window behind the dialog, near its corner, where the dialog does
        // not reach.
        if (how.isEmpty())
            QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(3, 3));
        else
            click(*dialog, how);
        QTRY_VERIFY(!dialog);
        QCOMPARE(stored(), before);
        QCOMPARE(m_filters->state().size(), before.size());

        // The dialog is opened again with the same notifier, so a change that had leaked into its
        // state would show here even with the preference untouched.
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(othersShown(*dialog), QStringList{"*.iso"});
        QCOMPARE(box(*dialog, kMusic), Qt::Unchecked);
        QCOMPARE(part<QLineEdit>(*dialog, QStringLiteral("sizeField"))->text(), QStringLiteral("5"));
    }
};

// The .moc include after it is needed because a class with Q_OBJECT is defined in a .cpp file, and
// its generated code must be compiled together with it.
NIMBARA_TEST_MAIN(TestFilterSettingsDialog)
#include "tst_filtersettingsdialog.moc"
