/*
 * Puts a tinted mark with a menu into the system tray and redraws it when the tray's colour
 * changes. install() creates the colour source and the icon on its first call only; each call then
 * replaces the menu and tooltip. tint() turns the current colour into a new icon through
 * menuBarMark(), which paints bitmaps at several sizes and, if a symbolic icon file was found,
 * wraps them in an engine that also reports its name.
 */
#include "app/shell/status_item.h"

#include "platform/drawing/symbols.h"
#include "platform/xdg_paths.h"
#include "visual/brand_mark.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <cmath>

namespace trelbo {

using namespace Qt::StringLiterals;

SystemTray::SystemTray(QObject* parent) : QObject(parent) {}

SystemTray::~SystemTray() = default;

void SystemTray::install(const QString& toolTip, QMenu* menu)
{
    if (m_colors == nullptr) {
        m_colors = new TrayColors(this);
        connect(m_colors, &TrayColors::changed, this, &SystemTray::tint);
    }
    if (m_icon == nullptr) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activation reasons are ignored here. The menu belongs to the caller, and the
            // QPointer reads null once it is deleted, so a late click does nothing.
            if (reason != QSystemTrayIcon::Trigger || !m_menu)
                return;
            const QRect where = m_icon->geometry();
            m_menu->popup(where.isEmpty() ? QCursor::pos() : where.bottomLeft());
        });
    }
    m_menu = menu;
    // Forgetting the last colour gets tint() past its equality check, so the icon is set again
    // even if the tray's colour is unchanged.
    m_tint = QColor();
    tint();
    m_icon->setToolTip(toolTip);
    m_icon->setContextMenu(menu);
    // Also without a tray today: Qt puts the icon in one when it appears.
    m_icon->show();
}

void SystemTray::tint()
{
    const QColor color = m_colors->markColor();
    // The colour signal is connected before the icon is created, hence the null check; an equal
    // colour skips repainting all sizes.
    if (m_icon == nullptr || color == m_tint)
        return;
    m_tint = color;
    // Looked up once per process: the desktop file name must be set before the first tint, and a
    // mark installed later is not noticed until a restart.
    static const QString symbolic = installedSymbolicMark(QGuiApplication::desktopFileName());
    m_icon->setIcon(menuBarMark(color, symbolic));
}

namespace {

// The mark is 12 by 18 points in a 22-point bar.
constexpr double markHeightShare = 18.0 / 22.0;

// Sizes and offsets are rounded to whole pixels. For side 16 and an image of proportions 2:3, the
// height is round(13.09) = 13, the width round(8.67) = 9, and the mark starts at x = 3, y = 1.
QImage markIn(int side, const QColor& tint)
{
    static const BrandImage brand(BrandImage::candidatesFor(u"Brand/menubar.png"));
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    if (const std::optional<QImage>& image = brand.image()) {
        const double height = std::round(side * markHeightShare);
        const double width = std::round(height * image->width() / std::max(image->height(), 1));
        const QImage mark = BrandMark::tinted(*image, QSizeF(width, height), tint, 1);
        painter.drawImage(QPointF(std::floor((side - width) / 2), std::floor((side - height) / 2)), mark);
    } else {
        Symbols::paint(painter, u"shippingbox", side * 0.7, QFont::Normal, QRectF(0, 0, side, side), tint);
    }
    return canvas;
}

} // namespace

// An icon's pixels under a theme name of its own, which Qt's StatusNotifier item passes on.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QIcon pixels, QString name) : m_pixels(std::move(pixels)), m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_pixels.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixels.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixels.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return m_pixels.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("trelbo-named"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_pixels, m_name); }

private:
    QIcon m_pixels;
    QString m_name;
};

QIcon menuBarMark(const QColor& tint, const QString& themeName)
{
    QIcon icon;
    // Each size is painted separately, so a host asking for one of these gets pixels made for it
    // and not a scaled copy.
    for (const int side : {16, 22, 24, 32, 48})
        icon.addPixmap(QPixmap::fromImage(markIn(side, tint)));
    // QIcon takes ownership of the engine.
    if (!themeName.isEmpty())
        return QIcon(new NamedIconEngine(icon, themeName));
    return icon;
}

QString installedSymbolicMark(const QString& desktopEntry)
{
    if (desktopEntry.isEmpty())
        return {};
    const QString name = desktopEntry + u"-symbolic"_s;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Unset and empty are treated alike, as the XDG base directory specification asks.
    if (dirs.isEmpty())
        dirs = u"/usr/local/share:/usr/share"_s;
    // The user's own data folder is searched first, then the others in their listed order; empty
    // entries, as in "/a::/b", are skipped.
    const QStringList folders = QStringList{xdgDataHome()} + dirs.split(u':', Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + u"/icons/hicolor/symbolic/apps/"_s + name + u".svg"_s))
            return name;
    }
    return {};
}

} // namespace trelbo
