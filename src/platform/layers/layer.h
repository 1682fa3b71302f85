#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace trelbo {

struct LayerCache;

// One node of our retained layer tree, drawn by LayerRenderer (y down, lengths in points).
//
// A layer has its own coordinate space, its bounds; its place in the superlayer is
//   T(position) · transform · T(−anchorPoint · bounds.size − bounds.origin).
// It draws its background (rounded by cornerRadius), its contents image, what a subclass adds,
// then its sublayers in order, clipped to its bounds when masksToBounds and to its mask. Shadow,
// blur and opacity apply when the superlayer composites it: a fractional opacity on a layer that
// draws more than one thing (sublayers, or a background under contents) blends them as one group. Nothing animates by itself: every change shows in
// the next rendered frame. Setters record a change only when the value differs, so that
// LayerTransaction repaints only what changed and cached rasters survive everything but a change
// of what they show. Main thread only.
class Layer {
public:
    enum class ContentsGravity { Resize, ResizeAspectFill };

    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Geometry.
    const QRectF& bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    QPointF position() const { return m_position; }
    void setPosition(QPointF position);
    QPointF anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(QPointF anchorPoint);
    const QTransform& transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    // The bounds as placed in the superlayer. Setting it keeps the transform and the bounds'
    // origin and sets the size and position as though the transform were the identity.
    QRectF frame() const;
    void setFrame(const QRectF& frame);
    // Maps this layer's coordinates into its superlayer's.
    QTransform toSuperlayer() const;

    // Compositing.
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // Appearance.
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);  // invalid or transparent: none
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    const QImage& contents() const { return m_contents; }
    void setContents(const QImage& image);  // null: none
    ContentsGravity contentsGravity() const { return m_gravity; }
    void setContentsGravity(ContentsGravity gravity);
    // Pixels per point of this layer's cached rasters (blur, silhouette); vectors and images
    // always draw at the device's resolution.
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);

    // Tree.
    Layer* superlayer() const { return m_isMask ? nullptr : m_superlayer; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    // Adds on top of the other sublayers; a layer with another superlayer leaves it first.
    void addSublayer(std::shared_ptr<Layer> layer);
    // Inserts directly below `sibling`, or on top when it is not a sublayer.
    void insertSublayer(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    // A plain mask clips to its frame (rounded by its corner radius), a shape mask to its path;
    // both in this layer's coordinates. A hidden mask hides everything.
    Layer* mask() const { return m_mask.get(); }
    void setMask(std::shared_ptr<Layer> mask);

    // Shadow, drawn below the layer from its shadow path or, without one, its silhouette.
    const QColor& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_shadowRadius; }  // Gaussian σ in points
    void setShadowRadius(double radius);
    QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(QPointF offset);
    const std::optional<QPainterPath>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(const std::optional<QPainterPath>& path);

    // Gaussian blur of the layer with its sublayers, σ in points; below 0.01, negative or NaN is
    // none (and reads back as 0).
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);

protected:
    // For subclasses: a property of what this layer draws in its own space changed.
    void contentChanged();

    // Draws what the subclass adds, in the layer's coordinates, after background and contents.
    virtual void paintContent(QPainter& painter) const;
    // The rectangle (layer coordinates) that paintContent may touch; empty when nothing.
    virtual QRectF contentRect() const;
    // How many separate fills and strokes paintContent makes (parts that may overlap, so that a
    // fractional opacity must blend them as one group).
    virtual int contentParts() const;
    // The filled outline the shadow follows when no shadow path is set; none when the layer has
    // no shape of its own (the rendered silhouette is used instead).
    virtual std::optional<QPainterPath> ownShape() const;
    // As a mask: the area it lets through (layer coordinates).
    virtual QPainterPath maskShape() const;

private:
    friend class LayerRenderer;
    friend class LayerTransaction;
    friend struct LayerTree;

    void placementChanged();
    void treeChanged();
    void detach(Layer* child);

    QString m_name;
    QRectF m_bounds;
    QPointF m_position;
    QPointF m_anchorPoint{0.5, 0.5};
    QTransform m_transform;
    double m_opacity = 1;
    bool m_hidden = false;
    QColor m_backgroundColor;
    double m_cornerRadius = 0;
    bool m_masksToBounds = false;
    QImage m_contents;
    ContentsGravity m_gravity = ContentsGravity::Resize;
    double m_contentsScale = 1;
    QColor m_shadowColor{Qt::black};
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    QPointF m_shadowOffset;
    std::optional<QPainterPath> m_shadowPath;
    double m_blurRadius = 0;

    Layer* m_superlayer = nullptr;  // the owner when this layer is a mask
    bool m_isMask = false;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::shared_ptr<Layer> m_mask;

    // Change clock readings: of this layer's own look, of anything inside its own space (its own
    // look, its sublayers and mask and their placement), and of its own placement in the
    // superlayer (geometry, opacity, shadow, blur).
    quint64 m_ownRevision;
    quint64 m_treeRevision;
    quint64 m_placementRevision;

    mutable std::unique_ptr<LayerCache> m_cache;
};

// A layer that draws a path (in its own coordinates), filled and stroked.
class ShapeLayer : public Layer {
public:
    const QPainterPath& path() const { return m_path; }
    void setPath(const QPainterPath& path);
    const QColor& fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);  // invalid or transparent: no fill
    const QColor& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor& color);  // invalid or transparent: no stroke
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    // Dash and gap lengths in points, repeated; empty for a solid line.
    const QList<double>& lineDashPattern() const { return m_dash; }
    void setLineDashPattern(const QList<double>& pattern);

protected:
    void paintContent(QPainter& painter) const override;
    QRectF contentRect() const override;
    int contentParts() const override;
    std::optional<QPainterPath> ownShape() const override;
    QPainterPath maskShape() const override;

private:
    QPainterPath m_path;
    QColor m_fillColor{Qt::black};
    QColor m_strokeColor;
    double m_lineWidth = 1;
    QList<double> m_dash;
};

// A linear gradient over the bounds; start and end points in units of the bounds' size.
class GradientLayer : public Layer {
public:
    const QList<QColor>& colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);
    // Stop positions 0 … 1, one per colour; otherwise the colours are spread evenly.
    const QList<double>& locations() const { return m_locations; }
    void setLocations(const QList<double>& locations);
    QPointF startPoint() const { return m_start; }
    void setStartPoint(QPointF point);
    QPointF endPoint() const { return m_end; }
    void setEndPoint(QPointF point);

protected:
    void paintContent(QPainter& painter) const override;
    QRectF contentRect() const override;
    int contentParts() const override;

private:
    QList<QColor> m_colors;
    QList<double> m_locations;
    QPointF m_start{0.5, 0};
    QPointF m_end{0.5, 1};
};

} // namespace trelbo
