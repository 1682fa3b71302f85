// The AT-SPI reader first: it brings GLib's headers, which Qt's keyword macros must not reach.
#include "support/atspi_nodes.h"

#include "account_harness.h"
#include "model/texts.h"
#include "platform/user_defaults.h"
#include "platform/xdg_paths.h"
#include "support/accessibility_bus.h"
#include "support/program_process.h"
#include "support/x11_probe.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>
#include <optional>

using namespace trelbo;
using namespace trelbo::accounttest;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

enum : quint32 { keyTab = 0xff09, keyShiftLeft = 0xffe1, keyUp = 0xff52, keyDown = 0xff54 };

// What AT-SPI's own reader turned away as malformed (libatspi says so on its "dbind" domain).
int malformed = 0;

void countMalformed(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    if (QByteArray(message).contains("invalid signature"))
        ++malformed;
}

} // namespace

// The real program as a screen reader meets it: over AT-SPI, on an accessibility bus of the test's
// own, with Qt's bridge on and the program signed in and paired on the loopback fake service.
class ScreenReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AccessibilityBus> m_bus;
    std::unique_ptr<Harness> m_service;
    std::unique_ptr<test::ProgramProcess> m_program;
    std::unique_ptr<test::X11Probe> m_x;
    Node m_app;
    qint64 m_nextCursor = 4;

    // The program as a desktop session starts it: it finds the accessibility bus through the
    // session bus's org.a11y.Bus, as programs do (the address in the environment is the test's
    // own way to it).
    std::unique_ptr<test::ProgramProcess> launch(const QStringList& arguments)
    {
        return std::make_unique<test::ProgramProcess>(QStringLiteral(TRELBO_PROGRAM), arguments,
                                                      QHash<QString, QString>{{u"TRELBO_TEST_API_ORIGIN"_s, m_service->origin()}},
                                                      QStringList{u"AT_SPI_BUS_ADDRESS"_s});
    }

    // The program's top-level window of a title.
    Node window(const QString& title)
    {
        for (const Node& top : partsOf(m_app)) {
            if (name(top) == title && hasState(top, ATSPI_STATE_SHOWING))
                return top;
        }
        return {};
    }

    Node focused()
    {
        for (const Node& top : partsOf(m_app)) {
            const QList<Node> found = find(top, [](const Node& n) { return hasState(n, ATSPI_STATE_FOCUSED); });
            if (!found.isEmpty())
                return found.last();
        }
        return {};
    }

    void press(quint32 key, bool shift = false)
    {
        if (shift)
            m_x->key(keyShiftLeft, true);
        m_x->key(key, true);
        m_x->key(key, false);
        if (shift)
            m_x->key(keyShiftLeft, false);
    }

    // A heading of that text shows: its pane is the one on screen.
    bool paneShown(const Node& window, const QString& heading)
    {
        return !find(window, [&](const Node& n) { return roleName(n) == u"heading" && name(n) == heading; }).isEmpty();
    }

    // The focusable parts on screen that are not named.
    QStringList unnamedStops(const Node& window)
    {
        QStringList unnamed;
        for (const Node& n : find(window, [](const Node& n) { return hasState(n, ATSPI_STATE_FOCUSABLE); })) {
            if (name(n).trimmed().isEmpty())
                unnamed.append(roleName(n));
        }
        return unnamed;
    }

    // The island's own window: the one whose single part is the island.
    Node island()
    {
        for (const Node& top : partsOf(m_app)) {
            const QList<Node> parts = partsOf(top);
            if (name(top).isEmpty() && parts.size() == 1 && roleName(parts.first()) == u"panel")
                return parts.first();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<test::AccessibilityBus>();
        QVERIFY(m_bus->start());
        g_log_set_handler("dbind", G_LOG_LEVEL_WARNING, &countMalformed, nullptr);
        QCOMPARE(atspi_init(), 0);
        // Everything read anew each time, as the program changes under the test.
        atspi_accessible_set_cache_mask(held(atspi_get_desktop(0)).get(), ATSPI_CACHE_NONE);

        m_service = std::make_unique<Harness>(false);
        const QString key = m_service->keepPairedSessionInKeyring();
        // The guide opens on its live step, its test alert already seen.
        UserDefaults(xdgConfigHome(), u"dev.trelbo.mac"_s).set(u"setupTestedScope"_s, key);
        m_program = launch({});
        QVERIFY(m_program->process.waitForStarted());
        m_x = std::make_unique<test::X11Probe>();
        // Titled with the program's name.
        QVERIFY(QTest::qWaitFor([&] { return (m_app = application(u"Trelbo"_s)) != nullptr; }, 60'000));
        QVERIFY(QTest::qWaitFor([&] { return window(u"Set up Trelbo"_s) != nullptr; }, 60'000));
        // Connected once the island reads the day's figures: each connection the program opens
        // gets its ready frame (under load a first frame may come too late, and it connects anew).
        qsizetype readied = 0;
        QVERIFY(QTest::qWaitFor([&] {
            for (; readied < m_service->fake.sockets().size(); ++readied)
                m_service->send(int(readied), m_service->ready());
            const Node islandNode = island();
            const QString figures = islandNode ? name(islandNode) : QString();
            return !figures.isEmpty() && figures.front().isDigit();
        }, 120'000));
    }

    // Every control that takes the keyboard focus is named for what it does, in the setup guide
    // and on each settings pane: no unnamed Tab stop, pickers by their label (their choice read
    // as well), the sidebar's entry as it reads.
    void everyFocusableControlIsNamed()
    {
        const Node guide = window(u"Set up Trelbo"_s);
        QVERIFY(guide != nullptr);
        QCOMPARE(unnamedStops(guide), QStringList());

        const std::unique_ptr<test::ProgramProcess> settings = launch({u"--settings"_s});
        QVERIFY(settings->process.waitForFinished(60'000));
        Node window;
        QVERIFY(QTest::qWaitFor([&] { return (window = this->window(u"Trelbo Settings"_s)) != nullptr; }, 60'000));
        QVERIFY(QTest::qWaitFor([&] { return name(focused()) == texts::settingsAlerts; }, 60'000));

        QStringList pickers;
        for (const QStringView heading : {texts::settingsAlerts, texts::settingsDisplay, texts::settingsGeneral,
                                          texts::settingsAccount}) {
            QVERIFY2(QTest::qWaitFor([&] { return paneShown(window, heading.toString()); }, 60'000),
                     qPrintable(heading.toString()));
            QCOMPARE(unnamedStops(window), QStringList());
            // A scroll bar shows only where the pane scrolls.
            for (const Node& bar : find(window, [](const Node& n) { return roleName(n) == u"scroll bar"; })) {
                AtspiValue* value = atspi_accessible_get_value_iface(bar.get());
                QVERIFY(value != nullptr);
                const double range = atspi_value_get_maximum_value(value, nullptr) - atspi_value_get_minimum_value(value, nullptr);
                g_object_unref(value);
                QVERIFY2(range > 0, qPrintable(heading.toString()));
            }
            for (const Node& picker : find(window, [](const Node& n) { return roleName(n) == u"combo box"; })) {
                pickers.append(name(picker));
                // Its choice read too: its description, the entry selected in its list.
                const QList<Node> lists = partsOf(picker);
                QCOMPARE(lists.size(), 1);
                QStringList selected;
                for (const Node& entry : partsOf(lists.first())) {
                    if (hasState(entry, ATSPI_STATE_SELECTED))
                        selected.append(name(entry));
                }
                QVERIFY2(!description(picker).isEmpty(), qPrintable(name(picker)));
                QCOMPARE(selected, QStringList{description(picker)});
            }
            press(keyDown);
        }
        QCOMPARE(pickers, (QStringList{texts::alertsStyleTitle.toString(), texts::alertsIconTitle.toString(),
                                       texts::soundPickerName.toString(), texts::displayPickerTitle.toString()}));
        const QList<Node> sidebar = find(window, [](const Node& n) {
            return roleName(n) == u"push button" && name(n) == texts::settingsAccount;
        });
        QCOMPARE(sidebar.size(), 1);
    }

    // The arrow keys move through the sidebar and switch panes; Tab leaves it for the pane, and
    // Shift+Tab comes back to the entry of the pane shown.
    void settingsPanesReachedByKeys()
    {
        Node window;
        QVERIFY(QTest::qWaitFor([&] { return (window = this->window(u"Trelbo Settings"_s)) != nullptr; }, 60'000));
        // From the last entry (the previous check went down the whole sidebar) up to the first.
        for (const QStringView section : {texts::settingsGeneral, texts::settingsDisplay, texts::settingsAlerts}) {
            press(keyUp);
            QVERIFY2(QTest::qWaitFor([&] { return name(focused()) == section && paneShown(window, section.toString()); },
                                     60'000),
                     qPrintable(section.toString()));
        }
        for (const QStringView section : {texts::settingsDisplay, texts::settingsGeneral}) {
            press(keyDown);
            QVERIFY2(QTest::qWaitFor([&] { return name(focused()) == section && paneShown(window, section.toString()); },
                                     60'000),
                     qPrintable(section.toString()));
        }
        // Tab: into the General pane, which stays.
        press(keyTab);
        QVERIFY(QTest::qWaitFor([&] {
            const Node now = focused();
            return now != nullptr && name(now) != texts::settingsGeneral && roleName(now) != u"push button";
        }, 60'000));
        QCOMPARE(name(focused()), u"Launch at login"_s);
        QVERIFY(paneShown(window, texts::settingsGeneral.toString()));
        press(keyTab, true);
        QVERIFY(QTest::qWaitFor([&] { return name(focused()) == texts::settingsGeneral; }, 60'000));
        QVERIFY(paneShown(window, texts::settingsGeneral.toString()));
    }

    // The volume slider reads its value as "N percent".
    void theVolumeReadsInPercent()
    {
        Node window;
        QVERIFY(QTest::qWaitFor([&] { return (window = this->window(u"Trelbo Settings"_s)) != nullptr; }, 60'000));
        press(keyUp);
        press(keyUp);
        QVERIFY(QTest::qWaitFor([&] { return paneShown(window, texts::settingsAlerts.toString()); }, 60'000));
        const QList<Node> sliders = find(window, [](const Node& n) { return roleName(n) == u"slider"; });
        QCOMPARE(sliders.size(), 1);
        QCOMPARE(name(sliders.first()), texts::soundVolumeName.toString());
        AtspiValue* value = atspi_accessible_get_value_iface(sliders.first().get());
        QVERIFY(value != nullptr);
        const int percent = qRound(atspi_value_get_current_value(value, nullptr));
        g_object_unref(value);
        QCOMPARE(description(sliders.first()), u"%1 percent"_s.arg(percent));
    }

    // One live order: the island's name changes once, to the new figures, and every change of its
    // parts reaches a screen reader well formed.
    void theEventsOfOneLiveOrder()
    {
        Node islandNode;
        QVERIFY(QTest::qWaitFor([&] { return (islandNode = island()) != nullptr; }, 60'000));
        // The day's figures, once the program has them: "<count> orders, <total>".
        QString before;
        QVERIFY2(QTest::qWaitFor([&] {
            before = name(islandNode);
            return !before.isEmpty() && before.front().isDigit();
        }, 60'000), qPrintable(before));
        const int count = before.section(u' ', 0, 0).toInt();
        const QString after = u"%1 orders"_s.arg(count + 1);

        QList<Heard> heard;
        AtspiEventListener* listener = atspi_event_listener_new(&hear, &heard, nullptr);
        GError* error = nullptr;
        QVERIFY(atspi_event_listener_register(listener, "object:children-changed", &error));
        QVERIFY(atspi_event_listener_register(listener, "object:property-change:accessible-name", &error));
        const auto unregister = qScopeGuard([&] {
            atspi_event_listener_deregister(listener, "object:children-changed", nullptr);
            atspi_event_listener_deregister(listener, "object:property-change:accessible-name", nullptr);
            g_object_unref(listener);
        });
        malformed = 0;

        // The order, then the day's counters that hold it, as the service sends them.
        const NativeEvent event = samples::event(m_nextCursor++, m_service->now() - 500);
        m_service->stream.records.order_count += 1;
        m_service->stream.records.today_minor += event.amount_minor;
        m_service->stream.append(event);
        FakeSocket* socket = m_service->fake.sockets().last();
        socket->sendText(QJsonDocument(samples::frameJson(samples::eventFrame(event))).toJson(QJsonDocument::Compact));
        socket->sendText(QJsonDocument(samples::frameJson(samples::recordsFrame(event.cursor, event.cursor)))
                             .toJson(QJsonDocument::Compact));
        // The alert plays and ends; the island reads its new figures.
        QVERIFY2(QTest::qWaitFor([&] { return name(islandNode).startsWith(after); }, 60'000), qPrintable(name(islandNode)));
        const auto changesOfTheIsland = [&](const QString& type) {
            QStringList names;
            for (const Heard& h : heard) {
                if (h.source == islandNode && h.type.startsWith(type))
                    names.append(h.sourceName);
            }
            return names;
        };
        QVERIFY(QTest::qWaitFor([&] { return !changesOfTheIsland(u"object:children-changed"_s).isEmpty(); }, 60'000));
        QVERIFY(QTest::qWaitFor([&] { return !changesOfTheIsland(u"object:property-change"_s).isEmpty(); }, 60'000));

        QCOMPARE(malformed, 0);
        const QStringList names = changesOfTheIsland(u"object:property-change"_s);
        QVERIFY2(names.size() == 1, qPrintable(names.join(u" / "_s)));
        QVERIFY2(names.first().startsWith(after), qPrintable(names.first()));
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_program.reset();
        m_service.reset();
        m_x.reset();
        m_bus.reset();
    }
};

QTEST_GUILESS_MAIN(ScreenReaderTest)

#include "tst_screen_reader.moc"
