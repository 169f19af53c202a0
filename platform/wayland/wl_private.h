// The Wayland back end's shared state, for its own files only: the
// application (globals, seat, EGL, forms), its outputs, and the views (one
// wl_surface each) that make up a form. Each wl_*.cpp file holds one concern
// of the back end; all of them work on these structures.
#pragma once

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_wayland.h"
#include "battery_upower.h"
#include "form_base.h"
#include "keyboard-shortcuts-inhibit-protocol.h"
#include "posix_loop.h"
#include "timer_queue.h"
#include "wlr-foreign-toplevel-protocol.h"
#include "wlr-layer-shell-protocol.h"
#include "wlr-output-power-protocol.h"
#include "xdg-output-protocol.h"
#include "wl_libs.h"
#include "xdg-shell-protocol.h"

namespace plat {
namespace wayland {

using posix::MonotonicMs;

class WlApplication;
class WlForm;
struct Backdrop;

struct Output {
  WlApplication* App = nullptr;
  std::uint32_t Global = 0;
  wl_output* Wl = nullptr;
  zxdg_output_v1* Xdg = nullptr;
  int X = 0, Y = 0;                  // logical position (xdg-output, else wl_output.geometry)
  int LogicalW = 0, LogicalH = 0;    // xdg-output; 0 when unknown
  int ModeW = 0, ModeH = 0;          // current mode, device pixels
  int Scale = 1;
  int RefreshMHz = 0;  // current mode's refresh rate in mHz; 0 when unknown
  std::string Name;
  bool Announced = false;  // its first "done" has been handled
  zwlr_output_power_v1* Power = nullptr;  // where the compositor offers output power
  bool PowerOn = true;                    // false: switched off (output power's mode)
  int Width() const { return LogicalW > 0 ? LogicalW : ModeW / std::max(1, Scale); }
  int Height() const { return LogicalH > 0 ? LogicalH : ModeH / std::max(1, Scale); }
};

// Another client's window as foreign-toplevel tells it: the outputs it is
// on and its states (wl_power.cpp).
struct Toplevel {
  WlApplication* App = nullptr;
  zwlr_foreign_toplevel_handle_v1* Handle = nullptr;
  std::vector<wl_output*> On;
  bool Fullscreen = false, Maximized = false, Minimized = false, Activated = false;
};

// One wl_surface of a form: a full-screen toplevel on one output, a
// background layer surface on one output, or an ordinary toplevel.
struct View {
  WindowId Id = 0;
  WlForm* Form = nullptr;
  Output* Out = nullptr;  // null: an ordinary window, or its output went away
  wl_surface* Surf = nullptr;
  xdg_surface* XdgSurf = nullptr;
  xdg_toplevel* Top = nullptr;
  zwlr_layer_surface_v1* Layer = nullptr;
  // The compositor's own key bindings held off while this surface has the
  // keyboard (the screen saver's surfaces).
  zwp_keyboard_shortcuts_inhibitor_v1* Inhibitor = nullptr;
  wl_egl_window* EglWin = nullptr;
  EGLSurface EglSurf = EGL_NO_SURFACE;
  wl_callback* Frame = nullptr;  // a frame callback asked for and not yet done
  wl_buffer* Black = nullptr;
  int W = 0, H = 0;  // logical size
  int Scale = 1;
  bool Configured = false;
  bool Mapped = false;
  bool Attached() const { return Surf != nullptr; }
  int PixelW() const { return W * Scale; }
  int PixelH() const { return H * Scale; }
};

class WlForm : public FormBase {
public:
  WlForm(WlApplication& App, const FormStyle& Style, FormEvents& Events);
  ~WlForm() override;

  WindowId Handle() const override { return MainId; }
  void SetCaption(const std::string& Utf8) override;
  void Show() override;
  Rect ClientRect() const override;
  void SetTimer(int TimerId, unsigned IntervalMs) override;
  void KillTimer(int TimerId) override { Timers.Kill(TimerId); }
  void Close() override { Closing = true; }

  View* MainView() const;
  // Fires every due timer once; the earliest next deadline into NextDue.
  void FireTimers(double Now, double& NextDue);
  // A frame callback of one of this form's surfaces came.
  void FrameDone() { FramePending = true; }

