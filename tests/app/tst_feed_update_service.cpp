/*
 * Drives update checks from start to finish against a local HTTPS server and looks at the prompts,
 * requests and files they leave. A test queues replies on the fake server, a feed and sometimes a
 * download, then runs the service and compares the last prompt it showed. The signing key pair and
 * the server's certificate are made at run time, so a test can produce both good and bad
 * signatures without stored keys. Those two are shared by the whole run, while the server, the
 * temporary home folder and the service are replaced between tests.
 */
#include "app/controls/feed_update_service.h"
#include "model/texts.h"
#include "support/await_task.h"
#include "support/fake_service.h"
#include "support/file_checks.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

using namespace trelbo;
using namespace Qt::StringLiterals;

using Kind = UpdatePrompt::Kind;
// Kind is used as a column type in the data tables below, and QFETCH needs its metatype to read it
// back.
Q_DECLARE_METATYPE(Kind)

namespace {

// A unique_ptr for OpenSSL objects whose free function is part of the type. integral_constant
// converts to the function pointer it holds, so it can be called as the deleter, and unique_ptr
// never calls it for a null pointer.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

// Runs an OpenSSL PEM writer on a memory BIO and returns what it wrote. The writer has to return 1
// for success; anything else, or a BIO that could not be made, gives an empty array, from which Qt
// then builds a null certificate or key.
QByteArray pem(const std::function<int(BIO*)>& write)
{
    const Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // BIO_get_mem_data only lends a pointer into the BIO, so the bytes must be copied before the
    // BIO is freed on return.
    return QByteArray(data, qsizetype(size));
}

// A self-signed certificate for 127.0.0.1 made now, and the two ends' TLS settings around it.
struct LoopbackTls {
    QSslConfiguration server;
    QSslConfiguration client;
};

// Builds the certificate field by field, signs it with its own key, then passes both through PEM,
// because Qt takes them as encoded text and not as OpenSSL objects.
LoopbackTls makeTls()
{
    const Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    const Owned<X509, X509_free> cert(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extension added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago until an hour from now. The early start allows for a slightly
    // different reading of the clock; a test run longer than an hour would see the handshakes
    // fail.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer equals the subject, which makes the certificate self-signed. The name must be
    // filled in before it is copied here.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The same certificate stands as issuer and as subject for building the extension, again
    // because it signs itself.
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    const Owned<X509_EXTENSION, X509_EXTENSION_free> names(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    X509_add_ext(cert.get(), names.get(), -1);
    // Signing comes last: the signature covers the fields set above, and a change after it would
    // make the certificate invalid.
    X509_sign(cert.get(), key.get(), EVP_sha256());

    const QSslCertificate certificate(pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); }));
    // The algorithm given to QSslKey must match the P-256 key made above, or the key would come
    // out null.
    const QSslKey privateKey(pem([&](BIO* bio) {
                                 return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
                             }),
                             QSsl::Ec);
    LoopbackTls tls{QSslConfiguration::defaultConfiguration(), QSslConfiguration::defaultConfiguration()};
    tls.server.setLocalCertificate(certificate);
    tls.server.setPrivateKey(privateKey);
    // The server asks for no client certificate; only the client checks its peer.
    tls.server.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Trusted only through the configuration the service is given.
    tls.client.setCaCertificates({certificate});
    return tls;
}

// An Ed25519 key pair made now.
class Signer {
public:
    Signer() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

    // The raw 32-byte form of the key, without any encoding around it, as handed to the service's
    // constructor.
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        std::size_t size = std::size_t(raw.size());
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return raw;
    }

    // Signs the whole message in one call. Ed25519 takes no separate digest, hence the null digest
    // argument, and its signatures have a fixed length of 64 bytes.
    QByteArray sign(const QByteArray& message) const
    {
        const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
        QByteArray signature(64, '\0');
        std::size_t size = std::size_t(signature.size());
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()));
        return signature;
    }

private:
    Owned<EVP_PKEY, EVP_PKEY_free> m_key;
};

