#include "support/fake_stream.h"

#include "service/native_endpoints.h"
#include "service/strict_json.h"
#include "support/wire_samples.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace trelbo {

FakeStream::FakeStream(FakeService& service) : records(samples::records(0)), m_service(service)
{
    m_service.route(QString(endpoint::nativeRecords), [this](const FakeService::Request&) {
        QJsonObject reply = snapshot().toJson();
        if (!m_snapshotEdits.isEmpty())
            m_snapshotEdits.takeFirst()(reply);
        return FakeService::Reply::json(reply);
    });
    m_service.route(QString(endpoint::nativeEvents), [this](const FakeService::Request& request) {
        QJsonObject reply = page(request.json.value_or(QJsonValue()).toObject());
        if (!m_pageEdits.isEmpty())
            m_pageEdits.takeFirst()(reply);
        return FakeService::Reply::json(reply);
    });
}

void FakeStream::append(const NativeEvent& event)
{
    events.append(event);
    records.cursor = event.cursor;
    records.version = std::max(records.version, event.cursor);
}

NativeSnapshot FakeStream::snapshot() const
{
    QList<NativeEvent> latest;
    for (auto it = events.crbegin(); it != events.crend() && latest.size() < NativeSnapshot::maxLatest; ++it) {
        if (it->cursor <= records.cursor)
            latest.prepend(*it);
    }
    return {records, generation, privacyEpoch, records.cursor, asOf, latest};
}

QJsonObject FakeStream::page(const QJsonObject& request) const
{
    const qint64 after = request.value("after"_L1).toInteger();
    const qint64 through = request.value("through"_L1).toInteger();
    if (request.value("generation"_L1).toInteger() != generation
        || request.value("privacy_epoch"_L1).toInteger() != privacyEpoch)
        return {{"reset"_L1, true}, {"snapshot"_L1, snapshot().toJson()}};

    QList<NativeEvent> taken;
    bool more = false;
    for (const NativeEvent& event : events) {
        if (event.cursor <= after || event.cursor > through)
            continue;
        if (taken.size() == pageSize) {
            more = true;
            break;
        }
        taken.append(event);
    }
    return {
        {"reset"_L1, false},
        {"generation"_L1, generation},
        {"privacy_epoch"_L1, privacyEpoch},
        {"high_water"_L1, through},
        {"next_cursor"_L1, more ? taken.last().cursor : through},
        {"has_more"_L1, more},
        {"events"_L1, json::encode(taken)},
    };
}

QList<QJsonObject> FakeStream::replays() const
{
    QList<QJsonObject> bodies;
    for (const FakeService::Request& request : m_service.requests(QString(endpoint::nativeEvents)))
        bodies.append(request.json.value_or(QJsonValue()).toObject());
    return bodies;
}

QStringList FakeStream::bearers() const
{
    QStringList tokens;
    for (const FakeService::Request& request : m_service.requests()) {
        if (request.path == endpoint::nativeRecords || request.path == endpoint::nativeEvents)
            tokens.append(QString::fromLatin1(request.header("Authorization")));
    }
    return tokens;
}

int FakeStream::recordsRequests() const
{
    return m_service.requestCount(QString(endpoint::nativeRecords));
}

} // namespace trelbo
