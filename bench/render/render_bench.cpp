// Frame cost of the default scene at 1920x1080 offscreen against the floor
// of the same window (clear + present only), measured in one run; and the
// cost of a frame of two 1920x1080 views against one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "creatures.h"
#include "default_scene.h"
#include "gl_api.h"
#include "offscreen.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int Frames = 151;
constexpr double Step = 1.0 / 60;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Scene {
  plat::OffscreenDisplay Display;
  plat::WindowId Wnd = 0;
  std::unique_ptr<TDefaultScene> S;
  bool Start(benchmark::State& State) {
    if (!Display.Ok()) {
      State.SkipWithError(("no offscreen OpenGL: " + Display.Error()).c_str());
      return false;
    }
    Wnd = Display.CreateWindow(W, H);
    S = std::make_unique<TDefaultScene>(Display, Wnd, 1, TSettings{true, true});
    for (int i = 0; i < 20 * 60; ++i) S->Frame(Step, false);  // 20 simulated seconds
    return true;
  }
};

double TimeRender(TDrawer& D, TDrawer::TSnowPath Path) {
  D.SnowPath = Path;
  const auto t0 = Clock::now();
  D.Render();  // ends with the present
  return Since(t0);
}

double TimeFloor(TDrawer& D) {
  const auto t0 = Clock::now();
  ClearSurface();  // the frame's own clear
  D.DC->SwapBuffers();
  return Since(t0);
}

// Floor and full frames are interleaved frame by frame, so that load from
// elsewhere on the machine weighs on both alike. The world steps untimed
// between frames, as in the frame loop.
void BM_DefaultSceneVsFloor1080p(benchmark::State& State) {
  Scene sc;
  if (!sc.Start(State)) return;
  TDrawer& d = sc.S->Drawer;
  for (int i = 0; i < 30; ++i) {  // warm-up
    sc.S->Frame(Step, false);
    TimeFloor(d);
    TimeRender(d, TDrawer::TSnowPath::VertexArrays);
    TimeRender(d, TDrawer::TSnowPath::Immediate);
  }
  double floor = 0, arrays = 0, immediate = 0;
  for (auto _ : State) {
    std::vector<double> f, a, im;
    for (int i = 0; i < Frames; ++i) {
      sc.S->Frame(Step, false);
      f.push_back(TimeFloor(d));
      a.push_back(TimeRender(d, TDrawer::TSnowPath::VertexArrays));
      im.push_back(TimeRender(d, TDrawer::TSnowPath::Immediate));
    }
    floor = Median(f);
    arrays = Median(a);
    immediate = Median(im);
    State.SetIterationTime(arrays);
  }
  State.counters["full_fps"] = 1 / arrays;
  State.counters["floor_fps"] = 1 / floor;
  State.counters["ratio"] = arrays / floor;
  State.counters["immediate_fps"] = 1 / immediate;
  State.counters["immediate_ratio"] = immediate / floor;
  std::printf("1920x1080, median of %d frames: full frame %.2f ms (%.1f fps), floor %.2f ms (%.1f fps), "
              "ratio %.2f; with immediate-mode snow %.2f ms (%.1f fps), ratio %.2f  [%s]\n",
              Frames, arrays * 1000, 1 / arrays, floor * 1000, 1 / floor, arrays / floor, immediate * 1000,
              1 / immediate, immediate / floor, sc.Display.RendererInfo().c_str());
}

BENCHMARK(BM_DefaultSceneVsFloor1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two monitors side by side in one 3840x1080 window: a whole frame (world
// step, cameras, drawing, present) with one 1920x1080 view against one with
// two, each through its own camera, interleaved frame by frame in one run.
// The world steps once per frame either way.
void BM_TwoViewsVsOne1080p(benchmark::State& State) {
  plat::OffscreenDisplay display;
  if (!display.Ok()) {
    State.SkipWithError(("no offscreen OpenGL: " + display.Error()).c_str());
    return;
  }
  const plat::WindowId wnd = display.CreateWindow(2 * W, H);
  TDefaultScene scene(display, wnd, 1, TSettings{true, true});
  TDrawer& d = scene.Drawer;
  // The second monitor's camera: the first predator, from behind.
  TCamera second(scene.Env);
  second.Target = d.Target;
  second.FollowNext(scene.Env, TPredator::ClassInfo);
  second.ChaseFromBehind();
  TView left;
  left.Width = W;
  left.Height = H;
  left.Primary = true;
  TView right = left;
  right.X = W;
  right.Primary = false;
  right.Camera = &second;
  const std::vector<TView> one = {left}, two = {left, right};
  auto frame = [&](const std::vector<TView>& Views) {
    const auto t0 = Clock::now();
    scene.Frame(Step, false);  // the world's one step and the primary camera
    if (Views.size() > 1) second.MoveCamera(scene.Env, Step);
    d.RenderViews(Views);
    return Since(t0);
  };
  for (int i = 0; i < 20 * 60; ++i) {
    scene.Frame(Step, false);
    second.MoveCamera(scene.Env, Step);
  }
  for (int i = 0; i < 20; ++i) {  // warm-up
    frame(one);
    frame(two);
  }
  double t1 = 0, t2 = 0;
  const int frames = 121;
  for (auto _ : State) {
    std::vector<double> a, b;
    for (int i = 0; i < frames; ++i) {
      a.push_back(frame(one));
      b.push_back(frame(two));
    }
    t1 = Median(a);
    t2 = Median(b);
    State.SetIterationTime(t2);
  }
  State.counters["one_view_ms"] = t1 * 1000;
  State.counters["two_views_ms"] = t2 * 1000;
  State.counters["ratio"] = t2 / t1;
  std::printf("3840x1080 window, median of %d frames: one 1920x1080 view %.2f ms, two views %.2f ms, "
              "ratio %.2f  [%s]\n",
              frames, t1 * 1000, t2 * 1000, t2 / t1, display.RendererInfo().c_str());
}

BENCHMARK(BM_TwoViewsVsOne1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
