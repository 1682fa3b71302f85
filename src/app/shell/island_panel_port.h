#pragma once

#include "app/shell/shell_ports.h"

#include <memory>

namespace trelbo {

class IslandPanel;

// The island's window for the shell: the island panel, with the pointer's moves, enters and exits
// over the part that takes the mouse reported, and its right presses turned into context-menu
// requests (the press itself goes no further).
class IslandPanelPort final : public PanelPort {
    Q_OBJECT
public:
    explicit IslandPanelPort(QObject* parent = nullptr);
    ~IslandPanelPort() override;

    bool supported() const override;
    void build(Store& store, HitArea& hit, std::function<void()> onOpenSettings,
               std::function<void()> onHitChange) override;
    void place(const IslandPlacement& placement) override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    QRect frame() const override;
    void setInputRect(const QRectF& hit) override;

    IslandPanel& panel() const { return *m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();

    std::unique_ptr<IslandPanel> m_panel;
};

} // namespace trelbo
