#include "app/controls/window_fit.h"

#include "visual/design_tokens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace trelbo {

namespace {

// Kept free for a title bar before the window manager has told its frame.
constexpr int titleBarAllowance = 40;

} // namespace

QScrollArea* holdScrolling(QWidget& window, QWidget* content, QSize design)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setPalette(DS::palette());
    scroll->setAutoFillBackground(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidgetResizable(false);
    // No Tab stop of its own: the keyboard focus moving through the content scrolls it there.
    scroll->setFocusPolicy(Qt::NoFocus);
    content->setFixedSize(design);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return scroll;
}

void fitOnScreen(QWidget& window, QSize design)
{
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.setFixedSize(design);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame as the window last had it; none known yet: room for a title bar.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const bool known = window.testAttribute(Qt::WA_WState_Created) && frame != client;
    const QMargins margins = known ? QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                              frame.right() - client.right(), frame.bottom() - client.bottom())
                                   : QMargins(0, titleBarAllowance, 0, 0);
    const QSize room = area.size().shrunkBy(margins);
    const QSize size(std::clamp(design.width(), 1, std::max(room.width(), 1)),
                     std::clamp(design.height(), 1, std::max(room.height(), 1)));
    window.setFixedSize(size);
    // The frame's top-left, so that the title bar stays on the screen.
    const QSize outer = size.grownBy(margins);
    window.move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                area.top() + std::max(0, (area.height() - outer.height()) / 2));
}

} // namespace trelbo
