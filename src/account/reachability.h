#pragma once

#include <QObject>
#include <functional>

namespace trelbo {

// Tells the account whether the network path is usable. Updates arrive on the main thread, the
// first soon after start(), then one for each change the system reports.
class Reachability {
public:
    using Update = std::function<void(bool satisfied)>;

    virtual ~Reachability() = default;
    // Called once; `update` is kept for the object's life.
    virtual void start(Update update) = 0;
};

// The system's view through QNetworkInformation's reachability backend. Anything but
// Disconnected counts as satisfied. Without a backend nothing is ever reported.
class NetworkReachability final : public QObject, public Reachability {
    Q_OBJECT
public:
    explicit NetworkReachability(QObject* parent = nullptr);
    void start(Update update) override;

private:
    Update m_update;
};

} // namespace trelbo
