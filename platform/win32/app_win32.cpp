// Win32 back end of the windowing platform (window.h): the application with
// its message loop, top-level forms, window timers, input, window queries and
// the raw command line.
// Implements: borderless, topmost, maximised, black forms with a hidden
// cursor; UTF-16 captions (SetWindowTextW), so any UTF-8 text reads right;
// the application title on a hidden top-level window of its own (a running
// instance is found by its title and our window class); SetTimer timers
// (WM_TIMER: at most one tick pending) paced never to tick faster than the
// display refreshes (the cadence of timer_queue.h, shared with the POSIX back
// ends), the fastest monitor's rate from EnumDisplaySettings; WM_KEYDOWN and
// WM_SYSKEYDOWN as virtual keys, WM_CHAR as code points (surrogate pairs
// joined); mouse buttons, mouse moves and WM_SIZE; WM_ENDSESSION and
// WM_CLOSE as close requests, and WM_ACTIVATEAPP(FALSE) too for a shown form
// styled CloseWhenDeactivated; the monitors
// (EnumDisplayMonitors, the primary first, each with its DPI from shcore's
// GetDpiForMonitor where Windows has it, otherwise the system DPI). A
// borderless maximised form is a popup over the whole virtual screen (every
// monitor), moved and resized again on WM_DISPLAYCHANGE and WM_DPICHANGED,
// which also raise MonitorsChanged. Who can see a window: nobody while the
// console display is off (RegisterPowerSettingNotification, the monitor's
// power where the console display state is not offered) or the window is
// hidden or minimised, itself or its top-level window (checked once a second
// and when the main form is minimised or restored); battery power from the
// power-source notification, otherwise GetSystemPowerStatus once a second.
// Changes reach the main form as PowerChanged. Nothing here keeps the display
// or the system awake (no SetThreadExecutionState).
// Lacks: a surface per monitor (one window spans them all); covering by
// other windows is not detected.
// Depends on: user32, gdi32, shcore (loaded when present), gl_win32.cpp
// (GLDisplay over WGL), power_win32.cpp, system_win32.cpp, form_base.h (the
// forms' and the application's bookkeeping), timer_queue.h (the cadence).
#include "window.h"

#include "form_base.h"
#include "gl_win32.h"
#include "power_win32.h"
#include "text_win32.h"
#include "timer_queue.h"
#include "win32_extra.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat {
namespace {

// The virtual screen: the bounding rectangle of every monitor.
RECT VirtualScreen() {
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (w <= 0 || h <= 0) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return RECT{x, y, x + w, y + h};
}

// The DPI of the system (the primary monitor's at log-on).
UINT SystemDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// A monitor's effective DPI: shcore's GetDpiForMonitor (Windows 8.1 on);
// the system DPI where it is missing or fails.
UINT MonitorDpi(HMONITOR Monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static GetDpiForMonitorFn get = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  if (get && get(Monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0) return y;
  return SystemDpi();
}

BOOL CALLBACK AddMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(Monitor, &mi)) return TRUE;
  MonitorInfo m;
  m.Bounds = Rect{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right, mi.rcMonitor.bottom};
  m.Scale = MonitorDpi(Monitor) / 96.0;
  m.Primary = (mi.dwFlags & MONITORINFOF_PRIMARY) != 0;
  m.Name = win32::Narrow(std::wstring(mi.szDevice));
  reinterpret_cast<std::vector<MonitorInfo>*>(Data)->push_back(m);
  return TRUE;
}

const wchar_t kFormClass[] = L"TSnowmereForm";
const wchar_t kAppClass[] = L"TSnowmereApplication";

HWND ToHwnd(WindowId W) { return reinterpret_cast<HWND>(W); }

// Milliseconds of a monotonic clock.
double NowMs() {
  static const double perSecond = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<double>(f.QuadPart) / 1000.0 : 1.0;
  }();
  LARGE_INTEGER c{};
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / perSecond;
}

BOOL CALLBACK AddMonitorRate(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  if (GetMonitorInfoW(Monitor, &mi) && EnumDisplaySettingsW(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) {
    double& fastest = *reinterpret_cast<double*>(Data);
    fastest = std::max(fastest, win32::RefreshHzOfMode(dm.dmDisplayFrequency));
  }
  return TRUE;
}

// The refresh rate of the fastest monitor; 60 Hz when Windows cannot say.
double FastestRefreshHz() {
  double fastest = 0;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitorRate, reinterpret_cast<LPARAM>(&fastest));
  return fastest > 0 ? fastest : 60.0;
}

