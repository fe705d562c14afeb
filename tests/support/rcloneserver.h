#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real `rclone rcd` on 127.0.0.1 with a kernel-chosen port, random credentials and a
// temporary HOME whose config holds the local-folder remotes "left" and "right" (aliases of
// folders under root()). One per test binary (shared()); reset() between tests. It runs as
// this user, or as `nobody` (root only), who then owns its folders, as the rclone service of
// another account would. It serves plain HTTP, or TLS with a certificate of its own made at its
// start (self-signed: a client accepts it only with certificate checks off).
class RcloneServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kRemotes[] = {"left", "right"};
    enum class User { thisUser, nobody };
    enum class Transport { plain, tls };
    static constexpr uint kNobody = 65534;

    // The binary's one server, started at first use. A missing or failing rclone is an error
    // the test must fail on (never skip).
    static RcloneServer& shared();

    // `extraArguments` go on rclone's command line after the fixture's own ("--rc-job-expire-duration=2s").
    explicit RcloneServer(User user = User::thisUser, Transport transport = Transport::plain,
                          QStringList extraArguments = {});
    ~RcloneServer() override;

    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    QString url() const;          // "http://127.0.0.1:<port>/" ("https://" over TLS)
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString root() const;         // temporary folder holding home, config and remote folders
    QString configPath() const;
    QString folder(const QString& remote) const;  // local folder behind a remote
    qint64 pid() const;

    // Stops every job, lifts the bandwidth limit, restores the config and empties the folders.
    void reset();

    // A synchronous POST to the server (test code only); status receives the HTTP status.
    QJsonObject call(const QString& path, const QJsonObject& body = {}, int* status = nullptr);

    // Helpers on the remote folders.
    void writeFile(const QString& remote, const QString& relativePath, const QByteArray& content);
    QByteArray readFile(const QString& remote, const QString& relativePath) const;
    bool exists(const QString& remote, const QString& relativePath) const;

    QString output() const { return QString::fromUtf8(m_output); }
    // Prints the server's output when the current test failed (call from cleanup()).
    void printOutputIfFailed();

private:
    void writeConfig();
    // Writes a self-signed certificate for 127.0.0.1 and its key into the root folder.
    bool writeCertificate(QString& error);

    User m_runsAs = User::thisUser;
    Transport m_transport = Transport::plain;
    QStringList m_extraArguments;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QString m_user;
    QString m_password;
    int m_port = 0;
    qint64 m_lastSeenJobId = 0;
};
