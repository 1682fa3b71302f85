/*
 * Finds the area to repaint between two commits by comparing revision numbers with a record, kept
 * for each sublayer of the root, of where that sublayer drew. commit() first checks the order
 * against the old records, then measures the sublayers whose revision differs, and last drops the
 * records of those that are gone. For a measured sublayer it already knew, it tries addInner() for
 * a tighter area before falling back to the old and new rectangles.
 */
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
    // An empty rectangle is dropped before rounding, which would grow it: zero width at x = 0.4
    // runs from 0 to 1 once aligned.
    if (!rect.isEmpty())
        dirty += rect.toAlignedRect();
}

} // namespace

// The larger number stands for both, which works while each new revision exceeds the layer's
// earlier ones: with tree 5 and placement 9, a tree change numbered 6 would go unseen.
quint64 LayerTransaction::revisionOf(const Layer& layer)
{
    return std::max(layer.m_treeRevision, layer.m_placementRevision);
}

void LayerTransaction::measure(const std::shared_ptr<Layer>& layer, const QTransform& rootWorld, int index,
                               Seen& seen)
{
    const Layer& l = *layer;
    const QTransform world = l.toSuperlayer() * rootWorld;
    seen.layer = layer;
    seen.rect = world.mapRect(LayerTree::compositeRect(l));
    seen.revision = revisionOf(l);
    seen.index = index;
    seen.own = l.m_ownRevision;
    seen.placement = l.m_placementRevision;
    seen.mask = l.m_mask;
    seen.maskRevision = l.m_mask ? revisionOf(*l.m_mask) : 0;
    seen.inner.clear();
    seen.inner.reserve(l.m_sublayers.size());
    for (const auto& sublayer : l.m_sublayers)
        seen.inner.push_back({sublayer, (sublayer->toSuperlayer() * world).mapRect(LayerTree::compositeRect(*sublayer)),
                              revisionOf(*sublayer)});
}

bool LayerTransaction::addInner(const Layer& layer, const Seen& old, const Seen& now, QRegion& dirty)
{
    if (old.own != now.own || old.placement != now.placement || old.inner.size() != now.inner.size()
        || LayerTree::isBlurred(layer) || LayerTree::hasShadow(layer))
        return false;
    const std::shared_ptr<Layer> oldMask = old.mask.lock();
    if (oldMask != now.mask.lock() || old.maskRevision != now.maskRevision)
        return false;
    // Every pair is checked before a rectangle is added, so a false return leaves `dirty`
    // untouched. An old layer that has since died locks to null and cannot match a live one.
    for (std::size_t i = 0; i < now.inner.size(); ++i) {
        if (old.inner[i].layer.lock() != now.inner[i].layer.lock())
            return false;
    }
    // The layer's rectangle is its sublayers' within its clip: each sublayer's change is cut to it.
    for (std::size_t i = 0; i < now.inner.size(); ++i) {
        if (old.inner[i].revision == now.inner[i].revision)
            continue;
        // With the layer ending at x = 100, a sublayer spanning 90 to 120 adds only 90 to 100.
        addRect(dirty, old.inner[i].rect.intersected(old.rect));
        addRect(dirty, now.inner[i].rect.intersected(now.rect));
    }
    return true;
}

QRectF LayerTransaction::drawnRectOf(const Layer& root)
{
    return LayerTree::isVisible(root) ? root.toSuperlayer().mapRect(LayerTree::compositeRect(root)) : QRectF();
}

QRegion LayerTransaction::commit()
{
    QRegion dirty;
    const QTransform rootWorld = m_root.toSuperlayer();
    // The root's tree revision is left out, since it also moves with changes inside the sublayers,
    // which are handled one by one below.
    const quint64 rootRevision = std::max(m_root.m_ownRevision, m_root.m_placementRevision);
    bool everything = m_everything || rootRevision != m_rootRevision;
    const quint64 commit = ++m_commits;

    // Sublayers that kept their place keep their relative order; anything else reorders, and
    // repaints everything: where each was and where each is.
    int lastIndex = -1;
    for (const auto& sublayer : m_root.sublayers()) {
        const auto old = m_seen.constFind(sublayer.get());
        if (old == m_seen.constEnd() || old->layer.lock() != sublayer)
            continue;
        // With A, B, C recorded as 0, 1, 2, the new order B, A, C reads 1 then 0 and counts as
        // reordered; removing A reads 1, 2 and does not.
        if (old->index < lastIndex)
            everything = true;
        lastIndex = old->index;
    }
    // The old rectangles are taken here because the loop below overwrites records.
    if (everything) {
        for (const Seen& seen : std::as_const(m_seen))
            addRect(dirty, seen.rect);
    }

    int index = 0;
    for (const auto& sublayer : m_root.sublayers()) {
        const Layer* layer = sublayer.get();
        const quint64 revision = revisionOf(*layer);
        auto old = m_seen.find(layer);
        const bool known = old != m_seen.end() && old->layer.lock() == sublayer;
        if (known && old->revision == revision) {
            old->index = index++;
            old->commit = commit;
            continue;
        }
        measure(sublayer, rootWorld, index++, m_measured);
        m_measured.commit = commit;
        if (!known || !addInner(*layer, *old, m_measured, dirty)) {
            // A layer gone whose address a new one took counts as removed.
            if (old != m_seen.end())
                addRect(dirty, old->rect);
            addRect(dirty, m_measured.rect);
        }
        if (old == m_seen.end())
            old = m_seen.insert(layer, Seen{});
        std::swap(*old, m_measured);
    }
    // Removed: what was there is repainted.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        // Records that the loop above did not stamp belong to layers no longer under the root.
        if (it->commit == commit) {
            ++it;
            continue;
        }
        addRect(dirty, it->rect);
        it = m_seen.erase(it);
    }

    const QRectF rootRect = drawnRectOf(m_root);
    if (everything) {
        addRect(dirty, m_rootRect);
        addRect(dirty, rootRect);
        for (const Seen& seen : std::as_const(m_seen))
            addRect(dirty, seen.rect);
    }
    m_rootRect = rootRect;
    m_rootRevision = rootRevision;
    m_everything = false;
    return dirty;
}

} // namespace trelbo
