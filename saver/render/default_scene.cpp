#include "default_scene.h"

#include "ecosystem.h"

namespace {
// Runs before the world exists, as in the main window's creation: the
// generator is seeded first (the snowfall draws from it).
TClock& Prepare(TFakeClock& C, std::uint64_t Seed) {
  Randomize(Seed);
  return C;
}
}  // namespace

TDefaultScene::TDefaultScene(plat::GLDisplay& Display, plat::WindowId Wnd, std::uint64_t Seed, TSettings Settings)
    : Clock(12 * 3600.0), Env(1000.0, Prepare(Clock, Seed)), Drawer(Wnd, &Env, Display, false, Settings) {
  Drawer.Target = PopulateWorld(Env);
  Drawer.ChaseFromBehind();
  const plat::Rect r = Drawer.DC->ClientRect();
  Resize(r.Width(), r.Height());
}

void TDefaultScene::Resize(int W, int H) {
  Drawer.SetProjection(W, H);
  Drawer.Render();
}

void TDefaultScene::Frame(double StepSeconds, bool Draw) {
  Clock.Advance(StepSeconds);
  const double dt = Env.Step();
  Drawer.MoveCamera(dt);
  if (Draw) Drawer.Render();
  RestockWorld(Env);
}
