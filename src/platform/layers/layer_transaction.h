#pragma once

#include <QHash>
#include <QRectF>
#include <QRegion>
#include <memory>

namespace trelbo {

class Layer;

// Brackets the writes of one frame to a layer tree and tells what to repaint.
//
// A frame sets every property it wants on the tree (setters ignore equal values); commit() then
// returns the area, in the root's superlayer coordinates (where the renderer draws it) rounded out
// to whole points, that changed since the last commit: for every sublayer of the root that
// changed, or was added or removed, its visual rectangle in the last frame and in this one (with
// its shadow and blur spread), so that nothing is left behind where something moved away. A
// change of the root's own look or placement, or of the sublayers' order, repaints everything.
// The first commit reports everything.
class LayerTransaction {
public:
    explicit LayerTransaction(const Layer& root);
    ~LayerTransaction();
    LayerTransaction(const LayerTransaction&) = delete;
    LayerTransaction& operator=(const LayerTransaction&) = delete;

    QRegion commit();
    // Makes the next commit report everything.
    void reset();

private:
    struct Seen {
        std::weak_ptr<Layer> layer;
        QRectF rect;
        quint64 revision = 0;
        int index = 0;
    };
    const Layer& m_root;
    QHash<const Layer*, Seen> m_seen;
    QRectF m_rootRect;
    quint64 m_rootRevision = 0;
    bool m_everything = true;
};

} // namespace trelbo
