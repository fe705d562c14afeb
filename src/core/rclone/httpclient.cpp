#include "rclone/httpclient.h"

#include "rclone/httpreplyreader.h"
#include "rclone/listenertrust.h"
#include "rclone/plainhttp.h"
#include "rclone/replybody.h"
#include "util/detachedtask.h"
#include "util/filesizeformatter.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <vector>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

namespace {

// Qt's HTTP layer opens at most this many connections to one host per manager and queues
// further requests; a manager is given no more requests at once, so none waits in a queue
// (where its time limit would run) behind a long request.
constexpr int kRequestsPerManager = 6;

struct PooledManager {
    QPointer<QNetworkAccessManager> manager;
    int inFlight = 0;
};

// The managers of the current thread for one certificate policy. A manager keeps its
// connections and its HTTP worker thread between requests, which a manager per request
// would build and tear down every time. Managers live as long as the thread (the
// application object for the main thread).
std::vector<PooledManager>& pool(bool acceptAnyCertificate)
{
    thread_local std::vector<PooledManager> pools[2];
    return pools[acceptAnyCertificate ? 1 : 0];
}

// An HTTP exchange still under way. A request the manager refused at once (an address
// without "http://", say) also counts as running until its queued error arrives, and
// aborting it before then would make it end twice.
bool isRunningExchange(const QNetworkReply* reply)
{
    const QString scheme = reply->url().scheme();
    return reply->isRunning() && (scheme == u"http" || scheme == u"https");
}

// Ends an exchange that still runs as a failed one; false when it no longer ran. One that
// has failed already waits only for its end, queued behind the failure: aborting it would
// end it a second time (which Qt reports as an internal problem), so that end is delivered
// instead.
bool endExchange(QNetworkReply* reply)
{
    if (!isRunningExchange(reply))
        return false;
    if (reply->error() == QNetworkReply::NoError)
        reply->abort();
    else
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    return true;
}

// Ends the manager's requests that are still running as failed requests: whatever awaits
// them goes on to its end instead of staying suspended for good. Gives whether any ran.
bool abortInFlight(QNetworkAccessManager* manager)
{
    bool anyRunning = false;
    const QList<QNetworkReply*> replies = manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply> reply : replies) {
        if (reply && endExchange(reply))
            anyRunning = true;
    }
    return anyRunning;
}

// A manager of a thread other than the application's: it ends its running requests before
// it goes with its thread.
class ThreadNetworkManager : public QNetworkAccessManager {
public:
    ~ThreadNetworkManager() override { abortInFlight(this); }
};

// The requests of the application's thread that still run when its event loop ends: they
// end, and so does what the work awaiting them starts in turn, while every object is still
// there.
void abortMainThreadRequests()
{
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        QList<QPointer<QNetworkAccessManager>> managers;
        for (bool acceptAny : {false, true}) {
            for (const PooledManager& entry : pool(acceptAny))
                managers.append(entry.manager);
        }
        bool anyRunning = plainhttp::abortRunning();
        for (const QPointer<QNetworkAccessManager>& manager : std::as_const(managers)) {
            if (manager && abortInFlight(manager))
                anyRunning = true;
        }
        if (!anyRunning)
            return;
    }
}

QNetworkAccessManager* createManager()
{
    QThread* thread = QThread::currentThread();
    QCoreApplication* app = QCoreApplication::instance();
    if (app && thread == app->thread()) {
        auto* manager = new QNetworkAccessManager(app);
        // Once per application object, with the first manager.
        static QPointer<QCoreApplication> watched;
        if (watched != app) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, abortMainThreadRequests);
            watched = app;
        }
        return manager;
    }
    auto* manager = new ThreadNetworkManager();
    QObject::connect(thread, &QThread::finished, manager, [manager] { delete manager; }, Qt::DirectConnection);
    return manager;
}

