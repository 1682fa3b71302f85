/*
 * Answers a service's snapshot and replay requests from an event list that a test fills and
 * changes. Both handlers read the public fields at each request, so a change shows in the next
 * reply. For replays, take() picks the events, page() makes a JSON object of them, and pageText()
 * joins ready-made event texts when no edit is waiting. The handlers capture this object, so it
 * must outlive the requests for its paths.
 */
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
        // A missing or non-object body reads as an empty object with its numbers 0, which gets a
        // reset while generation is 1.
        const QJsonObject body = request.json.value_or(QJsonValue()).toObject();
        // An edit needs the page as a JSON object; a reset page uses one up too.
        if (m_pageEdits.isEmpty())
            return pageText(body);
        QJsonObject reply = page(body);
        m_pageEdits.takeFirst()(reply);
        return FakeService::Reply::json(reply);
    });
}

// Cursors must rise from call to call: take() does a binary search, and the records' cursor is set
// without a comparison.
void FakeStream::append(const NativeEvent& event)
{
    events.append(event);
    m_eventTexts.insert(event.cursor, {event, jsonText(event.toJson())});
    records.cursor = event.cursor;
    records.version = std::max(records.version, event.cursor);
}

NativeSnapshot FakeStream::snapshot() const
{
    QList<NativeEvent> latest;
    // Goes back from the newest event and prepends, so the result is oldest first. With events 1
    // to 7, records.cursor set to 6 and a limit of five, it holds 2 to 6.
    for (auto it = events.crbegin(); it != events.crend() && latest.size() < NativeSnapshot::maxLatest; ++it) {
        if (it->cursor <= records.cursor)
            latest.prepend(*it);
    }
    return {records, generation, privacyEpoch, records.cursor, asOf, latest};
}

// The page points into events, so it is valid only until that list changes.
FakeStream::Page FakeStream::take(const QJsonObject& request) const
{
    Page page;
    page.through = request.value("through"_L1).toInteger();
    page.reset = request.value("generation"_L1).toInteger() != generation
                 || request.value("privacy_epoch"_L1).toInteger() != privacyEpoch;
    if (page.reset)
        return page;
    // The events are in ascending cursors: the page starts at the first one above "after".
    const qint64 after = request.value("after"_L1).toInteger();
    auto it = std::upper_bound(events.cbegin(), events.cend(), after,
                               [](qint64 cursor, const NativeEvent& event) { return cursor < event.cursor; });
    for (; it != events.cend() && it->cursor <= page.through; ++it) {
        // Tested before appending, so a page that is exactly full sets more only if another event
        // up to "through" follows. With events 1 to 3, pageSize 2, after 0 and through 3, the page
        // holds 1 and 2 and next_cursor is 2; asking again after 2 gives 3 without more.
        if (page.events.size() == pageSize) {
            page.more = true;
            break;
        }
        page.events.append(&*it);
    }
    return page;
}

QJsonObject FakeStream::page(const QJsonObject& request) const
{
    const Page taken = take(request);
    if (taken.reset)
        return {{"reset"_L1, true}, {"snapshot"_L1, snapshot().toJson()}};
    QJsonArray list;
    for (const NativeEvent* event : taken.events)
        list.append(event->toJson());
    return {
        {"reset"_L1, false},
        {"generation"_L1, generation},
        {"privacy_epoch"_L1, privacyEpoch},
        {"high_water"_L1, taken.through},
        {"next_cursor"_L1, taken.more ? taken.events.last()->cursor : taken.through},
        {"has_more"_L1, taken.more},
        {"events"_L1, list},
    };
}

FakeService::Reply FakeStream::pageText(const QJsonObject& request)
{
    const Page taken = take(request);
    if (taken.reset)
        return FakeService::Reply::json(page(request));
    // The page's text is put together from each event's text, made when it was appended: the
    // benchmarks measure the client, not the fake.
    QByteArray text = "{\"reset\":false,\"generation\":" + QByteArray::number(generation)
                      + ",\"privacy_epoch\":" + QByteArray::number(privacyEpoch)
                      + ",\"high_water\":" + QByteArray::number(taken.through) + ",\"next_cursor\":"
                      + QByteArray::number(taken.more ? taken.events.last()->cursor : taken.through)
                      + ",\"has_more\":" + (taken.more ? "true" : "false") + ",\"events\":[";
    for (qsizetype i = 0; i < taken.events.size(); ++i) {
        const NativeEvent& event = *taken.events[i];
        // Tests can change events directly, so a stored text counts only while its event still
        // equals the listed one; otherwise it is made anew.
        auto known = m_eventTexts.find(event.cursor);
        if (known == m_eventTexts.end() || known->first != event)
            known = m_eventTexts.insert(event.cursor, {event, jsonText(event.toJson())});
        if (i > 0)
            text += ',';
        text += known->second;
    }
    text += "]}";
    FakeService::Reply reply;
    reply.body = std::move(text);
    reply.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return reply;
}

// Taken from the service's log, so requests answered by a queued reply are included.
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
