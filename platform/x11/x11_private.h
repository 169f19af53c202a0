// The X11 back end's state, shared by its files and by nobody else: the
// application (display, atoms, monitor watch, forms) and the form (one
// top-level window). Internal to platform/x11: it includes Xlib.
// x11_app.cpp: the application, its loop and its error handling;
// x11_instance.cpp: window titles and classes, the running instance's window;
// x11_monitor.cpp: monitors, their scale and changes, the refresh rate;
// x11_window.cpp: the forms' windows, their hints, timers and window events;
// x11_input.cpp: keys, buttons, pointer; gl_x11.cpp: the GL context;
// x11_power.cpp: who can see a window, the monitor's power, the battery.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battery_upower.h"
#include "form_base.h"
#include "gl_x11.h"
#include "posix_loop.h"
#include "timer_queue.h"
#include "window.h"

namespace plat {
namespace x11 {

// The optional libraries the back end loads while it starts, not linked
// (shared_lib.h): the monitors' extensions, and the one Xlib loads itself to
// make a cursor (libXcursor).
constexpr const char* kRandrLib = "libXrandr.so.2";
constexpr const char* kXineramaLib = "libXinerama.so.1";
constexpr const char* kXcursorLib = "libXcursor.so.1";

class X11Application;

class X11Form : public FormBase {
public:
  X11Form(X11Application& App, const FormStyle& Style, FormEvents& Events);
  ~X11Form() override;

  WindowId Handle() const override { return Win; }
  void SetCaption(const std::string& Utf8) override;
  void Show() override;
  Rect ClientRect() const override { return Rect{0, 0, Width, Height}; }
  void SetTimer(int TimerId, unsigned IntervalMs) override;
  void KillTimer(int TimerId) override { Timers.Kill(TimerId); }
  void Close() override;

  // An event of the form's window (x11_window.cpp); key, button and pointer
  // events go on to HandleInput (x11_input.cpp).
  void HandleEvent(XEvent& E);
  void HandleInput(XEvent& E);
  // Fires every due timer once; the earliest next deadline into NextDue.
  void FireTimers(double Now, double& NextDue);

  X11Application& App;
  Window Win = 0;
  Colormap Cmap = 0;
  Cursor Blank = 0;
  int Width = 0;
  int Height = 0;
  posix::TimerQueue Timers;
};

class X11Application : public ApplicationBase<X11Application, X11Form>, private posix::LoopSteps {
public:
  explicit X11Application(::Display* D);
  ~X11Application() override;

  void SetTitle(const std::string& Utf8) override;
  int Run() override;
  GLDisplay& Display() override { return *Gl; }
  Point CursorPos() override;
  std::vector<MonitorInfo> Monitors() override;
  bool IsWindowVisible(WindowId Wnd) override;
  bool IsWindow(WindowId Wnd) override;
  WindowId FindTopLevelWindow(const std::string& Title) override;
  // One screen saver per display: a lock named after the display
  // (x11_instance.cpp).
  bool ClaimSaver() override;

  // x11_instance.cpp.
  // The window carries this program's WM_CLASS class.
  bool IsOurs(Window W);
  // Every window of ours is of this class (WM_CLASS).
  static void SetOurClass(::Display* D, Window W);
  static constexpr const char* ClassName = "Snowmere";
  // The title as _NET_WM_NAME (UTF-8) or else WM_NAME; false when it has none.
  bool WindowTitle(Window W, std::string& Out);
  void SetWindowTitle(Window W, const std::string& Utf8);

  // x11_monitor.cpp.
  // Monitor changes and the resource manager (Xft.dpi) come as events on
  // the root window.
  void WatchMonitors();
  // Xft.dpi of the resource manager (read afresh: it may change while we
  // run) over 96; 1 when unset or nonsensical.
  double DpiScale();
  // The value of the "Xft.dpi" line of a resource database text; 0 when none.
  static double XftDpi(const std::string& Db);
  // An event on the root window: the monitors or the resources changed.
  bool HandleRootEvent(XEvent& E);
  void NotifyMonitorsChanged();
  // Asks a window manager to stretch the full-screen window over every
  // monitor.
  void SpanAllMonitors(Window W);
  // The refresh rate of the monitors the watched window (else the main
  // form's) shows on, the fastest of them; 0 when unknown.
  double RefreshRate() override;
  // The period the timers are paced to: one refresh, 60 Hz when unknown.
  void UpdateRefreshMs();

  // x11_power.cpp.
  bool CanBeSeen(WindowId Wnd) override;
  bool OnBattery() override { return Battery && Battery->OnBattery(); }
  // Looks for the monitor power extension (or its test stand-in); called
  // once at start.
  void WatchPower();
  // Starts watching the battery: once, from the event loop's first turn,
  // so that loading libdbus and connecting take nothing from the start. The
  // machine counts as on mains until the first reading, a PowerChanged.
  void WatchBattery();
  // An event of a watched window (mapped, unmapped, covered, gone); the
  // event goes on to the forms as well.
  void HandleWatchEvent(const XEvent& E);
  // Reads the monitor power state when a second has passed since the last
  // reading; lowers NextDue to the next reading.
  void PollMonitorPower(double Now, double& NextDue);
  // The monitors are on: DPMS off or in its On level, or no extension.
  bool ReadMonitorOn();
  void NotifyPowerChanged();

  // x11_app.cpp.
  // The steps of a turn of the event loop.
  bool LoopDone() const override { return Done(); }
  void LoopSignalled(int Sig) override;
  bool LoopDispatch() override;
  void LoopTimers(double& NextDue) override;
  Wait LoopBeforeWait(short& Events) override;
  bool LoopAfterWait(int Ready, short Revents) override;
  void Dispatch(XEvent& E);

  ::Display* Dpy;
  int Screen = 0;
  Window Root = 0;
  Window TitleWin = 0;
  Atom NetWmName, Utf8String, NetWmState, NetWmStateAbove, NetWmStateFullscreen, NetWmStateMaxV, NetWmStateMaxH,
      NetWmPid, MotifHints, WmProtocols, WmDeleteWindow;
  std::unique_ptr<X11GLDisplay> Gl;
  double RefreshMs = 1000.0 / 60;
  int RREventBase = 0;
  bool HaveRandr = false;
  bool HaveRandrMonitors = false;
  double LastScale = 0;
  int SaverLock = -1;  // held while this process is the display's saver

  // A window asked about by CanBeSeen, followed by its events.
  struct Watch {
    bool Mapped = true;
    bool Obscured = false;
  };
  std::map<Window, Watch> Watched;
  Window SeenWin = 0;  // the first window asked about: the drawing window
  bool HaveDpms = false;
  std::string DpmsFile;  // the test stand-in for the extension; empty: none
  bool MonitorOn = true;
  double NextPowerPoll = 0;
  std::unique_ptr<power::BatteryWatch> Battery;
  bool BatteryWatched = false;
};

}  // namespace x11
}  // namespace plat
