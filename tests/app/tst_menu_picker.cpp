// The AT-SPI reader first: it brings GLib's headers, which Qt's keyword macros must not reach.
#include "support/atspi_nodes.h"

#include "app/controls/menu_picker.h"
#include "support/accessibility_bus.h"
#include "support/program_process.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QVBoxLayout>

#include <unistd.h>

using namespace trelbo;
using namespace trelbo::test;
using namespace Qt::StringLiterals;

namespace {

const QString hostName = u"Picker host"_s;
const QStringList entries{u"Flood"_s, u"Chime"_s, u"Silent"_s};

// The other side: this program with "--show-pickers" shows a window with an "Order sound"
// picker on the X server, and takes commands on its standard input, one a line: "down" presses
// the Down key on the picker (as the user does with the menu closed), "quit" ends it.
int showPickers(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(hostName);
    QWidget window;
    window.setWindowTitle(hostName);
    auto* layout = new QVBoxLayout(&window);
    auto* picker = new MenuPicker(u"Order sound"_s, &window);
    picker->addItems(entries);
    layout->addWidget(picker);
    window.show();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end);
            pending.remove(0, end + 1);
            if (command == "down")
                QTest::keyClick(picker, Qt::Key_Down);
            else if (command == "quit")
                QApplication::quit();
        }
    });
    return QApplication::exec();
}

// What AT-SPI's own reader turned away as malformed (libatspi says so on its "dbind" domain).
int malformed = 0;

void countMalformed(const gchar*, GLogLevelFlags, const gchar* message, gpointer)
{
    if (QByteArray(message).contains("invalid signature"))
        ++malformed;
}

QStringList namesOf(const QList<Node>& nodes)
{
    QStringList names;
    for (const Node& node : nodes)
        names.append(name(node));
    return names;
}

} // namespace

// A menu picker as a screen reader meets it, over AT-SPI on an accessibility bus of the test's
// own: named by what it picks, its choice read as a combo box's (the selected entry of its list,
// and its description), and a new choice announced.
class MenuPickerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<ProgramProcess> m_host;
    Node m_picker;

    void tell(const QByteArray& command) { m_host->process.write(command + '\n'); }

    // The picker's list of entries, as it stands with the menu closed.
    QList<Node> entryNodes() const
    {
        const QList<Node> parts = partsOf(m_picker);
        return parts.size() == 1 && roleName(parts.first()) == u"list" ? partsOf(parts.first()) : QList<Node>();
    }

    QStringList selectedEntries() const
    {
        QList<Node> selected;
        for (const Node& entry : entryNodes()) {
            if (hasState(entry, ATSPI_STATE_SELECTED))
                selected.append(entry);
        }
        return namesOf(selected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<AccessibilityBus>();
        QVERIFY(m_bus->start());
        g_log_set_handler("dbind", G_LOG_LEVEL_WARNING, &countMalformed, nullptr);
        QCOMPARE(atspi_init(), 0);
        // Everything read anew each time, as the picker changes under the test.
        atspi_accessible_set_cache_mask(held(atspi_get_desktop(0)).get(), ATSPI_CACHE_NONE);
        // The picker's side finds the accessibility bus as programs do, through the session bus.
        m_host = std::make_unique<ProgramProcess>(QCoreApplication::applicationFilePath(), QStringList{u"--show-pickers"_s},
                                                  QHash<QString, QString>{}, QStringList{u"AT_SPI_BUS_ADDRESS"_s});
        QVERIFY(m_host->process.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] {
            const Node app = application(hostName);
            const QList<Node> pickers =
                app ? find(app, [](const Node& n) { return roleName(n) == u"combo box"; }) : QList<Node>();
            m_picker = pickers.value(0);
            return m_picker != nullptr;
        }, 60'000));
    }

    void thePickerReadsItsChoice()
    {
        QCOMPARE(name(m_picker), u"Order sound"_s);
        QCOMPARE(description(m_picker), u"Flood"_s);
        QCOMPARE(namesOf(entryNodes()), entries);
        QCOMPARE(selectedEntries(), QStringList{u"Flood"_s});
    }

    void aNewChoiceIsAnnounced()
    {
        QList<Heard> heard;
        AtspiEventListener* listener = atspi_event_listener_new(&hear, &heard, nullptr);
        const QList<const char*> kinds{"object:property-change:accessible-description", "object:state-changed:selected"};
        for (const char* kind : kinds)
            QVERIFY(atspi_event_listener_register(listener, kind, nullptr));
        const auto unregister = qScopeGuard([&] {
            for (const char* kind : kinds)
                atspi_event_listener_deregister(listener, kind, nullptr);
            g_object_unref(listener);
        });
        malformed = 0;

        tell("down");
        // What a screen reader hears: the picker's new description, the entry that is now
        // selected and the one that no longer is.
        const auto told = [&](const QString& type, const QString& source, int detail1) {
            return std::any_of(heard.cbegin(), heard.cend(), [&](const Heard& h) {
                return h.type == type && h.sourceName == source && h.detail1 == detail1;
            });
        };
        const bool heardAll = QTest::qWaitFor([&] {
            return told(u"object:property-change:accessible-description"_s, u"Order sound"_s, 0)
                   && told(u"object:state-changed:selected"_s, u"Chime"_s, 1)
                   && told(u"object:state-changed:selected"_s, u"Flood"_s, 0);
        }, 60'000);
        QStringList events;
        for (const Heard& h : std::as_const(heard))
            events.append(h.type + u' ' + h.sourceName + u' ' + QString::number(h.detail1));
        QVERIFY2(heardAll, qPrintable(events.join(u" / "_s)));
        QCOMPARE(description(m_picker), u"Chime"_s);
        QCOMPARE(selectedEntries(), QStringList{u"Chime"_s});
        QCOMPARE(malformed, 0);
    }

    void cleanupTestCase()
    {
        m_picker.reset();
        if (m_host) {
            tell("quit");
            QVERIFY(m_host->process.waitForFinished(60'000));
            QCOMPARE(m_host->process.exitCode(), 0);
        }
        m_host.reset();
        m_bus.reset();
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--show-pickers") == 0)
        return showPickers(argc, argv);
    QCoreApplication app(argc, argv);
    MenuPickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menu_picker.moc"
