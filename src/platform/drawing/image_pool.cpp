/*
 * Takes the smallest free image that covers the request, else enlarges the first free one, else
 * adds a slot. A lease points into a slot the pool owns, so the pool must outlive its leases.
 */
#include "platform/drawing/image_pool.h"

namespace trelbo {

struct ImagePool::Lease::Slot {
    QImage image;
    bool busy = false;
};

ImagePool::Lease::~Lease()
{
    // Null once moved from, so only the last holder frees the slot.
    if (m_slot)
        m_slot->busy = false;
}

QImage& ImagePool::Lease::image() const
{
    return m_slot->image;
}

// Defined here, where Slot is complete, as destroying the slots requires.
ImagePool::ImagePool() = default;
ImagePool::~ImagePool() = default;

ImagePool::Lease ImagePool::acquire(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    Lease::Slot* best = nullptr;
    Lease::Slot* spare = nullptr;
    for (const auto& slot : m_slots) {
        if (slot->busy)
            continue;
        const QSize have = slot->image.size();
        if (have.width() >= size.width() && have.height() >= size.height()) {
            if (!best || qint64(have.width()) * have.height() < qint64(best->image.width()) * best->image.height())
                best = slot.get();
        } else if (!spare) {
            spare = slot.get();
        }
    }
    if (!best) {
        if (!spare) {
            // Each slot is its own allocation, so leased pointers stay valid when the vector
            // grows.
            m_slots.push_back(std::make_unique<Lease::Slot>());
            spare = m_slots.back().get();
        }
        // Round up so that slowly growing requests do not allocate every frame.
        const auto roundUp = [](int v) { return (v + 63) / 64 * 64; };
        // Neither side shrinks: asking 100×10 of a 64×64 spare gives 128×64.
        const QSize grown = size.expandedTo(spare->image.size());
        spare->image = QImage(roundUp(grown.width()), roundUp(grown.height()),
                              QImage::Format_ARGB32_Premultiplied);
        ++m_allocations;
        best = spare;
    }
    best->busy = true;
    return Lease(best);
}

} // namespace trelbo
