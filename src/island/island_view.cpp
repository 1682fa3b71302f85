/*
 * Turns the store's state into a model, animates towards it and works out what must be painted
 * again. refresh() is the hub: it reads the inputs, makes the model, gives the animated values
 * their targets, then reports the clickable rectangle, feeds the arrival and calls damage(). While
 * something moves, frame() advances those same values and calls damage() too, and paint() draws
 * whatever they hold at that moment. Presses and row fades change the dashboard without a new
 * model, so they raise m_dashboardRevision, which tells damage() and dashboardImage() that what
 * they kept is stale.
 */
#include "island/island_view.h"

#include "island/motion_preference.h"
#include "platform/layers/layer.h"
#include "store/store.h"
#include "visual/island_tokens.h"

#include <QPainter>
#include <cmath>

namespace trelbo {

namespace {

constexpr double hoverResponse = 0.38;
// The outline is wider than the body by this much on each side; the shadow and body shapes are
// both made with it.
constexpr double bodyEar = 10;

// Whole canvas points that lie well inside the body: its shadow there is hidden by the body, which
// paints over them opaquely, so they need neither clearing nor the shadow.
QRegion bodyInterior(const QRectF& outline, double radius)
{
    // With an outline 300 wide and 100 high from (0, 0) and radius 20, the body runs from x 10 to
    // 290 and corner is 31.6. The first band becomes x 42 to 258, y 1 to 99, the second x 11 to
    // 289, y 32 to 68.
    const QRectF body = outline.adjusted(bodyEar, 0, -bodyEar, 0);
    // A continuous corner reaches 1.53 radii along its sides.
    const double corner = 1.53 * std::max(0.0, radius) + 1;
    const auto inward = [](const QRectF& r) {
        // Rounded inward, so a point that the body covers only in part is never counted as hidden.
        // A body smaller than two corners gives right <= left or bottom <= top, and so an empty
        // region.
        const int left = int(std::ceil(r.left()));
        const int top = int(std::ceil(r.top()));
        const int right = int(std::floor(r.right()));
        const int bottom = int(std::floor(r.bottom()));
        return right > left && bottom > top ? QRegion(left, top, right - left, bottom - top) : QRegion();
    };
    // A tall band between the corners and a wide band between the upper and lower ones make a
    // cross, which leaves out the four corner squares where the curve may show what is behind.
    return inward(body.adjusted(corner, 1, -corner, -1)) + inward(body.adjusted(1, corner, -1, -corner));
}

} // namespace

Transition IslandView::hoverTransition(bool reduced)
{
    // The ease-out of reduced motion, or the critically damped hover spring.
    return reduced ? Transition::along(reducedEaseOut) : Transition::spring(hoverResponse, 0);
}

// Ends with a first refresh(), so the store is read, and onHitChange may be called, before the
// constructor returns. Whatever that callback uses must already exist.
IslandView::IslandView(Store& store, NotchGeometry notch, HitArea& hit, QSizeF sceneSize,
                       std::function<void()> onOpenSettings, std::function<void()> onHitChange, Options options,
                       QObject* parent)
    : QObject(parent),
      m_store(store),
      m_notch(notch),
      m_hit(hit),
      m_sceneSize(sceneSize),
      m_onOpenSettings(std::move(onOpenSettings)),
      m_onHitChange(std::move(onHitChange)),
      m_environment(std::move(options.environment)),
      m_motion(options.motion ? options.motion : &MotionPreference::system()),
      m_amend(std::move(options.amend)),
      m_shadowShown(options.shadow),
      m_driver(std::move(options.clock)),
      m_shadow(std::make_shared<ShapeLayer>()),
      m_arrival(std::move(options.arrival))
{
    m_shadow->setName(QStringLiteral("island-shadow"));
    m_shadow->setAnchorPoint({0, 0});
    m_shadow->setBounds(QRectF(QPointF(0, 0), sceneSize));
    // The body covers the shape itself: only its shadow is drawn.
    m_shadow->setFillColor(QColor());
    m_shadow->setShadowColor(Qt::black);
    m_shadow->setShadowRadius(16);
    m_shadow->setShadowOffset({0, 8});
    // Set before the refresh() below, which may wake the driver.
    m_driver.setFrame([this](double step) { return frame(step); });
    connect(&store, &Store::changed, this, &IslandView::refresh);
    connect(&store.thumbs(), &Thumbs::changed, this, &IslandView::refresh);
    connect(m_motion, &MotionPreference::changed, this, &IslandView::refresh);
    refresh();
}

IslandView::~IslandView() = default;

bool IslandView::reduced() const
{
    return m_motion->reduced();
}

void IslandView::setNotch(const NotchGeometry& notch)
{
    m_notch = notch;
    refresh();
}

// The shadow layer spans the whole scene, so its bounds follow the size before the model is made
// again.
void IslandView::setSceneSize(QSizeF size)
{
    m_sceneSize = size;
    m_shadow->setBounds(QRectF(QPointF(0, 0), size));
    refresh();
}

// Only the arrival depends on the scale, so neither the model nor the idle drawing is touched.
void IslandView::setHostScale(double scale)
{
    m_hostScale = scale;
    updateArrival();
}

// Compares with the target, not with the value shown now, so a refresh in the middle of an
// animation does not restart it. If the width is on its way from 200 to 340 and a store change
// asks for 340 again, the running motion simply goes on.
void IslandView::retarget(AnimatedValue& value, double target, double time, const Transition& transition, bool first)
{
    if (first)
        value.set(target);
    else if (value.target() != target)
        value.moveTo(target, time, transition);
}

// Works on local inputs and a local model first, because the hover flip is found by comparing with
// the old m_model. The members are replaced only once that comparison and the new targets are
// done.
void IslandView::refresh()
{
    IslandInputs in = IslandInputs::read(m_store, m_environment);
    if (m_amend)
        m_amend(in);
    IslandModel model = islandModel(in, m_notch, m_sceneSize);

    // One reading of the clock for all values, so that everything set off by a hover starts at the
    // same instant.
    const double t = m_driver.time();
    const bool first = !m_rendered;
    const bool reduce = reduced();
    // Only a flip of hovering animates; any other change applies at once.
    const bool flip = !first && model.hovered != m_model.hovered;
    const Transition hover = flip ? hoverTransition(reduce) : Transition::immediate();
    retarget(m_width, model.idleSize.width(), t, hover, first);
    retarget(m_height, model.idleSize.height(), t, hover, first);
    retarget(m_radius, model.radius, t, hover, first);
    retarget(m_shadowOpacity, m_shadowShown ? model.shadowOpacity : 0, t, hover, first);
    retarget(m_leftContent, model.leftContentWidth, t, hover, first);
    // While there is a dashboard the shown copy follows the model. Once the model has none, the
    // last copy is kept until its fade is no longer visible, since paint() still needs something
    // to draw; frame() drops it if the fade ends between refreshes. The unit text below works the
    // same way.
    m_dashboardPresence.set(model.dashboard.has_value(), t, hover);
    if (model.dashboard)
        m_shownDashboard = model.dashboard;
    else if (!m_dashboardPresence.visible(t))
        m_shownDashboard.reset();
    m_unitPresence.set(model.unit.has_value(), t, hover);
    if (model.unit)
        m_shownUnit = model.unit;
    else if (!m_unitPresence.visible(t))
        m_shownUnit.reset();
    // The total rolls whenever it changes.
    if (first)
        m_total.set(model.total, model.totalFont);
    else
        m_total.roll(model.total, model.totalFont, t, reduce);

    // Rich rows load their images as they come on screen.
    QSet<QString> shown;
    // Only rows that the previous model did not show are asked for: going from rows A and B to B
    // and C loads C alone. Without a dashboard the set becomes empty, so the next hover asks for
    // all its rows again.
    QList<std::optional<QUrl>> load;
    if (model.dashboard) {
        for (const RichOrderRow& row : model.dashboard->richRows) {
            shown.insert(row.orderId);
            if (!m_thumbsShown.contains(row.orderId))
                load.append(row.imageURL);
        }
    }
    m_thumbsShown = shown;

    // A held button is forgotten when the new model has no region at its centre; a later release()
    // then does nothing.
    if (m_pressed && !model.hotRegionAt(m_pressed->rect.center()))
        m_pressed.reset();
    // From here on the members hold the new state, which the calls below read instead of the
    // locals.
    m_inputs = std::move(in);
    m_model = std::move(model);
    m_rendered = true;
    // Any refresh may have changed the dashboard's content, so its cached image counts as stale.
    ++m_dashboardRevision;

    reportHit();
    updateArrival();
    damage(true);
    if (m_total.moving(t) || m_width.moving(t) || m_height.moving(t) || m_radius.moving(t)
        || m_shadowOpacity.moving(t) || m_leftContent.moving(t) || m_dashboardPresence.moving(t)
        || m_unitPresence.moving(t))
        m_driver.wake();
    Q_EMIT modelChanged();
    // Loading comes last, when the new state is complete, because Thumbs::changed runs refresh()
    // again.
    for (const std::optional<QUrl>& url : load)
        m_store.thumbs().load(url);
}

void IslandView::reportHit()
{
    // m_lastHit is empty before the first render, so the first rectangle always counts as changed.
    const QRectF frame = m_model.hitRect;
    const bool changed = !m_lastHit || *m_lastHit != frame;
    m_lastHit = frame;
    // During an alert the arrival reports; the frame seen is kept so that the alert's end writes
    // only a changed one.
    if (m_model.alertActive || !changed)
        return;
    // Stored before the callback runs, so that the callback finds the new rectangle in the
    // HitArea.
    m_hit.rect = frame;
    if (m_onHitChange)
        m_onHitChange();
}

// Hands the arrival a full snapshot each time, with or without an active alert. It reads m_inputs
// and m_model, so refresh() calls it after replacing them.
void IslandView::updateArrival()
{
    if (!m_arrival || !m_rendered)
        return;
    ArrivalInputs a;
    a.session = m_inputs.activeAlert;
    a.style = m_store.preferences().orderStyle();
    a.notch = m_notch;
    a.sceneSize = m_sceneSize;
    a.count = m_inputs.countText;
    a.total = m_inputs.totalValue;
    a.currency = m_inputs.currency;
    a.icon = m_inputs.icon;
    a.standing = m_inputs.standing;
    a.reduced = reduced();
    a.idlePose = m_model.idlePose;
    a.actionLabel = m_model.actionLabel;
    a.onGeometry = [this](const QRectF& rect) {
        m_hit.rect = rect;
        if (m_onHitChange)
            m_onHitChange();
    };
    a.onOpen = [this] {
        // Asks the store for the alert at the moment of the click, not when the snapshot was made.
        // The order is held by value, so it outlives the end of the alert.
        if (const std::optional<Order> order = m_store.alert()) {
            m_store.open(*order);
            m_store.finishAlert();
        }
    };
    a.scale = m_hostScale;
    m_arrival->update(a);
}

// Advances everything by one step and returns whether anything still moves.
bool IslandView::frame(double step)
{
    const double t = m_driver.time();
    bool moving = false;
    // advance() stands to the left of || on purpose: the other way round, the first moving value
    // would keep the rest from being advanced.
    for (AnimatedValue* value : {&m_width, &m_height, &m_radius, &m_shadowOpacity, &m_leftContent})
        moving = value->advance(step, t) || moving;
    moving = m_dashboardPresence.advance(step, t) || moving;
    moving = m_unitPresence.advance(step, t) || moving;
    if (!m_dashboardPresence.visible(t))
        m_shownDashboard.reset();
    if (!m_unitPresence.visible(t))
        m_shownUnit.reset();
    m_total.settle(t);
    moving = m_total.moving(t) || moving;
    // Looking at both t - step and t also catches the frame in which a fade ends, so its final
    // colour gets drawn. Rows that have faded back to 0 are removed, while the hovered row, whose
    // target is 1, stays in the hash.
    for (auto it = m_rowHover.begin(); it != m_rowHover.end();) {
        // A row's hover background fading: the dashboard is drawn again.
        if (it->moving(t - step) || it->moving(t))
            ++m_dashboardRevision;
        moving = it->advance(step, t) || moving;
        if (!it->moving(t) && it->target() == 0)
            it = m_rowHover.erase(it);
        else
            ++it;
    }
    // The frame in which everything has come to rest is passed as the last one, which paints the
    // small differences that earlier frames left out.
    damage(false, !moving);
    return moving;
}

// The shadow's reach is added even when no shadow shows. An outline 300 by 100 at (200, 0) gives
// 396 by 156 at (152, 0); nothing is added above it.
QRectF IslandView::idleBounds() const
{
    if (m_model.alertActive)
        return {};
    const QSizeF size = presentedSize();
    return m_model.outlineAt(size.width(), size.height()).adjusted(-shadowMargin, 0, shadowMargin, shadowBelow);
}

QRectF IslandView::drawnBounds() const
{
    if (m_model.alertActive)
        return {};
    const QSizeF size = presentedSize();
    // Uniting the present body with the target one covers the whole way of a hover, whether it
    // grows or shrinks. The shadow's reach is added if the shadow shows now or is about to.
    const QRectF outline = m_model.bodyAt(size.width(), size.height(), m_notch.isPill)
                               .united(m_model.bodyAt(m_width.target(), m_height.target(), m_notch.isPill));
    if (presentedShadowOpacity() <= 0 && m_shadowOpacity.target() <= 0)
        return outline;
    return outline.adjusted(-shadowMargin, 0, shadowMargin, shadowBelow);
}

IslandView::Look IslandView::look() const
{
    const double t = m_driver.time();
    const QSizeF size = presentedSize();
    // Uses the pixel scale of the last paint(), so the wing positions compare with those that were
    // actually drawn.
    const WingLayout wings = m_model.wingsAt(size.width(), m_leftContent.value(t),
                                             m_total.widthAt(t) * m_model.totalScale, m_pixels);
    return {size.width(), size.height(), presentedRadius(), presentedShadowOpacity(), wings.glyph.left(),
            wings.total.left(), dashboardOpacity(), m_shownUnit ? m_unitPresence.opacity(t) : 0};
}

bool IslandView::Look::insideDiffers(const Look& other, bool exactly) const
{
    // These are compared exactly, because the wings start on whole device pixels and a difference
    // is therefore a real step.
    if (leftX != other.leftX || rightX != other.rightX)
        return true;
    if (exactly)
        return dashboard != other.dashboard || unit != other.unit;
    // An opacity by less than half a level of 255 does not show, but text is drawn another way at
    // full opacity than below it.
    const double fade = 0.5 / 255;
    // Half a level is about 0.00196, so 0.500 and 0.501 count as equal, but 0.999 and 1 differ
    // because just one of them is full opacity.
    const auto differs = [fade](double a, double b) { return std::abs(a - b) >= fade || (a == 1) != (b == 1); };
    return differs(dashboard, other.dashboard) || differs(unit, other.unit);
}

bool IslandView::Look::edgeDiffers(const Look& other, double pixels) const
{
    const double eighth = 0.125 / pixels;
    // The body is centred, so each side moves by half the change in width. At 2 pixels a point an
    // eighth is 0.0625 points: the height shows a change from there on, the width only from 0.125.
    return std::abs(width - other.width) / 2 >= eighth || std::abs(height - other.height) >= eighth
        || std::abs(radius - other.radius) >= eighth || std::abs(shadow - other.shadow) >= 0.5 / 255;
}

void IslandView::damage(bool whole, bool last)
{
    const Look now = look();
    const QRectF bounds = idleBounds();
    // Joins the old and the new area, so that what a shrinking island uncovers is cleared. When an
    // alert begins the new bounds are empty and the old area alone is reported.
    const QRectF area = m_lastBounds.isEmpty() ? bounds : (bounds.isEmpty() ? m_lastBounds : m_lastBounds.united(bounds));
    QRegion region(area.toAlignedRect());
    // Where only the edge moved (the end of a spring), the inside stays as it was painted: the
    // body's inside common to both outlines is left out, until what it shows has changed enough.
    const bool insideAsPainted = !whole && !bounds.isEmpty() && !m_lastBounds.isEmpty()
        && !now.insideDiffers(m_paintedInside, last) && !m_total.moving(m_driver.time())
        && m_paintedRevision == m_dashboardRevision;
    // And while the edge has moved by less than an eighth of a device pixel and the shadow has
    // faded by less than half a level since they were painted, there is nothing to see; the last
    // frame paints what is left over.
    if (insideAsPainted && !last && !now.edgeDiffers(m_lastLook, m_pixels))
        return;
    // The early return above leaves m_lastLook as it was, so tiny movements add up until they are
    // worth a repaint. Here the smaller size and the larger radius are taken, so that the part
    // left out lies inside both outlines: for widths 300 and 296 and radii 20 and 22, that is 296
    // and 22.
    if (insideAsPainted) {
        const QRectF common(m_model.outlineAt(std::min(now.width, m_lastLook.width), std::min(now.height, m_lastLook.height)));
        region -= bodyInterior(common, std::max(now.radius, m_lastLook.radius));
    } else {
        // Saved only when the inside is reported as well, so slow fades are measured from what was
        // painted and not from the last frame. After 0.500, an opacity of 0.501 is skipped, but
        // 0.502 is 0.002 away and repaints.
        m_paintedInside = now;
        m_paintedRevision = m_dashboardRevision;
    }
    m_lastBounds = bounds;
    m_lastLook = now;
    if (!region.isEmpty())
        Q_EMIT damaged(region);
}

QSizeF IslandView::presentedSize() const
{
    const double t = m_driver.time();
    return {m_width.value(t), m_height.value(t)};
}

double IslandView::presentedRadius() const
{
    return m_radius.value(m_driver.time());
}

double IslandView::presentedShadowOpacity() const
{
    return std::clamp(m_shadowOpacity.value(m_driver.time()), 0.0, 1.0);
}

double IslandView::dashboardOpacity() const
{
    return m_shownDashboard ? m_dashboardPresence.opacity(m_driver.time()) : 0;
}

// Looks up with constFind, so that asking about a row that was never hovered adds no entry.
double IslandView::rowHover(const QString& orderId) const
{
    const auto it = m_rowHover.constFind(orderId);
    return it == m_rowHover.cend() ? 0 : std::clamp(it->value(m_driver.time()), 0.0, 1.0);
}

// Draws from back to front: shadow, body, wings, dashboard. Everything after the shadow is clipped
// to the region and then to the body.
void IslandView::paint(QPainter& painter, const QRegion& region)
{
    const double t = m_driver.time();
    const bool idle = !m_model.alertActive;
    const QSizeF size = presentedSize();
    const double radius = presentedRadius();
    const QRectF outline = m_model.outlineAt(size.width(), size.height());
    const bool isPill = m_notch.isPill;

    // The shadow: its radius in whole points, so a hover reuses a handful of blurred outlines.
    m_shadow->setHidden(!idle || size.width() <= 0 || size.height() <= 0);
    const QPainterPath& shadowPath = m_shadowOutline.path(NotchShape{bodyEar, std::round(radius), isPill}, outline);
    m_shadow->setPath(shadowPath);
    m_shadow->setShadowPath(shadowPath);
    m_shadow->setShadowOpacity(presentedShadowOpacity());
    m_shadow->setContentsScale(painter.device()->devicePixelRatioF());
    // The body's interior is left out only when the body will be painted over it. During an alert
    // the layer is hidden and nothing follows, so the whole region goes to the renderer to be
    // cleared.
    m_renderer.render(painter, *m_shadow, idle ? region - bodyInterior(outline, radius) : region);
    if (!idle || region.isEmpty())
        return;

    painter.save();
    // Intersecting keeps a clip that the caller has already set on the painter.
    painter.setClipRegion(region, Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QPainterPath& body = m_bodyOutline.path(NotchShape{bodyEar, radius, isPill}, outline);
    painter.fillPath(body, Qt::black);
    painter.setClipPath(body, Qt::IntersectClip);

    // The wings.
    const QTransform device = painter.deviceTransform();
    // The length of one horizontal point in device pixels, which is right under rotation too: a
    // scale of 2 turned by 90 degrees gives hypot(0, 2) = 2. It is kept for look() and damage().
    m_pixels = std::hypot(device.m11(), device.m12());
    const double totalWidth = m_total.widthAt(t) * m_model.totalScale;
    const WingLayout wings = m_model.wingsAt(size.width(), m_leftContent.value(t), totalWidth, m_pixels);
    // A frame that repaints only the edges leaves the wings as they are.
    const double h = m_notch.height;
    // A unit that is still fading out counts as part of the left wing, or its last traces might
    // not be repainted.
    const double leftEnd = m_shownUnit ? wings.unit.x() + m_shownUnit->width() : wings.count.right();
    const QRectF left(QPointF(wings.glyph.left(), 0), QPointF(leftEnd, h));
    const QRectF right(QPointF(m_model.lead ? wings.lead.left() : wings.total.left(), 0),
                       QPointF(m_model.trail ? wings.trail.right() : wings.total.right(), h));
    if (region.intersects(left.toAlignedRect()) || region.intersects(right.toAlignedRect()))
        paintWings(painter, wings, t);

    // The dashboard, clipped by the body as it grows and shrinks.
    const double opacity = dashboardOpacity();
    if (m_shownDashboard && opacity > 0) {
        painter.setOpacity(opacity);
        painter.drawImage(m_shownDashboard->frame.topLeft(), dashboardImage(m_pixels));
    }
    painter.restore();
}

// The model's runs are copied and moved, because their own frames do not follow the animation; the
// positions in wings do.
void IslandView::paintWings(QPainter& painter, const WingLayout& wings, double t)
{
    GlyphRun glyph = m_model.glyph;
    glyph.frame = wings.glyph;
    paintGlyph(painter, glyph);
    TextRun count = m_model.count;
    count.frame.moveLeft(wings.count.left());
    paintText(painter, count);
    if (m_shownUnit) {
        painter.setOpacity(m_unitPresence.opacity(t));
        TextRun unit = *m_shownUnit;
        unit.frame.moveLeft(wings.unit.x());
        paintText(painter, unit);
        // Back to full opacity, or the lead and trail glyphs would fade along with the unit.
        painter.setOpacity(1);
    }
    if (m_model.lead) {
        GlyphRun lead = *m_model.lead;
        lead.frame = wings.lead;
        paintGlyph(painter, lead);
    }
    if (m_model.trail) {
        GlyphRun trail = *m_model.trail;
        trail.frame = wings.trail;
        paintGlyph(painter, trail);
    }
    // The total, clipped to its line.
    painter.save();
    painter.setClipRect(wings.total, Qt::IntersectClip);
    // The origin moves to the left end and middle of the line before scaling, so the glyph offsets
    // below can stay in the font's unscaled size.
    painter.translate(wings.total.left(), wings.total.center().y());
    painter.scale(m_model.totalScale, m_model.totalScale);
    painter.setPen(m_model.totalColor);
    const FontSpec& font = m_total.font();
    // Centres the text on the origin: with ascent 12 and descent 4 the baseline lies 4 below the
    // middle, and the text reaches from -8 to 8.
    const double baseline = (font.ascent() - font.descent()) / 2;
    for (const RollingText::Glyph& g : m_total.frameAt(t)) {
        painter.setOpacity(g.alpha);
        font.draw(painter, QPointF(g.x, baseline + g.dy), g.text);
    }
    painter.restore();
}

// Needs m_shownDashboard to hold a value, which paint() checks first. The image is reused while
// both the revision and the scale match, so a fade only changes the opacity it is drawn with.
const QImage& IslandView::dashboardImage(double scale)
{
    if (m_dashboardImageRevision == m_dashboardRevision && m_dashboardImage.devicePixelRatio() == scale)
        return m_dashboardImage;
    const QRectF frame = m_shownDashboard->frame;
    // Rounded up so that the last partial pixel has room: 301 points at 1.5 are 451.5, so 452
    // pixels.
    const QSize pixels(int(std::ceil(frame.width() * scale)), int(std::ceil(frame.height() * scale)));
    if (m_dashboardImage.size() != pixels)
        m_dashboardImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_dashboardImage.setDevicePixelRatio(scale);
    // On the body's black, so that the image blends as one opaque piece.
    m_dashboardImage.fill(Qt::black);
    QPainter painter(&m_dashboardImage);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(-frame.topLeft());
    // m_pressed is a copy from the time of the press, so the matching region is looked up in the
    // current model.
    const HotRegion* pressed = m_pressed ? m_model.hotRegionAt(m_pressed->rect.center()) : nullptr;
    paintDashboard(painter, *m_shownDashboard, {pressed, [this](const QString& id) { return rowHover(id); }});
    m_dashboardImageRevision = m_dashboardRevision;
    return m_dashboardImage;
}

QImage IslandView::image(double devicePixelRatio)
{
    QImage image(QSize(int(std::ceil(m_sceneSize.width() * devicePixelRatio)),
                       int(std::ceil(m_sceneSize.height() * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRegion(QRectF(QPointF(0, 0), m_sceneSize).toAlignedRect()));
    return image;
}

// Only order rows have a hover background, but each region gives its cursor. During an alert there
// is no region, so a hovered row fades out as if the pointer had left.
std::optional<Qt::CursorShape> IslandView::pointerMoved(QPointF at)
{
    const HotRegion* region = m_model.alertActive ? nullptr : m_model.hotRegionAt(at);
    const QString row = region && region->action == HotRegion::Action::openOrder ? region->orderId : QString();
    if (row != m_hoveredRow) {
        const double t = m_driver.time();
        const Transition fade = Transition::along(Motion::fast());
        // The entry exists already: it was added when the row became hovered, and frame() removes
        // only rows whose target is 0.
        if (!m_hoveredRow.isEmpty())
            m_rowHover[m_hoveredRow].moveTo(0, t, fade);
        if (!row.isEmpty()) {
            // A row entered again while it fades out still has its entry, so it brightens from its
            // present level and not from 0.
            auto it = m_rowHover.find(row);
            if (it == m_rowHover.end())
                it = m_rowHover.insert(row, AnimatedValue(0, 0.001));
            it->moveTo(1, t, fade);
        }
        m_hoveredRow = row;
        m_driver.wake();
    }
    if (region)
        return region->cursor;
    return std::nullopt;
}

void IslandView::pointerLeft()
{
    // A point far outside the canvas hits no region, so leaving takes the same path as moving off
    // a row.
    pointerMoved(QPointF(-1e9, -1e9));
}

bool IslandView::press(QPointF at)
{
    const HotRegion* region = m_model.alertActive ? nullptr : m_model.hotRegionAt(at);
    if (!region || region->action == HotRegion::Action::none)
        return false;
    // A copy, since refresh() replaces the model and its regions while the button is held.
    m_pressed = *region;
    ++m_dashboardRevision;
    damage(true);
    return true;
}

bool IslandView::release(QPointF at)
{
    if (!m_pressed)
        return false;
    // The press is copied and cleared before acting, because the action can change the store and
    // bring on a refresh(). The result is true even when the pointer was let go outside, as the
    // press was taken here.
    const HotRegion pressed = *m_pressed;
    m_pressed.reset();
    ++m_dashboardRevision;
    damage(true);
    if (!m_model.alertActive && pressed.rect.contains(at))
        act(pressed);
    return true;
}

std::optional<HotRegion> IslandView::toolTipAt(QPointF at) const
{
    if (m_model.alertActive)
        return std::nullopt;
    // Regions without a tag are passed over, so one beneath them can still give its own.
    for (const HotRegion& region : m_model.hotRegions) {
        if (region.rect.contains(at) && !region.toolTip.isEmpty())
            return region;
    }
    return std::nullopt;
}

void IslandView::activate(const HotRegion& region)
{
    if (!m_model.alertActive)
        act(region);
}

void IslandView::act(const HotRegion& region)
{
    switch (region.action) {
    case HotRegion::Action::none:
        return;
    case HotRegion::Action::openSettings:
        if (m_onOpenSettings)
            m_onOpenSettings();
        return;
    case HotRegion::Action::openOrders:
        m_store.openOrders();
        return;
    case HotRegion::Action::openOrder:
        // Rows carry only an id, so the order is searched in the inputs of the last refresh. If it
        // is no longer among them, the click does nothing.
        for (const Order& order : m_inputs.lastFive) {
            if (order.id == region.orderId) {
                m_store.open(order);
                return;
            }
        }
        return;
    }
}

} // namespace trelbo
