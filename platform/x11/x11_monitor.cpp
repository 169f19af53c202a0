// X11 back end: monitors, their scale and their changes, and the refresh
// rate the timers are paced to.
// Implements: monitors from XRandR 1.5 (XRRGetMonitors), else Xinerama, else
// the one screen, the primary first; their scale from Xft.dpi of the
// resource manager; a change of monitors (RRScreenChangeNotify, RRNotify, a
// new root size) or of Xft.dpi reported to the main form, and a maximized
// form resized to the new root; a window manager asked to stretch the
// full-screen form over every monitor (_NET_WM_FULLSCREEN_MONITORS); the
// refresh rate from XRandR: the mode of the CRTCs the drawing window is on
// (unknown on servers whose modes have no timings, such as Xvfb: the timers
// then assume 60 Hz).
// Both extensions' libraries are loaded when the monitors are first watched
// or listed, not linked; without one (said once on stderr) the other serves,
// and without both the screen is the one monitor and the timers assume
// 60 Hz.
// Lacks: a scale per monitor (Xft.dpi is one value for the whole display).
// Depends on: Xlib, XRandR, Xinerama (both loaded at run time, their headers
// at build time).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shared_lib.h"
#include "x11_private.h"

namespace plat {
namespace x11 {

namespace {

#define SNOWMERE_RANDR_CALLS(X)   \
  X(XRRQueryExtension)            \
  X(XRRQueryVersion)              \
  X(XRRSelectInput)               \
  X(XRRGetMonitors)               \
  X(XRRFreeMonitors)              \
  X(XRRUpdateConfiguration)       \
  X(XRRGetScreenResourcesCurrent) \
  X(XRRGetCrtcInfo)               \
  X(XRRFreeCrtcInfo)              \
  X(XRRFreeScreenResources)
#define SNOWMERE_XINERAMA_CALLS(X) \
  X(XineramaQueryExtension)        \
  X(XineramaIsActive)              \
  X(XineramaQueryScreens)

struct RandrApi {
  SNOWMERE_RANDR_CALLS(SNOWMERE_CALL_POINTER)
};
struct XineramaApi {
  SNOWMERE_XINERAMA_CALLS(SNOWMERE_CALL_POINTER)
};

// Each library's calls, loaded once; null (said once on stderr, with what is
// done without it) when the library or one of its calls is missing. Kept to
// the program's end: Xlib keeps the extensions' hooks.
const RandrApi* Randr() {
  auto fill = [](posix::SharedLib& L, RandrApi& T) { SNOWMERE_RANDR_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<RandrApi>(
      kRandrLib,
      "no XRandR: monitors from Xinerama or the screen, 60 Hz assumed", fill);
}

const XineramaApi* Xinerama() {
  auto fill = [](posix::SharedLib& L, XineramaApi& T) { SNOWMERE_XINERAMA_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<XineramaApi>(
      kXineramaLib,
      "no Xinerama: monitors from XRandR or the screen, a full-screen window on one monitor", fill);
}

// Xinerama's monitors, when the server has the extension and it is active;
// null otherwise. The caller XFrees the list.
XineramaScreenInfo* XineramaScreens(::Display* Dpy, int& N) {
  N = 0;
  const XineramaApi* X = Xinerama();
  int ev = 0, err = 0;
  if (!X || !X->XineramaQueryExtension(Dpy, &ev, &err) || !X->XineramaIsActive(Dpy)) return nullptr;
  return X->XineramaQueryScreens(Dpy, &N);
}

}  // namespace

void X11Application::WatchMonitors() {
  int err = 0;
  const RandrApi* R = Randr();
  if (R && R->XRRQueryExtension(Dpy, &RREventBase, &err)) {
    int major = 0, minor = 0;
    // Also declares the version we speak: the server answers 1.5
    // requests only to clients that said so.
    if (R->XRRQueryVersion(Dpy, &major, &minor)) {
      HaveRandr = true;
      HaveRandrMonitors = major > 1 || (major == 1 && minor >= 5);
      R->XRRSelectInput(Dpy, Root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
  }
  XWindowAttributes wa{};
  XGetWindowAttributes(Dpy, Root, &wa);
  // StructureNotify: the server announces a monitor set or deleted
  // (xrandr --setmonitor) and a new root size by a ConfigureNotify of the
  // root, without any RandR event.
  XSelectInput(Dpy, Root, wa.your_event_mask | PropertyChangeMask | StructureNotifyMask);
  LastScale = DpiScale();
}

std::vector<MonitorInfo> X11Application::Monitors() {
  std::vector<MonitorInfo> list;
  const double scale = DpiScale();
  if (HaveRandrMonitors) {
    int n = 0;
    const RandrApi* R = Randr();
    XRRMonitorInfo* m = R->XRRGetMonitors(Dpy, Root, True, &n);
    for (int i = 0; m && i < n; ++i) {
      MonitorInfo mi;
      mi.Bounds = Rect{m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
      mi.Primary = m[i].primary != 0;
      mi.Scale = scale;
      if (char* name = XGetAtomName(Dpy, m[i].name)) {
        mi.Name = name;
        XFree(name);
      }
      list.push_back(mi);
    }
    if (m) R->XRRFreeMonitors(m);
  }
  if (list.empty()) {
    int n = 0;
    if (XineramaScreenInfo* s = XineramaScreens(Dpy, n)) {
      for (int i = 0; i < n; ++i) {
        MonitorInfo mi;
        mi.Bounds = Rect{s[i].x_org, s[i].y_org, s[i].x_org + s[i].width, s[i].y_org + s[i].height};
        mi.Primary = i == 0;  // Xinerama lists the primary first
        mi.Scale = scale;
        list.push_back(mi);
      }
      XFree(s);
    }
  }
  if (list.empty()) {
    MonitorInfo mi;
    mi.Bounds = Rect{0, 0, DisplayWidth(Dpy, Screen), DisplayHeight(Dpy, Screen)};
    mi.Primary = true;
    mi.Scale = scale;
    list.push_back(mi);
  }
  std::stable_partition(list.begin(), list.end(), [](const MonitorInfo& M) { return M.Primary; });
  return list;
}

double X11Application::DpiScale() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  double dpi = 0;
  if (XGetWindowProperty(Dpy, Root, XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8)
    dpi = XftDpi(std::string(reinterpret_cast<char*>(data), count));
  if (data) XFree(data);
  return dpi >= 24 && dpi <= 2400 ? dpi / 96.0 : 1.0;
}

double X11Application::XftDpi(const std::string& Db) {
  std::size_t pos = 0;
  while (pos < Db.size()) {
    std::size_t end = Db.find('\n', pos);
    if (end == std::string::npos) end = Db.size();
    const std::string line = Db.substr(pos, end - pos);
    pos = end + 1;
    const std::string key = "Xft.dpi:";
    if (line.compare(0, key.size(), key) != 0) continue;
    const char* v = line.c_str() + key.size();
    char* stop = nullptr;
    const double d = std::strtod(v, &stop);
    if (stop != v) return d;
  }
  return 0;
}

bool X11Application::HandleRootEvent(XEvent& E) {
  const bool screenChange = HaveRandr && E.type == RREventBase + RRScreenChangeNotify;
  const bool rootConfigure = E.type == ConfigureNotify && E.xconfigure.window == Root;
  if (screenChange || rootConfigure) {
    if (screenChange) Randr()->XRRUpdateConfiguration(&E);
    // A maximized form follows the new root size.
    const int w = rootConfigure ? E.xconfigure.width : DisplayWidth(Dpy, Screen);
    const int h = rootConfigure ? E.xconfigure.height : DisplayHeight(Dpy, Screen);
    for (X11Form* f : Forms)
      if (f->Style.Maximized && w > 0 && h > 0 && (f->Width != w || f->Height != h))
        XResizeWindow(Dpy, f->Win, static_cast<unsigned>(w), static_cast<unsigned>(h));
    NotifyMonitorsChanged();
    return true;
  }
  if (HaveRandr && E.type == RREventBase + RRNotify) {
    Randr()->XRRUpdateConfiguration(&E);
    NotifyMonitorsChanged();
    return true;
  }
  if (E.type == PropertyNotify && E.xproperty.window == Root) {
    if (E.xproperty.atom == XA_RESOURCE_MANAGER) {
      const double scale = DpiScale();
      if (scale != LastScale) {
        LastScale = scale;
        NotifyMonitorsChanged();
      }
    }
    return true;
  }
  return false;
}

void X11Application::NotifyMonitorsChanged() {
  UpdateRefreshMs();
  if (MainForm && !MainForm->Closing) MainForm->Events.MonitorsChanged();
  // A mode of another rate, perhaps.
  NotifyPowerChanged();
}

// Asks a window manager to stretch the full-screen window over every
// monitor (it would cover one otherwise): _NET_WM_FULLSCREEN_MONITORS
// with the topmost, bottommost, leftmost and rightmost Xinerama monitors.
// Without a window manager nobody reads it and the window keeps the root's
// size.
void X11Application::SpanAllMonitors(Window W) {
  int n = 0;
  XineramaScreenInfo* s = XineramaScreens(Dpy, n);
  if (!s) return;
  if (n > 1) {
    long top = 0, bottom = 0, left = 0, right = 0;
    for (int i = 1; i < n; ++i) {
      if (s[i].y_org < s[top].y_org) top = i;
      if (s[i].y_org + s[i].height > s[bottom].y_org + s[bottom].height) bottom = i;
      if (s[i].x_org < s[left].x_org) left = i;
      if (s[i].x_org + s[i].width > s[right].x_org + s[right].width) right = i;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = W;
    e.xclient.message_type = XInternAtom(Dpy, "_NET_WM_FULLSCREEN_MONITORS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = top;
    e.xclient.data.l[1] = bottom;
    e.xclient.data.l[2] = left;
    e.xclient.data.l[3] = right;
    e.xclient.data.l[4] = 1;  // a normal application
    XSendEvent(Dpy, Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }
  XFree(s);
}

double X11Application::RefreshRate() {
  if (!HaveRandr) return 0;
  const Window w = SeenWin ? SeenWin : MainForm ? MainForm->Win : 0;
  // The window's rectangle on the root; without one, every monitor counts.
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  if (w) {
    Window r = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned border = 0, depth = 0;
    if (!XGetGeometry(Dpy, w, &r, &wx, &wy, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(Dpy, w, Root, 0, 0, &x, &y, &child))
      width = height = 0;
  }
  const RandrApi* R = Randr();
  XRRScreenResources* res = R->XRRGetScreenResourcesCurrent(Dpy, Root);
  if (!res) return 0;
  double hz = 0;
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* c = R->XRRGetCrtcInfo(Dpy, res, res->crtcs[i]);
    if (!c) continue;
    const bool shows = c->mode != None && c->width > 0 && c->height > 0 &&
                       (width == 0 || (x < c->x + static_cast<int>(c->width) && c->x < x + static_cast<int>(width) &&
                                       y < c->y + static_cast<int>(c->height) && c->y < y + static_cast<int>(height)));
    for (int m = 0; shows && m < res->nmode; ++m) {
      const XRRModeInfo& mi = res->modes[m];
      if (mi.id != c->mode || !mi.hTotal || !mi.vTotal) continue;
      double v = static_cast<double>(mi.vTotal);
      if (mi.modeFlags & RR_DoubleScan) v *= 2;
      if (mi.modeFlags & RR_Interlace) v /= 2;
      const double rate = static_cast<double>(mi.dotClock) / (static_cast<double>(mi.hTotal) * v);
      if (rate > hz) hz = rate;
    }
    R->XRRFreeCrtcInfo(c);
  }
  R->XRRFreeScreenResources(res);
  return hz >= 1 && hz <= 1000 ? hz : 0;
}

void X11Application::UpdateRefreshMs() {
  const double hz = RefreshRate();
  RefreshMs = 1000.0 / (hz > 0 ? hz : 60.0);
}

}  // namespace x11
}  // namespace plat
