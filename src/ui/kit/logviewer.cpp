/*
 * Shows the logger's entries as text, filtered by level and search words, and follows new ones as
 * they come. New entries pass through queue(), wait in m_pending for the frame timer and are then
 * written in one go; a change of filter or a cleared log goes through rebuild(), which starts
 * again from the logger's own list. Both paths end in write(), which keeps m_shown equal to the
 * number of text blocks, one for each entry, and trims the oldest to stay within the capacity.
 */
#include "kit/logviewer.h"

#include "l10n/applocalizations.h"
#include "kit/apptheme.h"
#include "util/applog.h"
#include "kit/noticedialog.h"
#include "kit/windowfit.h"
#include "util/global.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
const QColor kBackground(0x21, 0x21, 0x21);
const QColor kMessage(Qt::white);

// Entries logged within one frame are written together.
constexpr int kFrameMs = 16;

QColor levelColour(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
    case LogLevel::Critical: return QColor(0xEF, 0x53, 0x50);
    case LogLevel::Warning: return QColor(0xFF, 0xA7, 0x26);
    case LogLevel::Info: return QColor(0x42, 0xA5, 0xF5);
    case LogLevel::Debug:
    case LogLevel::Verbose: return QColor(0x9E, 0x9E, 0x9E);
    }
    return Qt::white;
}

// One entry is one block of the text (so that the block limit is the entry limit): its
// message's own line breaks become breaks within the block.
QString oneBlock(const QString& message)
{
    QString text = message;
    // Pairs go first: "a\r\nb" handled character by character would get two breaks instead of one.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (const QChar breaking : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator)})
        text.replace(breaking, QChar::LineSeparator);
    return text;
}

} // namespace

LogViewer::LogViewer(AppLogger* logger, QWidget* parent)
    : QWidget(parent), m_logger(logger), m_search(new QLineEdit), m_level(new QComboBox), m_text(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("logViewer"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_search->setObjectName(QStringLiteral("logSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    // Its border stands out from the log's own dark background in either theme.
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9e9e9e; border-radius: 4px; padding: 4px 6px; }"
                                           "QLineEdit:focus { border: 2px solid %1; }")
                                .arg(readableOn(AppTheme::current().link, kBackground).name()));
    m_search->setClearButtonEnabled(true);
    m_level->setObjectName(QStringLiteral("logLevel"));
    // The data -1 stands for no level filter; accepts() compares levels only from 0 up.
    m_level->addItem(QStringLiteral("All"), -1);
    for (LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Verbose,
                           LogLevel::Critical})
        m_level->addItem(logLevelName(level), int(level));
    bar->addWidget(m_search, 1);
    bar->addWidget(m_level);
    layout->addLayout(bar);

    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setPalette(palette);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setUndoRedoEnabled(false);
    layout->addWidget(m_text, 1);

    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &LogViewer::writePending);
    // Connected after the level box is filled, since adding its first item changes the current
    // index and would run rebuild() too early. The call at the end loads what was logged before
    // the viewer existed.
    connect(m_search, &QLineEdit::textChanged, this, &LogViewer::rebuild);
    connect(m_level, &QComboBox::currentIndexChanged, this, &LogViewer::rebuild);
    connect(logger, &AppLogger::entryAdded, this, &LogViewer::queue);
    connect(logger, &AppLogger::cleared, this, &LogViewer::rebuild);
    rebuild();
}

bool LogViewer::accepts(const LogEntry& entry) const
{
    // Tests against the filter that rebuild() last stored, not against the widgets.
    if (m_levelShown >= 0 && int(entry.level) != m_levelShown)
        return false;
    return m_needle.isEmpty() || entry.message.contains(m_needle, Qt::CaseInsensitive);
}

void LogViewer::queue(const LogEntry& entry)
{
    if (!accepts(entry))
        return;
    m_pending.push_back(entry);
    // Only the latest entries would stay.
    if (m_pending.size() > std::size_t(AppLogger::kCapacity))
        m_pending.pop_front();
    // A running timer is not restarted, so a steady stream of entries can't keep putting off the
    // writing.
    if (!m_frame.isActive())
        m_frame.start();
}

void LogViewer::writePending()
{
    std::deque<LogEntry> entries;
    // Swapping empties the queue before writing, so the next entry starts a new frame.
    entries.swap(m_pending);
    write(entries);
}

void LogViewer::write(const std::deque<LogEntry>& entries)
{
    if (entries.empty())
        return;
    QScrollBar* scroll = m_text->verticalScrollBar();
    // Taken before the text changes: the view follows new entries only if it was at the end, and a
    // reader who has scrolled up is not pulled down.
    const bool atEnd = m_shown == 0 || scroll->value() == scroll->maximum();
    QTextCharFormat header;
    header.setFontWeight(QFont::DemiBold);
    QTextCharFormat message;
    message.setForeground(kMessage);
    QTextDocument* document = m_text->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The oldest entries make room before the new ones come. The cursor is only ever placed
    // by position: moving it by blocks (as the document's own block limit does) lays out
    // every block it passes.
    const int excess = m_shown + int(entries.size()) - AppLogger::kCapacity;
    // With a capacity of 100, 95 entries shown and 10 new ones, the excess is 5: five blocks go,
    // 90 stay and the total comes to 100. With 40 shown and 100 new, the excess is 40 and the
    // whole text is replaced.
    if (excess > 0 && excess >= m_shown) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        m_shown = 0;
    } else if (excess > 0) {
        // The anchor stays at the start of the document, so the selection runs up to the first
        // block kept and takes the break before it too.
        cursor.setPosition(document->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_shown -= excess;
    }
    // The count includes the document's closing paragraph break, so the last valid position is one
    // less; in an empty document it is 0.
    cursor.setPosition(document->characterCount() - 1);
    for (const LogEntry& entry : entries) {
        // An empty document already has one block, which the first entry fills. An extra one would
        // put block numbers out of step with m_shown.
        if (m_shown > 0)
            cursor.insertBlock();
        header.setForeground(levelColour(entry.level));
        cursor.insertText(entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("  ")
                              + logLevelName(entry.level).toUpper(),
                          header);
        cursor.insertText(QString(QChar::LineSeparator) + oneBlock(entry.message), message);
        ++m_shown;
    }
    cursor.endEditBlock();
    if (atEnd)
        scroll->setValue(scroll->maximum());
}

void LogViewer::rebuild()
{
    // The filter is stored first, because accepts() reads it in the loop below and for later
    // entries in queue().
    m_levelShown = m_level->currentData().toInt();
    m_needle = m_search->text().trimmed();
    // Waiting entries passed the old filter, and those the logger already holds would be written
    // twice after the reload.
    m_frame.stop();
    m_pending.clear();
    m_text->clear();
    m_shown = 0;
    std::deque<LogEntry> entries;
    for (const LogEntry& entry : m_logger->entries()) {
        if (accepts(entry))
            entries.push_back(entry);
    }
    write(entries);
}

QDialog* openLogView(QWidget* context)
{
    auto* viewer = new LogViewer(Global::logger());
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* dialog = new NoticeDialog(context, l10n.applicationLog(), windowfit::preferring(viewer, QSize(800, 800)),
                                    l10n.close());
    dialog->setObjectName(QStringLiteral("logDialog"));
    // open() doesn't wait for the dialog to close, so the caller gets the pointer while it is
    // showing.
    dialog->open();
    return dialog;
}
