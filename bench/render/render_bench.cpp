// Frame cost of the default scene at 1920x1080 offscreen against the floor
// of the same window (clear + present only), measured in one run; and the
// cost of a frame of two 1920x1080 views against one. Each figure is given
// in wall time and in the CPU time of the whole process (the rasteriser's
// threads included), which weighs less with the load of other programs.
// A second frame figure is taken in a real window of a private X server
// through GLX, where the swap presents the frame; the offscreen one is the
// primary figure.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "creatures.h"
#include "default_scene.h"
#ifdef SNOWMERE_BENCH_X11
#include "display.h"
#endif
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

double ProcessCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The calling thread's CPU time: the part of a frame no other core can
// take over, whatever the load beside it.
double ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall, process CPU and calling thread's CPU time of one call.
struct TTimes {
  double Wall, Cpu, Main;
};
template <class F>
TTimes Time(F&& Fn) {
  const double c0 = ProcessCpu(), m0 = ThreadCpu();
  const auto t0 = Clock::now();
  Fn();
  const double wall = Since(t0);
  return {wall, ProcessCpu() - c0, ThreadCpu() - m0};
}

// Medians of wall and CPU times.
struct TSeries {
  std::vector<double> Wall, Cpu, Main;
  void Add(TTimes T) {
    Wall.push_back(T.Wall);
    Cpu.push_back(T.Cpu);
    Main.push_back(T.Main);
  }
  TTimes Medians() const { return {Median(Wall), Median(Cpu), Median(Main)}; }
};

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

TTimes TimeRender(TDrawer& D, TDrawer::TSnowPath Path) {
  D.SnowPath = Path;
  return Time([&] { D.Render(); });  // ends with the present
}

TTimes TimeFloor(TDrawer& D) {
  return Time([&] {
    ClearSurface();  // the frame's own clear
    D.DC->SwapBuffers();
  });
}

// Medians of the floor, the full frame and (WithImmediate) the frame with
// immediate-mode snow, after 30 frames of warm-up. They are interleaved
// frame by frame, so that load from elsewhere on the machine weighs on all
// alike; the world steps untimed between frames, as in the frame loop. Sets
// the counters the figures share.
struct TFrameFigures {
  TTimes Floor{}, Full{}, Immediate{};
};
TFrameFigures TimeFrames(benchmark::State& State, TDefaultScene& S, bool WithImmediate) {
  TDrawer& d = S.Drawer;
  for (int i = 0; i < 30; ++i) {  // warm-up
    S.Frame(Step, false);
    TimeFloor(d);
    TimeRender(d, TDrawer::TSnowPath::VertexArrays);
    if (WithImmediate) TimeRender(d, TDrawer::TSnowPath::Immediate);
  }
  TFrameFigures r;
  for (auto _ : State) {
    TSeries f, a, im;
    for (int i = 0; i < Frames; ++i) {
      S.Frame(Step, false);
      f.Add(TimeFloor(d));
      a.Add(TimeRender(d, TDrawer::TSnowPath::VertexArrays));
      if (WithImmediate) im.Add(TimeRender(d, TDrawer::TSnowPath::Immediate));
    }
    r.Floor = f.Medians();
    r.Full = a.Medians();
    if (WithImmediate) r.Immediate = im.Medians();
    State.SetIterationTime(r.Full.Wall);
  }
  State.counters["full_fps"] = 1 / r.Full.Wall;
  State.counters["floor_fps"] = 1 / r.Floor.Wall;
  State.counters["ratio"] = r.Full.Wall / r.Floor.Wall;
  State.counters["full_cpu_ms"] = r.Full.Cpu * 1000;
  State.counters["floor_cpu_ms"] = r.Floor.Cpu * 1000;
  State.counters["cpu_ratio"] = r.Full.Cpu / r.Floor.Cpu;
  return r;
}

void BM_DefaultSceneVsFloor1080p(benchmark::State& State) {
  Scene sc;
  if (!sc.Start(State)) return;
  const TFrameFigures t = TimeFrames(State, *sc.S, true);
  const TTimes &floor = t.Floor, &arrays = t.Full, &immediate = t.Immediate;
  State.counters["immediate_fps"] = 1 / immediate.Wall;
  State.counters["immediate_ratio"] = immediate.Wall / floor.Wall;
  State.counters["full_main_cpu_ms"] = arrays.Main * 1000;
  State.counters["floor_main_cpu_ms"] = floor.Main * 1000;
  std::printf("1920x1080, median of %d frames: full frame %.2f ms (%.1f fps), floor %.2f ms (%.1f fps), "
              "ratio %.2f; CPU time: full frame %.2f ms, floor %.2f ms, ratio %.2f; the drawing thread's CPU "
              "time: full frame %.2f ms, floor %.2f ms; with immediate-mode snow %.2f ms (%.1f fps), "
              "ratio %.2f  [%s]\n",
              Frames, arrays.Wall * 1000, 1 / arrays.Wall, floor.Wall * 1000, 1 / floor.Wall,
              arrays.Wall / floor.Wall, arrays.Cpu * 1000, floor.Cpu * 1000, arrays.Cpu / floor.Cpu,
              arrays.Main * 1000, floor.Main * 1000,
              immediate.Wall * 1000, 1 / immediate.Wall, immediate.Wall / floor.Wall,
              sc.Display.RendererInfo().c_str());
}

