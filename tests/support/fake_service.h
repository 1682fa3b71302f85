#pragma once

#include "platform/bundle_info.h"
#include "service/native_api.h"
#include "service/native_transport.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace trelbo {

// A loopback stand-in for the service: HTTP/1.1 and the realtime WebSocket on one port of
// 127.0.0.1, driven by scripts the test writes.
//
//   FakeService fake;
//   fake.enqueue(u"/api/native/records"_s, FakeService::Reply::json(snapshot));
//   fake.enqueue(u"/api/native/records"_s, FakeService::Reply::withStatus(401));
//   fake.route(u"/api/native/status"_s, [](const FakeService::Request& r) { ... });
//   const NativeAPI api = fake.api();
//   ... fake.requests(u"/api/native/records"_s).first().json ...
//
// Each path first serves its queued replies in order, then its handler; a path with neither
// answers 404. Every request is logged, with its outcome. "/api/native/socket-ticket" has a default handler that
// issues a ticket for this fake's "/api/realtime"; a WebSocket upgrade there is accepted only when
// it offers exactly "trelbo.v1, ticket.<t>" with a ticket issued here and not used yet (else 401).
// Each accepted socket plays the next queued socket script, or stays silent without one; tests
// can also drive it through its FakeSocket.
class FakeSocket;

class FakeService : public QObject {
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QByteArray target; // as sent, query included
        QString path;      // target without the query
        Headers headers;   // in the order received
        QByteArray body;
        std::optional<QJsonValue> json; // the body when it is one JSON value
        // What became of it: answered once its reply was written, aborted when the client closed
        // the connection before that; open while neither happened (or the fake closed it).
        enum class Outcome { open, answered, aborted };
        Outcome outcome = Outcome::open;

        // The first header of that name (any letter case); a null array when there is none.
        QByteArray header(QByteArrayView name) const;
        bool hasHeader(QByteArrayView name) const;
    };

    struct Reply {
        enum class Kind {
            Answer, // status line, headers with Content-Length, body; the connection stays open
            Raw,    // `body` sent as it is, then the connection closes
            Silent, // nothing is ever sent; the connection stays open
            Close,  // the connection closes without an answer
        };
        Kind kind = Kind::Answer;
        int status = 200;
        Headers headers;
        QByteArray body;
        int delayMs = 0;

        static Reply json(const QJsonValue& value, int status = 200);
        static Reply withStatus(int status, QByteArray body = {});
        static Reply raw(QByteArray bytes);
        static Reply silent();
        static Reply close();
        Reply delayed(int ms) const;
        Reply withHeader(QByteArray name, QByteArray value) const;
    };

    using Handler = std::function<Reply(const Request&)>;

    // One WebSocket upgrade that reached "/api/realtime".
    struct Handshake {
        Request request;
        QByteArray offer; // the Sec-WebSocket-Protocol header as sent
        bool accepted = false;
    };

    // What an accepted socket does at once, step by step.
    struct SocketStep {
        enum class Kind { Text, Binary, Close };
        Kind kind = Kind::Text;
        QByteArray data;
        quint16 closeCode = 1000;
        QString reason;

        static SocketStep text(const QByteArray& utf8);
        static SocketStep json(const QJsonObject& object);
        static SocketStep textOfSize(int bytes); // one text message of that many ASCII bytes
        static SocketStep binary(QByteArray bytes);
        static SocketStep closeWith(quint16 code, QString reason = {});
    };

    explicit FakeService(QObject* parent = nullptr);
    // The same over TLS with the given server configuration (certificate and key).
    explicit FakeService(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~FakeService() override;

    QString origin() const; // "http://127.0.0.1:<port>", "https://…" over TLS
    quint16 port() const;

    // A transport for tests: no proxy, whatever the environment's proxy variables say.
    static std::shared_ptr<NativeTransport> transport(NativeTransport::Limits limits = {});
    // A client of this fake (plain http allowed) on such a transport.
    NativeAPI api(NativeTransport::Limits limits = {}, const BundleInfo& info = BundleInfo::main()) const;

    void enqueue(const QString& path, Reply reply);
    void route(const QString& path, Handler handler);

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requests(const QString& path) const;
    int requestCount(const QString& path) const;
    // Waits on events until `path` has received `count` requests in all.
    bool waitForRequests(const QString& path, int count = 1, int timeoutMs = 5000);

    // The default ticket reply's fields: "ticket" (a new random 43-character ticket each time),
    // "url", "protocol" and "expires_at" (nativeNow() + 20,000, read when the reply is made). An
    // override replaces one field's value, whatever its JSON type; a text "ticket" is issued too.
    void setTicketField(const QString& key, const QJsonValue& value);
    void clearTicketFields();
    const QStringList& issuedTickets() const { return m_issued; }
    QString realtimeUrl() const;

    void enqueueSocketScript(QList<SocketStep> steps);
    const QList<Handshake>& handshakes() const { return m_handshakes; }
    const QList<FakeSocket*>& sockets() const { return m_sockets; }
    bool waitForSockets(int count = 1, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const trelbo::FakeService::Request& request);
    void socketAccepted(trelbo::FakeSocket* socket);

private:
    class Peer;
    friend class Peer;

    FakeService(QTcpServer* server, bool secure, QObject* parent);

    void incoming();
    Reply replyFor(const Request& request);
    Reply ticketReply();
    // Logs an upgrade; true when its offer names an issued ticket that nobody used yet.
    bool admit(QTcpSocket* socket, const Request& request);
    void accepted();

    QTcpServer* m_server;
    bool m_secure;
    QWebSocketServer* m_socketServer;
    QHash<QString, QList<Reply>> m_queued;
    QHash<QString, Handler> m_handlers;
    QList<Request> m_requests;
    QJsonObject m_ticketOverrides;
    QStringList m_issued;
    QSet<QString> m_used;
    QList<Handshake> m_handshakes;
    QHash<quint16, Handshake> m_pendingHandshakes; // by the client's port, until the socket opens
    QList<QList<SocketStep>> m_socketScripts;
    QList<FakeSocket*> m_sockets;
};

// The fake's side of one accepted WebSocket.
class FakeSocket : public QObject {
    Q_OBJECT
public:
    struct Message {
        bool binary = false;
        QByteArray data;
    };

    FakeSocket(QWebSocket* socket, FakeService::Handshake handshake, QObject* parent);

    const FakeService::Handshake& handshake() const { return m_handshake; }
    void play(const QList<FakeService::SocketStep>& steps);
    void sendText(const QByteArray& utf8);
    void sendBinary(const QByteArray& bytes);
    void close(quint16 code, const QString& reason = {});

    const QList<Message>& received() const { return m_received; }
    bool isConnected() const { return m_connected; }
    // The code of the client's close frame, once the connection has ended.
    std::optional<quint16> clientCloseCode() const { return m_clientCloseCode; }
    bool waitForDisconnected(int timeoutMs = 5000);

Q_SIGNALS:
    void messageReceived();
    void disconnected();

private:
    QPointer<QWebSocket> m_socket;
    FakeService::Handshake m_handshake;
    QList<Message> m_received;
    bool m_connected = true;
    std::optional<quint16> m_clientCloseCode;
};

} // namespace trelbo

// Lets tests pass scripted replies through Qt Test data tables.
Q_DECLARE_METATYPE(trelbo::FakeService::Reply)
