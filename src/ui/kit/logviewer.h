#pragma once

#include "util/applog.h"

#include <QTimer>
#include <QWidget>

#include <deque>

class QComboBox;
class QDialog;
class QLineEdit;
class QPlainTextEdit;

// The application log, newest last, each entry its time and level in the level's colour over
// its message, with a level filter and a text search; the text can be selected and copied. It
// follows new entries while the user is at the bottom.
//
// Entries are written in batches: those logged within a frame go in together, and only the
// lines on screen are ever laid out, so that a flood of log lines never holds up the window.
class LogViewer : public QWidget {
    Q_OBJECT
public:
    explicit LogViewer(AppLogger* logger, QWidget* parent = nullptr);

    // The entries shown (those logged within the last frame come with the next one).
    int visibleEntryCount() const { return m_shown; }

private:
    void rebuild();
    void queue(const LogEntry& entry);
    void writePending();
    void write(const std::deque<LogEntry>& entries);
    bool accepts(const LogEntry& entry) const;

    AppLogger* m_logger;
    QLineEdit* m_search;
    QComboBox* m_level;
    QPlainTextEdit* m_text;
    // The filter in force: a level (-1: all) and a text.
    int m_levelShown = -1;
    QString m_needle;
    // Accepted entries not written yet, and the frame timer that writes them.
    std::deque<LogEntry> m_pending;
    QTimer m_frame;
    int m_shown = 0;
};

// The application-log dialog.
QDialog* openLogView(QWidget* context);
