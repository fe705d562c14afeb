#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSocketNotifier;
class QTimer;

// A program running on a pseudo-terminal of its own (a new session with the terminal's slave
// side as its controlling terminal). Bytes written here reach the program as typed input;
// everything it prints arrives through `output`. The program gets exactly the environment it
// is given and inherits no open file of ours besides the terminal.
//
// Destroying the object ends the program: the terminal is hung up (SIGHUP to its session),
// and a program still running half a second later is killed; it is always reaped.
class PseudoTerminal : public QObject {
    Q_OBJECT
public:
    explicit PseudoTerminal(QObject* parent = nullptr);
    ~PseudoTerminal() override;

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Starts `program` (an absolute path, or a name looked up on this process's PATH) with
    // `arguments` in a terminal of `rows` by `columns`, in this process's working directory.
    // Once per object. False with `errorText()` when the terminal cannot be created or the
    // program is not an executable file.
    bool start(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment,
               int rows, int columns);

    // Queues bytes as the program's input; nothing happens before a start or after the end.
    void write(const QByteArray& bytes);
    // Sets the terminal's size; the program's foreground job receives SIGWINCH.
    void resize(int rows, int columns);

    bool isRunning() const { return m_pid > 0 && !m_exitCode; }
    qint64 processId() const { return m_pid; }
    // The exit code once the program has ended (128 + the signal number when a signal ended it).
    std::optional<int> exitCode() const { return m_exitCode; }
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    // Bytes as the program wrote them (a multi-byte character may be split between chunks).
    void output(const QByteArray& bytes);
    // Once, after the last output.
    void exited(int exitCode);

private:
    void readAvailable();
    // Emits what can be read now; false once the terminal's other side is closed.
    bool drain();
    void flushPending();
    void checkExited();
    void closeMaster();

    int m_master = -1;
    qint64 m_pid = -1;
    std::optional<int> m_exitCode;
    QString m_errorText;
    QByteArray m_pending;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QTimer* m_exitPoll = nullptr;
};
