/*
 * Turns image addresses into decoded pictures. An address that load accepts stays in m_loading
 * until the fetcher's answer reaches finish, which decodes the bytes, stores the image and sends
 * listeners the whole cache.
 */
#include "model/media/thumbs.h"

#include <QBuffer>
#include <QImageReader>

namespace trelbo {

Thumbs::Thumbs(std::unique_ptr<ImageFetcher> fetcher, QObject* parent)
    : QObject(parent), m_fetcher(fetcher ? std::move(fetcher) : std::make_unique<NetworkImageFetcher>())
{
}

Thumbs::~Thumbs() = default;

void Thumbs::load(const std::optional<QUrl>& url)
{
    if (!url)
        return;
    // Qt would also read file: and qrc: addresses; an order image only ever comes over HTTP.
    const QString scheme = url->scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return;
    if (m_images.contains(*url) || m_loading.contains(*url))
        return;
    // Marked before the fetch, so that an answer arriving within the call finds the entry to
    // remove; marked afterwards, it would stay and block later loads.
    m_loading.insert(*url);
    m_fetcher->fetch(*url, this, [this, address = *url](std::optional<QByteArray> body) { finish(address, body); });
}

void Thumbs::finish(const QUrl& url, const std::optional<QByteArray>& body)
{
    QImage image;
    if (body) {
        QBuffer buffer;
        buffer.setData(*body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        image = reader.read();
    }
    // Null for a missing body and for undecodable bytes alike.
    if (image.isNull()) {
        m_loading.remove(url);
        return;
    }
    // With 300 cached, the new image becomes the 301st; the next arrival clears first.
    if (m_images.size() > emptyAbove) {
        m_images.clear();
        publishImages();
    }
    m_images.insert(url, image);
    publishImages();
    m_loading.remove(url);
}

void Thumbs::publishImages()
{
    Q_EMIT imagesChanged(m_images);
    Q_EMIT changed();
}

} // namespace trelbo
