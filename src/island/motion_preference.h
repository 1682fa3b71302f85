#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace trelbo {

// Whether the desktop asks for reduced motion. Qt has no such setting, so it is read from the
// desktop portal's settings (org.freedesktop.portal.Settings): GNOME's "enable-animations" set to
// false, or KDE's "AnimationDurationFactor" set to 0, means reduce. The portal is asked without
// waiting and followed as its settings change; without a portal or an answer, motion is not
// reduced. Main thread only.
class MotionPreference final : public QObject {
    Q_OBJECT
public:
    // A fixed preference (tests, pictures), changed only through setReduced().
    explicit MotionPreference(bool reduced = false, QObject* parent = nullptr);
    // The preference of the portal on `bus`.
    explicit MotionPreference(const QDBusConnection& bus, QObject* parent = nullptr);

    // The session bus's portal, asked once per process on first use.
    static MotionPreference& system();

    bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);

Q_SIGNALS:
    void changed(bool reduced);

private:
    void take(const QString& group, const QString& key, const QVariant& value);

    bool m_reduced = false;
    std::optional<bool> m_gnomeAnimations;
    std::optional<double> m_kdeFactor;
};

} // namespace trelbo
