// The windowing platform: an application object with its message loop and a
// top-level form with the design-time properties, event handlers and timers
// the shell's forms expect. One interface, implemented by platform/x11
// (Xlib + GLX), platform/wayland (wayland-client + EGL) and platform/win32
// (Win32 + WGL). No OS header here: windows cross as opaque WindowId values.
//
// Contract shared by every back end:
// - Everything runs on the one thread that created the Application.
// - Handlers of one form never overlap; timers are ticks of the event loop, at
//   most one tick of a timer is pending, and input arrives between ticks.
// - No timer fires more often than the display refreshes (swap control where
//   the display offers it, otherwise paced to the refresh rate; 60 Hz when the
//   rate is unknown), so a 1 ms frame timer means "every refresh".
// - Form::Close() is a request: it takes effect once the running handler has
//   returned; then Application::Run() returns. Terminate() (also the back
//   end's answer to SIGTERM/SIGINT/SIGHUP or WM_ENDSESSION) does the same.
// - Key codes are Windows virtual-key codes on every platform (see Key).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl_surface.h"
#include "platform.h"

namespace plat {

// Windows virtual-key codes. Letters and digits are their uppercase ASCII
// codes ('A'..'Z', '0'..'9'). Not named VK_* so that windows.h macros can't
// collide with them.
namespace Key {
constexpr int Back = 8;
constexpr int Tab = 9;
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18;  // Alt
constexpr int Pause = 19;
constexpr int Capital = 20;  // Caps Lock
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33;  // Page Up
constexpr int Next = 34;   // Page Down
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int LWin = 91;
constexpr int RWin = 92;
constexpr int Apps = 93;
constexpr int Numpad0 = 96;  // .. Numpad9 = 105
constexpr int Multiply = 106;
constexpr int Add = 107;
constexpr int Subtract = 109;
constexpr int Decimal = 110;
constexpr int Divide = 111;
constexpr int F1 = 112;  // .. F24 = 135
constexpr int NumLock = 144;
constexpr int Scroll = 145;
constexpr int Oem1 = 186;       // ;:
constexpr int OemPlus = 187;    // =+
constexpr int OemComma = 188;   // ,<
constexpr int OemMinus = 189;   // -_
constexpr int OemPeriod = 190;  // .>
constexpr int Oem2 = 191;       // /?
constexpr int Oem3 = 192;       // `~
constexpr int Oem4 = 219;       // [{
constexpr int Oem5 = 220;       // backslash |
constexpr int Oem6 = 221;       // ]}
constexpr int Oem7 = 222;       // '"
constexpr int Unknown = 255;    // a key with no Windows counterpart
}  // namespace Key

enum class MouseButton { Left, Right, Middle, Other };

// One monitor of the desktop.
struct MonitorInfo {
  // Screen pixels; the origin may be negative (a monitor left of or above
  // the primary one on Windows).
  Rect Bounds;
  // Device pixels per 96-dpi pixel: 1 at 96 dpi, 1.5 at 144, 2 at 192.
  double Scale = 1;
  bool Primary = false;
  // The window this monitor is drawn into when it has one of its own (a
  // back end with a surface per output); 0: the main form's own window.
  WindowId Surface = 0;
  std::string Name;  // e.g. "HDMI-1"; may be empty
};

// Design-time properties of a form.
struct FormStyle {
  bool Borderless = false;  // no frame, no title bar
  bool StayOnTop = false;   // above ordinary windows
  bool Maximized = false;   // covers the whole desktop (every monitor) once shown
  bool Black = false;       // black background
  bool HideCursor = false;  // no mouse pointer over the window
  // Closes, once shown, when another program takes the foreground (the
  // screen saver mode's rule on Windows; other back ends ignore it).
  bool CloseWhenDeactivated = false;
  std::string Caption;      // UTF-8
};

// The handlers a form calls. Coordinates are client pixels. (Named so that
// Xlib's event-type macros such as KeyPress cannot collide with them.)
class FormEvents {
public:
  virtual ~FormEvents() = default;
  // Virtual-key code of a key going down (auto-repeat included).
  virtual void KeyDown(int VirtualKey) { (void)VirtualKey; }
  // A character typed, after its KeyDown: Escape gives 27, Enter 13,
  // Backspace 8, Tab 9; others their Unicode code point. Keys that type
  // nothing (arrows, Shift, F-keys) give none.
  virtual void CharTyped(std::uint32_t Char) { (void)Char; }
  // Wheel turns are no button presses.
  virtual void MouseDown(MouseButton Button, int X, int Y) { (void)Button, (void)X, (void)Y; }
  virtual void MouseMove(int X, int Y) { (void)X, (void)Y; }
  // The client size changed; also sent once when the form is first shown.
  virtual void Resize(int ClientWidth, int ClientHeight) { (void)ClientWidth, (void)ClientHeight; }
  virtual void Timer(int TimerId) { (void)TimerId; }
  // A monitor was plugged, unplugged, rotated, resized or rescaled;
  // Application::Monitors() has the new list. Sent to the main form.
  virtual void MonitorsChanged() {}
  // What Application::CanBeSeen (for a window asked about), OnBattery or
  // RefreshRate answer may have changed: a window covered, uncovered,
  // unmapped or mapped, a monitor switched off or on, the power source
  // changed. Sent to the main form; it may come when nothing changed.
  virtual void PowerChanged() {}
};

// A top-level window. Destroying the object destroys the window.
class Form {
public:
  virtual ~Form() = default;
  // The window's handle; the window exists from the form's creation.
  virtual WindowId Handle() const = 0;
  virtual void SetCaption(const std::string& Utf8) = 0;
  virtual std::string Caption() const = 0;
  // Shows the window with its style (maximized, on top, focused).
  virtual void Show() = 0;
  virtual Rect ClientRect() const = 0;
  // Starts (or restarts) a timer of the event loop; its ticks call
  // FormEvents::Timer(TimerId). Interval in milliseconds, at least one
  // display refresh in effect.
  virtual void SetTimer(int TimerId, unsigned IntervalMs) = 0;
  virtual void KillTimer(int TimerId) = 0;
  // Asks the form to close; as the application's main form this ends Run().
  virtual void Close() = 0;
  virtual bool CloseRequested() const = 0;
};

class Application {
public:
  virtual ~Application() = default;
  // The application's title, carried by a top-level window of its own (not
  // shown) so that FindTopLevelWindow finds a running instance by it.
  virtual void SetTitle(const std::string& Utf8) = 0;
  virtual std::string Title() const = 0;
  // When false, Run() does not show the main form (true by default).
  virtual void SetShowMainForm(bool Show) = 0;
  // Creates a form that calls Events (not owned; must outlive the form).
  // The first form created is the main form.
  virtual std::unique_ptr<Form> CreateForm(const FormStyle& Style, FormEvents& Events) = 0;
  // The message loop: shows the main form (unless told not to) and runs
  // until the main form closes or Terminate() is called. Returns 0.
  virtual int Run() = 0;
  virtual void Terminate() = 0;

