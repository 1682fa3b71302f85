#pragma once

#include <QAccessible>

class QWidget;

namespace trelbo {

// Accessibility of the window controls: headings (HeadingLabel and its subclasses) report the
// heading role; the status pill, the notice, the step indicator and a text block are each one
// element, named by their accessible name, with no children of their own (a text block marked as a
// status line reads in the status bar role). Installed once, by the first control that needs it.
void installControlsAccessibility();

} // namespace trelbo
