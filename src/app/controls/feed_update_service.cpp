/*
 * Runs one update check at a time, from feed to saved file. start() turns the public key into
 * m_key, without which check() does nothing; check() shows the progress prompt and starts run() as
 * a coroutine. runSteps fetches and parses the feed, picks a release, streams it to a temporary
 * file, verifies it on a worker thread and renames it; finish() shows the outcome. One CancelToken
 * per check links the prompt to both transfers.
 */
#include "app/controls/feed_update_service.h"

#include "app/controls/appcast.h"
#include "app/controls/update_window.h"
#include "model/product_identity.h"
#include "model/texts.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace trelbo {

namespace {

enum class Transfer { done, failed, cancelled };

// What a transfer's handlers found out while it ran.
struct TransferState {
    bool failed = false; // past its limit, a refused length or the sink failed
    qint64 received = 0;
};

bool successful(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

// Deletes the reply once the transfer is over, unless its manager took it first.
struct ReplyCleanup {
    // Becomes null when the manager, the reply's parent, deletes it, which prevents a second
    // deletion.
    QPointer<QNetworkReply> reply;
    ~ReplyCleanup()
    {
        if (reply)
            reply->deleteLater();
    }
};

QNetworkRequest updateRequest(const QUrl& url, const std::optional<QSslConfiguration>& tls)
{
    QNetworkRequest request(url);
    // Redirects from https only to https, and only a few.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(FeedUpdateService::maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt applies this to time without progress, not to the whole transfer, so a slow but steady
    // download goes on.
    request.setTransferTimeout(FeedUpdateService::transferTimeoutMs);
    // The bytes as they were signed: no content coding for Qt to undo, and a length that counts.
    request.setRawHeader("Accept-Encoding", "identity");
    if (tls)
        request.setSslConfiguration(*tls);
    return request;
}

// Gets `request` over https and hands its body to `sink` as it arrives, at most `limit` bytes
// (a declared longer length ends it at once). A transfer that ends early is let go unfinished,
// never aborted (see finished()).
QCoro::Task<Transfer> transfer(QNetworkAccessManager* manager, QNetworkRequest request, qint64 limit,
                               std::function<bool(QByteArrayView)> sink, CancelToken cancel)
{
    // The manager is null when the service was destroyed before this transfer began.
    if (!manager || request.url().scheme() != u"https")
        co_return Transfer::failed;
    const ReplyCleanup cleanup{manager->get(request)};
    QNetworkReply* const reply = cleanup.reply.data();
    // Shared, because the handlers stay connected to the reply and can outlive this coroutine's
    // frame.
    const auto state = std::make_shared<TransferState>();
    // Ends the wait early: the transfer failed, or the user cancelled.
    const CancelToken stop;
    // Works one way: a user's cancel triggers stop, but a failure that triggers stop leaves cancel
    // alone, so cancel.isCancelled() below still tells the two apart.
    const CancelToken::Subscription forward = cancel.onCancel([stop] { stop.cancel(); });
    const auto drain = [reply, state, limit, sink, stop] {
        // The body of a redirect or an error page is discarded and never reaches the sink.
        if (!successful(reply)) {
            reply->readAll();
            return;
        }
        while (!state->failed && reply->bytesAvailable() > 0) {
            // The extra byte exposes a body that is too long: with a limit of 10 and 8 received,
            // up to 3 bytes are read, and a total of 11 fails before the sink sees the chunk.
            const QByteArray chunk = reply->read(std::min<qint64>(64 * 1024, limit - state->received + 1));
            if (chunk.isEmpty())
                break;
            state->received += chunk.size();
            if (state->received > limit || !sink(chunk)) {
                state->failed = true;
                stop.cancel();
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, limit, stop] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A body sent without a declared length passes here and is bounded by drain.
        if (successful(reply) && length.isValid() && length.toLongLong() > limit) {
            state->failed = true;
            stop.cancel();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);

    auto done = finished(reply, stop);
    co_await done;
    // Tested before the reply is touched and before success: a cancel counts even when the last
    // byte has arrived.
    if (cancel.isCancelled())
        co_return Transfer::cancelled;
    // reply is a bare pointer, so cleanup.reply is asked first whether the object still exists. An
    // unfinished reply means that stop ended the wait.
    if (!cleanup.reply || !reply->isFinished())
        co_return Transfer::failed;
    // Takes the bytes still buffered at the end; it can set failed, so it runs before the test
    // below.
    drain();
    if (state->failed || reply->error() != QNetworkReply::NoError || !successful(reply)
        || reply->url().scheme() != u"https")
        co_return Transfer::failed;
    co_return Transfer::done;
}

// write may take only part: of 10 bytes, 6 written leave 4 for the next round. EINTR means nothing
// was written and is retried; a result of 0 fails, as retrying it could loop forever.
bool writeAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::size_t(bytes.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes = bytes.sliced(written);
    }
    return true;
}

// A download in the updates folder: an owner-only temporary file, removed unless kept.
class TemporaryDownload {
public:
    explicit TemporaryDownload(const QString& folder)
    {
        // The temporary file lies in the target's folder, so the later rename stays within one
        // file system and replaces the target atomically. mkostemp fills in the X's in place,
        // hence the writable path.
        QByteArray path = QFile::encodeName(folder + QStringLiteral("/.download-XXXXXX"));
        m_fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (m_fd >= 0)
            m_path = path;
    }
    ~TemporaryDownload()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    TemporaryDownload(const TemporaryDownload&) = delete;
    TemporaryDownload& operator=(const TemporaryDownload&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    qint64 size() const
    {
        struct stat info {};
        return ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : -1;
    }

    // Gives the file its final name (replacing a file of that name) and keeps it.
    bool keepAs(const QString& target)
    {
        // Contents are flushed before the name changes, so that after a crash the final name does
        // not stand for unwritten data.
        if (::fsync(m_fd) != 0 || ::fchmod(m_fd, 0600) != 0)
            return false;
        if (::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0)
            return false;
        // An empty path tells the destructor to leave the file; the descriptor is still closed
        // there.
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

// The name the download is kept under: the address's last path segment when it is a plain file
// name, else "update".
QString downloadName(const QUrl& url)
{
    // fileName() percent-decodes, so "my%20app" contains a space and falls back to "update", as
    // does an address ending in a slash. Refusing a leading dot rules out ".." and hidden files.
    const QString name = url.fileName();
    const bool plain = !name.isEmpty() && !name.startsWith(u'.')
                       && std::all_of(name.begin(), name.end(), [](QChar c) {
                              return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                                     || c == u'.' || c == u'_' || c == u'-';
                          });
    return plain ? name : QStringLiteral("update");
}

} // namespace

struct FeedUpdateService::Result {
    // A default Result means failed, which run() relies on when an exception ends the steps.
    Outcome outcome = Outcome::failed;
    QString displayVersion;
    QString file;
};

namespace {

// Everything one check needs, taken when it starts: the service may be gone before it ends.
struct Job {
    QPointer<QNetworkAccessManager> manager;
    QUrl feed;
    std::optional<QSslConfiguration> tls;
    Ed25519Key key;
    QString folder;
    QString runningVersion;
};

} // namespace

FeedUpdateService::FeedUpdateService(QUrl feed, QByteArray publicKey, UpdateTransport transport, QString folder,
                                     std::unique_ptr<UpdateDialogs> dialogs, const BundleInfo& info)
    : m_feed(std::move(feed)),
      m_publicKey(std::move(publicKey)),
      m_transport(std::move(transport)),
      m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)),
      m_dialogs(dialogs ? std::move(dialogs) : std::make_unique<WindowUpdateDialogs>()),
      m_name(AppEnvironment::from(info).name()),
      m_manager(new QNetworkAccessManager(this))
{
    const QString version = info.string(u"CFBundleVersion").value_or(QString());
    // An unusable version becomes 0: compareVersions needs valid input, and every release above 0
    // then counts as newer.
    m_runningVersion = isVersion(version) ? version : QStringLiteral("0");
    m_runningDisplayVersion = info.string(u"CFBundleShortVersionString").value_or(m_runningVersion);
    if (m_transport.proxy)
        m_manager->setProxy(*m_transport.proxy);
}

FeedUpdateService::~FeedUpdateService() = default;

QString FeedUpdateService::defaultFolder()
{
    return ProductIdentity::supportDirectory() + QStringLiteral("/Updates");
}

bool FeedUpdateService::canCheck() const
{
    return m_key.has_value() && !m_checking;
}

bool FeedUpdateService::start()
{
    // A public key of the wrong length leaves m_key empty, and check() then stays without effect.
    m_key = Ed25519Key::fromRaw(m_publicKey);
    Q_EMIT canCheckChanged();
    return m_key.has_value();
}

void FeedUpdateService::check()
{
    if (!canCheck())
        return;
    setChecking(true);
    const CancelToken cancel;
    // Shown before the task starts, so that the result prompt comes after it however soon the run
    // ends. Each check has a new token, so an earlier cancel cannot affect it.
    m_dialogs->show({UpdatePrompt::Kind::checking, texts::updateChecking.toString(), {}, {}}, [cancel] { cancel.cancel(); });
    auto task = startDetached(this, [this, cancel] { return run(cancel); });
    (void)task;
}

void FeedUpdateService::setChecking(bool checking)
{
    m_checking = checking;
    Q_EMIT canCheckChanged();
}

QCoro::Task<> FeedUpdateService::run(CancelToken cancel)
{
    const QPointer<FeedUpdateService> self(this);
    Result result;
    // An exception becomes a failed result so that finish() still runs; otherwise m_checking would
    // stay true and block further checks.
    try {
        auto steps = runSteps(cancel);
        result = co_await steps;
    } catch (...) {
        result = Result{};
    }
    if (!self)
        co_return;
    finish(result);
}

QCoro::Task<FeedUpdateService::Result> FeedUpdateService::runSteps(CancelToken cancel)
{
    // Nothing of this object is touched after the first wait.
    const Job job{m_manager, m_feed, m_transport.tls, *m_key, m_folder, m_runningVersion};

    const auto feed = std::make_shared<QByteArray>();
    auto fetch = transfer(job.manager, updateRequest(job.feed, job.tls), maxFeedBytes,
                          [feed](QByteArrayView chunk) {
                              feed->append(chunk);
                              return true;
                          },
                          cancel);
    const Transfer fetched = co_await fetch;
    if (fetched != Transfer::done)
        co_return Result{fetched == Transfer::cancelled ? Outcome::cancelled : Outcome::failed, {}, {}};

    // No list means an unusable feed and fails the check; an empty list is valid and ends as up to
    // date.
    const std::optional<QList<AppcastItem>> items = parseAppcast(*feed);
    if (!items)
        co_return Result{Outcome::failed, {}, {}};
    // The newest release it can download and check; a newer one it cannot is still news.
    QList<AppcastItem> verifiable;
    std::copy_if(items->cbegin(), items->cend(), std::back_inserter(verifiable),
                 [](const AppcastItem& item) { return item.verifiable; });
    // Running 1.0 with a verifiable 1.2 and an unverifiable 1.3 in the feed offers 1.2; the 1.3 is
    // reported only when no verifiable release is newer.
    const std::optional<AppcastItem> item = newestAbove(verifiable, job.runningVersion);
    if (!item) {
        if (const std::optional<AppcastItem> unusable = newestAbove(*items, job.runningVersion))
            co_return Result{Outcome::foundUnverifiable, unusable->displayVersion, {}};
        co_return Result{Outcome::upToDate, {}, {}};
    }
    if (item->length && *item->length > maxDownloadBytes)
        co_return Result{Outcome::tooLarge, item->displayVersion, {}};
    if (makeFolders(job.folder) != 0)
        co_return Result{Outcome::failed, {}, {}};

    // From here each early return removes the partial file through the destructor.
    TemporaryDownload download(job.folder);
    if (!download.isOpen())
        co_return Result{Outcome::failed, {}, {}};
    const int fd = download.fd();
    auto get = transfer(job.manager, updateRequest(item->url, job.tls), item->length.value_or(maxDownloadBytes),
                        [fd](QByteArrayView chunk) { return writeAll(fd, chunk); }, cancel);
    const Transfer downloaded = co_await get;
    if (downloaded != Transfer::done)
        co_return Result{downloaded == Transfer::cancelled ? Outcome::cancelled : Outcome::failed, {}, {}};
    // The transfer stops a file longer than declared, this test a shorter one: for a length of
    // 1000, byte 1001 fails there and a total of 999 here.
    if (item->length && download.size() != *item->length)
        co_return Result{Outcome::failed, {}, {}};

    // Up to 512 MiB to hash: off the main thread.
    QFuture<bool> verification = QtConcurrent::run([key = job.key, fd, signature = item->signature] {
        return key.verifyFile(fd, signature);
    });
    // Waits without the cancel token: the worker still uses fd, which must not be closed under it.
    // A cancel during hashing therefore takes effect once the hash is done.
    auto verified = settled(verification);
    co_await verified;
    if (cancel.isCancelled())
        co_return Result{Outcome::cancelled, {}, {}};
    if (!verification.result())
        co_return Result{Outcome::unverified, {}, {}};

    // Reached only with a valid signature, so an unverified download never gets its final name.
    const QString target = job.folder + u'/' + downloadName(item->url);
    if (!download.keepAs(target))
        co_return Result{Outcome::failed, {}, {}};
    co_return Result{Outcome::available, item->displayVersion, target};
}

void FeedUpdateService::finish(const Result& result)
{
    using Kind = UpdatePrompt::Kind;
    // Comes first, so that a new check is allowed by the time the prompt appears, whatever the
    // outcome.
    setChecking(false);
    switch (result.outcome) {
    case Outcome::cancelled:
        m_dialogs->close();
        return;
    case Outcome::upToDate:
        m_dialogs->show({Kind::upToDate, texts::updateUpToDate.toString(),
                         texts::updateNewest.toString().arg(m_name, m_runningDisplayVersion), {}},
                        {});
        return;
    case Outcome::available:
        m_dialogs->show({Kind::available, texts::updateAvailable.toString().arg(m_name, result.displayVersion),
                         texts::updateSaved.toString(), result.file},
                        {});
        return;
    case Outcome::failed:
        m_dialogs->show({Kind::failed, texts::updateFailed.toString(), {}, {}}, {});
        return;
    case Outcome::unverified:
        m_dialogs->show({Kind::unverified, texts::updateUnverified.toString(), {}, {}}, {});
        return;
    // Shares the failed kind but has its own text, which names the version.
    case Outcome::tooLarge:
        m_dialogs->show({Kind::failed, texts::updateTooLarge.toString().arg(m_name, result.displayVersion), {}, {}}, {});
        return;
    case Outcome::foundUnverifiable:
        m_dialogs->show({Kind::unverified, texts::updateFoundUnverified.toString().arg(m_name, result.displayVersion), {}, {}},
                        {});
        return;
    }
}

} // namespace trelbo