  // Device contexts with GL services, for any window.
  virtual GLDisplay& Display() = 0;
  // The cursor position in screen pixels.
  virtual Point CursorPos() = 0;
  // The monitors a maximized form covers, the primary one first. Empty when
  // the back end cannot tell: then one monitor, the form's client area.
  virtual std::vector<MonitorInfo> Monitors() { return {}; }
  // The window exists and is shown (it and all its ancestors are mapped).
  virtual bool IsWindowVisible(WindowId Wnd) = 0;
  // The window exists.
  virtual bool IsWindow(WindowId Wnd) = 0;
  // Someone can see the window now: it is mapped (not minimised), not wholly
  // covered by other windows, and a monitor it shows on is switched on.
  // True when the back end cannot tell. Asking about a window (the main
  // form's or another program's, such as a preview host) starts watching
  // it: changes are then reported by FormEvents::PowerChanged.
  virtual bool CanBeSeen(WindowId Wnd) {
    (void)Wnd;
    return true;
  }
  // The machine runs on battery power; false when the back end cannot tell
  // (no battery, no power service). Changes come as PowerChanged.
  virtual bool OnBattery() { return false; }
  // The refresh rate in Hz of the display the main form shows on (the
  // fastest when several); 0 when unknown.
  virtual double RefreshRate() { return 0; }
  // A top-level window whose title is exactly Title (UTF-8); 0 when none.
  // Windows counts only windows of the program's own window classes. On X11
  // only a window of this program counts (its WM_CLASS class is "Snowmere"),
  // so another program's window of that title is never taken for a running
  // instance. On Wayland, where a client cannot see other clients' windows,
  // the title is a lock held by the running instance, and the answer is
  // nonzero but no window of ours.
  virtual WindowId FindTopLevelWindow(const std::string& Title) = 0;
  // Claims the one full-screen saver of this session for this process, held
  // until it ends (a killed process lets go too); false when another instance
  // holds it. Back ends that cannot tell grant it.
  virtual bool ClaimSaver() { return true; }
  // The signal (SIGTERM, SIGINT, SIGHUP) that ended Run(); 0 when none did.
  // The caller re-raises it after its cleanup, so that the process ends by
  // the signal as whoever sent it expects.
  virtual int TerminatingSignal() const { return 0; }
};

// The program's whole command line as one string where the platform keeps it
// so (Windows: GetCommandLine, to be split by the shell's SplitCommandLine);
// empty where the platform passes words (X11, Wayland: the shell takes argv).
std::string RawCommandLine();

// The X11 or Win32 back end's application (the Wayland back end has an
// entry of its own, app_wayland.h). Null when the display cannot be opened
// or offers no OpenGL (no GLX, no visual GL can draw into); Error then says
// what is missing in one line.
std::unique_ptr<Application> CreateApplication(std::string& Error);

}  // namespace plat
