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
// So drawing runs on the painting thread: a task on a thread of Qt's global pool, started when
// first needed, that draws while the caller waits (one hand-over a frame) and keeps its thread
// while frames keep coming, so that its fonts and shaped texts stay. It never holds back what else
// uses the pool: it starts at once even on a full pool, counts as idle while it waits between
// frames (whatever maximum is set later), returns half a second after its last frame (a wait for
// the pool's tasks ends then) and leaves the pool as it found it, but that the pool keeps its idle
// threads for good (a thread made for a frame would wait while another thread loads a library).
// Painting a widget from another thread is not supported, so a widget is drawn into the image Qt
// paints it into (its backing store's); anything else is drawn in place. Without an application
// object (or once it is going down) everything runs in place.
namespace SerialPainting {

// Runs `draw` on the painting thread while the caller waits; in place when the caller is already
// on a thread of Qt's pool.
void run(const std::function<void()>& draw);

// Paints `region` (the widget's coordinates) of a widget from its paint event: `redirected` and
// `offset` are QWidget::redirected()'s answer, where Qt paints the widget now. Into an image whose
// paint engine nobody holds (a backing store's), on the painting thread, with a painter translated
// by minus the offset; anywhere else with a painter on the widget, in place: a grab, which Qt draws
// through one painter it shares with every widget, and a pixmap's image, which shares its engine
// with the pixmap's painter (a graphics effect draws its widget into one): a second painter on an
// engine that another holds would end it under that one. The painter is clipped to `region`.
void paintWidget(QPaintDevice& widget, QPaintDevice* redirected, QPoint offset, const QRegion& region,
                 const std::function<void(QPainter&)>& paint);

// On the painting thread: a number for its current run (each start of the painting thread has its
// own, and it may start on another thread of the pool); elsewhere 0. What a thread keeps for its
// own drawing (fonts' shaped texts) is kept per run.
quint64 paintingThreadRun();

} // namespace SerialPainting
} // namespace trelbo
