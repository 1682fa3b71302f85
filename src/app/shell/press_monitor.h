#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <memory>

namespace trelbo {

// Presses of the left or right mouse button anywhere on the screen, in this program's windows and
// in others alike, announced only while active. And, once asked, the pointer's first move or press
// while no client holds the pointer's grab: a grab (a menu's, another client's) takes the
// pointer's moves to its owner, and nothing else tells when it has ended.
class PressMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setActive(bool active) = 0;
    // Announces pointerFree() once, at the first move or press of the pointer with no grab on it.
    virtual void watchFreePointer() = 0;

Q_SIGNALS:
    // 1 (left) or 3 (right).
    void pressed(int button);
    void pointerFree();
};

// XInput2 raw button presses on Qt's own X connection. Active, it selects raw presses of all
// master devices on the root windows (a separate entry beside the one Qt's xcb plugin keeps for
// all devices, which a selection for all devices would replace); inactive, it selects nothing,
// so the X server sends nothing while no dashboard is open. Without an X server that speaks
// XInput 2.1 or later it never announces anything.
// The free pointer is watched on a connection of its own that speaks XInput 2.0: the server sends
// raw events to such a client only while no grab holds the device (from 2.1 on, always), so the
// first raw move or press there is the first one after the grab. Selected only while watching.
// Main thread only.
class RawPressMonitor final : public PressMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit RawPressMonitor(QObject* parent = nullptr);
    ~RawPressMonitor() override;

    // The X server takes the selection (XInput 2.1 or later on Qt's connection).
    bool supported() const { return m_opcode != 0; }
    bool active() const { return m_active; }
    void setActive(bool active) override;
    void watchFreePointer() override;
    bool watchingFreePointer() const { return m_watching; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct FreeWatch;
    void select(bool on);
    void readFreeWatch();

    quint8 m_opcode = 0; // the XInput extension's major opcode; 0 when unsupported
    bool m_active = false;
    std::unique_ptr<FreeWatch> m_free; // opened at the first watch
    bool m_watching = false;
};

} // namespace trelbo
