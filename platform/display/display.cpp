#include "display.h"

#include <cstdlib>

#ifdef SNOWMERE_HAVE_WAYLAND
#include "app_wayland.h"
#endif
#ifndef _WIN32
#include "app_x11.h"
#include "text_raster.h"
#endif

namespace plat {

namespace {

// Wayland is asked for: OpenDisplay opens nothing else.
bool WaylandForced(const DisplayRequest& Request) {
  return Request.System == DisplaySystem::Wayland || Request.Wallpaper;
}

// Wayland is tried first; X11 serves only when no compositor answers.
[[maybe_unused]] bool WaylandFirst(const DisplayRequest& Request) {
  // Set but empty still means Wayland was meant: its error is then told. A
  // connection handed over in WAYLAND_SOCKET (by a lock screen, for one) is
  // the one to use even where WAYLAND_DISPLAY is unset.
  const bool meant = std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET");
  return WaylandForced(Request) || (Request.System == DisplaySystem::Auto && !Request.ForeignWindow && meant);
}

}  // namespace

std::unique_ptr<Application> OpenDisplay(const DisplayRequest& Request, std::string& Error, int& Status) {
  Status = 2;
  const bool forced = WaylandForced(Request);
#ifdef SNOWMERE_HAVE_WAYLAND
  if (WaylandFirst(Request)) {
    wayland::Options o;
    o.Wallpaper = Request.Wallpaper;
    wayland::Outcome r = wayland::Outcome::Failed;
    std::unique_ptr<Application> app = wayland::CreateApplication(o, Error, r);
    if (app) return app;
    if (r != wayland::Outcome::NoLayerShell) Status = 1;
    // Nothing answers there: an X display may still serve.
    if (forced || r != wayland::Outcome::NoCompositor) return nullptr;
  }
#else
  if (forced) {
    Error = "this build has no Wayland back end";
    return nullptr;
  }
#endif
  Status = 1;
  // When X11 fails too, the line says what Wayland said first.
  const std::string tried = Error;
  std::unique_ptr<Application> app = CreateApplication(Error);
  if (!app && !tried.empty()) Error = tried + "; " + Error;
  return app;
}

void PrepareDisplay(const DisplayRequest& Request) {
#ifndef _WIN32
#ifdef SNOWMERE_HAVE_WAYLAND
  // The Wayland back end loads its own libraries when it starts; X11's are
  // not loaded for a session that will most likely never open it.
  if (WaylandFirst(Request)) return;
#endif
  x11::PreloadLibraries();
#else
  (void)Request;
#endif
}

void PrepareText(const std::string& FontName) {
#ifndef _WIN32
  // The X11 and Wayland back ends draw text with FreeType; one glyph loads
  // the libraries, the font configuration and the face, which stay.
  TextBitmap b;
  RasterizeTextFT(FontName, 12, "0", b);
#else
  // GDI's fonts are the system's own, already loaded.
  (void)FontName;
#endif
}

bool EndSaver(std::string& Error) {
#ifdef SNOWMERE_HAVE_WAYLAND
  return wayland::EndSaver(Error);
#else
  (void)Error;
  return true;
#endif
}

}  // namespace plat
