#pragma once

#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace trelbo {

// Enumerations with a text identifier per case. A specialisation of EnumIds<E> lists the
// identifiers in declaration order (cases are 0, 1, 2, …), which gives allCases, id() and fromId().
template <class E>
struct EnumIds;

template <class E>
constexpr auto allCases()
{
    constexpr auto& ids = EnumIds<E>::ids;
    std::array<E, ids.size()> cases{};
    for (std::size_t i = 0; i < ids.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

template <class E>
constexpr QStringView idOf(E value)
{
    return EnumIds<E>::ids[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive.
template <class E>
constexpr std::optional<E> fromId(QStringView id)
{
    constexpr auto& ids = EnumIds<E>::ids;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace trelbo