// Battery power as GetSystemPowerStatus reports it.
bool ReadOnBattery() {
  SYSTEM_POWER_STATUS st{};
  return GetSystemPowerStatus(&st) && win32::OnBatteryOfLineStatus(st.ACLineStatus);
}

// The timer of the application's window that checks who can see the
// watched windows and the power status.
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchMs = 1000;

// A top-level window titled Title of one of our window classes (the
// application's title window or a form), of any instance; null when none.
HWND FindOwnWindow(const std::string& Title) {
  const std::wstring title = win32::Widen(Title);
  HWND w = FindWindowW(kAppClass, title.c_str());
  return w ? w : FindWindowW(kFormClass, title.c_str());
}

class Win32Application;

class Win32Form final : public FormBase {
public:
  Win32Form(Win32Application& App, const FormStyle& Style, FormEvents& Events);
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  WindowId Handle() const override { return reinterpret_cast<WindowId>(Wnd); }
  void SetCaption(const std::string& Utf8) override {
    CaptionText = Utf8;
    SetWindowTextW(Wnd, win32::Widen(Utf8).c_str());
  }
  void Show() override;
  Rect ClientRect() const override {
    RECT r{};
    GetClientRect(Wnd, &r);
    return Rect{r.left, r.top, r.right, r.bottom};
  }
  void SetTimer(int TimerId, unsigned IntervalMs) override;
  void KillTimer(int TimerId) override {
    Timers.Kill(TimerId);
    ::KillTimer(Wnd, static_cast<UINT_PTR>(TimerId));
  }
  void Close() override;

  LRESULT OnMessage(UINT Msg, WPARAM W, LPARAM L);
  // Styled maximised without a frame: the form covers every monitor.
  bool CoversDesktop() const { return Style.Maximized && Style.Borderless; }
  // Moves a desktop-covering form over the virtual screen as it is now.
  void CoverVirtualScreen();
  void DesktopChanged();
  // The refresh rate changed: the timers start again at the new pace.
  void RefreshChanged();
  // Sets the Windows timer for when timer Id is next due.
  void ArmTimer(int Id, const posix::TimerQueue::Timer& T, double Now);

  Win32Application& App;
  posix::TimerQueue Timers;
  std::vector<std::pair<int, unsigned>> Intervals;  // each timer's interval as asked
  HWND Wnd = nullptr;
  bool Resized = false;
  int Width = -1, Height = -1;
  wchar_t HighSurrogate = 0;
};

