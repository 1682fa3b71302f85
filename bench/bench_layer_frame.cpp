// Measures one arrival frame of the layer tree: a 720 × 760 scene like the order arrival's, stepped
// for 3 s at 60 Hz, each frame committed and repainted in its dirty region only, at device pixel
// ratios 1 and 2, five times over. Prints the median and 95th percentile per frame (wall clock,
// and the process's CPU time, which a busy machine does not inflate), the median cold first frame
// (a new tree and renderer: rasters, blurs and shadows made on the way) and the peak resident
// memory of the process so far.
//
// Build and run (Release, one core):
//   scripts/bench && taskset -c 0 build/bench/bin/bench_layer_frame [--without part,part...] [--smoke]
// where the parts that can be left out are rings, pieces, halo, flood, card, sheen and wings.
// --smoke plays 12 frames once, whose figures mean nothing: the test that the benchmark runs.
//
// In a real window (an X server, Xvfb will do; the ratio is the screen's, QT_SCALE_FACTOR=2 for 2):
//   QT_SCALE_FACTOR=2 xvfb-run -s "-screen 0 1920x1080x24" taskset -c 0 build/bench/bin/bench_layer_frame --window
// Each frame is a synchronous repaint of the dirty region, painted once with a painter on the
// widget (Qt's raster engine hands large fills to its thread pool) and once into the backing
// store's image (the renderer draws on a pool thread, where those fills stay serial).
//
// The scene: the island outline as a mask springing open and shut, a radial flood image, the card
// with its thumbnail, four texts and a blur from 4 to 0, a sheared sheen, the wings with the order
// glyph, the count and a money strip of six rolling columns, the green halo shadow, 48 confetti
// pieces and 3 ripple rings.

#include "bench_support.h"
#include "motion/island_pose.h"
#include "motion/order_curve.h"
#include "platform/drawing/symbols.h"
#include "platform/layers/layer.h"
#include "platform/layers/layer_renderer.h"
#include "platform/layers/layer_transaction.h"
#include "platform/layers/text_layer.h"
#include "visual/fonts.h"
#include "visual/island_geometry.h"
#include "visual/money_palette.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTextStream>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace trelbo;
using namespace trelbo::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr double frameTime = 1.0 / 60;
// Frames in a play, and plays (--smoke makes them fewer).
int s_frames = 180;
int s_plays = 5;
constexpr double notchWidth = 185;
constexpr double notchHeight = 32;
constexpr double cx = 360;

QImage radial(QSize pixels, const std::vector<std::pair<double, QColor>>& stops)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(pixels.width() / 2.0, pixels.height() / 2.0);
    painter.translate(1, 1);
    QRadialGradient gradient(QPointF(0, 0), 1);
    for (const auto& [at, color] : stops)
        gradient.setColorAt(at, color);
    painter.fillRect(QRectF(-1, -1, 2, 2), gradient);
    return image;
}

std::shared_ptr<TextLayer> text(const QString& string, const FontSpec& font, const QColor& color, const QRectF& frame)
{
    auto layer = std::make_shared<TextLayer>();
    layer->setFont(font);
    layer->setForegroundColor(color);
    layer->setFrame(frame);
    layer->setString(string);
    layer->setContentsScale(2);
    layer->setTruncatesEnd(true);
    return layer;
}

struct Piece {
    double vx, vy, spin, delay;
};

// The scene and its per-frame writes.
struct Arrival {
    const MoneyPalette& palette = MoneyPalette::green();
    std::shared_ptr<Layer> root = std::make_shared<Layer>();
    std::vector<std::shared_ptr<ShapeLayer>> rings;
    std::vector<std::shared_ptr<ShapeLayer>> pieces;
    std::vector<Piece> motion;
    std::shared_ptr<ShapeLayer> halo = std::make_shared<ShapeLayer>();
    std::shared_ptr<Layer> clipped = std::make_shared<Layer>();
    std::shared_ptr<ShapeLayer> mask = std::make_shared<ShapeLayer>();
    std::shared_ptr<Layer> flood = std::make_shared<Layer>();
    std::shared_ptr<Layer> card = std::make_shared<Layer>();
    std::shared_ptr<Layer> sheen = std::make_shared<Layer>();
    std::shared_ptr<Layer> mainWing = std::make_shared<Layer>();
    std::shared_ptr<TextLayer> count;
    std::shared_ptr<Layer> strip = std::make_shared<Layer>();
    std::vector<std::shared_ptr<Layer>> columns;
    IslandPose pose{313, 32, 10};

