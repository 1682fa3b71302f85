#pragma once

#include "platform/desktop/tray_colors.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace trelbo {

// Where the program's permanent control goes: the program's mark with a tooltip and one menu.
class TrayPort {
public:
    virtual ~TrayPort() = default;
    // Shows the mark; `menu` stays the caller's and is shown as it is at that moment.
    virtual void install(const QString& toolTip, QMenu* menu) = 0;
};

// The system tray: a StatusNotifier item, or an XEmbed icon once a tray appears (Qt picks one of
// the two once per process). The mark takes the tray's foreground, as a tray tints a template
// image, and follows it when the panel's theme changes (TrayColors). The menu is the icon's
// context menu; a plain click pops it up under the icon (at the pointer when the tray tells no
// place). With no tray the icon waits for one.
class SystemTray final : public QObject, public TrayPort {
    Q_OBJECT
public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    void install(const QString& toolTip, QMenu* menu) override;
    QSystemTrayIcon* icon() const { return m_icon; }

private:
    void tint();

    TrayColors* m_colors = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QColor m_tint;
};

// The tray icon: the brand's menu-bar mark ("Brand/menubar.png"), else the "shippingbox" symbol,
// in `tint`, centred in squares of 16 to 48 pixels. Named `themeName` when one is given: a
// StatusNotifier host that finds that symbolic icon in its theme draws it in its own foreground,
// the pixels being the others'.
QIcon menuBarMark(const QColor& tint, const QString& themeName = {});

// The name of the program's symbolic mark ("<desktop entry>-symbolic") where the install put it
// into the hicolor theme of a data folder ($XDG_DATA_HOME, $XDG_DATA_DIRS), which hosts search;
// empty when it is not installed (a program run from its build folder).
QString installedSymbolicMark(const QString& desktopEntry);

} // namespace trelbo
