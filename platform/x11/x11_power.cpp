// X11 back end: whether anyone can see a window, the monitors' power and
// the battery, for the frame pace (Application::CanBeSeen, OnBattery).
// Implements: a window asked about is watched from then on (its
// VisibilityNotify, MapNotify, UnmapNotify and DestroyNotify, selected on
// another program's window as well, such as the XScreenSaver window or a
// preview host); it cannot be seen while unmapped or fully obscured. The
// monitors' power from the DPMS extension, read once a second when the
// server has it: in standby, suspend or off nobody sees anything. The
// battery from UPower (battery_upower.h), asked from the event loop's first
// turn on, after the first frame (mains until then). Each change is
// reported to the main form as PowerChanged.
// Test seam: when SNOWMERE_TEST_DPMS_FILE names a file, its first word
// ("on", "standby", "suspend", "off") stands for the DPMS level, read once a
// second like the extension (a missing file or another word reads "on").
// It exists for servers without the extension (Xvfb) and takes the
// extension's place.
// Never touches the server's screen saver: no XResetScreenSaver, no
// XForceScreenSaver, no fake input, so the display still blanks and the
// machine's idle timers still run while we draw.
// Lacks: a window inside an unmapped ancestor is seen as mapped until its
// own visibility changes (X reports no visibility for unviewable windows);
// under a compositing manager the server counts every window as unobscured,
// so covering is not seen there (unmapping, minimising and the monitors'
// power still are).
// libXext is loaded when the watch starts, not linked; without it (said once
// on stderr) the monitors count as on.
// Depends on: Xlib, libXext (DPMS; loaded at run time, its header at build
// time), battery_upower.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "shared_lib.h"
#include "x11_private.h"

namespace plat {
namespace x11 {

namespace {

#define SNOWMERE_DPMS_CALLS(X) \
  X(DPMSQueryExtension)        \
  X(DPMSCapable)               \
  X(DPMSInfo)

struct DpmsApi {
  SNOWMERE_DPMS_CALLS(SNOWMERE_CALL_POINTER)
};

// libXext's DPMS calls, loaded once; null (said once on stderr) when the
// library or one of its calls is missing.
const DpmsApi* Dpms() {
  auto fill = [](posix::SharedLib& L, DpmsApi& T) { SNOWMERE_DPMS_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<DpmsApi>("libXext.so.6", "no DPMS, the monitors' power is not watched", fill);
}

}  // namespace

void X11Application::WatchPower() {
  if (const char* f = std::getenv("SNOWMERE_TEST_DPMS_FILE")) DpmsFile = f;
  int ev = 0, err = 0;
  const DpmsApi* D = DpmsFile.empty() ? Dpms() : nullptr;
  HaveDpms = D && D->DPMSQueryExtension(Dpy, &ev, &err) && D->DPMSCapable(Dpy);
  MonitorOn = ReadMonitorOn();
  NextPowerPoll = posix::MonotonicMs() + 1000.0;
}

void X11Application::WatchBattery() {
  BatteryWatched = true;
  Battery = std::make_unique<power::BatteryWatch>([this] { NotifyPowerChanged(); });
}

bool X11Application::ReadMonitorOn() {
  if (!DpmsFile.empty()) {
    std::ifstream in(DpmsFile);
    std::string level;
    in >> level;
    return level != "standby" && level != "suspend" && level != "off";
  }
  if (!HaveDpms) return true;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (!Dpms()->DPMSInfo(Dpy, &level, &enabled)) return true;
  return !enabled || level == DPMSModeOn;
}

void X11Application::PollMonitorPower(double Now, double& NextDue) {
  if (!HaveDpms && DpmsFile.empty()) return;
  if (Now >= NextPowerPoll) {
    NextPowerPoll = Now + 1000.0;
    const bool on = ReadMonitorOn();
    if (on != MonitorOn) {
      MonitorOn = on;
      NotifyPowerChanged();
    }
  }
  if (NextPowerPoll < NextDue) NextDue = NextPowerPoll;
}

bool X11Application::CanBeSeen(WindowId Wnd) {
  if (!Wnd) return true;
  const Window w = static_cast<Window>(Wnd);
  auto it = Watched.find(w);
  if (it == Watched.end()) {
    XWindowAttributes wa{};
    // A window that is gone: whoever asked finds out otherwise.
    if (!XGetWindowAttributes(Dpy, w, &wa)) return true;
    // Our own event mask on that window: another program's window keeps
    // the masks its owner selected.
    XSelectInput(Dpy, w, wa.your_event_mask | VisibilityChangeMask | StructureNotifyMask);
    // Its state asked again once the events are selected: a window its
    // owner maps meanwhile (the XScreenSaver daemon's, just after starting
    // us) would otherwise stay unmapped for us, its MapNotify never sent.
    if (!XGetWindowAttributes(Dpy, w, &wa)) return true;
    Watch s;
    s.Mapped = wa.map_state != IsUnmapped;
    XFlush(Dpy);
    it = Watched.emplace(w, s).first;
    if (!SeenWin) {
      SeenWin = w;
      UpdateRefreshMs();
    }
  }
  return it->second.Mapped && !it->second.Obscured && MonitorOn;
}

void X11Application::HandleWatchEvent(const XEvent& E) {
  auto it = Watched.find(E.xany.window);
  if (it == Watched.end()) return;
  Watch& s = it->second;
  const Watch before = s;
  switch (E.type) {
    case VisibilityNotify:
      s.Obscured = E.xvisibility.state == VisibilityFullyObscured;
      break;
    case MapNotify:
      s.Mapped = true;
      break;
    case UnmapNotify:
      s.Mapped = false;
      // Mapped again, it gets a new visibility event.
      s.Obscured = false;
      break;
    case DestroyNotify:
      Watched.erase(it);
      if (SeenWin == E.xany.window) SeenWin = 0;
      NotifyPowerChanged();
      return;
    case ConfigureNotify:
      // Moved to another monitor, perhaps of another rate.
      if (E.xany.window == SeenWin) {
        const double ms = RefreshMs;
        UpdateRefreshMs();
        if (ms != RefreshMs) NotifyPowerChanged();
      }
      return;
    default:
      return;
  }
  if (s.Mapped != before.Mapped || s.Obscured != before.Obscured) NotifyPowerChanged();
}

void X11Application::NotifyPowerChanged() {
  if (MainForm && !MainForm->Closing) MainForm->Events.PowerChanged();
}

}  // namespace x11
}  // namespace plat
