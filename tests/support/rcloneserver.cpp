/*
 * Runs a private rclone process for tests and drives it over its HTTP remote control. start() lays
 * out a temporary folder with home, config and remote folders, launches the process and reads the
 * chosen port from its output; url() and call() depend on that port and on the credentials drawn
 * in the same start(). reset() brings a running server back to a clean state between tests through
 * call(), and starts one that is not running. stop() ends the process and forgets the port, while
 * the folder and the collected output stay until the next start() or destruction.
 */
#include "rcloneserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
QString randomText(int length)
{
    // Letters and digits alone, so the text needs no escaping in an environment variable or a
    // credential. bounded(36) yields 0 to 35, which keeps the index valid.
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
    return text;
}
} // namespace

namespace {
RcloneServer* s_shared = nullptr;

// Test programs end without running the event loop's quit, so the shared server goes when
// the application object is destroyed: rclone stopped, its folders removed.
void destroyShared()
{
    delete s_shared;
    s_shared = nullptr;
}
} // namespace

RcloneServer& RcloneServer::shared()
{
    // This constructs the object without launching rclone; the caller's start() or reset() does
    // that. The clean-up routine is registered along with each new object.
    if (!s_shared) {
        s_shared = new RcloneServer();
        qAddPostRoutine(destroyShared);
    }
    return *s_shared;
}

RcloneServer::RcloneServer(User user, Transport transport, QStringList extraArguments)
    : m_runsAs(user), m_transport(transport), m_extraArguments(std::move(extraArguments))
{
}

RcloneServer::~RcloneServer()
{
    stop();
}

bool RcloneServer::isRunning() const
{
    // During start() the process already runs while its port is still unknown, so the port check
    // makes "running" mean ready for calls.
    return m_process && m_process->state() == QProcess::Running && m_port > 0;
}

QString RcloneServer::url() const
{
    return (m_transport == Transport::tls ? QStringLiteral("https") : QStringLiteral("http"))
           + QStringLiteral("://127.0.0.1:%1/").arg(m_port);
}

bool RcloneServer::writeCertificate(QString& error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                   root() + QStringLiteral("/key.pem"), QStringLiteral("-out"), root() + QStringLiteral("/cert.pem")});
    // waitForFinished() is also false when openssl cannot be launched, so a missing program ends
    // here too. The merged channels put openssl's own complaint into the error text.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl could not make a certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

QString RcloneServer::root() const
{
    // Empty until start() has made the folder, so configPath() and folder() name usable paths only
    // after that.
    return m_root ? m_root->path() : QString();
}

QString RcloneServer::configPath() const
{
    return root() + QStringLiteral("/home/.config/rclone/rclone.conf");
}

QString RcloneServer::folder(const QString& remote) const
{
    return root() + QStringLiteral("/remotes/") + remote;
}

qint64 RcloneServer::pid() const
{
    return m_process ? m_process->processId() : 0;
}

void RcloneServer::writeConfig()
{
    QDir().mkpath(QFileInfo(configPath()).absolutePath());
    QFile config(configPath());
    config.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const char* remote : kRemotes) {
        const QString name = QString::fromLatin1(remote);
        QDir().mkpath(folder(name));
        // With the root /tmp/x, "left" becomes a section [left] whose remote is
        // /tmp/x/remotes/left, so left:a.txt is the file a.txt in that folder.
        config.write(QStringLiteral("[%1]\ntype = alias\nremote = %2\n\n").arg(name, folder(name)).toUtf8());
    }
}

