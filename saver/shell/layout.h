// The view layout: which part of which window each monitor's picture goes
// to. A monitor list (screen pixels) and the drawing window's screen
// rectangle give one view per monitor, the primary one first. The renderer
// draws views; it never sees monitors.
#pragma once

#include <string>
#include <vector>

#include "window.h"

// A rectangle in a window's GL coordinates: origin at the bottom-left
// corner of the client area, Y up.
struct TViewport {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TViewport& O) const {
    return X == O.X && Y == O.Y && Width == O.Width && Height == O.Height;
  }
};

struct TViewSlot {
  TViewport Viewport;
  // The window drawn into: 0 the drawing window itself, otherwise the
  // monitor's own window (its viewport then covers that window).
  plat::WindowId Surface = 0;
  bool Primary = false;
  double Scale = 1;
  plat::Rect Monitor;  // the monitor's bounds, screen pixels
  std::string Name;    // the monitor's name; may be empty
};

// One view per monitor that the window (screen rectangle Window) shows any
// part of, clipped to the window; the primary monitor first (the first one
// listed when none is marked primary), the others in list order. A monitor
// with a surface of its own covers that surface. An empty list, or one whose
// monitors all lie outside the window, gives one view over the whole client
// area.
std::vector<TViewSlot> LayoutViews(const std::vector<plat::MonitorInfo>& Monitors, const plat::Rect& Window);
