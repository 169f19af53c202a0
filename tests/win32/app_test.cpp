// The Win32 application and forms: styles, events, timers, close requests.
#include "window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Recorder : plat::FormEvents {
  std::vector<int> Keys;
  std::vector<std::uint32_t> Chars;
  std::vector<plat::MouseButton> Clicks;
  int Moves = 0;
  std::vector<std::pair<int, int>> Sizes;
  std::vector<int> Ticks;
  plat::Form* Self = nullptr;
  int CloseAfterTicks = -1;
  std::vector<std::pair<UINT, WPARAM>> ToPost;  // posted at the first tick
  int MonitorChanges = 0;

  void KeyDown(int K) override { Keys.push_back(K); }
  void CharTyped(std::uint32_t C) override { Chars.push_back(C); }
  void MouseDown(plat::MouseButton B, int, int) override { Clicks.push_back(B); }
  void MouseMove(int, int) override { ++Moves; }
  void Resize(int W, int H) override { Sizes.emplace_back(W, H); }
  void MonitorsChanged() override { ++MonitorChanges; }
  void Timer(int Id) override {
    Ticks.push_back(Id);
    if (Ticks.size() == 1) {
      HWND w = reinterpret_cast<HWND>(Self->Handle());
      for (auto& m : ToPost) PostMessageW(w, m.first, m.second, 0);
    }
    if (CloseAfterTicks >= 0 && static_cast<int>(Ticks.size()) >= CloseAfterTicks) Self->Close();
  }
};

plat::FormStyle SaverStyle() {
  plat::FormStyle s;
  s.Borderless = s.StayOnTop = s.Maximized = s.Black = s.HideCursor = true;
  s.Caption = "fMain";
  return s;
}