// Stands in for the dialogs on screen: it keeps the prompts in the order they came and the latest
// cancel callback, so a test can play the user who presses Cancel.
class RecordingDialogs final : public UpdateDialogs {
public:
    QList<UpdatePrompt> shown;
    std::function<void()> cancel;
    int closes = 0;

    void show(const UpdatePrompt& prompt, std::function<void()> onCancel) override
    {
        // A prompt without a callback leaves the earlier one in `cancel`, so a non-empty `cancel`
        // does not prove that the latest prompt could be cancelled.
        shown.append(prompt);
        if (onCancel)
            cancel = std::move(onCancel);
    }
    void close() override { ++closes; }
};

// Finishes when the service can check again or has been deleted. The QPointer turns null on
// deletion, so the loop condition does not touch a dead object.
QCoro::Task<> checkEnds(QPointer<FeedUpdateService> service)
{
    // The state is read again after each signal, because the signal alone does not say which way
    // it changed.
    while (service && !service->canCheck()) {
        auto changed = qCoro(service.data(), &UpdateService::canCheckChanged);
        co_await changed;
    }
}

const QString feedPath = u"/appcast.xml"_s;
const QString downloadPath = u"/releases/Trelbo-2.0.tar.gz"_s;

// A feed with two entries. The first has the higher version, 9, but is for macOS; the second is
// version 2 for Linux. A check that ignored the system would pick 9 and ask for the ".zip"
// address, so the tests that expect 2.0 also prove that the first entry is passed over. Both
// entries carry the same signature.
QByteArray appcast(const QString& origin, const QByteArray& signature, qint64 length)
{
    const QByteArray url = (origin + downloadPath).toUtf8();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<item><sparkle:version>9</sparkle:version><enclosure url=\"" + url + ".zip\" length=\"1\" sparkle:os=\"macos\" "
           "sparkle:edSignature=\"" + signature.toBase64() + "\"/></item>"
           "<item><sparkle:version>2</sparkle:version><sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
           "<enclosure url=\"" + url + "\" length=\"" + QByteArray::number(length) + "\" sparkle:os=\"linux\" "
           "sparkle:edSignature=\"" + signature.toBase64() + "\"/></item>"
           "</channel></rss>";
}

// A feed of exactly `size` bytes that offers nothing newer.
QByteArray paddedFeed(qsizetype size)
{
    // The one item has no version, so there is nothing to compare with the running one. The text
    // ends in an empty XML comment that takes the padding.
    QByteArray xml = "<rss version=\"2.0\"><channel><item><title>old</title></item></channel></rss><!---->";
    // Three bytes before the end is the gap between "<!--" and "-->", so the padding lands inside
    // the comment and the XML stays well-formed. `size` must be no less than the unpadded length,
    // and the result is then exactly `size` bytes.
    xml.insert(xml.size() - 3, QByteArray(size - xml.size(), 'x'));
    return xml;
}

// The same bytes on each call, so a signature made in one place fits a payload built in another.
// The numbered lines differ from each other, and the loop stops with the first line that reaches
// 300,000 bytes.
QByteArray payload()
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < 300'000; ++i)
        bytes += "Trelbo 2.0 release bytes " + QByteArray::number(i) + '\n';
    return bytes;
}

} // namespace

// The test fixture. Its helpers build the service on demand, so a test can queue replies or choose
// its own construction first.
class FeedUpdateServiceTest : public QObject {
    Q_OBJECT

    LoopbackTls m_tls;
    Signer m_signer;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FakeService> m_fake;
    std::unique_ptr<FeedUpdateService> m_service;
    // Borrowed: the service owns the dialogs, so this dangles once m_service is reset or replaced.
    RecordingDialogs* m_dialogs = nullptr;

    // Several levels deep in a home that starts empty, so the service has to create the parents
    // too. A test can also tell that nothing was created.
    QString folder() const { return m_home->filePath(u"data/Trelbo/Updates"_s); }

