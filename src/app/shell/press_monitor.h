#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace trelbo {

// Presses of the left or right mouse button anywhere on the screen, in this program's windows and
// in others alike, announced only while active.
class PressMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setActive(bool active) = 0;

Q_SIGNALS:
    // 1 (left) or 3 (right).
    void pressed(int button);
};

// XInput2 raw button presses on Qt's own X connection. Active, it selects raw presses of all
// master devices on the root windows (a separate entry beside the one Qt's xcb plugin keeps for
// all devices, which a selection for all devices would replace); inactive, it selects nothing,
// so the X server sends nothing while no dashboard is open. Without an X server that speaks
// XInput 2.1 or later it never announces anything. Main thread only.
class RawPressMonitor final : public PressMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit RawPressMonitor(QObject* parent = nullptr);
    ~RawPressMonitor() override;

    // The X server takes the selection (XInput 2.1 or later on Qt's connection).
    bool supported() const { return m_opcode != 0; }
    bool active() const { return m_active; }
    void setActive(bool active) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void select(bool on);

    quint8 m_opcode = 0; // the XInput extension's major opcode; 0 when unsupported
    bool m_active = false;
};

} // namespace trelbo
