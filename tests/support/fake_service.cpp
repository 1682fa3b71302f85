#include "support/fake_service.h"

#include "service/native_endpoints.h"
#include "service/native_helpers.h"
#include "service/strict_json.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace trelbo {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Fills 32 random bytes as eight 32-bit words, which base64url without padding turns into 43
// characters. That alphabet has no comma or space, so the ticket can stand in a
// Sec-WebSocket-Protocol list.
QString newTicket()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes the head without its closing blank line. `GET /a?x=1 HTTP/1.1` gives the target `/a?x=1`
// and the path `/a`, so queues, handlers and counts ignore the query. The result is empty unless
// the start line has exactly three parts and each later line has a name before its colon.
std::optional<FakeService::Request> parseHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3)
        return std::nullopt;
    FakeService::Request request;
    request.method = start[0];
    request.target = start[1];
    const qsizetype query = request.target.indexOf('?');
    request.path = QString::fromLatin1(query < 0 ? request.target : request.target.left(query));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return on the lines before the last; the
        // caller cut the last one's off.
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

} // namespace

// ---- Request and reply values -------------------------------------------------------------------

QByteArray FakeService::Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // A null array means the header is absent, which process() relies on to take a missing
    // Content-Length as no body.
    return {};
}

bool FakeService::Request::hasHeader(QByteArrayView name) const
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

FakeService::Reply FakeService::Reply::json(const QJsonValue& value, int status)
{
    Reply reply;
    reply.status = status;
    // QJsonDocument holds only objects and arrays: any value is written inside an array, which
    // is then taken off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // `true` is written as `[true]`, 6 bytes; the 4 bytes from index 1 are the bare value.
    reply.body = wrapped.mid(1, wrapped.size() - 2);
    reply.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return reply;
}

FakeService::Reply FakeService::Reply::withStatus(int status, QByteArray body)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The bytes go out with no status line or headers added, and the connection then closes.
FakeService::Reply FakeService::Reply::raw(QByteArray bytes)
{
    Reply reply;
    reply.kind = Kind::Raw;
    reply.body = std::move(bytes);
    return reply;
}

FakeService::Reply FakeService::Reply::silent()
{
    Reply reply;
    reply.kind = Kind::Silent;
    return reply;
}

FakeService::Reply FakeService::Reply::close()
{
    Reply reply;
    reply.kind = Kind::Close;
    return reply;
}

FakeService::Reply FakeService::Reply::delayed(int ms) const
{
    Reply reply = *this;
    reply.delayMs = ms;
    return reply;
}

FakeService::Reply FakeService::Reply::withHeader(QByteArray name, QByteArray value) const
{
    Reply reply = *this;
    reply.headers.append({std::move(name), std::move(value)});
    return reply;
}

FakeService::SocketStep FakeService::SocketStep::text(const QByteArray& utf8)
{
    return {Kind::Text, utf8, 1000, {}};
}

