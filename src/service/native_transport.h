#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

class QWebSocket;

namespace trelbo {

// What carries every HTTP request and the realtime socket: one QNetworkAccessManager that never
// follows a redirect, keeps no cookies and caches nothing, with the proxy and time limits that
// apply to both. Production keeps the system's proxy configuration; tests pass NoProxy so the
// loopback fake is reached whatever the environment's proxy variables say.
class NativeTransport {
public:
    struct Limits {
        // A transfer that receives nothing for this long is aborted.
        int idleMs = 15'000;
        // A reply not finished this long after it was sent is aborted.
        int deadlineMs = 30'000;
    };

    // The per-request interval of the original client. Qt has only the idle limit and our own
    // deadline above; the value stays here as the setting it was.
    static constexpr int requestIntervalMs = 60'000;

    // Production: the system proxy, the limits above.
    NativeTransport();
    // A given proxy for the manager and every socket (tests: QNetworkProxy::NoProxy).
    NativeTransport(const QNetworkProxy& proxy, Limits limits);
    NativeTransport(const NativeTransport&) = delete;
    NativeTransport& operator=(const NativeTransport&) = delete;
    ~NativeTransport();

    QNetworkAccessManager& manager() { return *m_manager; }
    const Limits& limits() const { return m_limits; }
    // Gives a socket the same proxy as the manager.
    void configure(QWebSocket& socket) const;

private:
    NativeTransport(std::optional<QNetworkProxy> proxy, Limits limits);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::optional<QNetworkProxy> m_proxy;
    Limits m_limits;
};

// A request that did not get an HTTP reply: no connection, a time limit, a cancellation. Not a
// NativeFailure: the account treats it as a connection problem, and tells a cancel from a failure.
class TransportError : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError error, QString text, bool timedOut, bool cancelled);

    QNetworkReply::NetworkError error() const { return m_error; }
    const QString& text() const { return m_text; }
    bool timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_error;
    QString m_text;
    bool m_timedOut;
    bool m_cancelled;
    QByteArray m_what;
};

} // namespace trelbo
