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

namespace {

void addRect(QRegion& dirty, const QRectF& rect)
{
    if (!rect.isEmpty())
        dirty += rect.toAlignedRect();
}

} // namespace

quint64 LayerTransaction::revisionOf(const Layer& layer)
{
    return std::max(layer.m_treeRevision, layer.m_placementRevision);
}

LayerTransaction::Seen LayerTransaction::measure(const std::shared_ptr<Layer>& layer, const QTransform& rootWorld,
                                                 int index)
{
    const Layer& l = *layer;
    const QTransform world = l.toSuperlayer() * rootWorld;
    Seen seen;
    seen.layer = layer;
    seen.rect = world.mapRect(LayerTree::compositeRect(l));
    seen.revision = revisionOf(l);
    seen.index = index;
    seen.own = l.m_ownRevision;
    seen.placement = l.m_placementRevision;
    if (l.m_mask) {
        seen.mask = l.m_mask;
        seen.maskRevision = revisionOf(*l.m_mask);
    }
    seen.inner.reserve(l.m_sublayers.size());
    for (const auto& sublayer : l.m_sublayers)
        seen.inner.push_back({sublayer, (sublayer->toSuperlayer() * world).mapRect(LayerTree::compositeRect(*sublayer)),
                              revisionOf(*sublayer)});
    return seen;
}

bool LayerTransaction::addInner(const Layer& layer, const Seen& old, const Seen& now, QRegion& dirty)
{
    if (old.own != now.own || old.placement != now.placement || old.inner.size() != now.inner.size()
        || LayerTree::isBlurred(layer) || LayerTree::hasShadow(layer))
        return false;
    const std::shared_ptr<Layer> oldMask = old.mask.lock();
    if (oldMask != now.mask.lock() || old.maskRevision != now.maskRevision)
        return false;
    for (std::size_t i = 0; i < now.inner.size(); ++i) {
        if (old.inner[i].layer.lock() != now.inner[i].layer.lock())
            return false;
    }
    // The layer's rectangle is its sublayers' within its clip: each sublayer's change is cut to it.
    for (std::size_t i = 0; i < now.inner.size(); ++i) {
        if (old.inner[i].revision == now.inner[i].revision)
            continue;
        addRect(dirty, old.inner[i].rect.intersected(old.rect));
        addRect(dirty, now.inner[i].rect.intersected(now.rect));
    }
    return true;
}

QRegion LayerTransaction::commit()
{
    QRegion dirty;
    const QTransform rootWorld = m_root.toSuperlayer();
    const quint64 rootRevision = std::max(m_root.m_ownRevision, m_root.m_placementRevision);
    bool everything = m_everything || rootRevision != m_rootRevision;

    QHash<const Layer*, Seen> next;
    next.reserve(qsizetype(m_root.sublayers().size()));
    int lastIndex = -1;
    int index = 0;
    for (const auto& sublayer : m_root.sublayers()) {
        const Layer* layer = sublayer.get();
        const quint64 revision = revisionOf(*layer);
        const auto old = m_seen.constFind(layer);
        const bool known = old != m_seen.constEnd() && old->layer.lock() == sublayer;
        if (known) {
            // Sublayers that kept their place keep their relative order; anything else reorders.
            if (old->index < lastIndex)
                everything = true;
            lastIndex = old->index;
        }
        if (known && old->revision == revision) {
            Seen seen = *old;
            seen.index = index++;
            next.insert(layer, std::move(seen));
            continue;
        }
        Seen seen = measure(sublayer, rootWorld, index++);
        if (!known || !addInner(*layer, *old, seen, dirty)) {
            if (known)
                addRect(dirty, old->rect);
            addRect(dirty, seen.rect);
        }
        next.insert(layer, std::move(seen));
    }
    for (auto it = m_seen.constBegin(); it != m_seen.constEnd(); ++it) {
        const auto now = next.constFind(it.key());
        if (now == next.constEnd() || now->layer.lock() != it->layer.lock())
            addRect(dirty, it->rect);
    }

    const QRectF rootRect = LayerTree::isVisible(m_root)
        ? rootWorld.mapRect(LayerTree::compositeRect(m_root))
        : QRectF();
    if (everything) {
        addRect(dirty, m_rootRect);
        addRect(dirty, rootRect);
        for (const Seen& seen : std::as_const(m_seen))
            addRect(dirty, seen.rect);
        for (const Seen& seen : std::as_const(next))
            addRect(dirty, seen.rect);
    }
    m_rootRect = rootRect;
    m_rootRevision = rootRevision;
    m_seen = std::move(next);
    m_everything = false;
    return dirty;
}

} // namespace trelbo