QNetworkAccessManager* acquireManager(bool acceptAnyCertificate)
{
    std::vector<PooledManager>& managers = pool(acceptAnyCertificate);
    std::erase_if(managers, [](const PooledManager& entry) { return entry.manager.isNull(); });
    for (PooledManager& entry : managers) {
        if (entry.inFlight < kRequestsPerManager) {
            ++entry.inFlight;
            return entry.manager;
        }
    }
    managers.push_back({createManager(), 1});
    return managers.back().manager;
}

void releaseManager(bool acceptAnyCertificate, QNetworkAccessManager* manager)
{
    for (PooledManager& entry : pool(acceptAnyCertificate)) {
        if (entry.manager == manager) {
            --entry.inFlight;
            return;
        }
    }
}

// One request's place on a manager, given back when the request is over.
struct ManagerLease {
    explicit ManagerLease(bool acceptAny) : acceptAnyCertificate(acceptAny), manager(acquireManager(acceptAny)) {}
    ~ManagerLease() { releaseManager(acceptAnyCertificate, manager); }
    ManagerLease(const ManagerLease&) = delete;
    ManagerLease& operator=(const ManagerLease&) = delete;

    bool acceptAnyCertificate;
    QNetworkAccessManager* manager;
};

// How much of a body Qt's network thread reads ahead of the request. It reads no further
// until the request has taken what it holds, so a body that never ends costs no more memory
// than the request's own limit lets it keep, however busy the event loop is.
constexpr qint64 kReadAheadSize = qint64(1) << 20;
// The least one read asks for.
constexpr qint64 kMinRead = qint64(64) << 10;

// Moves what `reply` holds into `body`, in place: whether the body still fits.
ReplyBody::Fit takeAvailable(QNetworkReply* reply, ReplyBody& body)
{
    while (true) {
        // More than the reply holds: a read that reaches past what it holds also tells the
        // network thread that it may read on.
        const qint64 want = qMax(reply->bytesAvailable(), kMinRead) + 1;
        const qint64 got = reply->read(body.extend(qsizetype(want)), want);
        const ReplyBody::Fit fit = body.settle(qsizetype(qMax<qint64>(got, 0)));
        if (fit != ReplyBody::Fit::fits)
            return fit;
        if (got < want)
            return fit;
    }
}

// Where Qt's layer connects for a request to `target`: the proxy set for it, or the target.
QUrl connectionTarget(const QUrl& target)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(target));
    if (proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy
        || proxies.first().type() == QNetworkProxy::DefaultProxy)
        return target;
    QUrl proxy;
    proxy.setScheme(QStringLiteral("http"));
    proxy.setHost(proxies.first().hostName());
    proxy.setPort(proxies.first().port());
    return proxy;
}

// A request refused before anything was sent: the listener it would reach on this machine is
// not one it may reach.
HttpResponse refusedByListener(const listenertrust::Verdict& verdict)
{
    HttpResponse response;
    response.error = QNetworkReply::ConnectionRefusedError;
    response.errorText = verdict.refusal;
    response.listenerOwner = verdict.owner;
    response.listenerRefused = true;
    return response;
}

// Why a redirection was not followed.
struct RedirectionRefusal {
    // To a less safe scheme (https to http).
    bool insecure = false;
    // To a listener the request may not reach.
    listenertrust::Verdict listener;
};

// A redirection Qt's layer would follow, judged as the first request was: never to a less
// safe scheme (as Qt's own default policy), and to an address of this machine only when the
// listener it reaches is fit. The reply follows it, or ends aborted with `refusal` saying why. `from` is the
// address the reply was at, and becomes `to` when it follows.
QCoro::Task<void> judgeRedirection(QPointer<QNetworkReply> reply, std::shared_ptr<QUrl> from, QUrl to,
                                   ListenerTrust trust, std::shared_ptr<RedirectionRefusal> refusal)
{
    const bool insecure = from->scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https");
    listenertrust::Verdict verdict;
    if (!insecure)
        verdict = co_await listenertrust::ofListeners(connectionTarget(to), trust);
    if (!reply || !reply->isRunning())
        co_return;
    if (!insecure && verdict.allowed()) {
        *from = to;
        Q_EMIT reply->redirectAllowed();
        co_return;
    }
    refusal->insecure = insecure;
    refusal->listener = verdict;
    reply->abort();
}

} // namespace

