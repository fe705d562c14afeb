#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (the session ending, Ctrl+C in a terminal) as a signal on the event loop,
// so that the process can quit in order instead of ending where it stands. One instance per
// process; the signal handler only writes a byte into a pipe that the event loop watches.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (once) and gives the process's instance.
    static TerminationSignal* install();

Q_SIGNALS:
    void received();

private:
    explicit TerminationSignal(QObject* parent = nullptr);
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
