#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace trelbo {

// Fetches the body at an address for the image cache.
class ImageFetcher {
public:
    using Done = std::function<void(std::optional<QByteArray> body)>;

    virtual ~ImageFetcher() = default;

    // Starts fetching `url` and later calls `done` on this thread with the body, or with none
    // when the fetch failed. `done` is dropped when `context` is destroyed first.
    virtual void fetch(const QUrl& url, QObject* context, Done done) = 0;
};

// The network fetcher: a QNetworkAccessManager of its own, created on the first fetch, with Qt's
// default redirect policy and a 60 s transfer timeout. Any HTTP status counts as an answer; only
// a reply without one fails, and so does a body over 10,000,000 bytes, declared or received.
class NetworkImageFetcher final : public ImageFetcher {
public:
    static constexpr qint64 maximumBytes = 10'000'000;

    NetworkImageFetcher();
    ~NetworkImageFetcher() override;

    void fetch(const QUrl& url, QObject* context, Done done) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace trelbo
