#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace trelbo {

// One screen as the windowing system reports it, in logical pixels with y downwards.
struct ScreenInfo {
    QString connector;    // the output's name: "eDP-1", "HDMI-1", "XWAYLAND0"
    QString manufacturer; // from the EDID; empty when unknown
    QString model;        // the EDID's monitor name; empty when unknown
    QString serial;       // the EDID's serial number; empty when unknown
    QRectF geometry;      // the whole screen; empty for a placeholder without an output
    QRectF available;     // without panels and docks
    double dpr = 1;       // device pixels per logical pixel
    // A camera housing cut into the top edge: its height and the usable widths left and right of
    // it. No Linux display reports one today.
    double safeTop = 0;
    std::optional<double> auxLeft;
    std::optional<double> auxRight;
};

// Where the list of screens comes from; tests hand in their own.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The screens, the primary one first.
    virtual QList<ScreenInfo> screens() const = 0;
};

// The screens of the running QGuiApplication, read anew on every call: the primary screen, then
// the others in Qt's order.
class QtScreenSource final : public ScreenSource {
public:
    QList<ScreenInfo> screens() const override;
};

} // namespace trelbo
