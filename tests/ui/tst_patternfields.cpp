// The field that adds a pattern of the user's to the exclusion tree, in both views of the
// tree: the job dialog's filter step and the comparison's filters. A field that is empty or
// holds blanks alone adds nothing, by Enter or by Add; the field is left empty and a pattern
// typed next is added, trimmed.
#include "jobdialogfixture.h"

#include "compare/filtersettingsdialog.h"
#include "context/corecontext.h"
#include "jobs/filtertreemodel.h"
#include "testmain.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>

class TestPatternFields : public QObject, protected JobDialogFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSharedRclone()); }
    void init() { QVERIFY(setUpFixture()); }
    void cleanup() { tearDownFixture(); }

    void blankPatternAddsNothing_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        for (const char* view : {"job dialog", "comparison filters"}) {
            for (const char* typed : {"", "  "}) {
                for (bool byEnter : {true, false})
                    QTest::addRow("%s, \"%s\", %s", view, typed, byEnter ? "Enter" : "Add")
                        << QString::fromLatin1(view) << QString::fromLatin1(typed) << byEnter;
            }
        }
    }
    void blankPatternAddsNothing()
    {
        QFETCH(QString, view);
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        std::unique_ptr<JobDialog> jobDialog;
        QPointer<FilterSettingsDialog> filters;
        QWidget* dialog = nullptr;
        FilterTreeModel* model = nullptr;
        if (view == QLatin1String("job dialog")) {
            jobDialog = openDialog(JobDialogMode::add, JobDialogType::sync);
            jobDialog->goToStep(3);
            dialog = jobDialog.get();
            model = jobDialog->filterModel();
        } else {
            filters = FilterSettingsDialog::showDialog(m_window.get(), m_context->core().compareFilters(),
                                                       m_context->core().usage());
            QTRY_VERIFY(filters && filters->isLoaded());
            dialog = filters;
            model = filters->treeModel();
        }
        auto* field = part<QLineEdit>(*dialog, QStringLiteral("patternField"));
        auto* add = part<QAbstractButton>(*dialog, QStringLiteral("addPatternButton"));
        QVERIFY(field && add);
        const auto enter = [&](const QString& text) {
            field->setFocus();
            field->setText(text);
            if (byEnter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                add->click();
        };
        const QStringList before = model->userPatterns();
        const int rows = model->rowCount(model->othersIndex());
        enter(typed);
        QCOMPARE(model->userPatterns(), before);
        QCOMPARE(model->rowCount(model->othersIndex()), rows);
        QVERIFY(field->text().isEmpty());
        enter(QStringLiteral(" *.iso "));
        QCOMPARE(model->userPatterns(), before + QStringList{QStringLiteral("*.iso")});
    }
};

NIMBARA_TEST_MAIN(TestPatternFields)
#include "tst_patternfields.moc"
