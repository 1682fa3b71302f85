#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <vector>

namespace trelbo {

// Scratch images for offscreen drawing, reused from frame to frame: an image is allocated only
// when no free one is large enough. A lease hands out an image at least as large as asked (its
// contents are left as they were) and returns it to the pool when destroyed.
class ImagePool {
public:
    class Lease {
    public:
        Lease(Lease&& other) noexcept : m_slot(std::exchange(other.m_slot, nullptr)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        QImage& image() const;

    private:
        friend class ImagePool;
        struct Slot;
        explicit Lease(Slot* slot) : m_slot(slot) {}
        Slot* m_slot;
    };

    ImagePool();
    ~ImagePool();
    ImagePool(const ImagePool&) = delete;
    ImagePool& operator=(const ImagePool&) = delete;

    // A premultiplied ARGB32 image of at least `size` pixels.
    Lease acquire(QSize size);
    // Images allocated so far (growing an image counts).
    int allocations() const { return m_allocations; }

private:
    std::vector<std::unique_ptr<Lease::Slot>> m_slots;
    int m_allocations = 0;
};

} // namespace trelbo
