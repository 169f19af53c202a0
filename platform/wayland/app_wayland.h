// The Wayland back end's entry: an Application on the compositor that
// WAYLAND_DISPLAY names. Everything else is behind window.h.
#pragma once

#include <memory>
#include <string>

#include "window.h"

namespace plat {
namespace wayland {

struct Options {
  // Maximized forms go on the background layer of every output
  // (wlr-layer-shell) and take no input, instead of full-screen toplevels.
  bool Wallpaper = false;
};

enum class Outcome {
  Ok,
  NoCompositor,  // nothing to connect to: another back end may serve
  Failed,        // connected, but the session cannot run the saver (no EGL/GL, no xdg-shell)
  NoLayerShell,  // a wallpaper was asked for and the compositor offers no layer shell
};

// Null unless Result is Ok; Error then says what is missing in one line.
std::unique_ptr<Application> CreateApplication(const Options& O, std::string& Error, Outcome& Result);

// Ends (SIGTERM) the full-screen saver of the session WAYLAND_DISPLAY names,
// if one runs; true also when none does. False with Error when it cannot be
// told or the saver cannot be signalled. No connection is made.
bool EndSaver(std::string& Error);

}  // namespace wayland
}  // namespace plat