  WlApplication& App;
  WindowId MainId = 0;
  std::vector<View*> Views;
  bool FramePending = false;
  // CanBeSeen was asked about this form: changes of its answer are told.
  bool Watched = false;
  bool LastSeen = true;  // its answer when last told
  int LastW = 0, LastH = 0;  // the client size last told by Resize
  // Timers asking for every refresh (Frame) are paced by frame callbacks.
  posix::TimerQueue Timers;
};

class WlApplication : public ApplicationBase<WlApplication, WlForm>, private posix::LoopSteps {
public:
  WlApplication(wl_display* D, const Options& O) : Dpy(D), Opt(O) {}
  ~WlApplication() override;

  // Connects the globals, EGL and the signal pipe; false with Error set.
  bool Init(std::string& Error, Outcome& Result);
  // The EGL display, the one config every surface uses, and the GLDisplay
  // over them; false with Error set (Where names the compositor).
  bool InitEgl(const std::string& Where, std::string& Error);

  void SetTitle(const std::string& Utf8) override;
  int Run() override;
  GLDisplay& Display() override { return *Gl; }
  Point CursorPos() override { return Cursor; }
  std::vector<MonitorInfo> Monitors() override;
  bool IsWindowVisible(WindowId Wnd) override {
    View* v = FindView(Wnd);
    return v && v->Form->Shown;
  }
  bool IsWindow(WindowId Wnd) override { return FindView(Wnd) != nullptr; }
  WindowId FindTopLevelWindow(const std::string& Title) override;
  bool CanBeSeen(WindowId Wnd) override;  // wl_power.cpp
  double RefreshRate() override;          // wl_power.cpp
  bool ClaimSaver() override;  // wl_lock.cpp
  // The power source, watched from the first question on; a change is the
  // main form's PowerChanged.
  bool OnBattery() override {
    if (!Battery)
      Battery = std::make_unique<power::BatteryWatch>([this] {
        if (MainForm && !MainForm->Closing) MainForm->Events.PowerChanged();
      });
    return Battery->OnBattery();
  }
  std::unique_ptr<power::BatteryWatch> Battery;
  // The lock file for What; empty (said once on stderr) when there is no
  // place for it (wl_lock.cpp).
  std::string LockPath(const std::string& What);

  View* FindView(WindowId Id) const {
    auto it = ViewsById.find(Id);
    return it == ViewsById.end() ? nullptr : it->second;
  }
  View* ViewOfSurface(wl_surface* S) const {
    if (!S) return nullptr;
    for (auto& kv : ViewsById)
      if (kv.second->Surf == S) return kv.second;
    return nullptr;
  }

  // Views (wl_surface.cpp).
  View* NewView(WlForm& F, Output* Out);
  void AttachView(View& V, Output* Out);  // makes the surface and its role
  void DetachView(View& V);               // drops them; the id stays
  void DestroyView(View* V);
  void MapBlack(View& V);
  void Configured(View& V, int W, int H);
  void RequestFrame(View& V);
  void ReleaseCurrentIfOn(EGLSurface S);  // wl_context.cpp

  // A wallpaper's black surface on each output while OpenGL starts, and
  // their end once the form's own surfaces are up (wl_backdrop.cpp).
  void ShowBackdrops();
  void DropBackdrops();

  // Outputs (wl_output.cpp).
  void OutputDone(Output& O);
  void OutputGone(Output* O);

  // Who can see a form (wl_power.cpp). Output power for O where offered.
  void WatchPower(Output& O);
  void UnwatchPower(Output& O);
  void NewToplevel(zwlr_foreign_toplevel_handle_v1* H);
  void ToplevelGone(Toplevel* T);
  // A view can be seen: its output is on and, for a background surface,
  // not covered by a window the compositor reports.
  bool ViewSeen(const View& V) const;
  bool FormSeen(const WlForm& F) const;
  // Tells the main form (PowerChanged) when a watched form's answer or the
  // refresh rate changed since last told; a form seen again gets a frame at
  // once.
  void PowerMaybeChanged();

  // Sway's tiled windows over the wallpaper (wl_sway.cpp): listens to sway's
  // IPC (a wallpaper under sway), reads its events at each turn of the loop.
  void SwayStart();
  void SwayStop();
  void SwayPoll();

