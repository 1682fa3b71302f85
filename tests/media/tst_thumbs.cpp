/*
 * Tests the image cache first with a fetcher whose requests wait in a list until the test answers
 * them, then with the default network fetcher against a small HTTP server on the loopback address.
 * The manual tests show when a request starts, what its completion leaves in images() and
 * loading(), and when the cache is emptied. The server shares the test's thread, so the network
 * cases advance only while the QTRY macros run the event loop.
 */
#include "model/media/thumbs.h"
#include "support/image_probe.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {


// Fetches nothing by itself: the test completes each request by hand.
class ManualFetcher final : public ImageFetcher {
public:
    // One pending fetch. Calling done plays the network's answer: bytes for a body, an empty
    // optional for a failed fetch.
    struct Request {
        QUrl url;
        Done done;
    };
    // Thumbs takes ownership of the fetcher, so the test keeps the list and lends it by reference.
    // The list must be declared before the Thumbs in order to outlive it.
    explicit ManualFetcher(QList<Request>& requests) : m_requests(requests) {}
    void fetch(const QUrl& url, QObject*, Done done) override { m_requests.append({url, std::move(done)}); }

private:
    QList<Request>& m_requests;
};

// Answers every request on 127.0.0.1 by its path.
class LoopbackServer : public QTcpServer {
public:
    LoopbackServer()
    {
        // No port is given, so the system picks a free one and url() reads it back.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const { return QUrl(u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path)); }
    // Counts accepted TCP connections, not requests.
    int connections = 0;

private:
    // Runs on each readyRead and keeps its state in properties of the socket, so parallel
    // connections do not mix.
    static void answer(QTcpSocket* socket)
    {
        const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        // A request may arrive in pieces: without the blank line that ends the headers, the
        // partial head waits for the next call.
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The second word of "GET /missing HTTP/1.1" is the path. If there is none, value(1) is
        // empty and the answer is the 500.
        const QByteArray path = head.split(' ').value(1);
        QByteArray response;
        if (path == "/missing") {
            const QByteArray body = pngOf(Qt::blue);
            response = "HTTP/1.1 404 Not Found\r\nContent-Type: image/png\r\nContent-Length: "
                       + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else if (path == "/padded") {
            // Bytes after the image's end do not hurt it.
            response = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + pngOf() + QByteArray(1000, 'x');
        } else if (path == "/declared") {
            // The rest never comes: only the declared length can end this quickly.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10000001\r\n\r\n" + pngOf());
            // Skips the disconnect below, since a closed connection would end the transfer by
            // itself.
            return;
        } else if (path == "/streamed") {
            // No length is declared, so the client can only count. The filler alone is one byte
            // over the limit.
            response = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + pngOf() + QByteArray(10'000'001, 'x');
        } else {
            response = "HTTP/1.1 500 Oops\r\nConnection: close\r\n\r\n";
        }
        socket->write(response);
        // Buffered bytes are still sent before the socket closes, and the close marks the end of a
        // body without a length.
        socket->disconnectFromHost();
    }
};

} // namespace

class ThumbsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A proxy set for the application could otherwise take the requests meant for 127.0.0.1.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void fetchesEachAddressOnce()
    {
        QList<ManualFetcher::Request> requests;
        Thumbs thumbs(std::make_unique<ManualFetcher>(requests));
        QSignalSpy changes(&thumbs, &Thumbs::imagesChanged);
        const QUrl url(u"https://cdn.example/a.png"_s);

        thumbs.load(url);
        // The address is still in flight here, and is cached at the last load; neither call may
        // reach the fetcher.
        thumbs.load(url);
        QCOMPARE(requests.size(), 1);
        QVERIFY(thumbs.loading().contains(url));

        requests.takeFirst().done(pngOf());
        QCOMPARE(thumbs.images().value(url).size(), QSize(2, 2));
        QVERIFY(thumbs.loading().isEmpty());
        QCOMPARE(changes.size(), 1);
        thumbs.load(url);
        QCOMPARE(requests.size(), 0);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<std::optional<QUrl>>("url");
        QTest::newRow("none") << std::optional<QUrl>();
        QTest::newRow("file") << std::optional<QUrl>(QUrl(u"file:///etc/passwd"_s));
        QTest::newRow("qrc") << std::optional<QUrl>(QUrl(u"qrc:/Info.json"_s));
        QTest::newRow("ftp") << std::optional<QUrl>(QUrl(u"ftp://127.0.0.1/a.png"_s));
        QTest::newRow("relative") << std::optional<QUrl>(QUrl(u"a.png"_s));
    }