    // Replaces the service of this test and points m_dialogs at the new one's dialogs. The service
    // runs as version 1, so the feed's version 2 is newer and a feed with version 1 is current.
    FeedUpdateService& service()
    {
        auto dialogs = std::make_unique<RecordingDialogs>();
        // Taken before the move below, after which `dialogs` is empty.
        m_dialogs = dialogs.get();
        const BundleInfo info(QJsonObject{{u"CFBundleVersion"_s, u"1"_s}, {u"CFBundleShortVersionString"_s, u"1.0"_s}});
        // NoProxy keeps a proxy configured on the machine from getting between the service and the
        // loopback server.
        m_service = std::make_unique<FeedUpdateService>(QUrl(m_fake->origin() + feedPath), m_signer.publicKey(),
                                                        UpdateTransport{QNetworkProxy(QNetworkProxy::NoProxy), m_tls.client},
                                                        folder(), std::move(dialogs), info);
        return *m_service;
    }

    // Runs one check to its end; the prompt it ended with.
    std::optional<UpdatePrompt> check()
    {
        // A service the test has already made is used again, together with its recorded prompts.
        FeedUpdateService& updater = m_service ? *m_service : service();
        if (!updater.start())
            return std::nullopt;
        updater.check();
        // This relies on check() turning canCheck() off before it returns; otherwise checkEnds
        // would see an idle service and finish at once.
        if (!awaitTask(checkEnds(&updater)).done || m_dialogs->shown.isEmpty())
            return std::nullopt;
        // Earlier prompts, such as the one that says a check is running, stay in the list; the
        // last one is the outcome.
        return m_dialogs->shown.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_tls = makeTls();
        // A failure in the OpenSSL calls ends as a null certificate, so it is caught here and not
        // as a puzzling handshake error in some later test.
        QVERIFY(!m_tls.server.localCertificate().isNull());
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<FakeService>(m_tls.server);
    }

    void cleanup()
    {
        // The service goes first, while the server it talks to and the folder it writes to still
        // exist.
        m_service.reset();
        m_fake.reset();
        m_home.reset();
    }

    // The good path: signature, length and system all fit, so the download ends up under its own
    // name with access for the owner alone.
    void aVerifiedDownloadIsOfferedOwnerOnly()
    {
        const QByteArray bytes = payload();
        m_fake->enqueue(feedPath, FakeService::Reply::withStatus(200, appcast(m_fake->origin(), m_signer.sign(bytes), bytes.size())));
        m_fake->enqueue(downloadPath, FakeService::Reply::withStatus(200, bytes));
        const std::optional<UpdatePrompt> prompt = check();
        QVERIFY(prompt);
        const QString saved = folder() + u"/Trelbo-2.0.tar.gz"_s;
        QCOMPARE(*prompt, (UpdatePrompt{Kind::available, u"Trelbo 2.0 is available."_s, texts::updateSaved.toString(), saved}));
        // The first prompt said that a check was running, before the final one replaced it.
        QCOMPARE(m_dialogs->shown.first().kind, Kind::checking);
        QCOMPARE(bytesOf(saved), bytes);
        QCOMPARE(fileMode(saved), mode_t(0600));
        QCOMPARE(fileMode(folder()), mode_t(0700));
        // Exactly one entry, so no temporary file from the download was left beside the finished
        // one.
        QCOMPARE(folderEntries(folder()), QStringList{u"Trelbo-2.0.tar.gz"_s});
        // value(0) gives a default-made request when none arrived, so the comparisons below fail
        // instead of reading past the list.
        const FakeService::Request feed = m_fake->requests(feedPath).value(0);
        // With "identity" the body is sent uncompressed, so the bytes on the wire are the ones the
        // feed's length and signature describe.
        QCOMPARE(feed.header("Accept-Encoding"), "identity");
        QVERIFY(!feed.hasHeader("Cookie"));
        QVERIFY(m_service->canCheck());
    }

    void aTamperedDownloadIsNeverKept()
    {
        const QByteArray bytes = payload();
        QByteArray tampered = bytes;
        // One byte is changed and the length stays the same, so the length check passes and only
        // the signature can tell. The payload holds no 'X', so this is a real change.
        tampered[bytes.size() / 2] = 'X';
        m_fake->enqueue(feedPath, FakeService::Reply::withStatus(200, appcast(m_fake->origin(), m_signer.sign(bytes), bytes.size())));
        m_fake->enqueue(downloadPath, FakeService::Reply::withStatus(200, tampered));
        const std::optional<UpdatePrompt> prompt = check();
        QVERIFY(prompt);
        QCOMPARE(*prompt, (UpdatePrompt{Kind::unverified, texts::updateUnverified.toString(), {}, {}}));
        QCOMPARE(folderEntries(folder()), QStringList());
    }

