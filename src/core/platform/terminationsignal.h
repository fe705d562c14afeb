#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (the session ending, Ctrl+C in a terminal) as a signal on the event loop,
// so that the process can quit in order instead of ending where it stands. The signal handler
// only writes a byte into a pipe that the event loop watches. At most one instance watches at
// a time (the window process's context owns it); its destruction restores the default
// handlers.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

    // False when the signals are not watched (no socket pair, or another instance watches).
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received();

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
