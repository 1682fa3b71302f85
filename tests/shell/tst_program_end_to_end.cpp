#include "account_harness.h"
#include "platform/user_defaults.h"
#include "platform/xdg_paths.h"
#include "support/paint_warnings.h"
#include "support/program_process.h"
#include "support/x11_probe.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <optional>
#include <string>

#include <xcb/xcb.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

// Where the island's panel stands on the test's 1920 × 1080 screen without a window manager: the
// pill's canvas, 8 pixels under the top; the island itself and its alerts keep to the top of it,
// above the setup guide's window. The island's window is no larger than what the island draws and
// takes there: at rest only the pill and its margin.
const QRect panelArea(600, 8, 720, 760);
constexpr int restingPanelHeight = 38;
const QRect islandArea(600, 8, 720, 200);
// The flood style fills a large part of the island with green.
constexpr int floodPixels = 2000;

// The X server as the test sees it, on a connection of its own.
class Screen {
public:
    // Strongly green pixels in `area` of the screen as shown.
    int greenPixels(const QRect& area) const
    {
        const QImage image = m_probe.image(area);
        if (image.isNull())
            return -1;
        int green = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
                if (g > 150 && g > r + 60 && g > b + 40)
                    ++green;
            }
        }
        return green;
    }

    // Whether the top-level window titled `title` is mapped; none when there is no such window.
    std::optional<bool> mapped(const QString& title) const
    {
        for (const xcb_window_t window : m_probe.stacking()) {
            if (m_probe.text(window, "WM_NAME") == title.toUtf8())
                return m_probe.viewable(window);
        }
        return std::nullopt;
    }

    // The height of the viewable window at the top centre of the panel's place, within it; none
    // when there is none.
    std::optional<int> panelHeight() const
    {
        for (const xcb_window_t window : m_probe.stacking()) {
            const QRect rect = m_probe.rectOnScreen(window);
            if (m_probe.viewable(window) && rect.top() == panelArea.top() && panelArea.contains(rect)
                && std::abs(rect.center().x() - panelArea.center().x()) <= 1)
                return rect.height();
        }
        return std::nullopt;
    }

private:
    test::X11Probe m_probe;
};

// Runs the program with the test's environment and the fake's origin.
struct Program : test::ProgramProcess {
    Program(const QString& origin, const QStringList& arguments)
        : ProgramProcess(QStringLiteral(TRELBO_PROGRAM), arguments, {{u"TRELBO_TEST_API_ORIGIN"_s, origin}})
    {
    }
};

// Whether a running process has a file mapped whose name starts so.
bool maps(qint64 pid, QStringView name)
{
    QFile file(u"/proc/"_s + QString::fromStdString(std::to_string(pid)) + u"/maps"_s);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains('/' + name.toUtf8());
}

} // namespace

// The real program, started as a user starts it, against the loopback fake service with a saved,
// paired session in a real keyring, on an X server of the test's own and without a sound server.
class ProgramEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void liveOrderReachesTheIsland()
    {
        Harness h(false);
        const QString key = h.keepPairedSessionInKeyring();
        // The guide opens on its live step, its test alert already seen: no alert of its own.
        UserDefaults(xdgConfigHome(), u"dev.trelbo.mac"_s).set(u"setupTestedScope"_s, key);

        Screen screen;
        Program program(h.origin(), {});
        QVERIFY(program.process.waitForStarted());
        QVERIFY(h.fake.waitForSockets(1, 30'000));
        QTRY_COMPARE_WITH_TIMEOUT(screen.panelHeight(), std::optional(restingPanelHeight), 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Set up Trelbo"_s), std::optional(true), 10'000);

        QVERIFY(h.send(0, h.ready()));
        // The program has taken the ready frame once it fetches the records it points to; the
        // hour-old orders those hold play no alert.
        QVERIFY(h.fake.waitForRequests(u"/api/native/records"_s, 1, 30'000));
        QVERIFY(screen.greenPixels(islandArea) < floodPixels);
        // Sound decoding (FFmpeg and the libraries it brings) and the audio output (the sound
        // server's client library) are loaded only for a sound.
        QVERIFY(!maps(program.process.processId(), u"trelbo_codec.so"));
        QVERIFY(!maps(program.process.processId(), u"libavcodec.so"));
        QVERIFY(!maps(program.process.processId(), u"trelbo_sound_output.so"));
        QVERIFY(!maps(program.process.processId(), u"libpulse.so"));

        const NativeEvent event = samples::event(4, h.now() - 500);
        h.stream.append(event);
        FakeSocket* socket = h.fake.sockets().first();
        socket->sendText(QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
        // Seen while it plays, the window grown for it.
        QTRY_VERIFY_WITH_TIMEOUT(screen.greenPixels(islandArea) >= floodPixels
                                     && screen.panelHeight().value_or(0) > restingPanelHeight,
                                 30'000);
        // The alert's sound is decoded (though no sound server plays it) away from the main
        // thread as the alert plays, and its decoder let go again; the output is loaded to play
        // it, and stays.
        QTRY_VERIFY_WITH_TIMEOUT(maps(program.process.processId(), u"trelbo_sound_output.so"), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!maps(program.process.processId(), u"trelbo_codec.so"), 30'000);
        QVERIFY(!maps(program.process.processId(), u"libavcodec.so"));

        // Later launches hand over and leave: the settings, then the setup guide again.
        Program settings(h.origin(), {u"--settings"_s});
        QVERIFY(settings.process.waitForFinished(30'000));
        QCOMPARE(settings.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Trelbo Settings"_s), std::optional(true), 30'000);

        // Answered at once, whatever the running copy's windows take: a copy that got no answer
        // says so and exits with 1.
        Program resume(h.origin(), {u"trelbo://resume"_s});
        QVERIFY(resume.process.waitForFinished(30'000));
        QCOMPARE(resume.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(resume.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Set up Trelbo"_s), std::optional(true), 30'000);
        // Closed: unmapped, or its native window gone.
        QTRY_VERIFY_WITH_TIMEOUT(screen.mapped(u"Trelbo Settings"_s) != std::optional(true), 30'000);

        // A link too long for the hand-over is left out, as a first copy leaves it out: the rest
        // of the launch is handed over, and the later copy leaves with success.
        Program longLink(h.origin(), {u"--settings"_s, u"trelbo://setup?shop="_s + QString(5000, u'a')});
        QVERIFY(longLink.process.waitForFinished(30'000));
        QCOMPARE(longLink.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Trelbo Settings"_s), std::optional(true), 30'000);
        QCOMPARE(program.process.state(), QProcess::Running);
        // Its windows, the island's and the settings' with its preview, drew without a painting
        // warning.
        QCOMPARE(test::paintingWarningsIn(program.errorOutput()), QStringList());
    }
};

QTEST_GUILESS_MAIN(ProgramEndToEnd)

#include "tst_program_end_to_end.moc"
