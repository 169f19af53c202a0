#include "display.h"

#include <cstdlib>

#ifdef SNOWMERE_HAVE_WAYLAND
#include "app_wayland.h"
#endif
#ifndef _WIN32
#include "text_raster.h"
#endif

namespace plat {

std::unique_ptr<Application> OpenDisplay(const DisplayRequest& Request, std::string& Error, int& Status) {
  Status = 2;
  const bool forced = Request.System == DisplaySystem::Wayland || Request.Wallpaper;
#ifdef SNOWMERE_HAVE_WAYLAND
  // Set but empty still means Wayland was meant: its error is then told. A
  // connection handed over in WAYLAND_SOCKET (by a lock screen, for one) is
  // the one to use even where WAYLAND_DISPLAY is unset.
  const bool meant = std::getenv("WAYLAND_DISPLAY") || std::getenv("WAYLAND_SOCKET");
  if (forced || (Request.System == DisplaySystem::Auto && !Request.ForeignWindow && meant)) {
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