class Win32Application final : public ApplicationBase<Win32Application, Win32Form> {
public:
  Win32Application() {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW fc{};
    fc.cbSize = sizeof fc;
    fc.style = CS_OWNDC | CS_DBLCLKS;
    fc.lpfnWndProc = FormProc;
    fc.hInstance = inst;
    fc.hIcon = LoadIconW(inst, L"MAINICON");
    fc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    fc.lpszClassName = kFormClass;
    RegisterClassExW(&fc);
    WNDCLASSEXW ac{};
    ac.cbSize = sizeof ac;
    ac.lpfnWndProc = AppProc;
    ac.hInstance = inst;
    ac.lpszClassName = kAppClass;
    RegisterClassExW(&ac);
    // The application's own window: never shown, carries the title.
    TitleWnd = CreateWindowExW(WS_EX_TOOLWINDOW, kAppClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst,
                               this);
    Gl = win32::CreateGLDisplay();
    Refresh = FastestRefreshHz();
    Power.OnBattery = ReadOnBattery();
    if (TitleWnd) {
      // Windows answers each with the current value at once.
      HPOWERNOTIFY display = RegisterPowerSettingNotification(TitleWnd, &win32::kConsoleDisplayState,
                                                              DEVICE_NOTIFY_WINDOW_HANDLE);
      // Before Windows 8 only the monitor's power is reported.
      if (!display)
        display = RegisterPowerSettingNotification(TitleWnd, &win32::kMonitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
      if (display) PowerNotes.push_back(display);
      HPOWERNOTIFY source =
          RegisterPowerSettingNotification(TitleWnd, &win32::kAcDcPowerSource, DEVICE_NOTIFY_WINDOW_HANDLE);
      if (source) PowerNotes.push_back(source);
    }
  }
  ~Win32Application() override {
    for (HPOWERNOTIFY n : PowerNotes) UnregisterPowerSettingNotification(n);
    Gl.reset();
    if (TitleWnd) DestroyWindow(TitleWnd);
  }

  void SetTitle(const std::string& Utf8) override {
    TitleText = Utf8;
    SetWindowTextW(TitleWnd, win32::Widen(Utf8).c_str());
  }
  int Run() override {
    if (MainForm && ShowMainForm && !Done()) MainForm->Show();
    MSG msg;
    while (!Done()) {
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) break;  // WM_QUIT, or an error
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return 0;
  }

  void Terminate() override {
    Terminated = true;
    PostMessageW(TitleWnd, WM_NULL, 0, 0);  // wakes the loop
  }

  GLDisplay& Display() override { return *Gl; }

  std::vector<MonitorInfo> Monitors() override {
    std::vector<MonitorInfo> all;
    if (!EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&all))) return {};
    // The primary one first, the others in Windows' order.
    std::stable_partition(all.begin(), all.end(), [](const MonitorInfo& M) { return M.Primary; });
    return all;
  }

  Point CursorPos() override {
    POINT p{};
    GetCursorPos(&p);
    return Point{p.x, p.y};
  }

  bool IsWindowVisible(WindowId Wnd) override { return Wnd && ::IsWindowVisible(ToHwnd(Wnd)) != FALSE; }

  bool CanBeSeen(WindowId Wnd) override {
    const bool seen = Seen(Wnd);
    auto w = std::find_if(Watched.begin(), Watched.end(), [Wnd](const auto& P) { return P.first == Wnd; });
    if (w == Watched.end())
      Watched.emplace_back(Wnd, seen);
    else
      w->second = seen;
    if (!Watching && TitleWnd) Watching = ::SetTimer(TitleWnd, kWatchTimer, kWatchMs, nullptr) != 0;
    return seen;
  }
  bool OnBattery() override { return Power.OnBattery; }
  double RefreshRate() override { return Refresh; }

  // Someone can see the window: the display is on, the window exists, is
  // shown and not minimised, nor is its top-level window.
  bool Seen(WindowId Wnd) const {
    HWND w = ToHwnd(Wnd);
    if (!Power.DisplayOn || !w || !::IsWindow(w) || !::IsWindowVisible(w) || IsIconic(w)) return false;
    HWND root = GetAncestor(w, GA_ROOT);
    return !root || !IsIconic(root);
  }

  // Tells the main form when a watched window's answer changed since it
  // was last given, or Changed says something else did.
  void CheckSeen(bool Changed = false) {
    for (auto& w : Watched) {
      const bool seen = Seen(w.first);
      if (seen != w.second) Changed = true;
      w.second = seen;
    }
    if (Changed) NotifyPower();
  }
  void NotifyPower() {
    if (MainForm && MainForm->Wnd && !MainForm->Closing) MainForm->Events.PowerChanged();
  }

  // A monitor's mode may have changed: the timers follow a new rate.
  void DesktopChanged() {
    const double hz = FastestRefreshHz();
    if (hz == Refresh) return;
    Refresh = hz;
    for (Win32Form* f : Forms) f->RefreshChanged();
    NotifyPower();
  }

  // WM_POWERBROADCAST to the application's window.
  void PowerBroadcast(WPARAM W, LPARAM L) {
    if (W == PBT_POWERSETTINGCHANGE && L) {
      const auto& setting = *reinterpret_cast<const POWERBROADCAST_SETTING*>(L);
      if (std::memcmp(&setting.PowerSetting, &win32::kAcDcPowerSource, sizeof(GUID)) == 0) SourceNotified = true;
      CheckSeen(win32::ApplyPowerSetting(setting, Power));
    } else if (W == PBT_APMPOWERSTATUSCHANGE) {
      ReadPowerStatus();
    }
  }
  // Reads the power status where no notification tells the power source.
  void ReadPowerStatus() {
    if (SourceNotified) return;
    const bool battery = ReadOnBattery();
    if (battery == Power.OnBattery) return;
    Power.OnBattery = battery;
    NotifyPower();
  }
  bool IsWindow(WindowId Wnd) override { return Wnd && ::IsWindow(ToHwnd(Wnd)) != FALSE; }
  // Only windows of our own classes count: a folder window or any other
  // program's window may carry the same title.
  WindowId FindTopLevelWindow(const std::string& Title) override {
    return reinterpret_cast<WindowId>(FindOwnWindow(Title));
  }

  static LRESULT CALLBACK FormProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(L);
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* f = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (f && f->Wnd == Wnd) return f->OnMessage(Msg, W, L);
    return DefWindowProcW(Wnd, Msg, W, L);
  }

  static LRESULT CALLBACK AppProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
    if (Msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(L);
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* app = reinterpret_cast<Win32Application*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    // Logging off or shutting down: end cleanly.
    if (app && (Msg == WM_QUERYENDSESSION)) return TRUE;
    if (app && Msg == WM_ENDSESSION && W) {
      app->Terminate();
      return 0;
    }
    if (app && Msg == WM_POWERBROADCAST) {
      app->PowerBroadcast(W, L);
      return TRUE;
    }
    if (app && Msg == WM_TIMER && W == kWatchTimer) {
      app->ReadPowerStatus();
      app->CheckSeen();
      return 0;
    }
    return DefWindowProcW(Wnd, Msg, W, L);
  }

  HWND TitleWnd = nullptr;
  std::unique_ptr<GLDisplay> Gl;
  double Refresh = 60;  // Hz, of the fastest monitor
  win32::PowerState Power;
  bool SourceNotified = false;  // Windows reports the power source itself
  std::vector<HPOWERNOTIFY> PowerNotes;
  // The windows asked about, with the answer last given for each.
  std::vector<std::pair<WindowId, bool>> Watched;
  bool Watching = false;  // the watch timer runs
};

