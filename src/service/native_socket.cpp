#include "service/native_socket.h"

#include "service/native_endpoints.h"
#include "service/native_transport.h"

namespace trelbo {

NativeSocket::NativeSocket(const QUrl& url, const QString& ticket, const NativeTransport& transport,
                           QObject* parent)
    : QObject(parent), m_request(url)
{
    m_socket.setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket.setMaxAllowedIncomingFrameSize(maxMessageBytes);
    transport.configure(m_socket);
    m_options.setSubprotocols({endpoint::realtimeProtocol, endpoint::ticketPrefix + ticket});

    // Qt 6.4: the error signal is error(); an oversized message closes with 1009 without one, so
    // the close itself is the failure.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        m_queue.push({SocketMessage::Kind::Text, text, {}, 0});
    });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        m_queue.push({SocketMessage::Kind::Binary, {}, bytes, 0});
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_queue.push({SocketMessage::Kind::Closed, m_socket.closeReason(), {}, quint16(m_socket.closeCode())});
    });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        m_queue.push({SocketMessage::Kind::Error, m_socket.errorString(), {}, 0});
    });
}

NativeSocket::~NativeSocket()
{
    m_socket.disconnect(this);
}

void NativeSocket::start()
{
    m_socket.open(m_request, m_options);
}

void NativeSocket::close(QWebSocketProtocol::CloseCode code)
{
    // Until the connection to the service is made (its local port is known from then on) nothing
    // may be written into it: a close frame would make Qt warn and fail the write. There is
    // nothing to close yet, so the attempt is dropped.
    if (m_socket.state() == QAbstractSocket::ConnectingState && m_socket.localPort() == 0) {
        m_socket.abort();
        return;
    }
    m_socket.close(code);
}

} // namespace trelbo
