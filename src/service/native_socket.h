#pragma once

#include "service/message_queue.h"

#include <QNetworkRequest>
#include <QObject>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketProtocol>

namespace trelbo {

class NativeTransport;

// One realtime connection, made for a checked ticket and not yet open. Everything the socket
// delivers goes into its queue, in order: text and binary messages, then how it ended (closed
// with a code, or an error). A message over 4096 bytes closes the socket with 1009.
class NativeSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 4096;

    // Offers exactly "trelbo.v1", then "ticket." + `ticket`; uses the transport's proxy.
    NativeSocket(const QUrl& url, const QString& ticket, const NativeTransport& transport,
                 QObject* parent = nullptr);
    ~NativeSocket() override;

    void start();
    // Closes with `code`; the queue ends with the close. A connection still being made is dropped.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeGoingAway);

    MessageQueue::Next next(CancelToken cancel = {}) { return m_queue.next(std::move(cancel)); }

    const QNetworkRequest& request() const { return m_request; }
    const QWebSocketHandshakeOptions& handshakeOptions() const { return m_options; }

private:
    MessageQueue m_queue;
    QWebSocket m_socket;
    QNetworkRequest m_request;
    QWebSocketHandshakeOptions m_options;
};

} // namespace trelbo
