/*
 * Derives display forms and averages from order data and leaves the source unchanged.
 */
#include "model/order.h"

#include "model/texts.h"

namespace trelbo {

Order Order::genericPresentation() const
{
    Order copy = *this;
    copy.name.clear();
    copy.place.clear();
    copy.imageURL.reset();
    copy.items = 1;
    copy.title = (test ? texts::sampleOrder : texts::orderReceived).toString();
    return copy;
}

QString Order::number() const
{
    // Empty pieces are skipped, so "a/12/" gives "12"; an empty identifier, or one of slashes
    // alone, has no pieces and comes back whole.
    const QStringList pieces = id.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? id : pieces.last();
}

const DayStats& DayStats::empty()
{
    static const DayStats value;
    return value;
}

double DayStats::aovToday() const
{
    return ordersToday > 0 ? salesToday / ordersToday : 0;
}

double DayStats::aovYesterday() const
{
    return ordersYesterday > 0 ? salesYesterday / ordersYesterday : 0;
}

} // namespace trelbo
