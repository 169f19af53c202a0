// The view layout: which part of which window each monitor's picture goes
// to. A monitor list (screen pixels) and the drawing window's screen
// rectangle give one view per monitor, the primary one first. The renderer
// draws views; it never sees monitors.
#pragma once

#include <vector>

#include "view.h"
#include "window.h"

// One view per monitor that the window (screen rectangle Window) shows any
// part of, clipped to the window; the primary monitor first (the first one
// listed when none is marked primary), the others in list order. A monitor
// with a surface of its own covers that surface. An empty list, or one whose
// monitors all lie outside the window, gives one view over the whole client
// area.
std::vector<TView> LayoutViews(const std::vector<plat::MonitorInfo>& Monitors, const plat::Rect& Window);
