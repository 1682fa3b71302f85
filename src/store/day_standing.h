#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace trelbo {

// How today's total stands against the store's usual and best days; the island's right wing and
// the arrival draw it beside the total.
class DayStanding {
public:
    enum Kind { usual, aboveAverage, record };

    constexpr DayStanding(Kind kind = usual) : m_kind(kind) {}
    constexpr Kind kind() const { return m_kind; }
    constexpr bool operator==(const DayStanding&) const = default;

    // Symbol names drawn before and after the total, when any.
    std::optional<QString> lead() const
    {
        switch (m_kind) {
        case aboveAverage:
            return QStringLiteral("flame.fill");
        case record:
            return QStringLiteral("laurel.leading");
        case usual:
            break;
        }
        return std::nullopt;
    }
    std::optional<QString> trail() const
    {
        if (m_kind == record)
            return QStringLiteral("laurel.trailing");
        return std::nullopt;
    }
    // The total is drawn in gold.
    constexpr bool gold() const { return m_kind == record; }

    static constexpr quint32 goldHex = 0xFFC93C;
    static constexpr double pointSize = 12; // of the symbols
    static constexpr double gap = 3;        // points between a symbol and the total

private:
    Kind m_kind;
};

} // namespace trelbo