    Arrival()
    {
        root->setFrame(QRectF(0, 0, 720, 760));
        const QColor green = colorFromHex(palette.bright);
        for (int i = 0; i < 3; ++i) {
            auto ring = std::make_shared<ShapeLayer>();
            ring->setBounds(QRectF(0, 0, 120, 120));
            QPainterPath circle;
            circle.addEllipse(QRectF(0, 0, 120, 120));
            ring->setPath(circle);
            ring->setFillColor(QColor());
            ring->setStrokeColor(colorFromHex(palette.bright, 0.9));
            ring->setLineWidth(2);
            root->addSublayer(ring);
            rings.push_back(ring);
        }
        quint64 state = 7;
        const auto draw = [&] {
            state = state * 16807 % 2147483647;
            return double(state) / 2147483647;
        };
        const std::array<quint32, 6> colors{palette.bright, palette.mid, 0xFFFFFF, palette.confetti, palette.bright, 0xFFFFFF};
        for (int i = 0; i < 48; ++i) {
            auto piece = std::make_shared<ShapeLayer>();
            const bool dot = i % 4 == 0;
            piece->setBounds(dot ? QRectF(0, 0, 4.8, 4.8) : QRectF(0, 0, 4 + 3 * draw(), 6 + 4 * draw()));
            QPainterPath path;
            if (dot)
                path.addEllipse(piece->bounds());
            else
                path.addRect(piece->bounds());
            piece->setPath(path);
            piece->setFillColor(colorFromHex(colors[std::size_t(i % 6)]));
            piece->setOpacity(0);
            const double side = i % 2 ? 1 : -1;
            motion.push_back({side * (200 + 320 * draw()), -60 - 200 * draw(), 14 * (draw() - 0.5), 0.06 * draw()});
            root->addSublayer(piece);
            pieces.push_back(piece);
        }

        halo->setFrame(root->bounds());
        halo->setFillColor(Qt::black);
        halo->setShadowColor(green);
        halo->setShadowOffset({0, 0});
        halo->setContentsScale(2);
        root->addSublayer(halo);

        clipped->setFrame(root->bounds());
        clipped->setMask(mask);
        root->addSublayer(clipped);
        auto black = std::make_shared<Layer>();
        black->setFrame(root->bounds());
        black->setBackgroundColor(Qt::black);
        clipped->addSublayer(black);

        flood->setBounds(QRectF(0, 0, 720, 720));
        flood->setContents(radial(QSize(1440, 1440), {{0, colorFromHex(palette.flood[0])}, {0.4, colorFromHex(palette.flood[1])},
                                                      {0.7, colorFromHex(palette.flood[2])}, {1, colorFromHex(palette.flood[3])}}));

        card->setBounds(QRectF(0, 0, 386, 68));
        card->setCornerRadius(20);
        card->setBackgroundColor(QColor(0x14, 0x14, 0x14));
        card->setAnchorPoint({0.5, 0});
        card->setContentsScale(2);
        auto thumb = std::make_shared<Layer>();
        thumb->setFrame(QRectF(6, 6, 56, 56));
        thumb->setCornerRadius(14);
        thumb->setMasksToBounds(true);
        thumb->setContents(radial(QSize(112, 112), {{0, colorFromHex(palette.thumb[0])}, {1, colorFromHex(palette.thumb[1])}}));
        thumb->setContentsGravity(Layer::ContentsGravity::ResizeAspectFill);
        card->addSublayer(thumb);
        card->addSublayer(text(u"$1,204.00"_s, mono(20, QFont::DemiBold), green, QRectF(74, 4, 230, 25)));
        card->addSublayer(text(u"Order received"_s, inter(13, InterWeight::medium), Qt::white, QRectF(74, 30, 230, 18)));
        card->addSublayer(text(u"Walnut serving board · 2 items"_s, inter(12, InterWeight::regular), QColor(0xA3, 0xA3, 0x9E), QRectF(74, 47, 230, 16)));
        card->addSublayer(text(u"NEW"_s, mono(10.5, QFont::Bold), colorFromHex(palette.tagText), QRectF(320, 8, 40, 14)));
        clipped->addSublayer(card);
        clipped->addSublayer(flood);

        auto gradient = std::make_shared<GradientLayer>();
        gradient->setFrame(QRectF(0, 0, 140, 240));
        gradient->setStartPoint({0, 0.5});
        gradient->setEndPoint({1, 0.5});
        gradient->setColors({QColor(255, 255, 255, 0), QColor(255, 255, 255, 20), colorFromHex(palette.sheen, 0.4),
                             QColor(255, 255, 255, 20), QColor(255, 255, 255, 0)});
        gradient->setLocations({0, 0.28, 0.5, 0.72, 1});
        sheen->setBounds(gradient->bounds());
        sheen->setTransform(QTransform(1, 0, -0.3249196962329063, 1, 0, 0));
        sheen->addSublayer(gradient);
        clipped->addSublayer(sheen);

        auto bag = std::make_shared<Layer>();
        const QSizeF glyph = *Symbols::size(u"shippingbox.fill", 14);
        bag->setFrame(QRectF(0, 9 - glyph.height() / 2, glyph.width(), glyph.height()));
        bag->setContents(*Symbols::image(u"shippingbox.fill", 14, QFont::Normal, green, 2));
        mainWing->addSublayer(bag);
        count = text(u"12"_s, Fonts::count(), Qt::white, QRectF(glyph.width() + 9, 0, 17, 20));
        mainWing->addSublayer(count);
        mainWing->setBounds(QRectF(0, 0, glyph.width() + 9 + 16, 20));
        clipped->addSublayer(mainWing);

        // "$1,204" rolling to "$2,408": six columns of digits rolling up through the strip,
        // which clips them to one row.
        const QString digits = u"$2,408"_s;
        const FontSpec font = Fonts::amount();
        double x = 0;
        for (int i = 0; i < 6; ++i) {
            const double w = font.advance(QString(digits[i]));
            auto rows = std::make_shared<Layer>();
            rows->setFrame(QRectF(x, 0, w, 18 * 4));
            rows->setContentsScale(2);
            for (int r = 0; r < 4; ++r)
                rows->addSublayer(text(QString(QChar(u'0' + (i + r) % 10)), font, green, QRectF(0, 18 * r, w, 18)));
            strip->addSublayer(rows);
            columns.push_back(rows);
            x += w;
        }
        strip->setMasksToBounds(true);
        strip->setBounds(QRectF(0, 0, x, 18));
        clipped->addSublayer(strip);
    }

