#pragma once

#include "service/native_event.h"
#include "service/native_records.h"
#include "service/native_snapshot.h"
#include "support/fake_service.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <functional>
#include <utility>

namespace trelbo {

// The store's event stream as the service keeps it, served by a FakeService on
// "/api/native/records" and "/api/native/events" for the delivery tests.
//
//   FakeService fake;
//   FakeStream stream(fake);
//   stream.append(samples::event(1, now));          // the records follow the head of the stream
//   stream.editNextPage([](QJsonObject& page) { page.remove("has_more"_L1); });
//   ... stream.replays() gives each replay request's body, stream.bearers() their tokens ...
//
// A snapshot holds the records at the stream's cursor and its newest five events. A replay page
// holds the events above "after" up to "through", at most pageSize, oldest first; a request for
// another generation or privacy epoch gets a reset page with the current snapshot. Each edit
// changes the JSON of the next reply of its kind only; replies queued on the FakeService for a
// path come before the stream's.
class FakeStream {
public:
    explicit FakeStream(FakeService& service);

    qint64 generation = 1;
    qint64 privacyEpoch = 0;
    qint64 asOf = 1'700'000'000'000;
    // The counters, its cursor kept at the stream's head by append(); any field can be set.
    NativeRecords records;
    QList<NativeEvent> events; // ascending cursors
    qsizetype pageSize = 50;

    // Adds an event at the head of the stream and moves the records' cursor (and version, when
    // below) to it.
    void append(const NativeEvent& event);
    // The cursor of the stream's newest event; 0 for an empty stream.
    qint64 head() const { return events.isEmpty() ? 0 : events.last().cursor; }

    NativeSnapshot snapshot() const;

    using Edit = std::function<void(QJsonObject&)>;
    void editNextSnapshot(Edit edit) { m_snapshotEdits.append(std::move(edit)); }
    void editNextPage(Edit edit) { m_pageEdits.append(std::move(edit)); }

    // The bodies of the replay requests received, in order.
    QList<QJsonObject> replays() const;
    // The bearer token of every records and replay request, in order.
    QStringList bearers() const;
    int recordsRequests() const;

private:
    // The events a replay request gets, or a reset.
    struct Page {
        bool reset = false;
        qint64 through = 0;
        bool more = false;
        QList<const NativeEvent*> events;
    };
    Page take(const QJsonObject& request) const;
    QJsonObject page(const QJsonObject& request) const;
    FakeService::Reply pageText(const QJsonObject& request);

    FakeService& m_service;
    QList<Edit> m_snapshotEdits;
    QList<Edit> m_pageEdits;
    // The JSON text of each event served, by cursor, with the event it was made from.
    QHash<qint64, std::pair<NativeEvent, QByteArray>> m_eventTexts;
};

} // namespace trelbo
