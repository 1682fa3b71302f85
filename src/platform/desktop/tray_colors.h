#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

namespace trelbo {

// The desktop's colour scheme as its settings portal tells it (org.freedesktop.appearance
// "color-scheme": 1 dark, 2 light, else no preference).
enum class ColorScheme { unknown, dark, light };

// The colour a tray icon's mark is drawn in, the way trays tint template images with their
// foreground: the tray's own foreground where it tells one; else white on a dark or unknown scheme
// (most top bars and panels are dark) and near black on a light one.
QColor trayMarkColor(const std::optional<QColor>& trayForeground, ColorScheme scheme);

// What the desktop tells of the colours its tray draws on, followed while the program runs:
// - an XEmbed tray (the owner of _NET_SYSTEM_TRAY_S<screen>, such as xfce4-panel's) publishes its
//   foreground in _NET_SYSTEM_TRAY_COLORS (foreground, error, warning and success, 16 bits a
//   channel) and changes it with its theme; read on Qt's own X connection as trays come, go and
//   change (off X11, none);
// - the colour scheme, from the settings portal when one runs (nothing is started for it).
// Main thread only.
class TrayColors final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayColors(QObject* parent = nullptr);
    ~TrayColors() override;

    const std::optional<QColor>& trayForeground() const { return m_trayForeground; }
    ColorScheme colorScheme() const { return m_scheme; }
    QColor markColor() const { return trayMarkColor(m_trayForeground, m_scheme); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The mark's colour may have changed.
    void changed();

private:
    void followTray();
    void readTrayColors();
    void setScheme(const QVariant& value);

    quint32 m_selection = 0;      // _NET_SYSTEM_TRAY_S<screen>
    quint32 m_colorsAtom = 0;     // _NET_SYSTEM_TRAY_COLORS
    quint32 m_manager = 0;        // the tray's window, none without a tray
    quint8 m_selectionNotify = 0; // XFixes' selection notice, 0 without XFixes
    std::optional<QColor> m_trayForeground;
    ColorScheme m_scheme = ColorScheme::unknown;
};

} // namespace trelbo
