#pragma once

#include <QWidget>

class AppLogger;
class QDialog;
class QLineEdit;
class QListWidget;
class QComboBox;
struct LogEntry;

// The application log as a list of entry cards, newest last, with a level filter and a
// text search; it follows new entries as they are written.
class LogViewer : public QWidget {
    Q_OBJECT
public:
    explicit LogViewer(AppLogger* logger, QWidget* parent = nullptr);

    int visibleEntryCount() const;

private:
    void rebuild();
    void append(const LogEntry& entry);
    bool accepts(const LogEntry& entry) const;

    AppLogger* m_logger;
    QLineEdit* m_search;
    QComboBox* m_level;
    QListWidget* m_list;
};

// The application-log dialog.
QDialog* openLogView(QWidget* context);