BENCHMARK(BM_DefaultSceneVsFloor1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

#ifdef SNOWMERE_BENCH_X11
// A private X server of one 1920x1080 screen (Xvfb), for as long as the
// object lives; DISPLAY names it meanwhile.
class TPrivateX {
public:
  TPrivateX() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);  // (no allocation after the fork: threads run)
    Pid = fork();
    if (Pid == 0) {
      close(fds[0]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (Pid < 0) {
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    const char* old = std::getenv("DISPLAY");
    if (old) Saved = old;
    HadDisplay = old != nullptr;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    Ok = true;
  }
  ~TPrivateX() {
    if (Ok) {
      if (HadDisplay)
        setenv("DISPLAY", Saved.c_str(), 1);
      else
        unsetenv("DISPLAY");
    }
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
  bool Ok = false;

private:
  pid_t Pid = -1;
  bool HadDisplay = false;
  std::string Saved;
};

// The same figure in a borderless 1920x1080 window of a private X server,
// drawn through the X11 back end and GLX: here the swap also presents the
// frame (llvmpipe copies it to the window). Skipped without Xvfb.
void BM_DefaultSceneVsFloor1080pX11(benchmark::State& State) {
  TPrivateX x;
  if (!x.Ok) {
    State.SkipWithError("no private X server (Xvfb)");
    return;
  }
  std::string error;
  int status = 0;
  plat::DisplayRequest request;
  request.System = plat::DisplaySystem::X11;
  std::unique_ptr<plat::Application> app = plat::OpenDisplay(request, error, status);
  if (!app) {
    State.SkipWithError(("no X11 display: " + error).c_str());
    return;
  }
  plat::FormEvents events;
  plat::FormStyle style;
  style.Borderless = true;
  style.Maximized = true;
  style.Black = true;
  std::unique_ptr<plat::Form> form = app->CreateForm(style, events);
  form->Show();
  const plat::Rect client = form->ClientRect();
  if (client.Width() != W || client.Height() != H) {
    State.SkipWithError("the window is not 1920x1080");
    return;
  }
  {
    TDefaultScene scene(app->Display(), form->Handle(), 1, TSettings{true, true});
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string info = renderer ? renderer : "?";
    for (int i = 0; i < 20 * 60; ++i) scene.Frame(Step, false);
    const TFrameFigures t = TimeFrames(State, scene, false);
    const TTimes &floor = t.Floor, &full = t.Full;
    std::printf("X11 window through GLX, swap presenting (second figure), 1920x1080, median of %d frames: "
                "full frame %.2f ms, floor %.2f ms, ratio %.2f; CPU time: full frame %.2f ms, floor %.2f ms, "
                "ratio %.2f  [%s]\n",
                Frames, full.Wall * 1000, floor.Wall * 1000, full.Wall / floor.Wall, full.Cpu * 1000,
                floor.Cpu * 1000, full.Cpu / floor.Cpu, info.c_str());
  }
  form.reset();
  app.reset();  // before the server goes
}

BENCHMARK(BM_DefaultSceneVsFloor1080pX11)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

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
    return Time([&] {
      scene.Frame(Step, false);  // the world's one step and the primary camera
      if (Views.size() > 1) second.MoveCamera(scene.Env, Step);
      d.RenderViews(Views);
    });
  };
  for (int i = 0; i < 20 * 60; ++i) {
    scene.Frame(Step, false);
    second.MoveCamera(scene.Env, Step);
  }
  for (int i = 0; i < 20; ++i) {  // warm-up
    frame(one);
    frame(two);
  }
  TTimes t1{}, t2{};
  const int frames = 121;
  for (auto _ : State) {
    TSeries a, b;
    for (int i = 0; i < frames; ++i) {
      a.Add(frame(one));
      b.Add(frame(two));
    }
    t1 = a.Medians();
    t2 = b.Medians();
    State.SetIterationTime(t2.Wall);
  }
  State.counters["one_view_ms"] = t1.Wall * 1000;
  State.counters["two_views_ms"] = t2.Wall * 1000;
  State.counters["ratio"] = t2.Wall / t1.Wall;
  State.counters["one_view_cpu_ms"] = t1.Cpu * 1000;
  State.counters["two_views_cpu_ms"] = t2.Cpu * 1000;
  State.counters["cpu_ratio"] = t2.Cpu / t1.Cpu;
  std::printf("3840x1080 window, median of %d frames: one 1920x1080 view %.2f ms, two views %.2f ms, "
              "ratio %.2f; CPU time: one %.2f ms, two %.2f ms, ratio %.2f  [%s]\n",
              frames, t1.Wall * 1000, t2.Wall * 1000, t2.Wall / t1.Wall, t1.Cpu * 1000, t2.Cpu * 1000,
              t2.Cpu / t1.Cpu, display.RendererInfo().c_str());
}

BENCHMARK(BM_TwoViewsVsOne1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
