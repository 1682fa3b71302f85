#pragma once

// What the benchmark programs share: times written in milliseconds, the process's CPU time, and
// the island's canvas.

#include <QImage>
#include <QtGlobal>
#include <QString>
#include <charconv>
#include <ctime>

namespace trelbo::bench {

// Offscreen unless the caller chose a platform: the figures must not depend on a display. Call
// before the application object is made.
inline void offscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Three decimals, locale-free.
inline QString milliseconds(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr;
    return QString::fromLatin1(buffer, end - buffer);
}

// The CPU time of the whole process (its worker threads too), in milliseconds: on a shared
// machine it leaves out the time other processes take from the core.
inline double processMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A clear image of the island's canvas, 720 × 760 points, at a pixel ratio.
inline QImage canvas(double ratio)
{
    QImage image(QSize(int(720 * ratio), int(760 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace trelbo::bench
