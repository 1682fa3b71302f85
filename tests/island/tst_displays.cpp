/*
 * Checks how connected screens become displays with ids, names and notches, how one display is
 * chosen, and where the island sits on it. Most tests hand made-up screen data to
 * IslandDisplay::connected or build displays by hand, so they need no real monitors; one reads the
 * running application's screens. The chosen display then goes to IslandPlacement, whose frame,
 * scale and hit testing are compared with worked numbers. The last tests drive DisplayPreferences
 * over a UserDefaults file in a temporary directory, covering the stored id, the display list and
 * the resulting placement together. Each test builds its own state, so they may run in any order.
 */
#include "island/display_preferences.h"
#include "island/island_display.h"
#include "island/island_placement.h"
#include "platform/file_io.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace trelbo;
using namespace Qt::StringLiterals;

// Lets these values travel through the test tables of addColumn and QFETCH. The macro specialises
// a Qt template, so it stands at global scope, with qualified names.
Q_DECLARE_METATYPE(trelbo::IslandDisplay)
Q_DECLARE_METATYPE(trelbo::NotchGeometry)

namespace {

// Supplies a fixed screen list in place of the window system. The order matters: connected() takes
// the first entry as the primary screen.
class FakeScreens final : public ScreenSource {
public:
    explicit FakeScreens(QList<ScreenInfo> screens) : m_screens(std::move(screens)) {}
    QList<ScreenInfo> screens() const override { return m_screens; }

private:
    QList<ScreenInfo> m_screens;
};

// Builds a screen with a manufacturer but, by default, no model or serial, which is the case where
// the id has to come from the connector. Every screen gets the same geometry, so a test that
// depends on position or density must overwrite those fields.
ScreenInfo screen(const QString& connector, const QString& model = {}, const QString& serial = {},
                  const QString& manufacturer = u"DEL"_s)
{
    ScreenInfo info;
    info.connector = connector;
    info.manufacturer = manufacturer;
    info.model = model;
    info.serial = serial;
    info.geometry = QRectF(0, 0, 1920, 1080);
    info.available = QRectF(0, 25, 1920, 1055);
    return info;
}

// The screen source is a temporary that ends with this statement; callers work on the returned
// list alone.
QList<IslandDisplay> connected(const QList<ScreenInfo>& screens)
{
    return IslandDisplay::connected(FakeScreens(screens));
}

// Makes a display for tests of the choice between displays, where the id and the three flags
// matter. The name repeats the id, and the rectangles are the same for each display.
IslandDisplay display(const QString& id, bool primary, bool builtIn, bool notched)
{
    IslandDisplay d;
    d.id = id;
    d.name = id;
    d.frame = QRectF(0, 0, 1512, 982);
    d.visibleFrame = QRectF(0, 32, 1512, 950);
    d.isPrimary = primary;
    d.isBuiltIn = builtIn;
    d.notch = notched ? NotchGeometry{185, 32, false} : NotchGeometry::pill();
    return d;
}

// Makes a display for geometry tests. It is marked primary and not built-in even when a notch is
// passed, so notchDisplay shows that placement follows the notch and not the built-in flag.
IslandDisplay onScreen(QRectF frame, QRectF visible, double backingScale, NotchGeometry notch = NotchGeometry::pill())
{
    IslandDisplay d = display(u"session-X"_s, true, false, false);
    d.frame = frame;
    d.visibleFrame = visible;
    d.backingScale = backingScale;
    d.notch = notch;
    return d;
}

const IslandDisplay notchDisplay = onScreen({0, 0, 1512, 982}, {0, 32, 1512, 950}, 2, NotchGeometry{185, 32, false});
const IslandDisplay fullHD = onScreen({0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1);
// The visible height of 600 is less than the canvas height of 760, so this display and the next
// force the island to shrink. They differ only in backing scale, which sets the grid that the
// origin is rounded to.
const IslandDisplay small = onScreen({0, 0, 800, 625}, {0, 25, 800, 600}, 1);
const IslandDisplay smallSharp = onScreen({0, 0, 800, 625}, {0, 25, 800, 600}, 2);
const IslandDisplay rightOfPrimary = onScreen({1920, 0, 1920, 1080}, {1920, 30, 1920, 1050}, 1);

// Written out, not computed, so a change in how ids are derived fails the test instead of changing
// both sides of the comparison.
const QString dellId = u"C0F5766D-7710-57A7-B97E-D28792D28E28"_s;

// Reads the file itself, not the UserDefaults object, so a value counts as stored only once it is
// on disk. Content that does not parse as a JSON object gives an empty object. The read is capped
// at 1 MiB.
QJsonObject stored(const UserDefaults& defaults)
{
    return QJsonDocument::fromJson(readCapped(defaults.filePath(), 1 << 20).bytes).object();
}

} // namespace

class DisplaysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An id identifies the monitor when it reports a serial no other connected monitor shares.
    // Otherwise it is "session-" plus the connector, which holds only while the monitor stays on
    // that port.
    void ids()
    {
        const ScreenInfo dell = screen(u"HDMI-1"_s, u"DELL U2720Q"_s, u"ABC123"_s);
        // Stored choices name displays by this id: it must never change for a monitor.
        QCOMPARE(connected({dell}).first().id, dellId);

        // The same monitor on another port, beside another display.
        ScreenInfo moved = dell;
        moved.connector = u"DP-2"_s;
        QCOMPARE(connected({screen(u"eDP-1"_s), moved}).at(1).id, dellId);

        // One changed character in the serial must give a different id, or two monitors of the
        // same model would share a stored choice.
        ScreenInfo other = dell;
        other.serial = u"ABC124"_s;
        QCOMPARE(connected({other}).first().id, u"7C348B2B-ED5D-5F1D-82D4-DBEF6CC6F324"_s);

        // Manufacturer and model alone are not enough for a lasting id, since two monitors of one
        // model would have both in common.
        QCOMPARE(connected({screen(u"HDMI-1"_s, u"DELL U2720Q"_s)}).first().id, u"session-HDMI-1"_s);

        // Two monitors reporting one serial cannot keep it.
        const QList<IslandDisplay> twins = connected({dell, moved, screen(u"eDP-1"_s, {}, u"LAPTOP1"_s)});
        // Both twins lose the serial-based id, not just the second, so neither can be taken for
        // the stored monitor. The laptop panel in the same list keeps its own: 36 characters, a
        // UUID without braces.
        QCOMPARE(twins.at(0).id, u"session-HDMI-1"_s);
        QCOMPARE(twins.at(1).id, u"session-DP-2"_s);
        QCOMPARE(twins.at(2).id.size(), 36);
        QVERIFY(!twins.at(2).id.startsWith(u"session-"));
    }