FakeService::SocketStep FakeService::SocketStep::json(const QJsonObject& object)
{
    return text(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeService::SocketStep FakeService::SocketStep::textOfSize(int bytes)
{
    return text(QByteArray(bytes, 'x'));
}

FakeService::SocketStep FakeService::SocketStep::binary(QByteArray bytes)
{
    return {Kind::Binary, std::move(bytes), 1000, {}};
}

FakeService::SocketStep FakeService::SocketStep::closeWith(quint16 code, QString reason)
{
    return {Kind::Close, {}, code, std::move(reason)};
}

// ---- One HTTP connection --------------------------------------------------------------------------

// Reads requests one after another from a keep-alive connection. The head of a request is only
// peeked until it is known not to be a WebSocket upgrade, so an accepted upgrade reaches the
// WebSocket server with its handshake unread.
class FakeService::Peer : public QObject {
public:
    // The socket owns the Peer, so deleting the socket after a disconnect also ends the Peer and
    // the timer callbacks bound to it.
    Peer(FakeService* service, QTcpSocket* socket) : QObject(socket), m_service(service), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Peer::process);
        // The client went away before its request was answered (a delayed reply dies with it).
        connect(socket, &QTcpSocket::disconnected, this, [this] { settle(Request::Outcome::aborted); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void process()
    {
        // Loops because one readyRead can bring several requests, and no new signal need come for
        // bytes already buffered. m_busy holds further requests back while a reply is due or the
        // connection is ending. m_request is set while a head has been read but its body is
        // incomplete.
        while (!m_busy) {
            if (!m_request) {
                const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
                const qsizetype end = peeked.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                std::optional<Request> request = parseHead(peeked.left(end));
                if (!request) {
                    m_socket->abort();
                    return;
                }
                if (request->path == endpoint::realtime
                    && request->header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                    if (m_service->admit(m_socket, *request)) {
                        // The WebSocket server reads the handshake from here on.
                        QTcpSocket* socket = m_socket;
                        // Both sets of connections must go before the handover. This Peer would
                        // otherwise read WebSocket frames as HTTP requests, and the socket would
                        // still delete itself on disconnect while the WebSocket server uses it.
                        socket->disconnect(this);
                        disconnect(socket, nullptr, socket, nullptr);
                        deleteLater();
                        m_service->m_socketServer->handleConnection(socket);
                        return;
                    }
                    // A refused upgrade stays out of the request log, as admit() has put it in the
                    // handshake log. disconnectFromHost() lets the written 401 go out before the
                    // connection closes.
                    m_socket->read(end + 4);
                    m_busy = true;
                    send(Reply::withStatus(401));
                    m_socket->disconnectFromHost();
                    return;
                }
                m_socket->read(end + 4);
                bool ok = false;
                const QByteArray length = request->header("Content-Length");
                m_remaining = length.isNull() ? 0 : length.toLongLong(&ok);
                if (!length.isNull() && (!ok || m_remaining < 0)) {
                    m_socket->abort();
                    return;
                }
                m_request = std::move(request);
            }
            if (m_remaining > 0) {
                // Reads at most what the body lacks, so a following request stays in the buffer.
                // With a length of 10 and 4 bytes there, m_remaining falls to 6 and the method
                // returns; the next readyRead carries on here because m_request is still set.
                const QByteArray chunk = m_socket->read(m_remaining);
                m_request->body += chunk;
                m_remaining -= chunk.size();
                if (m_remaining > 0)
                    return;
            }
            Request request = *std::exchange(m_request, std::nullopt);
            // A body that parseJson() refuses is no error here: `json` keeps its initial value and
            // the request is still logged and answered.
            try {
                request.json = parseJson(request.body);
            } catch (const DecodeError&) {
            }
            // Logged before the reply is chosen, so a handler already finds the request in the
            // log. An index is kept because a pointer might not survive the list growing.
            m_service->m_requests.append(request);
            m_logged = m_service->m_requests.size() - 1;
            // The reply is chosen before the signal, so one queued by a directly connected slot
            // serves a later request, not this one.
            const Reply reply = m_service->replyFor(request);
            Q_EMIT m_service->requestReceived(request);
            answer(reply);
        }
    }

private:
    void answer(const Reply& reply)
    {
        if (reply.delayMs > 0) {
            m_busy = true;
            QTimer::singleShot(reply.delayMs, this, [this, reply] {
                Reply now = reply;
                now.delayMs = 0;
                // Cleared before answer(), which sets it again for the kinds that hold or end the
                // connection. process() then takes up requests buffered during the delay.
                m_busy = false;
                answer(now);
                process();
            });
            return;
        }
        switch (reply.kind) {
        case Reply::Kind::Answer:
            send(reply);
            settle(Request::Outcome::answered);
            return;
        case Reply::Kind::Raw:
            m_busy = true;
            m_socket->write(reply.body);
            // Settled before closing, so the `disconnected` signal finds no request left to mark
            // as aborted.
            settle(Request::Outcome::answered);
            m_socket->disconnectFromHost();
            return;
        case Reply::Kind::Silent:
            // Left unsettled on purpose of this kind: the request goes on waiting and becomes
            // aborted when the client disconnects.
            m_busy = true;
            return;
        case Reply::Kind::Close:
            m_busy = true;
            // Has to come before close(), whose `disconnected` signal would otherwise record
            // aborted.
            settle(Request::Outcome::open);
            m_socket->close();
            return;
        }
    }

    // Records what became of the logged request that waits for its reply, if one does.
    void settle(Request::Outcome outcome)
    {
        if (m_logged >= 0)
            m_service->m_requests[m_logged].outcome = outcome;
        // Forgetting the index makes the first outcome final; later calls change nothing until
        // another request is logged.
        m_logged = -1;
    }

    void send(const Reply& reply)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
        // One write: with the body in a second segment, it would wait for the client's delayed
        // acknowledgement of the first.
        m_socket->write(head + reply.body);
    }

    FakeService* m_service;
    QTcpSocket* m_socket;
    std::optional<Request> m_request;
    qsizetype m_logged = -1; // the logged request that waits for its reply
    qint64 m_remaining = 0;
    bool m_busy = false;
};

// ---- The service ----------------------------------------------------------------------------------

namespace {

QSslServer* tlsServer(const QSslConfiguration& tls)
{
    auto* server = new QSslServer;
    server->setSslConfiguration(tls);
    return server;
}

} // namespace

FakeService::FakeService(QObject* parent) : FakeService(new QTcpServer, false, parent) {}

FakeService::FakeService(const QSslConfiguration& tls, QObject* parent) : FakeService(tlsServer(tls), true, parent) {}

// Both public constructors end here. The WebSocket server does not listen itself: it is handed
// sockets already accepted and, with TLS, already decrypted, so NonSecureMode is right in both
// cases.
FakeService::FakeService(QTcpServer* server, bool secure, QObject* parent)
    : QObject(parent),
      m_server(server),
      m_secure(secure),
      m_socketServer(new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this))
{
    m_server->setParent(this);
    m_socketServer->setSupportedSubprotocols({endpoint::realtimeProtocol});
    // QSslServer queues a connection only once its handshake is done, after newConnection.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeService::incoming);
    connect(m_socketServer, &QWebSocketServer::newConnection, this, &FakeService::accepted);
    // Port 0 lets the system pick a free port, so several services can run side by side.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeService: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    // An ordinary handler, so a test can replace it with route() or get ahead of it with
    // enqueue().
    route(endpoint::nativeSocketTicket, [this](const Request&) { return ticketReply(); });
}

// Members are destroyed before QObject deletes its children, so leaving the server to its parent
// would let a closing Peer write to a log already gone.
FakeService::~FakeService()
{
    // The connections go first: a closing one still records its request's outcome in the log.
    delete m_server;
}

quint16 FakeService::port() const
{
    return m_server->serverPort();
}

QString FakeService::origin() const
{
    return (m_secure ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port());
}

QString FakeService::realtimeUrl() const
{
    return (m_secure ? QStringLiteral("wss://127.0.0.1:%1") : QStringLiteral("ws://127.0.0.1:%1")).arg(port())
           + endpoint::realtime;
}

std::shared_ptr<NativeTransport> FakeService::transport(NativeTransport::Limits limits)
{
    return std::make_shared<NativeTransport>(QNetworkProxy(QNetworkProxy::NoProxy), limits);
}

NativeAPI FakeService::api(NativeTransport::Limits limits, const BundleInfo& info) const
{
    return NativeAPI(NativeOrigin(origin(), true), transport(limits), info);
}

void FakeService::enqueue(const QString& path, Reply reply)
{
    m_queued[path].append(std::move(reply));
}

void FakeService::route(const QString& path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

QList<FakeService::Request> FakeService::requests(const QString& path) const
{
    QList<Request> matching;
    for (const Request& request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int FakeService::requestCount(const QString& path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&path](const Request& request) { return request.path == path; }));
}

// Runs the event loop, which the service needs to receive anything. The count covers the whole
// log: after 2 requests, waiting for one more takes a count of 3. A request counts once its body
// is complete, answered or not.
bool FakeService::waitForRequests(const QString& path, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return requestCount(path) >= count; }, timeoutMs);
}

