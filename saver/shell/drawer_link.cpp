/*
 * Adapts the TDrawer renderer to the TViewDrawer interface the main window drives. Most methods
 * forward to the wrapped drawer or read and write its fields directly (target, orbit angle and
 * distance, overlay line). Window geometry comes from the drawer's DC. After each Render or
 * RenderViews call, AfterFrame runs the first-frame benchmark hook. MakeDrawerFactory captures the
 * display by reference, so the display must outlive every drawer the factory makes.
 */
#include "drawer_link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "drawer.h"

namespace {

// Benchmark hook (bench/start): with SNOWMERE_BENCH_FIRST_FRAME set, the
// program writes "first-frame SECONDS" (the steady clock, CLOCK_MONOTONIC on
// Linux) to stderr once its first frame is swapped, and ends at once.
void AfterFrame() {
  // Read once, on the first frame; setting the variable later has no effect.
  static const bool hook = std::getenv("SNOWMERE_BENCH_FIRST_FRAME") != nullptr;
  if (!hook) return;
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::fprintf(stderr, "first-frame %.6f\n", now);
  std::fflush(stderr);
  // _Exit skips destructors and atexit handlers, so stderr is flushed explicitly first.
  std::_Exit(0);
}

class TDrawerLink : public TViewDrawer {
public:
  TDrawerLink(plat::WindowId Wnd, TEnv& Env, plat::GLDisplay& Display, bool IsPreview, const TSettings& Settings)
      : D(Wnd, &Env, Display, IsPreview, Settings) {}
  plat::WindowId Wnd() const override { return D.Wnd; }
  void MoveCamera(double dt) override { D.MoveCamera(dt); }
  void Render() override {
    D.Render();
    AfterFrame();
  }
  void FollowNext(const TUnitClass& Class) override { D.FollowNext(Class); }
  void SetTarget(TEnvUnit* U) override { D.Target = U; }
  TUnitRef Target() const override { return D.Target; }
  double OrbitAngle() const override { return D.OrbitAngle; }
  void SetOrbitAngle(double A) override { D.OrbitAngle = A; }
  void SetOrbitDist(double Dist) override { D.OrbitDist = Dist; }
  void SetProjection(int W, int H) override { D.SetProjection(W, H); }
  void RenderViews(const std::vector<TView>& Views) override {
    D.RenderViews(Views);
    AfterFrame();
  }
  plat::Point ScreenOrigin() const override {
    const plat::Rect r = D.DC->WindowRect();
    return {r.Left, r.Top};
  }
  void SetOverlayLine(const std::string& Utf8) override { D.OverlayLine = Utf8; }
  // A zero RC means no rendering context could be made; main then fails with status 1.
  bool HasContext() const override { return D.RC != 0; }
  bool ClientSize(int& W, int& H) const override {
    const plat::Rect r = D.DC->ClientRect();
    W = r.Width();
    H = r.Height();
    // W and H are written even when false is returned, for example for a minimised or vanished
    // window.
    return W > 0 && H > 0;
  }

private:
  TDrawer D;
};

}  // namespace

TDrawerFactory MakeDrawerFactory(plat::GLDisplay& Display) {
  return [&Display](plat::WindowId Wnd, TEnv& Env, bool IsPreview,
                    const TSettings& Settings) -> std::unique_ptr<TViewDrawer> {
    return std::make_unique<TDrawerLink>(Wnd, Env, Display, IsPreview, Settings);
  };
}
