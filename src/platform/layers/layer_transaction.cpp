#include "platform/layers/layer_transaction.h"

#include "platform/layers/layer.h"
#include "platform/layers/layer_tree.h"

namespace trelbo {

LayerTransaction::LayerTransaction(const Layer& root) : m_root(root) {}

LayerTransaction::~LayerTransaction() = default;

void LayerTransaction::reset()
{
    m_everything = true;
}

QRegion LayerTransaction::commit()
{
    QRegion dirty;
    const auto add = [&](const QRectF& rect) {
        if (!rect.isEmpty())
            dirty += rect.toAlignedRect();
    };
    const QTransform rootWorld = m_root.toSuperlayer();
    const quint64 rootRevision = std::max(m_root.m_ownRevision, m_root.m_placementRevision);
    bool everything = m_everything || rootRevision != m_rootRevision;

    QHash<const Layer*, Seen> next;
    next.reserve(qsizetype(m_root.sublayers().size()));
    int lastIndex = -1;
    int index = 0;
    for (const auto& sublayer : m_root.sublayers()) {
        const Layer* layer = sublayer.get();
        const quint64 revision = std::max(layer->m_treeRevision, layer->m_placementRevision);
        const auto old = m_seen.constFind(layer);
        const bool known = old != m_seen.constEnd() && old->layer.lock() == sublayer;
        if (known) {
            // Sublayers that kept their place keep their relative order; anything else reorders.
            if (old->index < lastIndex)
                everything = true;
            lastIndex = old->index;
        }
        Seen seen{sublayer, {}, revision, index++};
        if (known && old->revision == revision) {
            seen.rect = old->rect;
        } else {
            seen.rect = (layer->toSuperlayer() * rootWorld).mapRect(LayerTree::compositeRect(*layer));
            if (known)
                add(old->rect);
            add(seen.rect);
        }
        next.insert(layer, seen);
    }
    for (auto it = m_seen.constBegin(); it != m_seen.constEnd(); ++it) {
        const auto now = next.constFind(it.key());
        if (now == next.constEnd() || now->layer.lock() != it->layer.lock())
            add(it->rect);
    }

    const QRectF rootRect = LayerTree::isVisible(m_root)
        ? rootWorld.mapRect(LayerTree::compositeRect(m_root))
        : QRectF();
    if (everything) {
        add(m_rootRect);
        add(rootRect);
        for (const Seen& seen : std::as_const(m_seen))
            add(seen.rect);
        for (const Seen& seen : std::as_const(next))
            add(seen.rect);
    }
    m_rootRect = rootRect;
    m_rootRevision = rootRevision;
    m_seen = std::move(next);
    m_everything = false;
    return dirty;
}

} // namespace trelbo
