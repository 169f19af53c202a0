#include "frm_main.h"

#include <cmath>
#include <cstdlib>

#include "ecosystem.h"
#include "settings_store.h"
#include "stats.h"

TfMain::TfMain(plat::Application& AApp, TClock& AClock, TDrawerFactory AMakeDrawer, std::vector<std::string> AArgs,
               plat::WindowId ATarget, TSettingOverrides AOverrides, TViewOptions AView, TWorldStart* AWorld)
    : App(AApp),
      Clock(AClock),
      MakeDrawer(std::move(AMakeDrawer)),
      Args(std::move(AArgs)),
      Target(ATarget),
      Overrides(AOverrides),
      View(AView),
      World(AWorld) {
  plat::FormStyle style;
  // Windowed: an ordinary desktop window (frame, resizable, the pointer).
  style.Borderless = !View.Windowed;
  style.StayOnTop = !View.Windowed;
  style.Maximized = !View.Windowed;
  style.Black = true;
  style.HideCursor = !View.Windowed;
  style.CloseWhenDeactivated = WithArguments();
  style.Caption = "fMain";
  Form = App.CreateForm(style, *this);
  FormCreate();
  // Starts watching who can see the drawing window; the window is not shown
  // yet, so the answer waits for the first PowerChanged.
  App.CanBeSeen(Drawer->Wnd());
  FrameHz = App.RefreshRate();
  FrameMs = FrameIntervalMs(Pace, FrameHz, App.OnBattery());
  Form->SetTimer(LifeTimerId, FrameMs);
  Form->SetTimer(Timer1Id, 60000);
}

TfMain::~TfMain() {
  Form->KillTimer(LifeTimerId);
  Form->KillTimer(Timer1Id);
  FormDestroy();
}

void TfMain::FormCreate() {
  LoadSettings(Settings);
  ApplySettingOverrides(Overrides, Settings);
  LoadPace(Pace.MaxFps, Pace.BatteryFullSpeed);
  if (Overrides.MaxFps) Pace.MaxFps = *Overrides.MaxFps;
  if (Overrides.BatteryFullSpeed) Pace.BatteryFullSpeed = *Overrides.BatteryFullSpeed;
  StatTime = Clock.Now();
  CursorPos = App.CursorPos();
  // The seeded generator and the populated world, built ahead or here.
  {
    TWorldStart here(Clock);
    Env = (World ? *World : here).Take(Predator);
  }
  plat::WindowId wnd = Form->Handle();
  IsPreview = false;
  if (Target) {
    wnd = Target;
    IsPreview = true;
  }
  Drawer = MakeDrawer(wnd, *Env, IsPreview, Settings);
  if (Target && !Drawer->ClientSize(TargetW, TargetH)) TargetW = TargetH = 0;
  Drawer->SetTarget(Predator);
  Drawer->SetOrbitAngle(TCamera::BehindAngle);
  Drawer->SetOrbitDist(TCamera::ChaseDist);
}

void TfMain::FormDestroy() {
  // The world first (it frees every unit), then the renderer.
  Env.reset();
  Predator = nullptr;
  Drawer.reset();
}

void TfMain::Timer(int Id) {
  if (Id == LifeTimerId)
    LifeTimerTimer();
  else if (Id == Timer1Id)
    Timer1Timer();
}

void TfMain::LifeTimerTimer() {
  const double now = Clock.Now();
  const double e = ElapsedSeconds(StatTime, now);
  if (e > 0.5) {
    const std::string line = BuildStatLine(e, FrameCount, Env->CountOf(TEnvUnit::ClassInfo), CalcTime, DrawTime,
                                           plat::DecimalSeparator());
    Form->SetCaption(line);
    if (View.ShowFps) Drawer->SetOverlayLine(line);
    StatTime = Clock.Now();
    FrameCount = 0;
    CalcTime = 0;
    DrawTime = 0;
  }
  ++FrameCount;
  CloseIfDrawingWindowHidden();

  double t = Clock.Now();
  const double dt = Env->Step();
  CalcTime += ElapsedSeconds(t, Clock.Now());

  t = Clock.Now();
  FollowTargetSize();
  Drawer->MoveCamera(dt);
  for (auto& c : Cameras)
    if (c) c->MoveCamera(*Env, dt);
  DrawFrame();
  DrawTime += ElapsedSeconds(t, Clock.Now());

  RestockWorld(*Env);
}

void TfMain::FollowTargetSize() {
  if (!Target || !Drawer) return;
  int w = 0, h = 0;
  // A vanished window keeps what it had; the visibility test closes us.
  if (!Drawer->ClientSize(w, h) || w <= 0 || h <= 0) return;
  if (w == TargetW && h == TargetH) return;
  TargetW = w;
  TargetH = h;
  Drawer->SetProjection(w, h);
}

void TfMain::Timer1Timer() {
  // Unseen, the camera stays with the predator it shows when seen again.
  if (Paused) return;
  Drawer->FollowNext(TPredator::ClassInfo);
  for (auto& c : Cameras)
    if (c) c->FollowNext(*Env, TPredator::ClassInfo);
}

void TfMain::FormKeyDown(int Key) {
  if (WithArguments() && Key != plat::Key::Space) Form->Close();
}

