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
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
const QColor kBackground(0x21, 0x21, 0x21);
const QColor kCard(0x31, 0x31, 0x31);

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

} // namespace

LogViewer::LogViewer(AppLogger* logger, QWidget* parent)
    : QWidget(parent), m_logger(logger), m_search(new QLineEdit), m_level(new QComboBox), m_list(new QListWidget)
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
    m_level->addItem(QStringLiteral("All"), -1);
    for (LogLevel level : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Verbose,
                           LogLevel::Critical})
        m_level->addItem(logLevelName(level), int(level));
    bar->addWidget(m_search, 1);
    bar->addWidget(m_level);
    layout->addLayout(bar);

    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setPalette(palette);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(3);
    m_list->setWordWrap(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(false);
    layout->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, &LogViewer::rebuild);
    connect(m_level, &QComboBox::currentIndexChanged, this, &LogViewer::rebuild);
    connect(logger, &AppLogger::entryAdded, this, &LogViewer::append);
    connect(logger, &AppLogger::cleared, this, &LogViewer::rebuild);
    rebuild();
}

bool LogViewer::accepts(const LogEntry& entry) const
{
    const int level = m_level->currentData().toInt();
    if (level >= 0 && int(entry.level) != level)
        return false;
    const QString needle = m_search->text().trimmed();
    return needle.isEmpty() || entry.message.contains(needle, Qt::CaseInsensitive);
}

void LogViewer::append(const LogEntry& entry)
{
    if (!accepts(entry))
        return;
    // The log keeps its latest entries only; so does the view.
    while (m_list->count() >= AppLogger::kCapacity)
        delete m_list->takeItem(0);
    const bool atEnd = m_list->count() == 0 ||
                       m_list->verticalScrollBar()->value() == m_list->verticalScrollBar()->maximum();
    auto* item = new QListWidgetItem(QStringLiteral("%1  %2\n%3")
                                         .arg(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                              logLevelName(entry.level).toUpper(), entry.message));
    item->setBackground(kCard);
    item->setForeground(Qt::white);
    item->setData(Qt::DecorationRole, levelColour(entry.level));
    item->setToolTip(entry.message);
    m_list->addItem(item);
    if (atEnd)
        m_list->scrollToBottom();
}

void LogViewer::rebuild()
{
    m_list->clear();
    for (const LogEntry& entry : m_logger->entries())
        append(entry);
}

int LogViewer::visibleEntryCount() const
{
    return m_list->count();
}

QDialog* openLogView(QWidget* context)
{
    auto* viewer = new LogViewer(Global::logger());
    const AppLocalizations& l10n = AppLocalizations::of();
    auto* dialog = new NoticeDialog(context, l10n.applicationLog(), windowfit::preferring(viewer, QSize(800, 800)),
                                    l10n.close());
    dialog->setObjectName(QStringLiteral("logDialog"));
    dialog->open();
    return dialog;
}
