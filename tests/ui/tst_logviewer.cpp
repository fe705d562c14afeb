// The application log's view: each entry with its level's colour, the text selectable and
// copied as written, the latest entries only, the filters, and following the bottom only
// while the user is there.
#include "kit/logviewer.h"
#include "util/applog.h"
#include "util/global.h"
#include "testmain.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QChar kBreak(QChar::LineSeparator);

QColor foregroundAt(const QTextBlock& block, int position)
{
    for (const QTextLayout::FormatRange& range : block.textFormats()) {
        if (position >= range.start && position < range.start + range.length)
            return range.format.foreground().color();
    }
    return {};
}

} // namespace

class TestLogViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Global::logger()->clear();
        m_viewer = std::make_unique<LogViewer>(Global::logger());
        m_viewer->resize(500, 240);
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
        m_text = m_viewer->findChild<QPlainTextEdit*>(QStringLiteral("logText"));
        QVERIFY(m_text);
    }
    void cleanup() { m_viewer.reset(); }

    // One entry per block: its time and level in the level's colour, then its message in
    // white with its own line breaks; a selection is copied with the breaks as new lines.
    void entriesShowTheirLevelAndMessage()
    {
        appLogDebug(QStringLiteral("looked"));
        appLogInfo(QStringLiteral("Local Rclone started at port = 5582"));
        appLogWarning(QStringLiteral("slow"));
        appLog(QStringLiteral("error"), QStringLiteral("failed: refused\nsecond line"));
        appLog(QStringLiteral("critical"), QStringLiteral("gone"));
        appLog(QStringLiteral("verbose"), QStringLiteral("chatty"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 6);
        const struct {
            const char* level;
            QString message;
            QColor colour;
        } expected[] = {
            {"DEBUG", QStringLiteral("looked"), QColor(0x9E, 0x9E, 0x9E)},
            {"INFO", QStringLiteral("Local Rclone started at port = 5582"), QColor(0x42, 0xA5, 0xF5)},
            {"WARNING", QStringLiteral("slow"), QColor(0xFF, 0xA7, 0x26)},
            {"ERROR", QStringLiteral("failed: refused") + kBreak + QStringLiteral("second line"), QColor(0xEF, 0x53, 0x50)},
            {"CRITICAL", QStringLiteral("gone"), QColor(0xEF, 0x53, 0x50)},
            {"VERBOSE", QStringLiteral("chatty"), QColor(0x9E, 0x9E, 0x9E)},
        };
        QTextDocument* document = m_text->document();
        QCOMPARE(document->blockCount(), 6);
        const QList<LogEntry> entries = Global::logger()->entries();
        for (int i = 0; i < 6; ++i) {
            const QTextBlock block = document->findBlockByNumber(i);
            const QString header =
                entries[i].time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("  ")
                + QLatin1String(expected[i].level);
            QCOMPARE(block.text(), header + kBreak + expected[i].message);
            QCOMPARE(foregroundAt(block, 0), expected[i].colour);
            QCOMPARE(foregroundAt(block, int(header.size()) + 1), QColor(Qt::white));
        }

        m_text->selectAll();
        m_text->copy();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY2(copied.contains(QStringLiteral("  ERROR\nfailed: refused\nsecond line\n")), qPrintable(copied));
        QVERIFY(copied.endsWith(QStringLiteral("  VERBOSE\nchatty")));
    }

    // Only the latest entries stay, as in the log itself, also when many come at once; those
    // logged within one frame are written in one go.
    void keepsTheLatestEntriesOnly()
    {
        QSignalSpy writes(m_text->document(), &QTextDocument::contentsChange);
        const int count = AppLogger::kCapacity + 200;
        for (int i = 0; i < count; ++i)
            appLogInfo(QStringLiteral("line %1").arg(i));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), AppLogger::kCapacity);
        QCOMPARE(writes.size(), 1);
        QTextDocument* document = m_text->document();
        QCOMPARE(document->blockCount(), AppLogger::kCapacity);
        QVERIFY(document->firstBlock().text().endsWith(kBreak + QStringLiteral("line 200")));
        QVERIFY(document->lastBlock().text().endsWith(kBreak + QStringLiteral("line %1").arg(count - 1)));

        for (int i = 0; i < 10; ++i)
            appLogInfo(QStringLiteral("later %1").arg(i));
        QTRY_VERIFY(document->lastBlock().text().endsWith(QStringLiteral("later 9")));
        QCOMPARE(m_viewer->visibleEntryCount(), AppLogger::kCapacity);
        QCOMPARE(document->blockCount(), AppLogger::kCapacity);
        QVERIFY(document->firstBlock().text().endsWith(kBreak + QStringLiteral("line 210")));
    }

    // The level and the search text choose the entries, those already logged and those still
    // to come; clearing them shows every entry again.
    void filtersByLevelAndText()
    {
        appLogInfo(QStringLiteral("Listing remotes"));
        appLogError(QStringLiteral("Failed to list REMOTES: refused"));
        appLogWarning(QStringLiteral("slow answer"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 3);

        auto* level = m_viewer->findChild<QComboBox*>(QStringLiteral("logLevel"));
        auto* search = m_viewer->findChild<QLineEdit*>(QStringLiteral("logSearch"));
        level->setCurrentIndex(level->findText(QStringLiteral("error")));
        QCOMPARE(m_viewer->visibleEntryCount(), 1);
        appLogInfo(QStringLiteral("not an error"));
        appLogError(QStringLiteral("another failure"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 2);

        level->setCurrentIndex(level->findText(QStringLiteral("All")));
        search->setText(QStringLiteral("remotes"));
        QCOMPARE(m_viewer->visibleEntryCount(), 2);
        appLogInfo(QStringLiteral("three remotes"));
        appLogInfo(QStringLiteral("unrelated"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 3);
        QVERIFY(!m_text->toPlainText().contains(QStringLiteral("unrelated")));

        search->clear();
        QCOMPARE(m_viewer->visibleEntryCount(), 7);
    }

    // New entries bring the view to the bottom while it is there; once the user has scrolled
    // up, they leave it where it is until the user is at the bottom again.
    void followsTheBottomOnlyWhileThere()
    {
        for (int i = 0; i < 100; ++i)
            appLogInfo(QStringLiteral("first %1").arg(i));
        QScrollBar* scroll = m_text->verticalScrollBar();
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 100);
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), scroll->maximum());

        appLogInfo(QStringLiteral("second"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 101);
        QCOMPARE(scroll->value(), scroll->maximum());

        scroll->setValue(0);
        appLogInfo(QStringLiteral("third"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 102);
        QCOMPARE(scroll->value(), 0);

        scroll->setValue(scroll->maximum());
        appLogInfo(QStringLiteral("fourth"));
        QTRY_COMPARE(m_viewer->visibleEntryCount(), 103);
        QCOMPARE(scroll->value(), scroll->maximum());
    }

private:
    std::unique_ptr<LogViewer> m_viewer;
    QPlainTextEdit* m_text = nullptr;
};

NIMBARA_TEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