    void step(double t)
    {
        // The island springs open, holds, and springs back.
        const bool open = t < 2.4;
        const IslandPose target = open ? IslandPose(404, 116, 22) : IslandPose(313, 32, 10);
        pose = pose.advanced(target, frameTime, 0.42, open ? 0.22 : 0.12);
        const double pw = pose.width.value;
        const double ph = pose.height.value;
        const double x0 = cx - pw / 2;
        const double s = std::max(0.0, (pw - notchWidth) / 2);
        const QPainterPath island = NotchShape{10, pose.radius.value, false}.path(QRectF(x0 - 10, 0, pw + 20, std::max(ph, 1.0)));
        mask->setPath(island);

        const double glow = OrderCurve::out(OrderCurve::progress(t, 0.1, 0.4)) * (1 - OrderCurve::progress(t, 2.3, 0.4));
        halo->setPath(island);
        halo->setShadowPath(island);
        halo->setShadowOpacity(0.9 * glow);
        halo->setShadowRadius(12 + 10 * glow);

        for (int i = 0; i < 3; ++i) {
            const double q = OrderCurve::progress(t, 0.15 * i, 1);
            const double k = 0.35 + 3.85 * OrderCurve::out(q);
            rings[std::size_t(i)]->setPosition(QPointF(cx, 16));
            rings[std::size_t(i)]->setTransform(QTransform::fromScale(k, k));
            rings[std::size_t(i)]->setOpacity(0.9 * (q < 0.08 ? q / 0.08 : (1 - q) / 0.92));
        }
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const Piece& m = motion[j];
            const double a = std::max(0.0, t - 0.14 - m.delay);
            const double drag = std::exp(-1.6 * a);
            pieces[j]->setPosition(QPointF(cx + (j % 2 ? 170 : -170) + m.vx * (1 - drag) / 1.6, 29 + m.vy * (1 - drag) / 1.6 + 240 * a * a));
            pieces[j]->setTransform(QTransform().rotate(m.spin * a * 57.3).scale(std::cos(6 * a + double(j)), 1));
            pieces[j]->setOpacity(a > 0 ? std::clamp(1.5 - a, 0.0, 1.0) : 0);
        }

