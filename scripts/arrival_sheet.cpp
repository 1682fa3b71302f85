// Writes sheets of arrival frames into a folder, for a look by eye: the sample alert of the tests
// (a test order of €129.00; 11 orders and €1,234 before it, 12 and €1,363 after).
//
// Usage: arrival_sheet <output folder>   (the arrival_sheet build target runs it into arrival-sheet/)
// One PNG per style and display (<style>-pill.png, <style>-notch.png, <style>-reduced.png): a column
// of frames at 0.05, 0.3, 0.6, 1.0 and 1.6 s, the total's roll (0.12 and 0.3 s after it ticks),
// the collapse plus 0.05 and 0.4 s, and the end, each the top 300 points of the canvas at ratio 2
// over a mid-grey ground (to show the island's edges and what lies outside it), with the time
// written at the left.

#include "arrival/arrival_fixture.h"
#include "arrival/timeline/alert_frame.h"
#include "visual/fonts.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>
#include <charconv>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

constexpr double ratio = 2;
constexpr double band = 300;

QString seconds(double t)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::fixed, 2).ptr;
    return QString::fromLatin1(buffer, end - buffer) + u" s"_s;
}

void sheet(const QString& folder, OrderStyle style, NotchGeometry notch, bool reduced, const QString& suffix)
{
    ManualClock wall;
    double media = 1000;
    QWidget host;
    OrderArrivalSurface surface(&host, BrandMark::image(), [&] { return media; });
    ArrivalInputs inputs = inputsFor(alertOf(style, wall.now()), notch);
    inputs.reduced = reduced;
    surface.configure(inputs);

    const double c = collapseAt(style);
    const double tick = AlertFrame(*surface.session(), 0, reduced).tickAt();
    const double times[] = {0.05, 0.3, 0.6, 1.0, 1.6, tick + 0.12, tick + 0.3, c + 0.05, c + 0.4, duration(style)};
    const int rows = int(std::size(times));
    QImage out(QSize(int(720 * ratio), int(band * ratio * rows)), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(QColor(128, 128, 128));
    QPainter painter(&out);
    for (int i = 0; i < rows; ++i) {
        media = 1000 + times[i];
        surface.render(times[i]);
        QImage frame(QSize(int(720 * ratio), int(760 * ratio)), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter framePainter(&frame);
        surface.paint(framePainter, QRect(0, 0, 720, 760));
        framePainter.end();
        painter.drawImage(QRectF(0, band * i, 720, band), frame, QRectF(0, 0, 720 * ratio, band * ratio));
        painter.setPen(Qt::white);
        painter.setFont(mono(12, QFont::Normal).font());
        painter.drawText(QPointF(8, band * i + 20), seconds(times[i]));
        painter.setPen(QColor(90, 90, 90));
        painter.drawLine(QPointF(0, band * (i + 1) - 0.5), QPointF(720, band * (i + 1) - 0.5));
    }
    painter.end();
    out.save(QDir(folder).filePath(id(style).toString() + u'-' + suffix + u".png"_s));
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: arrival_sheet <output folder>\n";
        return 2;
    }
    FontKit::registerFonts();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (OrderStyle style : allCases<OrderStyle>()) {
        sheet(folder, style, NotchGeometry::pill(), false, u"pill"_s);
        sheet(folder, style, NotchGeometry{185, 32, false}, false, u"notch"_s);
        sheet(folder, style, NotchGeometry::pill(), true, u"reduced"_s);
    }
    return 0;
}
