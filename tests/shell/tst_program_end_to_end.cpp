#include "account_harness.h"
#include "platform/user_defaults.h"
#include "platform/xdg_paths.h"
#include "support/program_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace Qt::StringLiterals;

namespace {

// Where the island's panel stands on the test's 1920 × 1080 screen without a window manager: the
// pill's canvas, 8 pixels under the top; the island itself and its alerts keep to the top of it,
// above the setup guide's window. At rest the window is only as tall as the pill and its margin.
const QRect panelArea(600, 8, 720, 760);
constexpr int restingPanelHeight = 39;
const QRect islandArea(600, 8, 720, 200);
// The flood style fills a large part of the island with green.
constexpr int floodPixels = 2000;

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

// The X server as the test sees it, on a connection of its own.
class Screen {
public:
    Screen() : m_c(xcb_connect(nullptr, nullptr)), m_root(xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root) {}
    ~Screen() { xcb_disconnect(m_c); }

    // Strongly green pixels in `area` of the screen as shown.
    int greenPixels(const QRect& area) const
    {
        const auto image = owned(xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
                          quint16(area.width()), quint16(area.height()), ~0u),
            nullptr));
        if (!image || image->depth != 24)
            return -1;
        const quint8* data = xcb_get_image_data(image.get());
        const int pixels = xcb_get_image_data_length(image.get()) / 4;
        int green = 0;
        for (int i = 0; i < pixels; ++i) {
            const int b = data[4 * i], g = data[4 * i + 1], r = data[4 * i + 2];
            if (g > 150 && g > r + 60 && g > b + 40)
                ++green;
        }
        return green;
    }

    // Whether the top-level window titled `title` is mapped; none when there is no such window.
    std::optional<bool> mapped(const QString& title) const
    {
        const auto tree = owned(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto name = owned(xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr));
            if (!name)
                continue;
            const QString text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                                                   xcb_get_property_value_length(name.get()));
            if (text != title)
                continue;
            const auto attributes = owned(xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
            return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        }
        return std::nullopt;
    }

    // The height of the viewable window in the panel's place and width; none when there is none.
    std::optional<int> panelHeight() const
    {
        const auto tree = owned(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const auto geometry = owned(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, children[i]), nullptr));
            const auto attributes = owned(xcb_get_window_attributes_reply(
                m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
            if (geometry && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && QPoint(geometry->x, geometry->y) == panelArea.topLeft() && geometry->width == panelArea.width())
                return geometry->height;
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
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
        // Sound decoding (FFmpeg and the libraries it brings) and the audio output (Qt Multimedia
        // and the sound server's libraries) are loaded only for a sound.
        QVERIFY(!maps(program.process.processId(), u"trelbo_codec.so"));
        QVERIFY(!maps(program.process.processId(), u"libavcodec.so"));
        QVERIFY(!maps(program.process.processId(), u"trelbo_sound_output.so"));
        QVERIFY(!maps(program.process.processId(), u"libQt6Multimedia.so"));

        const NativeEvent event = samples::event(4, h.now() - 500);
        h.stream.append(event);
        FakeSocket* socket = h.fake.sockets().first();
        socket->sendText(QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
        // Seen while it plays, on the whole canvas.
        QTRY_VERIFY_WITH_TIMEOUT(screen.greenPixels(islandArea) >= floodPixels
                                     && screen.panelHeight() == std::optional(panelArea.height()),
                                 30'000);
        // The alert's sound was decoded (though no sound server plays it) before the alert showed,
        // and its decoder let go again.
        QVERIFY(!maps(program.process.processId(), u"trelbo_codec.so"));
        QVERIFY(!maps(program.process.processId(), u"libavcodec.so"));
        // The output was loaded to play it, and stays.
        QVERIFY(maps(program.process.processId(), u"trelbo_sound_output.so"));

        // Later launches hand over and leave: the settings, then the setup guide again.
        Program settings(h.origin(), {u"--settings"_s});
        QVERIFY(settings.process.waitForFinished(5'000));
        QCOMPARE(settings.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Trelbo Settings"_s), std::optional(true), 5'000);

        // Answered at once, whatever the running copy's windows take: a copy that got no answer
        // says so and exits with 1.
        Program resume(h.origin(), {u"trelbo://resume"_s});
        QVERIFY(resume.process.waitForFinished(30'000));
        QCOMPARE(resume.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(resume.process.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(screen.mapped(u"Set up Trelbo"_s), std::optional(true), 5'000);
        // Closed: unmapped, or its native window gone.
        QTRY_VERIFY_WITH_TIMEOUT(screen.mapped(u"Trelbo Settings"_s) != std::optional(true), 5'000);
        QCOMPARE(program.process.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(ProgramEndToEnd)

#include "tst_program_end_to_end.moc"