bool FakeService::waitForSockets(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_sockets.size() >= count; }, timeoutMs);
}

// Holds for later tickets until clearTicketFields(): an existing key replaces the default, a new
// one adds a field.
void FakeService::setTicketField(const QString& key, const QJsonValue& value)
{
    m_ticketOverrides.insert(key, value);
}

void FakeService::clearTicketFields()
{
    m_ticketOverrides = {};
}

void FakeService::enqueueSocketScript(QList<SocketStep> steps)
{
    m_socketScripts.append(std::move(steps));
}

void FakeService::incoming()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Small replies go out at once instead of waiting for Nagle's algorithm.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new Peer(this, socket);
    }
}

FakeService::Reply FakeService::replyFor(const Request& request)
{
    if (QList<Reply>& queued = m_queued[request.path]; !queued.isEmpty())
        return queued.takeFirst();
    if (const auto handler = m_handlers.constFind(request.path); handler != m_handlers.cend())
        return (*handler)(request);
    return Reply::withStatus(404);
}

FakeService::Reply FakeService::ticketReply()
{
    QJsonObject ticket{
        {QStringLiteral("ticket"), newTicket()},
        {QStringLiteral("url"), realtimeUrl()},
        {QStringLiteral("protocol"), endpoint::realtimeProtocol},
        {QStringLiteral("expires_at"), nativeNow() + 20'000},
    };
    for (auto it = m_ticketOverrides.begin(); it != m_ticketOverrides.end(); ++it)
        ticket.insert(it.key(), it.value());
    // Read back after the overrides, so a ticket string set by the test is one admit() will
    // accept. A ticket that is not a string is not recorded.
    if (const QJsonValue issued = ticket.value(QStringLiteral("ticket")); issued.isString())
        m_issued.append(issued.toString());
    return Reply::json(ticket);
}

// The offer must start with the protocol, a comma, a space and the prefix; the rest is the ticket.
// With a protocol `p` and a prefix `t.`, `p, t.abc` gives `abc`. The ticket must have been issued
// and not used before, so a second connection with it is refused.
bool FakeService::admit(QTcpSocket* socket, const Request& request)
{
    Handshake handshake{request, request.header("Sec-WebSocket-Protocol"), false};
    const QString offer = QString::fromLatin1(handshake.offer);
    const QString expectedStart = endpoint::realtimeProtocol + QStringLiteral(", ") + endpoint::ticketPrefix;
    if (offer.startsWith(expectedStart)) {
        const QString ticket = offer.mid(expectedStart.size());
        if (m_issued.contains(ticket) && !m_used.contains(ticket)) {
            m_used.insert(ticket);
            handshake.accepted = true;
        }
    }
    // Refused handshakes are logged too, with `accepted` false.
    m_handshakes.append(handshake);
    if (!handshake.accepted)
        return false;
    // accepted() gets a QWebSocket, not this socket; the client's port is known to both and links
    // them. The entry has to be there before process() hands the socket over.
    m_pendingHandshakes.insert(socket->peerPort(), handshake);
    return true;
}

void FakeService::accepted()
{
    while (QWebSocket* socket = m_socketServer->nextPendingConnection()) {
        const Handshake handshake = m_pendingHandshakes.take(socket->peerPort());
        auto* fake = new FakeSocket(socket, handshake, this);
        m_sockets.append(fake);
        // Each script serves one connection, in queue order: with 2 scripts queued, a third socket
        // gets none. It plays before the signal, so messages sent by a slot follow the script.
        if (!m_socketScripts.isEmpty())
            fake->play(m_socketScripts.takeFirst());
        Q_EMIT socketAccepted(fake);
    }
}

// ---- One accepted WebSocket -----------------------------------------------------------------------

FakeSocket::FakeSocket(QWebSocket* socket, FakeService::Handshake handshake, QObject* parent)
    : QObject(parent), m_socket(socket), m_handshake(std::move(handshake))
{
    socket->setParent(this);
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        m_received.append({false, text.toUtf8()});
        Q_EMIT messageReceived();
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        m_received.append({true, bytes});
        Q_EMIT messageReceived();
    });
    connect(socket, &QWebSocket::disconnected, this, [this] {
        // The state is stored before the signal, so slots already see the connection as ended and
        // can read the close code.
        m_connected = false;
        m_clientCloseCode = quint16(m_socket->closeCode());
        Q_EMIT disconnected();
    });
}

void FakeSocket::play(const QList<FakeService::SocketStep>& steps)
{
    for (const FakeService::SocketStep& step : steps) {
        switch (step.kind) {
        case FakeService::SocketStep::Kind::Text:
            sendText(step.data);
            break;
        case FakeService::SocketStep::Kind::Binary:
            sendBinary(step.data);
            break;
        case FakeService::SocketStep::Kind::Close:
            close(step.closeCode, step.reason);
            // Steps after a Close are dropped.
            return;
        }
    }
}

void FakeSocket::sendText(const QByteArray& utf8)
{
    // Bytes that are not valid UTF-8 become replacement characters in the QString, so the client
    // still gets well-formed text.
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(utf8));
}

void FakeSocket::sendBinary(const QByteArray& bytes)
{
    if (m_socket)
        m_socket->sendBinaryMessage(bytes);
}

// Starts the close; m_connected turns false only when `disconnected` arrives, which
// waitForDisconnected() waits for.
void FakeSocket::close(quint16 code, const QString& reason)
{
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

bool FakeSocket::waitForDisconnected(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_connected; }, timeoutMs);
}

} // namespace trelbo
