#pragma once

#include "model/product_identity.h"
#include "visual/island_geometry.h"

#include <QObject>
#include <memory>

class QWidget;

namespace trelbo {

class IslandHost;
class Store;
class TrelboButton;

// The island in an ordinary dark window, for when this program may not draw at the notch: a
// header that says why, the store's island on a 185 × 32 notch at 0.78 of its size (cut below,
// where only a hovered dashboard reaches), and a button that plays a test order. Made on the first
// show(Store&) for that store and centred then; closing only hides it.
class IslandPreviewWindow final : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 620;
    static constexpr int height = 580;
    static constexpr NotchGeometry notch{185, 32, false};
    static constexpr double scale = 0.78;
    static constexpr QSize islandSize{562, 380};

    explicit IslandPreviewWindow(AppEnvironment environment = AppEnvironment::current(), QObject* parent = nullptr);
    ~IslandPreviewWindow() override;

    // Makes the window on the first call (later calls keep the first store), shows it and brings it
    // forward (the window manager may refuse the focus).
    void show(Store& store);
    // Closes the window when there is one; it stays made, as after the user closed it.
    void close();
    // None until the first show.
    QWidget* window() const { return m_window.get(); }
    IslandHost* island() const { return m_island; }
    TrelboButton* testButton() const { return m_test; }

private:
    void build(Store& store);
    void syncTest(const Store& store);

    AppEnvironment m_environment;
    HitArea m_hit;
    std::unique_ptr<QWidget> m_window;
    IslandHost* m_island = nullptr;
    TrelboButton* m_test = nullptr;
};

} // namespace trelbo