    // The rows come in pairs around a limit where there is one: five redirects pass and six fail,
    // 2,000,000 bytes pass and one more fails.
    void everyBrokenRuleEndsTheCheck_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("up to date") << u"current"_s << Kind::upToDate;
        QTest::newRow("redirect to http") << u"redirect-http"_s << Kind::failed;
        QTest::newRow("redirect to https") << u"redirect-https"_s << Kind::upToDate;
        QTest::newRow("five redirects") << u"redirect-5"_s << Kind::upToDate;
        QTest::newRow("six redirects") << u"redirect-6"_s << Kind::failed;
        QTest::newRow("feed of 2,000,000 bytes") << u"feed-at-cap"_s << Kind::upToDate;
        QTest::newRow("feed of 2,000,001 bytes") << u"feed-over-cap"_s << Kind::failed;
        QTest::newRow("feed of 2,000,001 bytes, no length") << u"feed-over-cap-undeclared"_s << Kind::failed;
        QTest::newRow("feed missing") << u"feed-404"_s << Kind::failed;
        QTest::newRow("feed malformed") << u"feed-malformed"_s << Kind::failed;
        QTest::newRow("download past its declared length") << u"download-long"_s << Kind::failed;
        QTest::newRow("download short of its declared length") << u"download-short"_s << Kind::failed;
        QTest::newRow("download missing") << u"download-404"_s << Kind::failed;
    }

    // `script` picks the replies to queue; the check and the expected outcome are common to the
    // rows. No row may leave a file or reach the plain server.
    void everyBrokenRuleEndsTheCheck()
    {
        QFETCH(QString, script);
        QFETCH(Kind, kind);
        using Reply = FakeService::Reply;
        const QByteArray bytes = payload();
        const QByteArray signature = m_signer.sign(bytes);
        const QByteArray feed = appcast(m_fake->origin(), signature, bytes.size());
        // Only the Linux entry drops to version 1, the running one. The macOS entry still says 9,
        // so "up to date" also means that it was not counted.
        const QByteArray current = QByteArray(feed).replace("<sparkle:version>2<", "<sparkle:version>1<");
        FakeService plain; // the same feed, over http
        // A working reply waits here, so a redirect that was followed would be served and then
        // show up in the request count at the end.
        plain.enqueue(feedPath, Reply::withStatus(200, feed));
        // A chain of `hops` redirects on the fake, ending at the current feed.
        const auto redirects = [&](int hops) {
            // With two hops, /appcast.xml leads to /hop1.xml, that to /hop2.xml, and the feed
            // itself is queued on /hop2.xml.
            QString from = feedPath;
            for (int hop = 1; hop <= hops; ++hop) {
                const QString to = u"/hop"_s + QString::number(hop) + u".xml"_s;
                m_fake->enqueue(from, Reply::withStatus(302).withHeader("Location", (m_fake->origin() + to).toUtf8()));
                from = to;
            }
            m_fake->enqueue(from, Reply::withStatus(200, current));
        };
        if (script == u"current") {
            m_fake->enqueue(feedPath, Reply::withStatus(200, current));
        } else if (script == u"redirect-http") {
            m_fake->enqueue(feedPath, Reply::withStatus(302).withHeader("Location", (plain.origin() + feedPath).toUtf8()));
        } else if (script == u"redirect-https") {
            redirects(1);
        } else if (script == u"redirect-5") {
            redirects(5);
        } else if (script == u"redirect-6") {
            redirects(6);
        } else if (script == u"feed-at-cap") {
            m_fake->enqueue(feedPath, Reply::withStatus(200, paddedFeed(2'000'000)));
        } else if (script == u"feed-over-cap") {
            m_fake->enqueue(feedPath, Reply::withStatus(200, paddedFeed(2'000'001)));
        } else if (script == u"feed-over-cap-undeclared") {
            // Without a Content-Length the body ends when the connection closes. Nothing announces
            // the size, so the limit has to be applied to the bytes as they arrive.
            m_fake->enqueue(feedPath, Reply::raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + paddedFeed(2'000'001)));
        } else if (script == u"feed-404") {
            // The body is a usable feed, so only the status can make this fail. The download with
            // status 404 works the same way.
            m_fake->enqueue(feedPath, Reply::withStatus(404, feed));
        } else if (script == u"feed-malformed") {
            // Ten bytes fewer leave the text ending in "</chan". Both items are complete, yet the
            // document as a whole must be refused.
            m_fake->enqueue(feedPath, Reply::withStatus(200, feed.chopped(10)));
        } else if (script == u"download-long") {
            // The signature fits the bytes that are sent; just the declared length is one too
            // small here, and one too large in the next row.
            m_fake->enqueue(feedPath, Reply::withStatus(200, appcast(m_fake->origin(), signature, bytes.size() - 1)));
            m_fake->enqueue(downloadPath, Reply::withStatus(200, bytes));
        } else if (script == u"download-short") {
            m_fake->enqueue(feedPath, Reply::withStatus(200, appcast(m_fake->origin(), signature, bytes.size() + 1)));
            m_fake->enqueue(downloadPath, Reply::withStatus(200, bytes));
        } else if (script == u"download-404") {
            m_fake->enqueue(feedPath, Reply::withStatus(200, feed));
            m_fake->enqueue(downloadPath, Reply::withStatus(404, bytes));
        }
        const std::optional<UpdatePrompt> prompt = check();
        QVERIFY(prompt);
        QCOMPARE(prompt->kind, kind);
        if (kind == Kind::upToDate)
            QCOMPARE(*prompt, (UpdatePrompt{kind, texts::updateUpToDate.toString(), u"Trelbo 1.0 is the newest version."_s, {}}));
        else
            QCOMPARE(*prompt, (UpdatePrompt{kind, texts::updateFailed.toString(), {}, {}}));
        QCOMPARE(folderEntries(folder()), QStringList());
        QCOMPARE(plain.requestCount(feedPath), 0);
    }

    // A newer release the check cannot use (no signature, a malformed one, a download address
    // that is not https) is still a newer release: the user hears that one was found and could
    // not be verified, never that the running version is the newest, and nothing is downloaded.
    void aNewerEntryThatCannotBeVerifiedIsReported_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        // Must be built exactly as in the test below, so that the patterns made from it occur in
        // the feed. It has the length of a signature but was not made by the key.
        const QByteArray signature = QByteArray(64, '\x5A').toBase64();
        QTest::newRow("unsigned") << "sparkle:edSignature=\"" + signature + "\"" << QByteArray();
        // 40 of the 88 Base64 characters decode to 30 bytes, too few for a 64-byte signature.
        QTest::newRow("signature cut short") << signature << signature.first(40);
        QTest::newRow("signature empty") << signature << QByteArray();
        // The pattern starts at the attribute, so the namespace address, which is plain http
        // already, is not what gets replaced.
        QTest::newRow("download over http") << QByteArray("url=\"https:") << QByteArray("url=\"http:");
        QTest::newRow("length malformed") << QByteArray("length=\"") << QByteArray("length=\"x");
    }

    void aNewerEntryThatCannotBeVerifiedIsReported()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const QByteArray feed = appcast(m_fake->origin(), QByteArray(64, '\x5A'), 3);
        // Guards the table: a pattern that does not occur would leave the feed unchanged and test
        // something else.
        QVERIFY(feed.contains(from));
        m_fake->enqueue(feedPath, FakeService::Reply::withStatus(200, QByteArray(feed).replace(from, to)));
        const std::optional<UpdatePrompt> prompt = check();
        QVERIFY(prompt);
        QCOMPARE(*prompt, (UpdatePrompt{Kind::unverified, texts::updateFoundUnverified.toString().arg(u"Trelbo"_s, u"2.0"_s),
                                        {}, {}}));
        QCOMPARE(m_fake->requestCount(downloadPath), 0);
        QCOMPARE(folderEntries(folder()), QStringList());
    }

    // A signed newer release whose length is over the download cap is still news: the user hears
    // that it was found and is too large to download, never that updates could not be checked.
    // Nothing is asked of its address, and no folder is made for it.
    void aNewerReleaseOverTheCapIsTooLarge_data()
    {
        QTest::addColumn<qint64>("length");
        // Taken from the service's own constant, so this row moves with the cap; the other two are
        // fixed sizes.
        QTest::newRow("one byte over 512 MiB") << FeedUpdateService::maxDownloadBytes + 1;
        QTest::newRow("513 MiB") << 513LL * 1024 * 1024;
        QTest::newRow("1 GiB") << 1024LL * 1024 * 1024;
    }

    void aNewerReleaseOverTheCapIsTooLarge()
    {
        QFETCH(qint64, length);
        // The signature is for the small payload and not for a file of the declared length. That
        // does not matter, since the size is judged before a download is asked for.
        m_fake->enqueue(feedPath, FakeService::Reply::withStatus(200, appcast(m_fake->origin(), m_signer.sign(payload()), length)));
        const std::optional<UpdatePrompt> prompt = check();
        QVERIFY(prompt);
        QCOMPARE(*prompt, (UpdatePrompt{Kind::failed, texts::updateTooLarge.toString().arg(u"Trelbo"_s, u"2.0"_s), {}, {}}));
        QCOMPARE(m_fake->requestCount(downloadPath), 0);
        // Stronger than an empty listing: the folder itself must not exist.
        QVERIFY(!entryExists(folder()));
        QVERIFY(m_service->canCheck());
    }

    void aDownloadCutShortLeavesNothing_data()
    {
        QTest::addColumn<bool>("cancelled"); // else the service is gone
        QTest::newRow("cancelled") << true;
        QTest::newRow("service gone") << false;
    }

    // Interrupts a download that is under way, once through the user's cancel and once by deleting
    // the service. In both cases the partial file must go.
    void aDownloadCutShortLeavesNothing()
    {
        QFETCH(bool, cancelled);
        const QByteArray bytes = payload();
        m_fake->enqueue(feedPath, FakeService::Reply::withStatus(200, appcast(m_fake->origin(), m_signer.sign(bytes), bytes.size())));
        m_fake->enqueue(downloadPath, FakeService::Reply::silent());
        FeedUpdateService& updater = service();
        QVERIFY(updater.start());
        updater.check();
        QVERIFY(!updater.canCheck());
        // Interrupting before this point would test the feed request instead of the download.
        QVERIFY(m_fake->waitForRequests(downloadPath));
        QCOMPARE(folderEntries(folder()).size(), 1); // the download under way
        if (cancelled) {
            QVERIFY(m_dialogs->cancel);
            m_dialogs->cancel();
            QVERIFY(awaitTask(checkEnds(&updater)).done);
            // A cancel closes the dialog and adds no further prompt, so the "checking" prompt
            // remains the only one.
            QCOMPARE(m_dialogs->closes, 1);
            QCOMPARE(m_dialogs->shown.size(), 1);
        } else {
            // m_dialogs dangles from here on, as it went with the service. The events are then
            // processed so that cleanup put off to the event loop can run before the folder is
            // read.
            m_service.reset();
            QCoreApplication::processEvents();
        }
        QCOMPARE(folderEntries(folder()), QStringList());
    }

    void aKeyThatIsNoKeyNeverStarts()
    {
        // An Ed25519 public key has 32 bytes, and this one has 31. The service is a local variable
        // here and leaves m_service empty.
        FeedUpdateService updater(QUrl(m_fake->origin() + feedPath), QByteArray(31, '\1'),
                                  UpdateTransport{QNetworkProxy(QNetworkProxy::NoProxy), m_tls.client}, folder(),
                                  std::make_unique<RecordingDialogs>());
        QVERIFY(!updater.start());
        QVERIFY(!updater.canCheck());
        // A check on a service that did not start must do nothing, which the empty request list
        // confirms.
        updater.check();
        QCOMPARE(m_fake->requests().size(), 0);
    }
};

QTEST_MAIN(FeedUpdateServiceTest)
#include "tst_feed_update_service.moc"
