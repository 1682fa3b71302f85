#pragma once

// Accessible objects as a screen reader reads them over AT-SPI (libatspi), for the tests that
// read the program on the suite's accessibility bus (support/accessibility_bus.h). Include it
// before any Qt header: Qt's keyword macros would otherwise reach GLib's headers.
#include <atspi/atspi.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace trelbo::test {

// An accessible object held by the test.
using Node = std::shared_ptr<AtspiAccessible>;

inline Node held(AtspiAccessible* accessible)
{
    return Node(accessible, [](AtspiAccessible* a) {
        if (a != nullptr)
            g_object_unref(a);
    });
}

inline QString taken(gchar* text)
{
    const QString value = QString::fromUtf8(text != nullptr ? text : "");
    g_free(text);
    return value;
}

inline QString name(const Node& node)
{
    return taken(atspi_accessible_get_name(node.get(), nullptr));
}

inline QString roleName(const Node& node)
{
    return taken(atspi_accessible_get_role_name(node.get(), nullptr));
}

inline QString description(const Node& node)
{
    return taken(atspi_accessible_get_description(node.get(), nullptr));
}

inline bool hasState(const Node& node, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node.get());
    const bool has = states != nullptr && atspi_state_set_contains(states, state);
    if (states != nullptr)
        g_object_unref(states);
    return has;
}

inline QList<Node> partsOf(const Node& node)
{
    QList<Node> list;
    const int count = atspi_accessible_get_child_count(node.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        if (Node child = held(atspi_accessible_get_child_at_index(node.get(), i, nullptr)))
            list.append(child);
    }
    return list;
}

// Every node under `root` (itself first) that `wanted` takes, in reading order; only showing
// parts are entered.
inline QList<Node> find(const Node& root, const std::function<bool(const Node&)>& wanted)
{
    QList<Node> found;
    if (wanted(root))
        found.append(root);
    for (const Node& child : partsOf(root)) {
        if (hasState(child, ATSPI_STATE_SHOWING))
            found.append(find(child, wanted));
    }
    return found;
}

// A program on the accessibility bus, by its name.
inline Node application(const QString& wanted)
{
    const Node desktop = held(atspi_get_desktop(0));
    for (const Node& app : partsOf(desktop)) {
        if (name(app) == wanted)
            return app;
    }
    return {};
}

// An event as a screen reader takes it.
struct Heard {
    QString type;
    Node source;
    QString sourceName; // as it read when the event arrived
    int detail1 = 0;
};

// An AtspiEventListener callback that appends each event to the QList<Heard> it is given.
inline void hear(AtspiEvent* event, void* data)
{
    auto* heard = static_cast<QList<Heard>*>(data);
    Node source = event->source != nullptr ? held(static_cast<AtspiAccessible*>(g_object_ref(event->source))) : Node();
    heard->append({QString::fromUtf8(event->type), source, source ? name(source) : QString(), event->detail1});
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

} // namespace trelbo::test
