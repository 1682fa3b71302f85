#pragma once

#include <QPoint>
#include <QtGlobal>
#include <functional>

class QPaintDevice;
class QPainter;
class QRegion;

namespace trelbo {

// Drawing whose raster fills stay on one thread.
//
// Qt 6.4's raster engine splits every fill of more than about a hundred scanlines (and every large
// image scaling or conversion) into segments for Qt's global thread pool and waits for them,
// unless it runs on a thread of that pool itself: from the GUI thread one frame of the island
// costs dozens of thread hand-overs (measured on one core at pixel ratio 2: a third of a frame's
// CPU time in scheduling, and 25 to 290 context switches a frame). Qt offers no other switch.
//
// So drawing runs on the painting thread: one thread of Qt's global pool, taken for the whole run
// when first needed and kept (it never expires, so its fonts and glyph caches stay), that draws
// while the caller waits: one hand-over a frame. Painting a widget from another thread is not
// supported, so a widget is drawn into the image Qt paints it into (its backing store's, or a
// grab's); anything else is drawn in place. Without an application object (or once it is going
// down) everything runs in place.
namespace SerialPainting {

// Runs `draw` on the painting thread while the caller waits; in place when the caller is already
// on a thread of Qt's pool.
void run(const std::function<void()>& draw);

// Paints `region` (the widget's coordinates) of a widget from its paint event: `redirected` and
// `offset` are QWidget::redirected()'s answer, where Qt paints the widget now. Into an image that
// no painter holds (a backing store's), on the painting thread, with a painter translated by
// minus the offset; anywhere else (a grab, which Qt draws through one shared painter, a pixmap)
// with a painter on the widget, in place. The painter is clipped to `region`.
void paintWidget(QPaintDevice& widget, QPaintDevice* redirected, QPoint offset, const QRegion& region,
                 const std::function<void(QPainter&)>& paint);

// On the painting thread: a number for its current run (it starts anew with each application
// object); elsewhere 0. What a thread keeps for its own drawing (fonts' shaped texts) is kept per run.
quint64 paintingThreadRun();

} // namespace SerialPainting
} // namespace trelbo