HttpClient::HttpClient(bool acceptAnyCertificate, std::shared_ptr<ReplyBudget> budget)
    : m_acceptAnyCertificate(acceptAnyCertificate), m_budget(std::move(budget))
{
}

HttpClient::~HttpClient() = default;

namespace {

// "30 s", "300 ms".
QString spanText(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

} // namespace

QString HttpClient::stalledText(std::chrono::milliseconds limit)
{
    return QStringLiteral("Request timed out: no data received for ") + spanText(limit);
}

QString HttpClient::unfinishedText(std::chrono::milliseconds limit)
{
    return QStringLiteral("Request timed out: no whole reply within ") + spanText(limit);
}

QString HttpClient::tooLargeText(qint64 bytes)
{
    return QStringLiteral("Reply too large: more than ") + FileSizeFormatter::exactSize(bytes);
}

QString HttpClient::overBudgetText(qint64 budget)
{
    return QStringLiteral("Reply too large: the replies being received would hold more than ") + FileSizeFormatter::exactSize(budget)
           + QStringLiteral(" together");
}

void HttpClient::abortRunningRequests()
{
    abortMainThreadRequests();
}

int HttpClient::managerCount(bool acceptAnyCertificate)
{
    const std::vector<PooledManager>& managers = pool(acceptAnyCertificate);
    return int(std::count_if(managers.begin(), managers.end(),
                             [](const PooledManager& entry) { return !entry.manager.isNull(); }));
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QString url, HttpHeaders headers,
                                           std::optional<QByteArray> body,
                                           std::optional<std::chrono::milliseconds> headerLimit,
                                           std::optional<std::chrono::milliseconds> totalLimit)
{
    const QUrl target(url);
    if (plainhttp::serves(target)) {
        auto plain = plainhttp::send({.method = method,
                                      .url = target,
                                      .headers = headers,
                                      .body = body,
                                      .headerLimit = headerLimit,
                                      .totalLimit = totalLimit,
                                      .transferIdleLimit = m_transferIdleLimit,
                                      .maxBodySize = m_maxBodySize,
                                      .budget = m_budget,
                                      .trust = m_trust,
                                      .acceptAnyCertificate = m_acceptAnyCertificate});
        plainhttp::Outcome outcome = co_await std::move(plain);
        if (!outcome.redirected)
            co_return std::move(outcome.response);
        // Redirections are followed by Qt's layer, as they always were.
    }
    // Qt's layer makes its own connections, out of sight: the listeners it would reach (the
    // target's, or its proxy's) are judged before the request goes to it.
    auto judging = listenertrust::ofListeners(connectionTarget(target), m_trust);
    const listenertrust::Verdict verdict = co_await std::move(judging);
    if (!verdict.allowed())
        co_return refusedByListener(verdict);
    QNetworkRequest request{target};
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The managers are shared: no cookie of one exchange reaches another.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // HTTP/1.1 only: Qt's HTTP/2 grants the server more data as soon as data arrives, not as
    // the request takes it, so a body that never ends would pile up unbounded behind the
    // read-ahead.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Each redirection is judged like the request itself (judgeRedirection).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    const bool acceptAny = m_acceptAnyCertificate;
    const ManagerLease lease(acceptAny);
    QNetworkReply* reply = body ? lease.manager->sendCustomRequest(request, method, *body)
                                : lease.manager->sendCustomRequest(request, method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });

    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, acceptAny](const QList<QSslError>&) {
        if (acceptAny)
            reply->ignoreSslErrors();
    });
    const auto redirectionRefused = std::make_shared<RedirectionRefusal>();
    const auto at = std::make_shared<QUrl>(target);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, at, trust = m_trust, redirectionRefused](const QUrl& next) {
                         runDetached(judgeRedirection(reply, at, next, trust, redirectionRefused),
                                     QStringLiteral("Judging a redirection"));
                     });

    // Why the client aborted the reply, if it did.
    enum class Abort { none, headerLimit, stalled, unfinished, tooLarge };
    Abort aborted = Abort::none;
    const std::chrono::milliseconds idleLimit = m_transferIdleLimit;
    // The body, moved out of the reply piece by piece as it arrives, and how it outgrew its
    // bounds if it did.
    ReplyBody received(m_maxBodySize, m_budget);
    ReplyBody::Fit misfit = ReplyBody::Fit::fits;
    // The network thread takes the read-ahead size only from the moment the exchange has
    // started, which happens right here for a request without a body but in a queued call
    // for one with a body; a size given before that is lost for good. So it is given again
    // in a call queued right behind that start, which it follows to the network thread at
    // once, long before any of the body can come, however busy this thread is afterwards.
    reply->setReadBufferSize(kReadAheadSize);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kReadAheadSize); }, Qt::QueuedConnection);
    auto abortAs = [reply, &aborted](Abort why) {
        // A reply that has failed already ends by itself, with its own error; aborting it
        // would end it twice.
        if (reply->error() != QNetworkReply::NoError)
            return;
        aborted = why;
        reply->abort();  // last: the request may end right here
    };

    QTimer limit;
    limit.setSingleShot(true);
    if (headerLimit)
        QObject::connect(&limit, &QTimer::timeout, reply, [&abortAs] { abortAs(Abort::headerLimit); });
    // Runs from the headers on and restarts with every piece of the body.
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, reply, [&abortAs] { abortAs(Abort::stalled); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, [&, reply] {
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        limit.stop();
        idle.start(idleLimit);
        bool declared = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
        if (declared)
            misfit = received.expect(length);
        if (misfit != ReplyBody::Fit::fits)
            abortAs(Abort::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &idle, [&, reply] {
        idle.start(idleLimit);
        misfit = takeAvailable(reply, received);
        if (misfit != ReplyBody::Fit::fits)
            abortAs(Abort::tooLarge);
    });
    // Runs from here to the end, whatever arrives meanwhile.
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, reply, [&abortAs] { abortAs(Abort::unfinished); });
    if (headerLimit)
        limit.start(*headerLimit);
    if (totalLimit)
        total.start(*totalLimit);

    if (!reply->isFinished())
        co_await reply;
    limit.stop();
    idle.stop();
    total.stop();
    // The last piece may come with the end.
    if (aborted == Abort::none) {
        misfit = takeAvailable(reply, received);
        if (misfit != ReplyBody::Fit::fits)
            aborted = Abort::tooLarge;
    }

    if (!redirectionRefused->listener.allowed())
        co_return refusedByListener(redirectionRefused->listener);
    HttpResponse response;
    if (redirectionRefused->insecure) {
        response.error = QNetworkReply::InsecureRedirectError;
        response.errorText = QStringLiteral("Insecure redirect");
        co_return response;
    }
    response.listenerOwner = verdict.owner;
    response.error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are transport failures; above are HTTP answers Qt classifies.
    const bool transportFailure = response.error != QNetworkReply::NoError && response.error < 100;
    if (aborted == Abort::headerLimit) {
        response.timedOut = true;
        response.errorText = QString::fromLatin1(HttpResponse::kTimeoutText);
    } else if (aborted == Abort::stalled) {
        response.timedOut = true;
        response.errorText = stalledText(idleLimit);
    } else if (aborted == Abort::unfinished) {
        response.timedOut = true;
        response.errorText = unfinishedText(*totalLimit);
    } else if (aborted == Abort::tooLarge) {
        response.errorText = received.failureText(misfit);
    } else if (status.isValid() && !transportFailure) {
        response.responded = true;
        response.statusCode = status.toInt();
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        response.body = received.take();
        response.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
        response.rcloneJobId = HttpReplyReader::rcloneJobId(reply->rawHeader(QByteArrayLiteral("X-Rclone-Jobid")));
    } else {
        response.errorText = reply->errorString();
        if (response.error == QNetworkReply::NoError)
            response.errorText = QStringLiteral("No HTTP reply");
    }
    co_return response;
}