TEST(Win32App, TitleIsFoundAsATopLevelWindow) {
  std::string error;
  auto app = plat::CreateApplication(error);
  ASSERT_NE(app, nullptr) << error;
  EXPECT_EQ(app->FindTopLevelWindow("SnowmereTestTitle"), 0u);
  // Another program's window (here a plain static control) with that title
  // is no instance of ours.
  HWND other = CreateWindowExW(0, L"STATIC", L"SnowmereTestTitle", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(app->FindTopLevelWindow("SnowmereTestTitle"), 0u);
  app->SetTitle("SnowmereTestTitle");
  EXPECT_EQ(app->Title(), "SnowmereTestTitle");
  plat::WindowId w = app->FindTopLevelWindow("SnowmereTestTitle");
  EXPECT_NE(w, 0u);
  EXPECT_TRUE(app->IsWindow(w));
  EXPECT_NE(w, reinterpret_cast<plat::WindowId>(other));
  EXPECT_FALSE(app->IsWindowVisible(w));  // carries the title, never shown
  DestroyWindow(other);
}

TEST(Win32App, SaverFormStyleAndFirstSizing) {
  std::string error;
  auto app = plat::CreateApplication(error);
  Recorder r;
  auto form = app->CreateForm(SaverStyle(), r);
  r.Self = form.get();
  HWND w = reinterpret_cast<HWND>(form->Handle());
  ASSERT_TRUE(IsWindow(w));
  LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE), ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_FALSE(app->IsWindowVisible(form->Handle()));
  EXPECT_TRUE(r.Sizes.empty());  // no sizing before it is shown

  form->SetTimer(1, 1);
  r.CloseAfterTicks = 1;
  EXPECT_EQ(app->Run(), 0);  // shows the form, then closes at the first tick
  // Sized once, over the whole virtual screen (every monitor), as a popup
  // rather than maximised on one monitor.
  ASSERT_EQ(r.Sizes.size(), 1u);
  EXPECT_EQ(r.Sizes[0].first, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(r.Sizes[0].second, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  RECT wr{};
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(wr.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_TRUE(form->CloseRequested());
}

TEST(Win32App, MonitorsPrimaryFirstWithinTheVirtualScreen) {
  std::string error;
  auto app = plat::CreateApplication(error);
  std::vector<plat::MonitorInfo> all = app->Monitors();
  ASSERT_EQ(all.size(), static_cast<size_t>(GetSystemMetrics(SM_CMONITORS)));
  EXPECT_TRUE(all[0].Primary);
  // The primary monitor holds the origin of the screen coordinates.
  EXPECT_EQ(all[0].Bounds.Left, 0);
  EXPECT_EQ(all[0].Bounds.Top, 0);
  const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  for (size_t i = 0; i < all.size(); ++i) {
    const plat::MonitorInfo& m = all[i];
    EXPECT_EQ(m.Primary, i == 0) << i;
    EXPECT_GT(m.Bounds.Width(), 0) << i;
    EXPECT_GE(m.Bounds.Left, vx) << i;
    EXPECT_GE(m.Bounds.Top, vy) << i;
    EXPECT_LE(m.Bounds.Right, vx + GetSystemMetrics(SM_CXVIRTUALSCREEN)) << i;
    EXPECT_LE(m.Bounds.Bottom, vy + GetSystemMetrics(SM_CYVIRTUALSCREEN)) << i;
    EXPECT_EQ(m.Surface, 0u) << i;
    EXPECT_FALSE(m.Name.empty()) << i;
    // This test program is not DPI aware: Windows reports 96 dpi to it.
    EXPECT_GE(m.Scale, 1.0) << i;
  }
}

// A mode change (WM_DISPLAYCHANGE) or a new scale (WM_DPICHANGED, whose
// suggested rectangle is for a window on one monitor): the form covers the
// virtual screen again and the main form hears of it.
TEST(Win32App, DisplayChangeCoversTheScreenAgainAndTellsTheMainForm) {
  const RECT suggested{5, 5, 400, 300};
  const std::pair<UINT, WPARAM> messages[] = {{WM_DISPLAYCHANGE, 32}, {WM_DPICHANGED, MAKEWPARAM(144, 144)}};
  for (const auto& message : messages) {
    SCOPED_TRACE(message.first);
    std::string error;
    auto app = plat::CreateApplication(error);
    // At the first tick, with the form shown: moved off as a mode change
    // can leave it, then told of the change.
    struct Changer : Recorder {
      HWND Other = nullptr;
      UINT Msg = 0;
      WPARAM W = 0;
      const RECT* Suggested = nullptr;
      RECT Moved{}, After{};
      void Timer(int) override {
        HWND w = reinterpret_cast<HWND>(Self->Handle());
        SetWindowPos(w, nullptr, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(w, &Moved);
        LPARAM l = Msg == WM_DPICHANGED ? reinterpret_cast<LPARAM>(Suggested) : 0;
        SendMessageW(w, Msg, W, l);
        GetWindowRect(w, &After);
        SendMessageW(Other, Msg, W, l);
        Self->Close();
      }
    } r;
    Recorder other;
    auto form = app->CreateForm(SaverStyle(), r);
    auto second = app->CreateForm(SaverStyle(), other);
    r.Self = form.get();
    r.Other = reinterpret_cast<HWND>(second->Handle());
    r.Msg = message.first;
    r.W = message.second;
    r.Suggested = &suggested;
    form->SetTimer(1, 1);
    app->Run();
    EXPECT_EQ(r.Moved.left, 10);
    EXPECT_EQ(r.After.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(r.After.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(r.After.right - r.After.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(r.After.bottom - r.After.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    // First sizing, the move, the return over the virtual screen.
    ASSERT_EQ(r.Sizes.size(), 3u);
    EXPECT_EQ(r.Sizes[1], std::make_pair(300, 200));
    EXPECT_EQ(r.Sizes[2],
              std::make_pair(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)));
    EXPECT_EQ(r.MonitorChanges, 1);
    EXPECT_EQ(other.MonitorChanges, 0);  // only the main form hears of it
  }
}

TEST(Win32App, CaptionIsUnicode) {
  std::string error;
  auto app = plat::CreateApplication(error);
  Recorder r;
  auto form = app->CreateForm(SaverStyle(), r);
  form->SetCaption("0.05\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82");  // мс/юнит
  wchar_t buf[64] = {};
  GetWindowTextW(reinterpret_cast<HWND>(form->Handle()), buf, 64);
  EXPECT_EQ(std::wstring(buf), L"0.05\u043C\u0441/\u044E\u043D\u0438\u0442");
  EXPECT_EQ(form->Caption(), "0.05\xD0\xBC\xD1\x81/\xD1\x8E\xD0\xBD\xD0\xB8\xD1\x82");
}

TEST(Win32App, InputReachesTheHandlers) {
  std::string error;
  auto app = plat::CreateApplication(error);
  Recorder r;
  auto form = app->CreateForm(SaverStyle(), r);
  r.Self = form.get();
  // The loop translates key downs into characters, as for real typing:
  // the space bar types one, the left arrow none.
  r.ToPost = {{WM_KEYDOWN, VK_SPACE},  {WM_KEYDOWN, VK_LEFT},
              {WM_CHAR, 0xD83D},      {WM_CHAR, 0xDE00},     // one character in two halves
              {WM_LBUTTONDOWN, 0},    {WM_RBUTTONDOWN, 0},   {WM_MOUSEMOVE, 0}};
  app->SetShowMainForm(false);
  form->SetTimer(7, 1);
  r.CloseAfterTicks = 3;
  app->Run();
  EXPECT_EQ(r.Keys, (std::vector<int>{plat::Key::Space, plat::Key::Left}));
  std::sort(r.Chars.begin(), r.Chars.end());
  EXPECT_EQ(r.Chars, (std::vector<std::uint32_t>{32, 0x1F600}));
  EXPECT_EQ(r.Clicks, (std::vector<plat::MouseButton>{plat::MouseButton::Left, plat::MouseButton::Right}));
  EXPECT_GE(r.Moves, 1);
  EXPECT_EQ(r.Ticks.front(), 7);
  // Not shown: never sized, never visible.
  EXPECT_TRUE(r.Sizes.empty());
  EXPECT_FALSE(app->IsWindowVisible(form->Handle()));
}

TEST(Win32App, CloseTakesEffectAfterTheHandler) {
  std::string error;
  auto app = plat::CreateApplication(error);
  Recorder r;
  auto form = app->CreateForm(SaverStyle(), r);
  r.Self = form.get();
  app->SetShowMainForm(false);
  form->SetTimer(1, 1);
  form->SetTimer(2, 1);
  r.CloseAfterTicks = 1;
  app->Run();
  // The loop ended right after the handler that asked: no tick after it.
  EXPECT_EQ(r.Ticks.size(), 1u);
}

// A power-setting notification as Windows sends it to the application's
// window (Wine sends none: RegisterPowerSettingNotification is a stub there).
void SendPowerSetting(plat::Application& App, const GUID& Guid, DWORD Value) {
  struct {
    POWERBROADCAST_SETTING Head;
    BYTE More[4];
  } note{};
  note.Head.PowerSetting = Guid;
  note.Head.DataLength = sizeof Value;
  std::memcpy(note.Head.Data, &Value, sizeof Value);
  App.SetTitle("SnowmerePowerTest");
  HWND w = reinterpret_cast<HWND>(App.FindTopLevelWindow("SnowmerePowerTest"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessageW(w, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&note)), TRUE);
}

const GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID kAcDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

// At the first tick (the form shown) the display goes off, dimmed and on,
// then the power source changes: the main form hears of each change.
TEST(Win32App, DisplayStateAndPowerSourceReachTheMainForm) {
  std::string error;
  auto app = plat::CreateApplication(error);
  struct Watcher : Recorder {
    plat::Application* App = nullptr;
    std::vector<std::pair<bool, bool>> Seen;  // (can be seen, on battery) at each change
    void PowerChanged() override {
      Seen.emplace_back(App->CanBeSeen(Self->Handle()), App->OnBattery());
    }
    void Timer(int) override {
      Self->KillTimer(1);
      EXPECT_TRUE(App->CanBeSeen(Self->Handle()));
      Seen.clear();
      SendPowerSetting(*App, kConsoleDisplayState, 0);
      SendPowerSetting(*App, kConsoleDisplayState, 2);  // dimmed: still seen, no change
      SendPowerSetting(*App, kConsoleDisplayState, 1);
      SendPowerSetting(*App, kAcDcPowerSource, 1);
      SendPowerSetting(*App, kAcDcPowerSource, 0);
      Self->Close();
    }
  } r;
  r.App = app.get();
  auto form = app->CreateForm(SaverStyle(), r);
  r.Self = form.get();
  app->CanBeSeen(form->Handle());
  form->SetTimer(1, 1);
  app->Run();
  EXPECT_EQ(r.Seen, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {true, true}, {true, false}}));
}

// A preview host (another window, with a child drawn into) minimised, then
// restored, then hidden; then the main form minimised. Watched once a second
// and, for the main form, at once.
TEST(Win32App, HiddenOrMinimisedWindowsCannotBeSeen) {
  std::string error;
  auto app = plat::CreateApplication(error);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 40, 40, 240, 180, nullptr, nullptr,
                              inst, nullptr);
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 180, host, nullptr, inst,
                               nullptr);
  ASSERT_TRUE(host && child);
  struct Watcher : Recorder {
    plat::Application* App = nullptr;
    HWND Host = nullptr, Child = nullptr;
    int Step = 0;
    // At each change: can the host, its child and the main form be seen.
    std::vector<std::vector<bool>> Seen;
    std::vector<bool> Now() {
      return {App->CanBeSeen(reinterpret_cast<plat::WindowId>(Host)),
              App->CanBeSeen(reinterpret_cast<plat::WindowId>(Child)), App->CanBeSeen(Self->Handle())};
    }
    void Next() {
      switch (Step++) {
        case 0: ShowWindow(Host, SW_MINIMIZE); break;
        case 1: ShowWindow(Host, SW_RESTORE); break;
        case 2: ShowWindow(Host, SW_HIDE); break;
        case 3: ShowWindow(reinterpret_cast<HWND>(Self->Handle()), SW_MINIMIZE); break;
        default: Self->Close();
      }
    }
    void PowerChanged() override {
      Seen.push_back(Now());
      Next();
    }
    void Timer(int Id) override {
      if (Id == 1) {  // shown: start watching
        Self->KillTimer(1);
        Seen.push_back(Now());
        Next();
      } else {
        Self->Close();  // time is up
      }
    }
  } r;
  r.App = app.get();
  r.Host = host;
  r.Child = child;
  auto form = app->CreateForm(SaverStyle(), r);
  r.Self = form.get();
  form->SetTimer(1, 1);
  form->SetTimer(2, 20000);
  app->Run();
  using V = std::vector<bool>;
  EXPECT_EQ(r.Seen, (std::vector<V>{V{true, true, true}, V{false, false, true}, V{true, true, true},
                                    V{false, false, true}, V{false, false, false}}));
  DestroyWindow(host);
}

TEST(Win32App, RawCommandLineIsTheWholeLine) {
  std::wstring w = GetCommandLineW();
  std::string line = plat::RawCommandLine();
  EXPECT_FALSE(line.empty());
  EXPECT_GE(line.size(), w.size());
  EXPECT_NE(line.find("win32_app_test"), std::string::npos);
}

}  // namespace