        const double enter = OrderCurve::out(OrderCurve::progress(t, 0.06, 0.3));
        const double leave = OrderCurve::progress(t, 2.3, 0.2);
        card->setPosition(QPointF(cx, 6 + notchHeight - 10 * (1 - enter)));
        card->setTransform(QTransform::fromScale(0.92 + 0.08 * enter, 0.92 + 0.08 * enter));
        card->setOpacity(enter * (1 - leave));
        card->setBlurRadius(4 * (1 - enter) + 2 * leave);

        const double fl = OrderCurve::out(OrderCurve::progress(t, 0, 0.2)) * (1 - OrderCurve::out(OrderCurve::progress(t, 0.38, 0.3)));
        flood->setPosition(QPointF(cx, 0));
        flood->setTransform(QTransform::fromScale(0.4 + 0.8 * fl, 0.4 + 0.8 * fl));
        flood->setOpacity(fl);
        flood->setHidden(fl <= 0);

        sheen->setPosition(QPointF(cx - 260 + 520 * OrderCurve::progress(t, 0.3, 0.9), 90));
        sheen->setOpacity(std::sin(std::numbers::pi * OrderCurve::progress(t, 0.3, 0.9)));

        const double tick = t - 0.55;
        count->setString(tick < 0 ? u"12"_s : u"13"_s);
        count->setTransform(QTransform::fromScale(OrderCurve::spring(tick, 0.32, 0.35, 0.492) * 0.3 + (tick < 0 ? 1 : 0.7),
                                                  OrderCurve::spring(tick, 0.32, 0.35, 0.492) * 0.3 + (tick < 0 ? 1 : 0.7)));
        mainWing->setPosition(QPointF(x0 + s / 2, notchHeight / 2 + 1));

        const double rc = cx + notchWidth / 2 + s / 2;
        strip->setPosition(QPointF(rc, notchHeight / 2));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double p = OrderCurve::out(OrderCurve::progress(tick, 0.045 * double(5 - i), 0.52 + 0.075));
            const QRectF frame = columns[i]->frame();
            columns[i]->setPosition(QPointF(frame.center().x(), 36 - 54 * p));
            columns[i]->setBlurRadius(p < 0.45 ? p / 0.45 : (1 - p) / 0.55);
        }
    }
};

QString megabytes(qint64 bytes)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, double(bytes) / (1024 * 1024),
                                   std::chars_format::fixed, 1).ptr;
    return QString::fromLatin1(buffer, end - buffer) + u" MB"_s;
}

// The most memory the process has held resident so far.
qint64 peakResident()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

struct Result {
    double median = 0;
    double p95 = 0;
    double cpuMedian = 0;
    double cpuP95 = 0;
    double cold = 0;
};

// Parts left out (--without rings,pieces,halo,flood,card,sheen,wings), to find the costly ones.
QStringList s_without;

// Repaints `dirty` of the scene with `renderer` and returns when the frame is done.
using Paint = std::function<void(LayerRenderer& renderer, const Layer& root, const QRegion& dirty)>;

// Plays the 3 s several times, each time with a new tree and renderer: the first frame of each
// play is cold, the others warm.
Result measure(const Paint& paint)
{
    std::vector<double> warm;
    std::vector<double> warmCpu;
    std::vector<double> cold;
    for (int play = 0; play < s_plays; ++play) {
        Arrival scene;
        const auto drop = [&](const QString& part, std::initializer_list<Layer*> layers) {
            if (s_without.contains(part)) {
                for (Layer* layer : layers)
                    layer->removeFromSuperlayer();
            }
        };
        drop(u"rings"_s, {scene.rings[0].get(), scene.rings[1].get(), scene.rings[2].get()});
        for (const auto& piece : scene.pieces)
            drop(u"pieces"_s, {piece.get()});
        drop(u"halo"_s, {scene.halo.get()});
        drop(u"flood"_s, {scene.flood.get()});
        drop(u"card"_s, {scene.card.get()});
        drop(u"sheen"_s, {scene.sheen.get()});
        drop(u"wings"_s, {scene.mainWing.get(), scene.strip.get()});
        LayerRenderer renderer;
        LayerTransaction transaction(*scene.root);
        QElapsedTimer clock;
        for (int i = 0; i < s_frames; ++i) {
            clock.start();
            const double cpu = processMilliseconds();
            scene.step(i * frameTime);
            const QRegion dirty = transaction.commit();
            paint(renderer, *scene.root, dirty);
            const double wall = double(clock.nsecsElapsed()) / 1e6;
            if (i == 0) {
                cold.push_back(wall);
            } else {
                warm.push_back(wall);
                warmCpu.push_back(processMilliseconds() - cpu);
            }
        }
    }
    const auto percentile = [](std::vector<double>& values, double share) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
    };
    Result r;
    r.median = percentile(warm, 0.5);
    r.p95 = percentile(warm, 0.95);
    r.cpuMedian = percentile(warmCpu, 0.5);
    r.cpuP95 = percentile(warmCpu, 0.95);
    r.cold = percentile(cold, 0.5);
    return r;
}

