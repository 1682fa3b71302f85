#pragma once

#include <QHash>
#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <memory>
#include <vector>

namespace trelbo {

class Layer;

// Brackets the writes of one frame to a layer tree and tells what to repaint.
//
// A frame sets every property it wants on the tree (setters ignore equal values); commit() then
// returns the area, in the root's superlayer coordinates (where the renderer draws it) rounded out
// to whole points, that changed since the last commit: for every sublayer of the root that
// changed, or was added or removed, its visual rectangle in the last frame and in this one (with
// its shadow and blur spread), so that nothing is left behind where something moved away. When
// only what lies inside such a sublayer changed (its own look, placement, mask and list of
// sublayers as before, and nothing blurred or shadowed that would spread a change), the rectangles
// are those of its changed sublayers instead, within its clip. A change of the root's own look or
// placement, or of the sublayers' order, repaints everything. The first commit reports
// everything.
class LayerTransaction {
public:
    explicit LayerTransaction(const Layer& root);
    ~LayerTransaction();
    LayerTransaction(const LayerTransaction&) = delete;
    LayerTransaction& operator=(const LayerTransaction&) = delete;

    QRegion commit();
    // Where the tree drew at the last commit (the root with its sublayers, shadows and blur
    // spread), in the root's superlayer coordinates; empty while it draws nothing.
    const QRectF& drawnRect() const { return m_rootRect; }
    // Where `root` draws as it stands now, measured as drawnRect() is, without a commit.
    static QRectF drawnRectOf(const Layer& root);
    // Makes the next commit report everything.
    void reset();

private:
    // A sublayer of one of the root's sublayers as last committed.
    struct Inner {
        std::weak_ptr<Layer> layer;
        QRectF rect;
        quint64 revision = 0;
    };
    struct Seen {
        std::weak_ptr<Layer> layer;
        QRectF rect;
        quint64 revision = 0;
        int index = 0;
        // What a change inside must leave as it was for the sublayers' rectangles to tell it.
        quint64 own = 0;
        quint64 placement = 0;
        std::weak_ptr<Layer> mask;
        quint64 maskRevision = 0;
        std::vector<Inner> inner;
        quint64 commit = 0;  // the last commit that found the layer among the root's sublayers
    };
    static quint64 revisionOf(const Layer& layer);
    // Measures `layer` into `seen`, reusing what it holds.
    static void measure(const std::shared_ptr<Layer>& layer, const QTransform& rootWorld, int index, Seen& seen);
    // Adds what changed inside `layer` since `old` was measured; false when that cannot tell.
    static bool addInner(const Layer& layer, const Seen& old, const Seen& now, QRegion& dirty);
    const Layer& m_root;
    // Kept from commit to commit and changed in place, with a spare measure to swap in, so that a
    // frame in which nothing was added or removed allocates nothing here.
    QHash<const Layer*, Seen> m_seen;
    Seen m_measured;
    quint64 m_commits = 0;
    QRectF m_rootRect;
    quint64 m_rootRevision = 0;
    bool m_everything = true;
};

} // namespace trelbo
