#pragma once

// What the arrival surface tests share: sample alerts, a media clock the test moves, finding layers
// by name, and painting the surface into an image.

#include "arrival/surface/order_arrival_surface.h"
#include "platform/clock.h"
#include "platform/layers/layer.h"
#include "platform/layers/text_layer.h"
#include "support/image_probe.h"

#include <QPainter>

namespace trelbo::test {

using namespace Qt::StringLiterals;

// Every style on offer, as with "--preview-styles" and more.
inline const ReleaseFeatures& everyStyle()
{
    static const ReleaseFeatures features = [] {
        ReleaseFeatures f = ReleaseFeatures::v1();
        for (OrderStyle style : allCases<OrderStyle>())
            f.additionalStyles.insert(style);
        return f;
    }();
    return features;
}

// A test order of €129.00 placed 30 s before `startMs`, as this release shows it.
inline Order sampleOrder(qint64 startMs, const QString& id = u"test-1"_s)
{
    Order order;
    order.id = id;
    order.name = u"#1042"_s;
    order.created = QDateTime::fromMSecsSinceEpoch(startMs - 30'000, Qt::UTC);
    order.amount = 129;
    order.currency = u"EUR"_s;
    order.alertAmount = u"€129.00"_s;
    order.alertValue = 129;
    order.alertCurrency = u"EUR"_s;
    order.test = id.startsWith(u"test-");
    return order;
}

inline OrderAlert alertOf(OrderStyle style, qint64 startMs, const QString& id = u"test-1"_s)
{
    return OrderAlert(sampleOrder(startMs, id), style, false, QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC),
                      everyStyle());
}

inline constexpr NotchGeometry syntheticNotch{185, 32, false};

// The inputs of an island showing 12 orders and €1,363 (€1,234 before this order).
inline ArrivalInputs inputsFor(std::optional<OrderAlert> alert, NotchGeometry notch = NotchGeometry::pill())
{
    ArrivalInputs inputs;
    if (alert && !alert->counter)
        alert->counter = AlertCounter{11, 12, 1234, 1363};
    inputs.session = std::move(alert);
    inputs.notch = notch;
    inputs.count = u"12"_s;
    inputs.total = 1363;
    inputs.currency = u"EUR"_s;
    inputs.idlePose = notch.isPill ? IslandPose(352, 36, 10) : IslandPose(2 * idleWingWidth + notch.width, notch.height, 10);
    return inputs;
}

// A surface on a host widget, its media clock and the wall clock in the test's hands.
struct SurfaceRig {
    ManualClock wall;
    double media = 1000;
    QWidget host;
    OrderArrivalSurface surface{&host, std::nullopt, [this] { return media; }};

    SurfaceRig() { host.resize(720, 760); }

    // Configures `alert` started now and moves both clocks `elapsed` seconds on without a frame.
    void play(const ArrivalInputs& inputs, double elapsed = 0)
    {
        surface.configure(inputs);
        advance(elapsed);
    }
    void advance(double seconds)
    {
        media += seconds;
        wall.advance(qint64(seconds * 1000));
    }
};

// Depth first, masks included.
inline const Layer* findLayer(const Layer& root, QStringView name)
{
    if (root.name() == name)
        return &root;
    if (root.mask()) {
        if (const Layer* found = findLayer(*root.mask(), name))
            return found;
    }
    for (const auto& sublayer : root.sublayers()) {
        if (const Layer* found = findLayer(*sublayer, name))
            return found;
    }
    return nullptr;
}

inline const Layer& layer(const OrderArrivalSurface& surface, QStringView name)
{
    const Layer* found = findLayer(surface.viewLayer(), name);
    if (!found)
        qFatal("no layer named %s", qPrintable(name.toString()));
    return *found;
}

inline const TextLayer& text(const OrderArrivalSurface& surface, QStringView name)
{
    return dynamic_cast<const TextLayer&>(layer(surface, name));
}

// The top `height` points of the canvas as the paint routine draws them at a pixel ratio.
inline QImage paintSurface(OrderArrivalSurface& surface, double ratio, int height = 260)
{
    QImage image(QSize(int(720 * ratio), int(height * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    surface.paint(painter, QRegion(0, 0, 720, height));
    return image;
}

inline bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A pixel (premultiplied, as painted) that reads as the accent green: green well above red and
// blue.
inline bool greenish(QRgb premultiplied)
{
    const QRgb p = qUnpremultiply(premultiplied);
    return qAlpha(p) > 40 && qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 20;
}

} // namespace trelbo::test