    // A model name used by one screen would stand alone; a repeated one gets its connector in
    // brackets, and a screen without a model is named by its connector. The "%2" in a model must
    // survive as plain text: filling a pattern with one arg() call after another would put the
    // connector in its place.
    void names()
    {
        const QList<IslandDisplay> displays =
            connected({screen(u"HDMI-1"_s, u"DELL U2720Q"_s), screen(u"DP-2"_s, u"DELL U2720Q"_s), screen(u"eDP-1"_s),
                       screen(u"DP-3"_s, u"Odd %2 name"_s), screen(u"DP-4"_s, u"Odd %2 name"_s)});
        QStringList names;
        for (const IslandDisplay& d : displays)
            names.append(d.name);
        QCOMPARE(names, (QStringList{u"DELL U2720Q (HDMI-1)"_s, u"DELL U2720Q (DP-2)"_s, u"eDP-1"_s,
                                     u"Odd %2 name (DP-3)"_s, u"Odd %2 name (DP-4)"_s}));
    }

    // The connector's name decides whether a panel is built in. The lower-case "dsi-1" row
    // requires matching that ignores case, and the "XWAYLAND0" row is a name that must not match.
    void builtIn_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("eDP-1") << u"eDP-1"_s << true;
        QTest::newRow("LVDS1") << u"LVDS1"_s << true;
        QTest::newRow("dsi-1") << u"dsi-1"_s << true;
        QTest::newRow("HDMI-1") << u"HDMI-1"_s << false;
        QTest::newRow("XWAYLAND0") << u"XWAYLAND0"_s << false;
    }

    void builtIn()
    {
        QFETCH(QString, connector);
        QTEST(connected({screen(connector)}).first().isBuiltIn, "builtIn");
    }

    // The primary screen comes first; Qt's placeholder for "no screen" has no geometry.
    void orderAndPlaceholders()
    {
        ScreenInfo placeholder = screen(u"placeholder"_s);
        placeholder.geometry = QRectF();
        ScreenInfo sharp = screen(u"DP-2"_s);
        sharp.geometry = QRectF(1920, 0, 1280, 800);
        sharp.available = QRectF(1920, 30, 1280, 770);
        sharp.dpr = 2;

        // The placeholder is dropped from the middle of the list, and the screen after it keeps
        // its own rectangles and density: a dpr of 2 becomes a backing scale of 2.
        const QList<IslandDisplay> displays = connected({screen(u"HDMI-1"_s), placeholder, sharp});
        QCOMPARE(displays.size(), 2);
        QCOMPARE(displays.at(0).id, u"session-HDMI-1"_s);
        QVERIFY(displays.at(0).isPrimary);
        QVERIFY(!displays.at(1).isPrimary);
        QVERIFY(exactlyEqual(displays.at(1).frame, sharp.geometry));
        QVERIFY(exactlyEqual(displays.at(1).visibleFrame, sharp.available));
        QCOMPARE(displays.at(1).backingScale, 2.0);

        // Being primary is settled by the place in the source's list before placeholders are
        // dropped. The remaining screen moves up to first place here but does not become primary.
        const QList<IslandDisplay> withoutPrimary = connected({placeholder, sharp});
        QCOMPARE(withoutPrimary.size(), 1);
        QVERIFY(!withoutPrimary.first().isPrimary);
    }

    // The notch width is what the two side areas leave of the screen: 1512 − 660 − 667 = 185, and
    // its height is the safe area's 32. If either side is missing or the safe area is 0, the
    // display gets the pill instead.
    void notch_data()
    {
        QTest::addColumn<double>("safeTop");
        QTest::addColumn<std::optional<double>>("left");
        QTest::addColumn<std::optional<double>>("right");
        QTest::addColumn<NotchGeometry>("notch");
        QTest::newRow("camera housing") << 32.0 << std::optional(660.0) << std::optional(667.0)
                                        << NotchGeometry{185, 32, false};
        QTest::newRow("one side only") << 32.0 << std::optional(660.0) << std::optional<double>() << NotchGeometry::pill();
        QTest::newRow("no safe area") << 0.0 << std::optional(660.0) << std::optional(667.0) << NotchGeometry::pill();
    }

    void notch()
    {
        QFETCH(double, safeTop);
        QFETCH(std::optional<double>, left);
        QFETCH(std::optional<double>, right);
        ScreenInfo info = screen(u"eDP-1"_s);
        info.geometry = QRectF(0, 0, 1512, 982);
        info.safeTop = safeTop;
        info.auxLeft = left;
        info.auxRight = right;
        QTEST(connected({info}).first().notch, "notch");
    }

    // The rows fix the order of choice: the stored id if connected, then a built-in display with a
    // notch, then the primary, then the first in the list. An empty list gives no display, even
    // with a stored id.
    void resolve_data()
    {
        QTest::addColumn<QList<IslandDisplay>>("displays");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("chosen"); // empty: none

        const IslandDisplay external = display(u"external"_s, true, false, false);
        const IslandDisplay notched = display(u"notched"_s, false, true, true);
        const IslandDisplay laptop = display(u"laptop"_s, false, true, false);
        const IslandDisplay other = display(u"other"_s, false, false, false);
        QTest::newRow("built-in notch beats external primary") << QList{external, notched} << QString() << u"notched"_s;
        QTest::newRow("built-in without notch does not") << QList{external, laptop} << QString() << u"external"_s;
        QTest::newRow("lid closed") << QList{external} << QString() << u"external"_s;
        QTest::newRow("stored id wins") << QList{external, notched, other} << u"other"_s << u"other"_s;
        QTest::newRow("missing id falls back") << QList{external, notched} << u"gone"_s << u"notched"_s;
        QTest::newRow("no primary: the first") << QList{other, laptop} << QString() << u"other"_s;
        QTest::newRow("no displays") << QList<IslandDisplay>() << u"other"_s << QString();
    }

    void resolve()
    {
        QFETCH(QList<IslandDisplay>, displays);
        QFETCH(QString, preferred);
        QFETCH(QString, chosen);
        const std::optional<IslandDisplay> resolved = IslandDisplay::resolve(displays, preferred);
        // QCOMPARE leaves the function when it fails, so the id below is read only when a result
        // is both expected and present.
        QCOMPARE(resolved.has_value(), !chosen.isEmpty());
        if (resolved)
            QCOMPARE(resolved->id, chosen);
    }

    // The island is centred across the display. With a notch it starts at the display's top edge;
    // otherwise 8 below the visible area's top, as in 25 + 8 = 33. On the small display 600 − 2 ×
    // 8 = 584 is left for a height of 760, so the scale is 584/760 and the width about 553.3. The
    // origin (800 − 553.3) / 2 ≈ 123.4 rounds to 123 on a grid of whole points and to 123.5 on one
    // of halves.
    void placement_data()
    {
        QTest::addColumn<IslandDisplay>("display");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("window");
        const double s = 584.0 / 760.0;
        QTest::newRow("notch hangs from the top centre")
            << notchDisplay << QRectF(396, 0, 720, 760) << 1.0 << QRect(396, 0, 720, 760);
        QTest::newRow("pill under the top panel") << fullHD << QRectF(600, 33, 720, 760) << 1.0 << QRect(600, 33, 720, 760);
        QTest::newRow("display right of the primary")
            << rightOfPrimary << QRectF(2520, 38, 720, 760) << 1.0 << QRect(2520, 38, 720, 760);
        QTest::newRow("small display") << small << QRectF(123, 33, 720 * s, 584) << s << QRect(123, 33, 554, 584);
        QTest::newRow("small display, device grid of 2")
            << smallSharp << QRectF(123.5, 33, 720 * s, 584) << s << QRect(123, 33, 554, 584);
    }

    // The window must have whole coordinates, so it is the frame rounded outwards: 123.5 to about
    // 676.8 becomes 123 to 677, 554 wide. canvasOffset() gives back what the rounding took, here
    // 0.5 across, and drawing by it keeps the canvas on the device grid.
    void placement()
    {
        QFETCH(IslandDisplay, display);
        QFETCH(QRectF, frame);
        QFETCH(double, scale);
        const IslandPlacement placement(display);
        // Origins sit exactly on the device grid.
        QCOMPARE(placement.frame.x(), frame.x());
        QCOMPARE(placement.frame.y(), frame.y());
        QCOMPARE(placement.frame.width(), frame.width());
        QCOMPARE(placement.frame.height(), frame.height());
        // QCOMPARE allows doubles a small relative difference, so the origin is compared again
        // with ==.
        QVERIFY(placement.frame.x() == frame.x() && placement.frame.y() == frame.y());
        QCOMPARE(placement.scale, scale);
        QTEST(placement.window(), "window");
        QCOMPARE(placement.canvasOffset(), placement.frame.topLeft() - QPointF(placement.window().topLeft()));
        QVERIFY(placement.display == display);
    }

    void equalityIsExact()
    {
        IslandPlacement nudged(fullHD);
        QVERIFY(nudged == IslandPlacement(fullHD));
        nudged.frame.moveLeft(nudged.frame.x() + 1e-9);
        QVERIFY(!(nudged == IslandPlacement(fullHD)));
        IslandDisplay moved = fullHD;
        // Qt's own == for QRectF tolerates a relative difference of about 1e-12. On a height of
        // 1055 a change of 1e-9 falls within that, so a display comparison built on it would miss
        // this move.
        moved.visibleFrame.setHeight(moved.visibleFrame.height() - 1e-9);
        QVERIFY(!(moved == fullHD));
    }

    // The clickable area is the hit rectangle widened by 2 canvas points and cut to the frame. The
    // body spans x 280 to 440, so the margin reaches 278 and 442: screen x 878 is inside, while
    // 1042 is just out. At y 32.5 the canvas y is −0.5, within the margin but above the frame, so
    // it is outside. The frame's right edge is excluded, but its bottom edge, canvas y 760, is
    // included.
    void contains_data()
    {
        QTest::addColumn<IslandDisplay>("display");
        QTest::addColumn<QRectF>("hit");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        // Full HD: frame (600, 33, 720, 760) at scale 1, so canvas x = screen x − 600, y = screen y − 33.
        const QRectF body(280, 0, 160, 36);
        QTest::newRow("empty hit") << fullHD << QRectF(280, 0, 0, 36) << QPointF(960, 40) << false;
        QTest::newRow("on the body") << fullHD << body << QPointF(960, 50) << true;
        QTest::newRow("1.5 outside the body") << fullHD << body << QPointF(878.5, 50) << true;
        QTest::newRow("margin's left edge") << fullHD << body << QPointF(878, 50) << true;
        QTest::newRow("margin's right edge") << fullHD << body << QPointF(1042, 50) << false;
        QTest::newRow("margin's bottom edge") << fullHD << body << QPointF(960, 33 + 38) << false;
        QTest::newRow("frame's top edge") << fullHD << body << QPointF(960, 33) << true;
        QTest::newRow("above the frame") << fullHD << body << QPointF(960, 32.5) << false;
        const QRectF wide(600, 700, 120, 60);
        QTest::newRow("frame's right edge") << fullHD << wide << QPointF(1320, 770) << false;
        QTest::newRow("just left of it") << fullHD << wide << QPointF(1319.5, 770) << true;
        QTest::newRow("frame's bottom edge") << fullHD << wide << QPointF(1300, 793) << true;
        // Small display: frame (123, 33) at scale 584/760; the margin is in canvas points.
        const double s = 584.0 / 760.0;
        // These two rows tell canvas points from screen pixels. At this scale 2.5 canvas points
        // are about 1.9 pixels, so a margin measured in pixels would wrongly take the second point
        // as inside.
        QTest::newRow("scaled: 1.5 canvas points outside")
            << small << body << QPointF(123 + (280 - 1.5) * s, 33 + 10 * s) << true;
        QTest::newRow("scaled: 2.5 canvas points outside, under 2 pixels")
            << small << body << QPointF(123 + (280 - 2.5) * s, 33 + 10 * s) << false;
    }

    void contains()
    {
        QFETCH(IslandDisplay, display);
        QFETCH(QRectF, hit);
        QFETCH(QPointF, point);
        QTEST(IslandPlacement(display).contains(point, hit), "inside");
    }

    // Runs the mapping backwards: the canvas point (100, 50) is scaled and moved to the frame's
    // origin by hand, and canvasPoint() must undo both steps.
    void canvasPoint()
    {
        const IslandPlacement placement(small);
        const QPointF canvas = placement.canvasPoint(QPointF(123, 33) + QPointF(100, 50) * placement.scale);
        QCOMPARE(canvas, QPointF(100, 50));
    }

    // The screens of the running application, here the offscreen platform's one.
    void qtScreens()
    {
        const QList<IslandDisplay> displays = IslandDisplay::connected(QtScreenSource());
        QCOMPARE(displays.size(), 1);
        const QScreen* primary = QGuiApplication::primaryScreen();
        QCOMPARE(displays.first().id, u"session-"_s + primary->name());
        QVERIFY(displays.first().isPrimary);
        QVERIFY(exactlyEqual(displays.first().frame, QRectF(primary->geometry())));
        QCOMPARE(displays.first().notch, NotchGeometry::pill());
    }

    // Only text counts as a stored choice. A number or a Boolean reads as no selection and is not
    // converted to text.
    void storedChoice_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing stored") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("text") << QJsonValue(dellId) << dellId;
        QTest::newRow("number") << QJsonValue(5) << QString();
        QTest::newRow("Boolean") << QJsonValue(true) << QString();
    }

    void storedChoice()
    {
        QFETCH(QJsonValue, value);
        QTemporaryDir dir;
        UserDefaults defaults(dir.path(), u"dev.test"_s);
        // The Undefined row skips the write, so the preferences start without the key. set()
        // returns 0 on success.
        if (!value.isUndefined())
            QCOMPARE(defaults.set(u"islandDisplayID"_s, value), 0);
        const QJsonObject before = stored(defaults);
        const DisplayPreferences preferences(defaults);
        QTEST(preferences.selectedID(), "selected");
        QCOMPARE(stored(defaults), before); // not written back
    }

    // Assigning the id already selected still writes and still signals, which is why dellId comes
    // twice. The signal and the file are both checked straight after the call, so neither may be
    // put off to the event loop.
    void everyAssignmentIsWrittenAndAnnounced()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.path(), u"dev.test"_s);
        DisplayPreferences preferences(defaults);
        QSignalSpy selected(&preferences, &DisplayPreferences::selectedIDChanged);
        QSignalSpy displays(&preferences, &DisplayPreferences::displaysChanged);

        for (const QString& id : {dellId, dellId, QString()}) {
            preferences.setSelectedID(id);
            // takeFirst() empties the spy on each pass, so the argument checked belongs to this
            // assignment and not to an earlier one.
            QCOMPARE(selected.takeFirst().first().toString(), id);
            QCOMPARE(stored(defaults).value(u"islandDisplayID"_s), QJsonValue(id));
        }
        // A second UserDefaults on the same directory reads the value back, without help from the
        // first object's memory.
        QCOMPARE(UserDefaults(dir.path(), u"dev.test"_s).string(u"islandDisplayID"), QString());

        const QList<IslandDisplay> list{fullHD};
        // Refreshing with an equal list announces again too; listeners cannot take the signal to
        // mean that something changed.
        preferences.refresh(list);
        preferences.refresh(list);
        QCOMPARE(displays.size(), 2);
        QVERIFY(preferences.displays() == list);
    }

    void missingSelectionAndPlacement()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.path(), u"dev.test"_s);
        DisplayPreferences preferences(defaults);
        // Before the first refresh there are no displays, so the placement is empty and callers
        // must test it before use.
        QVERIFY(!preferences.placement());

        IslandDisplay external = fullHD;
        external.id = u"external"_s;
        IslandDisplay laptop = notchDisplay;
        laptop.id = u"laptop"_s;
        // onScreen() marks each display primary. Clearing the flag here leaves one primary, and
        // the built-in flag makes the laptop the automatic choice over it.
        laptop.isPrimary = false;
        laptop.isBuiltIn = true;
        preferences.refresh({external, laptop});
        // With nothing selected, nothing is missing: the laptop's placement below comes from the
        // automatic choice.
        QVERIFY(!preferences.missingSelection());
        QVERIFY(preferences.placement() == IslandPlacement(laptop));

        preferences.setSelectedID(u"external"_s);
        QVERIFY(!preferences.missingSelection());
        QVERIFY(preferences.placement() == IslandPlacement(external));

        // A display that is away falls back to the automatic choice, and stays chosen.
        preferences.setSelectedID(u"away"_s);
        QVERIFY(preferences.missingSelection());
        QVERIFY(preferences.placement() == IslandPlacement(laptop));
        QCOMPARE(preferences.selectedID(), u"away"_s);
    }
};

// The generated main() creates the GUI application whose screens qtScreens() reads. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DisplaysTest)
#include "tst_displays.moc"
