#pragma once

#include <QBoxLayout>
#include <QWidget>

namespace trelbo {

// A vertical stack filling `parent` edge to edge, its items `spacing` apart.
inline QVBoxLayout* column(QWidget* parent, int spacing)
{
    auto* stack = new QVBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// The same, across.
inline QHBoxLayout* row(QWidget* parent, int spacing)
{
    auto* stack = new QHBoxLayout(parent);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

} // namespace trelbo
