#include "account/reachability.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace trelbo {

namespace {

bool satisfied(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

NetworkReachability::NetworkReachability(QObject* parent) : QObject(parent) {}

void NetworkReachability::start(Update update)
{
    m_update = std::move(update);
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    // Qt reports changes only: the state at start is delivered as the first update, on a later
    // turn like every other.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QNetworkInformation* information = QNetworkInformation::instance())
                m_update(satisfied(information->reachability()));
        },
        Qt::QueuedConnection);
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { m_update(satisfied(reachability)); });
}

} // namespace trelbo