void TfMain::FormKeyPress(std::uint32_t Key) {
  if (Key == 27)
    Form->Close();
  else
    Drawer->FollowNext(TPredator::ClassInfo);
}

void TfMain::FormMouseDown() {
  if (WithArguments())
    Form->Close();
  else
    Drawer->FollowNext(TPredator::ClassInfo);
}

void TfMain::FormMouseMove() {
  const plat::Point p = App.CursorPos();
  if (WithArguments()) {
    if (std::abs(CursorPos.X - p.X) > 5 || std::abs(CursorPos.Y - p.Y) > 5) Form->Close();
  } else {
    Drawer->SetOrbitAngle(Drawer->OrbitAngle() + (CursorPos.X - p.X) / 60.0);
    CursorPos = p;
  }
}

void TfMain::FormResize(int ClientWidth, int ClientHeight) {
  // A resize before the renderer exists has nothing to draw with.
  if (!Drawer) return;
  ClientW = ClientWidth;
  ClientH = ClientHeight;
  Relayout();
  DrawFrame();
}

void TfMain::FormMonitorsChanged() {
  // A host window is one view whatever the monitors; its size is followed
  // frame by frame.
  if (!Drawer || Target) return;
  // The next frame uses the new layout; the world and the cameras of
  // monitors still present go on.
  Relayout();
}

void TfMain::CloseIfDrawingWindowHidden() {
  // A preview ends with its host's window, full screen with its own; an
  // ordinary window may be minimised or on another desktop and goes on.
  if (!View.Windowed && !App.IsWindowVisible(Drawer->Wnd())) Form->Close();
}

void TfMain::FormPowerChanged() {
  if (!Drawer || !Env) return;
  // A hidden drawing window ends a preview or full screen, as the next frame
  // would have: a pause would wait for a frame that never comes.
  CloseIfDrawingWindowHidden();
  if (Form->CloseRequested()) return;
  const bool unseen = !App.CanBeSeen(Drawer->Wnd());
  if (unseen) {
    if (!Paused) Form->KillTimer(LifeTimerId);
    Paused = true;
    return;
  }
  const double hz = App.RefreshRate();
  const unsigned ms = FrameIntervalMs(Pace, hz, App.OnBattery());
  if (Paused) {
    // The world goes on from where it stood: the time nobody saw is not
    // stepped, and the clock shows the time of the next frame.
    Env->LastTime = Clock.Now();
    // The statistics count from here too, not across the pause.
    StatTime = Env->LastTime;
    FrameCount = 0;
    CalcTime = 0;
    DrawTime = 0;
    Paused = false;
  } else if (ms == FrameMs && hz == FrameHz) {
    return;
  }
  // Set again also for a new refresh rate: a back end paces a timer to the
  // rate it had when the timer was set.
  FrameMs = ms;
  FrameHz = hz;
  Form->SetTimer(LifeTimerId, FrameMs);
}

void TfMain::Relayout() {
  if (ClientW <= 0 || ClientH <= 0) {
    const plat::Rect r = Form->ClientRect();
    ClientW = r.Width();
    ClientH = r.Height();
  }
  std::vector<TView> slots;
  // A host window and a window on the desktop show one view; only the
  // full-screen main window spans the monitors.
  if (!Target && !View.Windowed) {
    const plat::Point o = Drawer->ScreenOrigin();
    slots = LayoutViews(App.Monitors(), plat::Rect{o.X, o.Y, o.X + ClientW, o.Y + ClientH});
  } else {
    slots = LayoutViews({}, plat::Rect{0, 0, ClientW, ClientH});
  }

  auto sameMonitor = [](const TView& A, const TView& B) {
    if (!A.Name.empty() || !B.Name.empty()) return A.Name == B.Name && A.Surface == B.Surface;
    const plat::Rect &a = A.Monitor, &b = B.Monitor;
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom && A.Surface == B.Surface;
  };
  std::vector<TView> oldViews = std::move(Views);
  std::vector<std::unique_ptr<TCamera>> oldCameras = std::move(Cameras);
  Views.clear();
  Cameras.clear();
  TUnitRef previous = Drawer->Target();
  for (TView& v : slots) {
    std::unique_ptr<TCamera> camera;
    if (!v.Primary) {
      for (std::size_t i = 0; i < oldViews.size(); ++i)
        if (oldCameras[i] && sameMonitor(oldViews[i], v)) {
          camera = std::move(oldCameras[i]);
          break;
        }
      if (!camera) {
        // A new monitor follows the predator after the previous view's, in
        // slot order, from straight behind.
        camera = std::make_unique<TCamera>(*Env);
        camera->Target = previous;
        camera->FollowNext(*Env, TPredator::ClassInfo);
        camera->ChaseFromBehind();
      }
      previous = camera->Target;
    }
    v.Camera = camera.get();
    Views.push_back(std::move(v));
    Cameras.push_back(std::move(camera));
  }
  const TView& first = Views.front();
  Plain = Views.size() == 1 && first.Surface == 0 && first.Scale < 2 && first.X == 0 && first.Y == 0 &&
          first.Width == ClientW && first.Height == ClientH;
  if (Plain) Drawer->SetProjection(ClientW, ClientH);
}

void TfMain::DrawFrame() {
  if (Plain || Views.empty()) {
    Drawer->Render();
    return;
  }
  Drawer->RenderViews(Views);
}
