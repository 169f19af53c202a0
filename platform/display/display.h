// Opens the display of this session. On Linux: Wayland when WAYLAND_DISPLAY
// names a compositor that answers, or WAYLAND_SOCKET hands over a connection
// to one (or when Wayland is asked for), X11
// otherwise; on Windows the desktop. Lacks: nothing beyond what the back ends
// lack. Depends on: the back ends built (X11, Wayland, Win32).
#pragma once

#include <memory>
#include <string>

#include "window.h"

namespace plat {

enum class DisplaySystem { Auto, X11, Wayland };

struct DisplayRequest {
  DisplaySystem System = DisplaySystem::Auto;
  // A live wallpaper: Wayland's background layer on every output.
  bool Wallpaper = false;
  // The program draws into another program's X window (never on Wayland
  // unless asked for).
  bool ForeignWindow = false;
};

// Null with Error set (one line) when no display can be had, and Status: 2
// for a request this session or build cannot meet (no Wayland back end, a
// compositor without a layer shell), 1 for a display that cannot be used.
// The X display is opened only when X11 is chosen.
std::unique_ptr<Application> OpenDisplay(const DisplayRequest& Request, std::string& Error, int& Status);

// Loads the optional libraries the display that Request would open loads
// while it starts (X11: its extensions' libraries), for a thread of the start
// to do while another opens the display and its GL driver. Touches no
// display; for any thread, at any time. A library that cannot be loaded is
// left for the display to find and say.
void PrepareDisplay(const DisplayRequest& Request);

// Loads what drawing text in the font FontName needs (libraries, the font
// configuration, the face), so that the first text drawn costs no more than
// later ones. For any one thread, the display open or not, while no text is
// drawn; a font or library that cannot be had is left for the drawing to
// find.
void PrepareText(const std::string& FontName);

// Ends the screen saver (/s) of this session if one runs (by SIGTERM; the
// Wayland back end knows it by its lock). False with Error set when it could
// not be told; true when none runs or where the session keeps no such lock.
bool EndSaver(std::string& Error);

}  // namespace plat
