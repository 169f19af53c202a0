// X11 back end of the GL surface interface (gl_surface.h): device contexts
// over GLX for any X window, ours or another program's. Internal to the X11
// back end: it includes Xlib and GLX.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <set>

#include "gl_surface.h"

namespace plat {
namespace x11 {

class X11GLDisplay : public GLDisplay {
public:
  explicit X11GLDisplay(Display* D) : Dpy(D) {}
  std::unique_ptr<GLSurface> GetDC(WindowId Wnd) override;
  // A double-buffered RGBA visual with a depth buffer for the forms' windows;
  // null when GLX has none (the caller frees it with XFree).
  XVisualInfo* ChooseWindowVisual();
  // The back end's own windows. Any other window belongs to another program
  // and may vanish at any moment; it is drawn through a pixmap of ours.
  void AddOwnWindow(WindowId W) { Own.insert(W); }
  void RemoveOwnWindow(WindowId W) { Own.erase(W); }

private:
  Display* Dpy;
  std::set<WindowId> Own;
};

}  // namespace x11
}  // namespace plat