  using Base = ApplicationBase<WlApplication, WlForm>;
  bool Done() const { return Lost || Base::Done(); }
  void FormGone(WlForm* F) {
    if (KeyFocus == F) {
      KeyFocus = nullptr;
      RepeatKeyCode = 0;
    }
    Base::FormGone(F);
  }
  // The connection is unusable: remember why, once.
  bool CheckConnection(int Errno = 0);
  // The compositor as messages name it: its socket, or the handed-over one.
  std::string Where() const;
  void Roundtrip() {
    if (wl_display_roundtrip(Dpy) < 0) CheckConnection();
  }

  // Dispatches until the pointer is over one of our surfaces, or TimeoutMs
  // (wl_loop.cpp).
  void WaitForPointer(int TimeoutMs);
  // The steps of a turn of the shared event loop (wl_loop.cpp).
  bool LoopDone() const override { return Done(); }
  void LoopSignalled(int Sig) override;
  bool LoopDispatch() override;
  void LoopTimers(double& NextDue) override;
  Wait LoopBeforeWait(short& Events) override;
  bool LoopAfterWait(int Ready, short Revents) override;

  // Input (wl_seat.cpp).
  void KeyEvent(std::uint32_t Key, bool Pressed, std::uint32_t Time);
  void RepeatKey(double Now, double& NextDue);

  wl_display* Dpy;
  Options Opt;
  std::string SocketPath;  // the compositor's socket; empty when handed over
  wl_registry* Registry = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  xdg_wm_base* WmBase = nullptr;
  zxdg_output_manager_v1* XdgOutputs = nullptr;
  zwlr_layer_shell_v1* LayerShell = nullptr;
  zwp_keyboard_shortcuts_inhibit_manager_v1* ShortcutsInhibit = nullptr;
  zwlr_output_power_manager_v1* PowerManager = nullptr;
  zwlr_foreign_toplevel_manager_v1* ToplevelManager = nullptr;
  std::vector<Toplevel*> Toplevels;
  double LastRefresh = 0;      // RefreshRate() when last told
  bool PowerCheckDue = false;  // PowerMaybeChanged at the next turn of the loop
  std::string SwayPath;        // sway's IPC socket
  int SwayEvents = -1;         // subscribed to its events; -1: not listening
  bool SwayTreeDue = false;    // an event came since the tree was last read
  double SwayTreeAt = -1e9;    // when it was last read
  std::set<std::string> SwayCovered;  // outputs whose background tiled windows cover
  wl_seat* Seat = nullptr;
  wl_keyboard* Keyboard = nullptr;
  wl_pointer* Pointer = nullptr;
  std::vector<Output*> Outputs;
  std::vector<Backdrop*> Backdrops;

  EGLDisplay Egl = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;
  std::unique_ptr<GLDisplay> Gl;

  xkb_context* Xkb = nullptr;
  xkb_keymap* Keymap = nullptr;
  xkb_state* KeyState = nullptr;
  WlForm* KeyFocus = nullptr;
  View* PointerFocus = nullptr;
  int RepeatRate = 25, RepeatDelay = 600;  // per second, ms
  std::uint32_t RepeatKeyCode = 0;
  double RepeatDue = 0;
  Point Cursor;

  std::map<WindowId, View*> ViewsById;
  WindowId NextId = 0x1000;
  double RefreshMs = 1000.0 / 60;
  int TitleLock = -1;
  int SaverLock = -1;  // held while this process is the session's saver
  bool Saver = false;  // this process runs as the screen saver (ClaimSaver)
  bool LockWarned = false;
  bool Lost = false;
  bool Closed = false;  // Lost: a wallpaper's connection closed, its ordinary end
};

// The application a seat, keyboard, pointer or registry listener was given.
inline WlApplication& AppOf(void* D) { return *static_cast<WlApplication*>(D); }

// Where wl_display_connect will look for the compositor: Path, or Why there is
// no usable socket; both empty for a connection handed over in WAYLAND_SOCKET
// (wl_app.cpp).
void FindSocket(std::string& Path, std::string& Why);
// The lock file for What beside the compositor's socket Socket; empty, with
// Why, when there is no place for it (wl_lock.cpp).
std::string LockFile(const std::string& Socket, const std::string& What, std::string& Why);

// Listeners the registry gives the globals it binds.
extern const wl_output_listener OutputListener;          // wl_output.cpp
extern const zxdg_output_v1_listener XdgOutputListener;  // wl_output.cpp
extern const wl_seat_listener SeatListener;              // wl_seat.cpp
extern const zwlr_foreign_toplevel_manager_v1_listener ToplevelManagerListener;  // wl_power.cpp

}  // namespace wayland
}  // namespace plat
