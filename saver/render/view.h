// A view: one picture of the world in a frame. The layout of the monitors
// says where it goes, the main window gives it a camera, the renderer draws
// it; one type all the way.
#pragma once

#include <algorithm>
#include <string>

#include "window.h"

class TCamera;

struct TView {
  // The viewport in its surface's GL coordinates (origin at the bottom-left
  // corner of the client area, Y up).
  int X = 0, Y = 0, Width = 0, Height = 0;
  // The window drawn into: 0 the drawer's own window, otherwise the
  // monitor's own window (the viewport then covers that window).
  plat::WindowId Surface = 0;
  bool Primary = false;  // the primary monitor's view; carries the overlay line
  double Scale = 1;      // device pixels per 96-dpi pixel
  plat::Rect Monitor;    // the monitor's bounds, screen pixels
  std::string Name;      // the monitor's name; may be empty
  const TCamera* Camera = nullptr;  // null: the drawer's own camera

  // Points and lines as wide as the whole device pixels per 96-dpi pixel.
  int LineWidth() const { return std::max(1, static_cast<int>(Scale)); }
};
