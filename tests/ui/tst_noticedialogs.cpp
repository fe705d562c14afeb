// The notice dialog for styled rclone output and the application-log dialog.
#include "util/applog.h"
#include "util/global.h"
#include "kit/richtextdialog.h"
#include "kit/logviewer.h"
#include "testmain.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

// Checks two dialogs through their widgets, found by object name, on one shared main window that
// must be exposed before the tests run. One test feeds parsed ANSI text to the notice dialog and
// reads back its characters and colours; the other writes to the global logger and watches how
// many entries the viewer shows. Both end by pressing the dialog's button and waiting for it to
// hide.
class TestNoticeDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_window.resize(1000, 900);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void richTextKeepsColoursAndNeverParsesMarkup()
    {
        AnsiParser parser(false);
        // ESC[31m turns the text red and ESC[0m resets it, so the tags fall in the red run and
        // must come out as literal characters.
        parser.parse(QString(QChar(27)) + QStringLiteral("[31m<b>red</b> ") + QChar(27) + QStringLiteral("[0mplain"));
        QDialog* dialog = showRichTextDialog(&m_window, parser.spans());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Notice"));
        auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("richText"));
        QCOMPARE(text->toPlainText(), QStringLiteral("<b>red</b> plain"));
        QTextCursor cursor(text->document());
        // A cursor reports the format of the character before it: position 2 reads the "b" of the
        // first tag, which is red, and the end position reads the last letter of "plain".
        cursor.setPosition(2);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(0xF4, 0x43, 0x36));
        cursor.setPosition(text->toPlainText().size());
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(Qt::black));
        dialog->findChild<QPushButton*>(QStringLiteral("noticeButton"))->click();
        QTRY_VERIFY(!dialog->isVisible());
    }

    void logViewFollowsAndFilters()
    {
        // The logger is global, so entries left from earlier would upset the counts below.
        Global::logger()->clear();
        appLogInfo(QStringLiteral("Local Rclone started at port = 5582"));
        appLogError(QStringLiteral("Failed to list remotes: refused"));
        QDialog* dialog = openLogView(&m_window);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Application Log"));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("noticeButton"))->text(), QStringLiteral("Close"));
        auto* viewer = dialog->findChild<LogViewer*>();
        QCOMPARE(viewer->visibleEntryCount(), 2);
        appLogWarning(QStringLiteral("a third"));
        // The dialog is already open here, so the new entry has to reach it by itself, possibly a
        // little later.
        QTRY_COMPARE(viewer->visibleEntryCount(), 3);
        // Upper case on purpose: it must match "remotes" in the error entry, one of three.
        dialog->findChild<QLineEdit*>(QStringLiteral("logSearch"))->setText(QStringLiteral("REMOTES"));
        QCOMPARE(viewer->visibleEntryCount(), 1);
        // With the search still set, the warning "a third" would be filtered out and the count
        // would be 0.
        dialog->findChild<QLineEdit*>(QStringLiteral("logSearch"))->clear();
        auto* level = dialog->findChild<QComboBox*>(QStringLiteral("logLevel"));
        level->setCurrentIndex(level->findText(QStringLiteral("warning")));
        // One of info, error and warning remains: the level selects its own entries and does not
        // let the more severe error through.
        QCOMPARE(viewer->visibleEntryCount(), 1);
        dialog->findChild<QPushButton*>(QStringLiteral("noticeButton"))->click();
        QTRY_VERIFY(!dialog->isVisible());
    }

private:
    QMainWindow m_window;
};

NIMBARA_TEST_MAIN(TestNoticeDialogs)
#include "tst_noticedialogs.moc"
