#include "model/media/image_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace trelbo {

namespace {
constexpr int transferTimeoutMs = 60'000;
}

NetworkImageFetcher::NetworkImageFetcher() = default;
NetworkImageFetcher::~NetworkImageFetcher()
{
    // Replies still running report nothing once their fetcher is gone.
    if (m_network) {
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
    }
}

void NetworkImageFetcher::fetch(const QUrl& url, QObject* context, Done done)
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setTransferTimeout(transferTimeoutMs);
    }
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    struct Transfer {
        QByteArray body;
        bool refused = false;
    };
    auto transfer = std::make_shared<Transfer>();

    // Too large, declared or received: abort, which ends in finished() as a failure. The abort
    // waits for the signal that noticed it to return; QNetworkReply does not take an abort from
    // inside its own metaDataChanged().
    const auto refuseIfTooLarge = [reply, transfer](qint64 size) {
        if (size > maximumBytes && !transfer->refused) {
            transfer->refused = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseIfTooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            refuseIfTooLarge(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, refuseIfTooLarge] {
        if (transfer->refused)
            return;
        transfer->body.append(reply->readAll());
        refuseIfTooLarge(transfer->body.size());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, transfer, context = QPointer<QObject>(context), done = std::move(done)] {
        reply->deleteLater();
        if (!context)
            return;
        if (!transfer->refused)
            transfer->body.append(reply->readAll());
        // Qt reports 4xx and 5xx answers as errors too; those still carry the body. Failures
        // are replies without a status and errors below the HTTP range (connection, timeout,
        // TLS, proxy, our own abort).
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        const bool transportFailed = reply->error() != QNetworkReply::NoError
                                     && reply->error() < QNetworkReply::ContentAccessDenied;
        if (transfer->refused || !answered || transportFailed || transfer->body.size() > maximumBytes)
            done(std::nullopt);
        else
            done(std::move(transfer->body));
    });
    QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
}

} // namespace trelbo