Win32Form::Win32Form(Win32Application& A, const FormStyle& S, FormEvents& E) : FormBase(S, E), App(A) {
  DWORD style = S.Borderless ? WS_POPUP : WS_OVERLAPPEDWINDOW;
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  DWORD ex = S.StayOnTop ? WS_EX_TOPMOST : 0;
  // Not yet shown: a normal size until Show() maximises it.
  Wnd = CreateWindowExW(ex, kFormClass, win32::Widen(S.Caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, 640,
                        480, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  CaptionText = S.Caption;
}

Win32Form::~Win32Form() {
  App.FormGone(this);
  HWND w = Wnd;
  Wnd = nullptr;  // no more events reach the handlers
  if (w) DestroyWindow(w);
}

void Win32Form::Show() {
  if (Shown || !Wnd) return;
  Shown = true;
  Resized = false;
  if (CoversDesktop()) {
    // Not maximised: Windows would fit a maximised window to one monitor.
    CoverVirtualScreen();
    ShowWindow(Wnd, SW_SHOWNORMAL);
  } else {
    ShowWindow(Wnd, Style.Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  SetForegroundWindow(Wnd);
  SetFocus(Wnd);
  // The first sizing of the shown form, also when showing changed no size.
  if (!Resized && !Closing) {
    Rect r = ClientRect();
    Width = r.Width();
    Height = r.Height();
    Events.Resize(Width, Height);
  }
  UpdateWindow(Wnd);
}

void Win32Form::SetTimer(int TimerId, unsigned IntervalMs) {
  const double now = NowMs();
  ArmTimer(TimerId, Timers.Set(TimerId, IntervalMs, 1000.0 / App.Refresh, now), now);
  auto i = std::find_if(Intervals.begin(), Intervals.end(), [TimerId](const auto& P) { return P.first == TimerId; });
  if (i == Intervals.end())
    Intervals.emplace_back(TimerId, IntervalMs);
  else
    i->second = IntervalMs;
}

void Win32Form::ArmTimer(int Id, const posix::TimerQueue::Timer& T, double Now) {
  const double ms = std::ceil(T.Due - Now);
  const UINT delay = ms < 1 ? 1 : ms > 0x7FFFFFF0 ? 0x7FFFFFF0u : static_cast<UINT>(ms);
  ::SetTimer(Wnd, static_cast<UINT_PTR>(Id), delay, nullptr);
}

void Win32Form::RefreshChanged() {
  for (const auto& i : Intervals)
    if (Timers.All().count(i.first)) SetTimer(i.first, i.second);
}

void Win32Form::CoverVirtualScreen() {
  RECT v = VirtualScreen();
  SetWindowPos(Wnd, nullptr, v.left, v.top, v.right - v.left, v.bottom - v.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A monitor came, went, or changed its mode or scale.
void Win32Form::DesktopChanged() {
  if (Closing) return;
  if (Shown && CoversDesktop()) CoverVirtualScreen();  // WM_SIZE reports a new size
  if (this != App.MainForm) return;
  Events.MonitorsChanged();
  App.DesktopChanged();
}

void Win32Form::Close() {
  if (Closing) return;
  Closing = true;
  // Wakes a loop that waits in GetMessage.
  if (Wnd) PostMessageW(Wnd, WM_NULL, 0, 0);
}

LRESULT Win32Form::OnMessage(UINT Msg, WPARAM W, LPARAM L) {
  switch (Msg) {
    case WM_TIMER: {
      // Set again first: the handler may kill or set this timer.
      const int id = static_cast<int>(W);
      if (posix::TimerQueue::Timer* t = Timers.Find(id)) {
        const double now = NowMs();
        const bool due = posix::TimerQueue::Tick(*t, now);
        ArmTimer(id, *t, now);
        if (!due) return 0;
      }
      if (!Closing || this != App.MainForm) Events.Timer(static_cast<int>(W));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Events.KeyDown(static_cast<int>(W));
      if (Msg == WM_SYSKEYDOWN) break;  // Alt+F4 and the system menu as usual
      return 0;
    case WM_CHAR: {
      wchar_t c = static_cast<wchar_t>(W);
      if (c >= 0xD800 && c < 0xDC00) {
        HighSurrogate = c;
        return 0;
      }
      std::uint32_t cp = c;
      if (c >= 0xDC00 && c < 0xE000 && HighSurrogate)
        cp = 0x10000 + ((static_cast<std::uint32_t>(HighSurrogate) - 0xD800) << 10) + (c - 0xDC00);
      HighSurrogate = 0;
      Events.CharTyped(cp);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Events.MouseDown(MouseButton::Left, static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      Events.MouseDown(MouseButton::Right, static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      Events.MouseDown(MouseButton::Middle, static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
      Events.MouseDown(MouseButton::Other, static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      return TRUE;
    case WM_MOUSEMOVE:
      Events.MouseMove(static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L)));
      return 0;
    case WM_SETCURSOR:
      if (Style.HideCursor && LOWORD(L) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_SIZE: {
      int w = LOWORD(L), h = HIWORD(L);
      // Minimised or restored: who can see which window changed.
      if (Shown && !Closing) App.CheckSeen();
      if (W == SIZE_MINIMIZED) return 0;
      if (Shown && !Closing && (w != Width || h != Height)) {
        Width = w;
        Height = h;
        Resized = true;
        Events.Resize(w, h);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      if (Style.Black) {
        RECT r;
        GetClientRect(Wnd, &r);
        FillRect(reinterpret_cast<HDC>(W), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
      }
      break;
    case WM_PAINT: {
      // The picture comes from the frame timer; painting only validates.
      PAINTSTRUCT ps;
      BeginPaint(Wnd, &ps);
      EndPaint(Wnd, &ps);
      return 0;
    }
    case WM_ACTIVATEAPP:
      // Another program took the foreground: a screen saver left on top
      // would hide the window the user now types into.
      if (!W && Style.CloseWhenDeactivated && Shown) Close();
      break;
    case WM_SYSCOMMAND:
      // Running already: Windows must not start the screen saver over us.
      if ((W & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_DISPLAYCHANGE:
      DesktopChanged();
      break;
    case WM_DPICHANGED:
      // A per-monitor aware window keeps its place: the suggested rectangle
      // is for a window on one monitor.
      DesktopChanged();
      if (!CoversDesktop()) {
        const RECT* r = reinterpret_cast<const RECT*>(L);
        SetWindowPos(Wnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_CLOSE:
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

}  // namespace

std::string RawCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line ? win32::Narrow(std::wstring(line)) : std::string();
}

std::unique_ptr<Application> CreateApplication(std::string& Error) {
  (void)Error;
  return std::make_unique<Win32Application>();
}

namespace win32 {

void DestroyTopLevelWindow(const std::string& Title) {
  HWND w = FindOwnWindow(Title);
  // Windows refuses this for another process's window; the outcome is not used.
  if (w) DestroyWindow(w);
}

}  // namespace win32

}  // namespace plat