void print(QTextStream& out, const QString& label, const Result& r)
{
    out << label << ": median " << milliseconds(r.median) << ", p95 " << milliseconds(r.p95) << " (CPU median "
        << milliseconds(r.cpuMedian) << ", p95 " << milliseconds(r.cpuP95) << "), cold first frame "
        << milliseconds(r.cold) << ", peak resident " << megabytes(peakResident()) << '\n';
    out.flush();
}

// A frameless window showing the scene; each paint draws the dirty region, through a painter on
// the widget or into the backing store's image.
class FrameWindow : public QWidget {
public:
    LayerRenderer* renderer = nullptr;
    const Layer* root = nullptr;
    bool intoBackingStore = false;

    FrameWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_OpaquePaintEvent); // the renderer clears what it draws
        setFixedSize(720, 760);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!renderer || !root)
            return;
        // The image Qt paints this widget into now (the backing store's, or a grab's).
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        if (intoBackingStore && device && device->devType() == QInternal::Image) {
            QPainter painter(device);
            painter.translate(-offset);
            renderer->render(painter, *root, event->region());
        } else {
            QPainter painter(this);
            renderer->render(painter, *root, event->region());
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    const bool window = std::find_if(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--window") == 0; })
                        != argv + argc;
    if (!window)
        offscreenUnlessChosen();
    // Widgets only for the window: they would add to the resident memory measured offscreen.
    const std::unique_ptr<QGuiApplication> app =
        window ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(u"--without"_s);
    if (option >= 0 && option + 1 < arguments.size())
        s_without = arguments[option + 1].split(u',');
    if (arguments.contains(u"--smoke"_s)) {
        s_frames = 12;
        s_plays = 1;
    }
    FontKit::registerFonts();
    QTextStream out(stdout);
    out << "arrival frame, 720 x 760, dirty region only, " << s_frames << " frames at 60 Hz, " << s_plays << " plays\n";
    if (!window) {
        for (const double ratio : {1.0, 2.0}) {
            QImage screen(QSize(720, 760) * ratio, QImage::Format_ARGB32_Premultiplied);
            screen.setDevicePixelRatio(ratio);
            screen.fill(Qt::transparent);
            const Result r = measure([&](LayerRenderer& renderer, const Layer& root, const QRegion& dirty) {
                QPainter painter(&screen);
                renderer.render(painter, root, dirty);
            });
            print(out, ratio == 1 ? u"ratio 1"_s : u"ratio 2"_s, r);
        }
        return 0;
    }

    FrameWindow frame;
    frame.show();
    frame.windowHandle()->requestActivate();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    out << "window on " << QGuiApplication::platformName() << ", ratio " << milliseconds(frame.devicePixelRatioF()).chopped(3) << '\n';
    for (const bool intoBackingStore : {false, true}) {
        frame.intoBackingStore = intoBackingStore;
        const Result r = measure([&](LayerRenderer& renderer, const Layer& root, const QRegion& dirty) {
            frame.renderer = &renderer;
            frame.root = &root;
            frame.repaint(dirty);
            QCoreApplication::processEvents();
        });
        frame.renderer = nullptr;
        frame.root = nullptr;
        print(out, intoBackingStore ? u"into the backing store's image, serial fills"_s : u"painter on the widget, pool fills"_s, r);
    }
    return 0;
}
