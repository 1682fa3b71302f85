#pragma once

#include "model/media/image_fetcher.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <memory>
#include <optional>

namespace trelbo {

// The store's cache of order images, by address. Each address is fetched once (at most one fetch
// at a time); a failed fetch leaves nothing, so the next load tries again. The cache is emptied
// wholesale when a new image arrives while it holds more than 300. Main thread only.
class Thumbs final : public QObject {
    Q_OBJECT
public:
    static constexpr int emptyAbove = 300;

    // Without a fetcher, images come from the network.
    explicit Thumbs(std::unique_ptr<ImageFetcher> fetcher = nullptr, QObject* parent = nullptr);
    ~Thumbs() override;

    const QHash<QUrl, QImage>& images() const { return m_images; }
    const QSet<QUrl>& loading() const { return m_loading; }

    // Fetches the image at `url` unless it is cached or on its way. Only http and https
    // addresses are fetched; any other address, like none, does nothing.
    void load(const std::optional<QUrl>& url);

Q_SIGNALS:
    void imagesChanged(const QHash<QUrl, QImage>& images);
    void changed();

private:
    void finish(const QUrl& url, const std::optional<QByteArray>& body);
    void publishImages();

    std::unique_ptr<ImageFetcher> m_fetcher;
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_loading;
};

} // namespace trelbo
