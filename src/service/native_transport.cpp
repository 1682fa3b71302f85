#include "service/native_transport.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QWebSocket>

namespace trelbo {

namespace {

// Stores nothing and offers nothing: the default jar would replay a Set-Cookie on later calls.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

NativeTransport::NativeTransport() : NativeTransport(std::nullopt, Limits()) {}

NativeTransport::NativeTransport(const QNetworkProxy& proxy, Limits limits)
    : NativeTransport(std::optional<QNetworkProxy>(proxy), limits)
{
}

NativeTransport::NativeTransport(std::optional<QNetworkProxy> proxy, Limits limits)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_proxy(std::move(proxy)), m_limits(limits)
{
    if (m_proxy)
        m_manager->setProxy(*m_proxy);
    // Qt follows redirects unless told otherwise; a 3xx must come back as it is.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCookieJar(new NoCookies(m_manager.get()));
    m_manager->setCache(nullptr);
}

NativeTransport::~NativeTransport() = default;

void NativeTransport::configure(QWebSocket& socket) const
{
    if (m_proxy)
        socket.setProxy(*m_proxy);
}

TransportError::TransportError(QNetworkReply::NetworkError error, QString text, bool timedOut, bool cancelled)
    : m_error(error), m_text(std::move(text)), m_timedOut(timedOut), m_cancelled(cancelled), m_what(m_text.toUtf8())
{
}

} // namespace trelbo
