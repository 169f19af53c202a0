// TfMain (form fMain): the screen saver's main window. It owns the world and
// the renderer, runs one frame per LifeTimer tick, hands the camera to the
// next predator on every Timer1 tick and applies the input rules.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmdline.h"
#include "creatures.h"
#include "drawer.h"
#include "env.h"
#include "layout.h"
#include "pacing.h"
#include "seams.h"
#include "window.h"
#include "world_start.h"

// What the main window needs of the renderer and camera. Production wraps
// TDrawer (drawer_link.cpp); handler tests plug in a fake.
class TViewDrawer {
public:
  virtual ~TViewDrawer() = default;
  virtual plat::WindowId Wnd() const = 0;
  virtual void MoveCamera(double dt) = 0;
  virtual void Render() = 0;
  virtual void FollowNext(const TUnitClass& Class) = 0;
  virtual void SetTarget(TEnvUnit* U) = 0;
  // The unit the renderer's own camera follows (it may be gone).
  virtual TUnitRef Target() const = 0;
  virtual double OrbitAngle() const = 0;
  virtual void SetOrbitAngle(double A) = 0;
  virtual void SetOrbitDist(double D) = 0;
  // The full-screen projection: viewport (0, 0, W, H), 30-degree vertical
  // field of view with the aspect W / H, near 0.001, far 1000.
  virtual void SetProjection(int ClientWidth, int ClientHeight) = 0;
  // A frame of several views (a null camera is the renderer's own), drawn
  // and presented at once.
  virtual void RenderViews(const std::vector<TView>& Views) = 0;
  // The drawing window's client origin in screen pixels.
  virtual plat::Point ScreenOrigin() const { return {}; }
  // A line drawn into every frame under the clock; empty draws none.
  virtual void SetOverlayLine(const std::string& Utf8) { (void)Utf8; }
  // A rendering context could be made for the drawing window.
  virtual bool HasContext() const { return true; }
  // The drawing window's client size; false when it cannot be had (the
  // window is gone).
  virtual bool ClientSize(int& Width, int& Height) const {
    (void)Width, (void)Height;
    return false;
  }
};

// Makes the renderer for a drawing window and the world, with the form's
// IsPreview flag and Settings.
using TDrawerFactory = std::function<std::unique_ptr<TViewDrawer>(plat::WindowId Wnd, TEnv& Env, bool IsPreview,
                                                                  const TSettings& Settings)>;

// The production clock. Steps and frame times are measured on the steady
// clock, so daylight saving or a clock being set never reaches the world;
// its seconds are read modulo one day in whole milliseconds, as every clock
// reading is. The generator's seed is the local time of day.
class TSteadyClock : public TClock {
public:
  double Now() override { return Reading(plat::SteadySeconds()); }
  double TimeOfDay() override { return plat::LocalTimeOfDay(); }
  static double Reading(double SteadySeconds) {
    double ms = std::fmod(std::floor(SteadySeconds * 1000.0), 86400000.0);
    if (ms < 0) ms += 86400000.0;
    return ms / 1000.0;
  }
};

class TfMain : public plat::FormEvents {
public:
  static constexpr int LifeTimerId = 1;
  static constexpr int Timer1Id = 2;

  // Args: the command-line arguments ("with arguments" when not empty).
  // Target: the window to draw into instead of this one (preview or host
  // window); 0 draws into this window. Overrides: settings this run uses
  // whatever is stored. View: the statistics on screen, a normal window.
  // World: the world started ahead on Clock (see TWorldStart); null builds
  // it at creation.
  TfMain(plat::Application& App, TClock& Clock, TDrawerFactory MakeDrawer, std::vector<std::string> Args,
         plat::WindowId Target, TSettingOverrides Overrides = {}, TViewOptions View = {},
         TWorldStart* World = nullptr);
  ~TfMain() override;
  TfMain(const TfMain&) = delete;
  TfMain& operator=(const TfMain&) = delete;

  // Handlers.
  void FormCreate();
  void FormDestroy();
  void LifeTimerTimer();
  void Timer1Timer();
  void FormKeyDown(int Key);
  void FormKeyPress(std::uint32_t Key);
  void FormMouseDown();
  void FormMouseMove();
  void FormResize(int ClientWidth, int ClientHeight);
  void FormMonitorsChanged();
  // Nobody can see the drawing window any more, or again, or the power
  // source changed: stop or resume the frames, or change their pace.
  void FormPowerChanged();

  plat::Form& Window() { return *Form; }
  // A host window (preview or XScreenSaver) that changed size since the last
  // frame gets the projection a main window gets when it is sized.
  void FollowTargetSize();
  bool WithArguments() const { return !Args.empty(); }
  // One view per monitor; the primary's camera is the renderer's own (null
  // here), every other view has one of its own.
  const std::vector<TView>& MonitorViews() const { return Views; }
  // The frame is one plain view over the whole drawing window.
  bool PlainView() const { return Plain; }

  // Fields, in the form's own order.
  std::unique_ptr<TEnv> Env;
  std::unique_ptr<TViewDrawer> Drawer;
  TPredator* Predator = nullptr;  // not owned
  plat::Point CursorPos;
  double StatTime = 0;
  double CalcTime = 0;
  double DrawTime = 0;
  std::int32_t FrameCount = 0;
  bool IsPreview = false;
  TSettings Settings;  // loaded at creation, with this run's overrides
  TPace Pace;          // how often frames are drawn: stored, with this run's overrides
  // Nobody can see the drawing window: no frame is drawn, the world does not
  // step and the camera keeps its predator.
  bool Paused = false;

private:
  // plat::FormEvents
  void KeyDown(int VirtualKey) override { FormKeyDown(VirtualKey); }
  void CharTyped(std::uint32_t Char) override { FormKeyPress(Char); }
  void MouseDown(plat::MouseButton, int, int) override { FormMouseDown(); }
  void MouseMove(int, int) override { FormMouseMove(); }
  void Resize(int W, int H) override { FormResize(W, H); }
  void MonitorsChanged() override { FormMonitorsChanged(); }
  void PowerChanged() override { FormPowerChanged(); }
  void Timer(int Id) override;
  // The rule of every frame: a drawing window that is no longer shown (a
  // preview's host hidden or gone) closes the form.
  void CloseIfDrawingWindowHidden();

  plat::Application& App;
  TClock& Clock;
  TDrawerFactory MakeDrawer;
  std::vector<std::string> Args;
  plat::WindowId Target;
  TSettingOverrides Overrides;
  TViewOptions View;
  TWorldStart* World;  // not owned; null: built at creation
  // The views of the monitors the main window covers, from the last layout
  // (the main window full-screen only; a host window or a window on the
  // desktop is one plain view).
  void Relayout();
  void DrawFrame();
  std::vector<TView> Views;
  // The cameras of the views, owned here: one per view, null for the primary.
  std::vector<std::unique_ptr<TCamera>> Cameras;
  bool Plain = true;
  int ClientW = 0, ClientH = 0;
  // Another program's window drawn into: the size its projection was made
  // for, so that a resize of that window is followed.
  int TargetW = 0, TargetH = 0;
  unsigned FrameMs = 1;  // the frame timer's interval while not paused
  double FrameHz = 0;    // the refresh rate it was set at
  std::unique_ptr<plat::Form> Form;
};
