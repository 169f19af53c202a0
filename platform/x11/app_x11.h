// The X11 back end's entry beyond window.h's CreateApplication: its start
// work that needs no display.
#pragma once

namespace plat {
namespace x11 {

// Loads the optional libraries the application loads while it starts (the
// monitors' XRandR and Xinerama, the Xcursor that Xlib loads for the blank
// cursor), so that a thread of the start can do it while another opens the
// display and its GL driver: those find them loaded. Touches no display; safe
// on any thread at any time. A missing library is left for its user to say.
void PreloadLibraries();

}  // namespace x11
}  // namespace plat
