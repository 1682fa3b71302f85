#pragma once

#include <QSize>

class QScrollArea;
class QWidget;

namespace trelbo {

// Every window of the program has a design size. It opens whole on a screen whose available area
// (the screen without its panels and docks) holds it; on a smaller screen, or at a larger scale,
// it takes what the area holds and its content scrolls, rather than running off the screen.

// Puts `content` into `window` (which gets a layout of its own) inside a scroll area: the content
// keeps its `design` size, and scrolls once the window is smaller.
QScrollArea* holdScrolling(QWidget& window, QWidget* content, QSize design);

// Gives `window` its design size, or what the available area of its screen holds, and places it
// in the middle of that area with its frame inside. The window manager's frame is counted as the
// window last had it; before the first show a title bar's height is kept free.
void fitOnScreen(QWidget& window, QSize design);

} // namespace trelbo