bool RcloneServer::start(QString* error)
{
    if (isRunning())
        return true;
    // Every failing step returns through here. The output is logged and stop() discards a
    // half-started process, so a later start() begins from nothing.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        qWarning().noquote() << "RcloneServer:" << message << "\n" << output();
        stop();
        return false;
    };
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (rclone.isEmpty())
        return fail(QStringLiteral("rclone is not installed (Debian package rclone)"));

    // Replacing the pointer deletes the folder of an earlier run with its files. Together with the
    // new credentials below, this means that a connection made before a restart no longer fits the
    // server.
    m_root = std::make_unique<QTemporaryDir>();
    if (!m_root->isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    QDir().mkpath(root() + QStringLiteral("/home"));
    writeConfig();
    QStringList transport;
    if (m_transport == Transport::tls) {
        QString why;
        if (!writeCertificate(why))
            return fail(why);
        transport = {QStringLiteral("--rc-cert"), root() + QStringLiteral("/cert.pem"), QStringLiteral("--rc-key"),
                     root() + QStringLiteral("/key.pem")};
    }
    m_user = randomText(12);
    m_password = randomText(24);
    // The port is searched for in the whole output, so a line left from an earlier run would match
    // at once and give the old port.
    m_output.clear();

    QString program = rclone;
    QStringList prefix;
    if (m_runsAs == User::nobody) {
        // Its folders become its own, as another account's are.
        const QByteArray top = QFile::encodeName(root());
        // This comes after the config and certificate are written, so that they change owner as
        // well. The iterator below lists what is inside the root but not the root itself, hence
        // the separate call.
        if (::chown(top.constData(), kNobody, kNobody) != 0)
            return fail(QStringLiteral("cannot give the folders to nobody (only root can)"));
        QDirIterator files(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            // lchown changes a symbolic link itself, not the file it points to.
            if (::lchown(QFile::encodeName(files.next()).constData(), kNobody, kNobody) != 0)
                return fail(QStringLiteral("cannot give the folders to nobody"));
        }
        program = QStandardPaths::findExecutable(QStringLiteral("setpriv"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        // rclone's path ends the prefix, so the command reads setpriv, its options, rclone, and
        // then rclone's own arguments.
        prefix = {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                  QStringLiteral("--clear-groups"), rclone};
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // A test program that crashes or is killed takes its rclone with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the config path point into the temporary folder, which keeps the user's own rclone
    // configuration out of the tests.
    env.insert(QStringLiteral("HOME"), root() + QStringLiteral("/home"));
    env.insert(QStringLiteral("RCLONE_CONFIG"), configPath());
    env.insert(QStringLiteral("RCLONE_RC_USER"), m_user);
    env.insert(QStringLiteral("RCLONE_RC_PASS"), m_password);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(root());
    connect(m_process.get(), &QProcess::readyRead, this, [this] { m_output += m_process->readAll(); });
    m_process->start(program, prefix + QStringList{QStringLiteral("rcd"), QStringLiteral("--rc-addr"),
                                                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"),
                                                   configPath(), QStringLiteral("-v")}
                                                       + transport + m_extraArguments);
    if (!m_process->waitForStarted(10000))
        return fail(QStringLiteral("rclone did not start: ") + m_process->errorString());

    static const QRegularExpression serving(QStringLiteral("Serving remote control on https?://127\\.0\\.0\\.1:(\\d+)/"));
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const auto match = serving.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_port = match.captured(1).toInt();
            return true;
        }
        if (m_process->state() != QProcess::Running)
            return fail(QStringLiteral("rclone exited before serving"));
        // The short wait lets the loop look at the process state and the deadline about ten times
        // a second, even when rclone prints nothing.
        m_process->waitForReadyRead(100);
        m_output += m_process->readAll();
    }
    return fail(QStringLiteral("rclone did not report its port in time"));
}

void RcloneServer::stop()
{
    if (m_process) {
        // The output handler reads through m_process, which is already null while reset() destroys
        // the process, so it is disconnected first.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            // rclone gets five seconds to end by itself before it is killed.
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    delete findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    m_port = 0;
    // Job ids count within one process. A high id kept from the old one would hide the new one's
    // jobs from reset().
    m_lastSeenJobId = 0;
}

QJsonObject RcloneServer::call(const QString& path, const QJsonObject& body, int* status)
{
    // One manager for all calls: its connection to the server stays open between them.
    auto* network = findChild<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly);
    if (!network)
        network = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl(url() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization",
                         "Basic " + (m_user + u':' + m_password).toUtf8().toBase64());
    QNetworkReply* reply = network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Its own certificate, which no one vouches for.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a reply in time destroys both. After a timeout without
    // an answer, the status is 0 and the result an empty object.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (status)
        *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is parsed whatever the HTTP status, so an error reply's object is returned too;
    // callers that must tell them apart pass `status`.
    const QJsonObject result = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return result;
}

namespace {

// The ids in rclone's job list after `id`, oldest first (the listing is itself one).
QList<qint64> jobsAfter(RcloneServer& server, qint64 id)
{
    QList<qint64> ids;
    for (const QJsonValue& value : server.call(QStringLiteral("job/list")).value(QStringLiteral("jobids")).toArray()) {
        if (value.toInteger() > id)
            ids.append(value.toInteger());
    }
    // reset() takes the last element as the highest id, which needs this order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

void RcloneServer::reset()
{
    if (!isRunning()) {
        start();
        return;
    }
    // rclone lists every call as a job until it expires, this fixture's own calls included.
    // A reset stops the jobs that came after the previous reset ended (stopping a finished
    // job changes nothing), and then lists the jobs once more, so that its own calls are
    // not the next reset's work: each reset costs what the test in between did, never
    // what the resets before it did.
    writeConfig();
    call(QStringLiteral("core/bwlimit"), {{QStringLiteral("rate"), QStringLiteral("off")}});
    call(QStringLiteral("mount/unmountall"));
    QList<qint64> fresh = jobsAfter(*this, m_lastSeenJobId);
    constexpr int kMaxRounds = 4;
    for (int round = 0; round < kMaxRounds && !fresh.isEmpty(); ++round) {
        for (const qint64 id : std::as_const(fresh))
            call(QStringLiteral("job/stop"), {{QStringLiteral("jobid"), id}});
        int ownCalls = int(fresh.size());
        if (round == 0) {
            call(QStringLiteral("fscache/clear"));
            call(QStringLiteral("core/stats-reset"));
            ownCalls += 2;
        }
        m_lastSeenJobId = fresh.last();
        // Say 20 was seen last and the list now holds 21 to 26. Six stops and the two clearing
        // calls make eight own calls, 27 to 34, and this listing is 35: nine new ids, which is 8 +
        // 1, so the loop ends with 35 as last seen. A tenth id would mean that something else
        // started a job, and another round stops it.
        fresh = jobsAfter(*this, m_lastSeenJobId);
        // Only this reset's calls and the listing itself: nothing else started a job.
        if (fresh.size() <= ownCalls + 1) {
            // The list can be empty, for instance when the call failed, and last() needs an
            // element.
            m_lastSeenJobId = fresh.isEmpty() ? m_lastSeenJobId : fresh.last();
            break;
        }
    }
    for (const char* remote : kRemotes) {
        // Emptied after the jobs were told to stop, then made again, because the aliases in the
        // config point to these folders.
        QDir dir(folder(QString::fromLatin1(remote)));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
    }
}

void RcloneServer::writeFile(const QString& remote, const QString& relativePath, const QByteArray& content)
{
    const QString path = folder(remote) + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

QByteArray RcloneServer::readFile(const QString& remote, const QString& relativePath) const
{
    // A missing file and an empty one both give an empty result; exists() tells them apart.
    QFile file(folder(remote) + u'/' + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool RcloneServer::exists(const QString& remote, const QString& relativePath) const
{
    return QFileInfo::exists(folder(remote) + u'/' + relativePath);
}

void RcloneServer::printOutputIfFailed()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "rclone output:\n" << output().right(20000);
}