    void onlyWebAddressesAreFetched()
    {
        QFETCH(std::optional<QUrl>, url);
        QList<ManualFetcher::Request> requests;
        Thumbs thumbs(std::make_unique<ManualFetcher>(requests));
        thumbs.load(url);
        QCOMPARE(requests.size(), 0);
        QVERIFY(thumbs.loading().isEmpty());

        // The network fetcher too: no request starts.
        Thumbs real;
        // An accepted address would be in loading() as soon as load() returns, so no waiting is
        // needed.
        real.load(url);
        QVERIFY(real.loading().isEmpty());
    }

    void failuresLeaveNoTrace_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::newRow("failed fetch") << std::optional<QByteArray>();
        QTest::newRow("not an image") << std::optional<QByteArray>("<html>nope</html>");
        // Unlike the first row, this fetch succeeded but brought no bytes.
        QTest::newRow("empty body") << std::optional<QByteArray>(QByteArray());
    }

    void failuresLeaveNoTrace()
    {
        QFETCH(std::optional<QByteArray>, body);
        QList<ManualFetcher::Request> requests;
        Thumbs thumbs(std::make_unique<ManualFetcher>(requests));
        const QUrl url(u"https://cdn.example/a.png"_s);
        thumbs.load(url);
        requests.takeFirst().done(body);
        QVERIFY(thumbs.images().isEmpty());
        QVERIFY(thumbs.loading().isEmpty());
        // A failure is not remembered, so the same address is requested again.
        thumbs.load(url);
        QCOMPARE(requests.size(), 1);
    }

    void emptiedWholesaleAbove300()
    {
        QList<ManualFetcher::Request> requests;
        Thumbs thumbs(std::make_unique<ManualFetcher>(requests));
        const QByteArray image = pngOf();
        // Answers each request before the next load, so the list never holds more than one.
        const auto fetch = [&](int n) {
            thumbs.load(QUrl(u"https://cdn.example/%1.png"_s.arg(n)));
            requests.takeFirst().done(image);
        };
        for (int n = 0; n < 300; ++n)
            fetch(n);
        QCOMPARE(thumbs.images().size(), 300);
        // Image 301 joins the 300 already held. The next one finds more than 300, so the old ones
        // go and it ends up alone.
        fetch(300);
        QCOMPARE(thumbs.images().size(), 301);
        fetch(301);
        QCOMPARE(thumbs.images().size(), 1);
        QVERIFY(thumbs.images().contains(QUrl(u"https://cdn.example/301.png"_s)));
    }

    void networkFetcher()
    {
        LoopbackServer server;
        QVERIFY(server.isListening());
        Thumbs thumbs;

        // The status is not looked at: a 404 that carries an image gives the image.
        const QUrl missing = server.url(u"/missing"_s);
        thumbs.load(missing);
        QTRY_VERIFY(thumbs.images().contains(missing));
        QCOMPARE(thumbs.images().value(missing).pixelColor(0, 0), QColor(Qt::blue));

        const QUrl padded = server.url(u"/padded"_s);
        thumbs.load(padded);
        QTRY_VERIFY(thumbs.images().contains(padded));

        // Bodies over 10,000,000 bytes, declared or streamed, are refused.
        for (const QString& path : {u"/declared"_s, u"/streamed"_s}) {
            const QUrl url = server.url(path);
            thumbs.load(url);
            // Without this check, an address refused at once would also pass the wait below.
            QVERIFY(thumbs.loading().contains(url));
            QTRY_VERIFY_WITH_TIMEOUT(!thumbs.loading().contains(url), 20'000);
            QVERIFY(!thumbs.images().contains(url));
        }
        // One connection for each of the four addresses; a retry would make a fifth.
        QCOMPARE(server.connections, 4);
    }
};

QTEST_GUILESS_MAIN(ThumbsTest)
#include "tst_thumbs.moc"
