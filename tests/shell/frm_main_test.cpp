// TfMain's handlers against a fake platform, a fake renderer and a scripted
// clock.
#include "frm_main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings.h"
#include "trees.h"

#ifdef _WIN32
void UseEmptyUserStore();  // empty_store_win32.cpp
#endif

namespace {

class FakeForm : public plat::Form {
public:
  plat::WindowId Handle() const override { return 0x500001; }
  void SetCaption(const std::string& Utf8) override {
    CaptionText = Utf8;
    ++CaptionSets;
  }
  std::string Caption() const override { return CaptionText; }
  void Show() override {}
  plat::Rect ClientRect() const override { return plat::Rect{0, 0, 1280, 720}; }
  void SetTimer(int Id, unsigned Ms) override {
    Timers[Id] = Ms;
    ++Sets[Id];
  }
  void KillTimer(int Id) override { Timers.erase(Id); }
  void Close() override { Closed = true; }
  bool CloseRequested() const override { return Closed; }

  std::string CaptionText;
  int CaptionSets = 0;
  std::map<int, unsigned> Timers;
  std::map<int, int> Sets;  // SetTimer calls by id
  bool Closed = false;
};

class NoDisplay : public plat::GLDisplay {
public:
  std::unique_ptr<plat::GLSurface> GetDC(plat::WindowId) override { return nullptr; }
};

class FakeApp : public plat::Application {
public:
  void SetTitle(const std::string&) override {}
  std::string Title() const override { return ""; }
  void SetShowMainForm(bool) override {}
  std::unique_ptr<plat::Form> CreateForm(const plat::FormStyle& S, plat::FormEvents&) override {
    Style = S;
    auto f = std::make_unique<FakeForm>();
    LastForm = f.get();
    return f;
  }
  int Run() override { return 0; }
  void Terminate() override {}
  plat::GLDisplay& Display() override { return Gl; }
  plat::Point CursorPos() override { return Cursor; }
  bool IsWindowVisible(plat::WindowId W) override { return W != Hidden; }
  bool IsWindow(plat::WindowId) override { return true; }
  plat::WindowId FindTopLevelWindow(const std::string&) override { return 0; }
  std::vector<plat::MonitorInfo> Monitors() override { return MonitorList; }
  bool CanBeSeen(plat::WindowId W) override {
    Asked.push_back(W);
    return W != Unseen;
  }
  bool OnBattery() override { return Battery; }
  double RefreshRate() override { return Refresh; }

  std::vector<plat::MonitorInfo> MonitorList;  // empty: the back end cannot tell
  plat::FormStyle Style;
  FakeForm* LastForm = nullptr;
  plat::Point Cursor{400, 300};
  plat::WindowId Hidden = 0;
  plat::WindowId Unseen = 0;  // the window nobody can see
  std::vector<plat::WindowId> Asked;
  bool Battery = false;
  double Refresh = 0;
  NoDisplay Gl;
};

struct DrawerLog {
  plat::WindowId Wnd = 0;
  bool Preview = false;
  TSettings Settings;  // as handed to the renderer
  TEnvUnit* Target = nullptr;
  double OrbitDist = 0;
  int Follows = 0;
  int Renders = 0;
  int Projections = 0;
  int ProjW = 0, ProjH = 0;
  std::vector<double> Dts;
  std::vector<std::string> Overlays;
  // Frames of several views, each as it was asked for.
  std::vector<std::vector<TView>> ViewFrames;
  int ClientW = 320, ClientH = 240;  // 0: the window is gone
  bool WorldGoneFirst = false;
  bool Destroyed = false;
};

class FakeDrawer : public TViewDrawer {
public:
  explicit FakeDrawer(DrawerLog& L) : Log(L) {}
  ~FakeDrawer() override {
    Log.WorldGoneFirst = Owner && Owner->Env == nullptr;
    Log.Destroyed = true;
  }
  plat::WindowId Wnd() const override { return Log.Wnd; }
  void MoveCamera(double dt) override { Log.Dts.push_back(dt); }
  void Render() override { ++Log.Renders; }
  void FollowNext(const TUnitClass& C) override {
    EXPECT_EQ(&C, &TPredator::ClassInfo);
    ++Log.Follows;
  }
  void SetTarget(TEnvUnit* U) override { Log.Target = U; }
  TUnitRef Target() const override { return Log.Target; }
  void RenderViews(const std::vector<TView>& V) override { Log.ViewFrames.push_back(V); }
  double OrbitAngle() const override { return Angle; }
  void SetOrbitAngle(double A) override { Angle = A; }
  void SetOrbitDist(double D) override { Log.OrbitDist = D; }
  void SetProjection(int W, int H) override {
    ++Log.Projections;
    Log.ProjW = W;
    Log.ProjH = H;
  }
  void SetOverlayLine(const std::string& Utf8) override { Log.Overlays.push_back(Utf8); }
  bool ClientSize(int& W, int& H) const override {
    W = Log.ClientW;
    H = Log.ClientH;
    return W > 0;
  }

  DrawerLog& Log;
  TfMain* Owner = nullptr;  // set once the form exists
  double Angle = 0;
};

// Returns T and then moves on by Step at every reading.
class ScriptedClock : public TClock {
public:
  double Now() override {
    double t = T;
    T += Step;
    if (T >= 86400) T -= 86400;
    return t;
  }
  // The time of day when Day is set, otherwise the readings themselves.
  double TimeOfDay() override { return Day < 0 ? Now() : Day; }
  double T = 1000;
  double Step = 0;
  double Day = -1;
};

// The settings store of a user who never saved any: no key at all.
struct EmptyStore : ::testing::Environment {
#ifdef _WIN32
  void SetUp() override { UseEmptyUserStore(); }
#else
  void SetUp() override { setenv("XDG_CONFIG_HOME", "/nonexistent/snowmere-shell-test", 1); }
#endif
};
const auto* const kEmptyStore = ::testing::AddGlobalTestEnvironment(new EmptyStore);

struct Harness {
  explicit Harness(std::vector<std::string> Args = {}, plat::WindowId Target = 0, double Start = 1000,
                   TViewOptions View = {}, double Day = -1, TSettingOverrides Overrides = {},
                   TWorldStart* World = nullptr) {
    Clock.T = Start;
    Clock.Day = Day;
    Main = std::make_unique<TfMain>(
        App, Clock,
        [this](plat::WindowId W, TEnv&, bool Preview, const TSettings& Settings) {
          Log.Wnd = W;
          Log.Preview = Preview;
          Log.Settings = Settings;
          auto d = std::make_unique<FakeDrawer>(Log);
          Drawer = d.get();
          return d;
        },
        std::move(Args), Target, Overrides, View, World);
    Form = App.LastForm;
    Drawer->Owner = Main.get();
  }
  int Count(const TUnitClass& C) const { return Main->Env->CountOf(C); }

  FakeApp App;
  ScriptedClock Clock;
  DrawerLog Log;
  FakeDrawer* Drawer = nullptr;
  std::unique_ptr<TfMain> Main;
  FakeForm* Form = nullptr;
};

}  // namespace

TEST(TfMainCreate, PopulatesTheWorldAndAimsTheCamera) {
  Harness h;
  TEnv& env = *h.Main->Env;
  ASSERT_EQ(env.Units.size(), 323u);
  for (size_t i = 0; i < env.Units.size(); ++i) {
    const TUnitClass& want = i < 251 ? TTree::ClassInfo : i < 302 ? THerbivore::ClassInfo : TPredator::ClassInfo;
    EXPECT_EQ(&env.Units[i]->ClassType(), &want) << i;
  }
  EXPECT_EQ(env.Size, 1000.0);
  EXPECT_EQ(h.Log.Target, env.Units.back());
  EXPECT_EQ(h.Main->Predator, env.Units.back());
  EXPECT_DOUBLE_EQ(h.Drawer->Angle, 3.14159265358979323846);
  EXPECT_EQ(h.Log.OrbitDist, 60);
  EXPECT_EQ(h.Log.Wnd, h.Form->Handle());
  EXPECT_FALSE(h.Log.Preview);
  // Loaded: a missing key gives both settings on.
  EXPECT_TRUE(h.Main->Settings.ShowTrail);
  EXPECT_TRUE(h.Main->Settings.ShowTime);
  EXPECT_TRUE(h.Log.Settings.ShowTrail) << "the renderer gets the settings";
  EXPECT_TRUE(h.Log.Settings.ShowTime);
  EXPECT_EQ(h.Main->StatTime, 1000);
  EXPECT_EQ(h.Main->CursorPos.X, 400);
  EXPECT_EQ(h.Form->Timers, (std::map<int, unsigned>{{TfMain::LifeTimerId, 1}, {TfMain::Timer1Id, 60000}}));
  // The design-time properties.
  EXPECT_TRUE(h.App.Style.Borderless && h.App.Style.StayOnTop && h.App.Style.Maximized && h.App.Style.Black &&
              h.App.Style.HideCursor);
  EXPECT_EQ(h.App.Style.Caption, "fMain");
}

TEST(TfMainCreate, PreviewDrawsIntoTheTargetWindow) {
  Harness h({"/p", "1234"}, 1234);
  EXPECT_EQ(h.Log.Wnd, 1234u);
  EXPECT_TRUE(h.Log.Preview);
  EXPECT_TRUE(h.Main->IsPreview);
}

TEST(TfMainCreate, SeedsTheGeneratorOnceFromTheClock) {
  auto firstHerbivoreX = [](double Start) {
    Harness h({}, 0, Start);
    return h.Main->Env->Units[251]->X;
  };
  EXPECT_EQ(firstHerbivoreX(5000.123), firstHerbivoreX(5000.123));
  EXPECT_NE(firstHerbivoreX(5000.123), firstHerbivoreX(5000.124));
}

TEST(TfMainCreate, SeedsFromTheTimeOfDayAndTimesEverythingElseOnTheClock) {
  // Production's readings count from an arbitrary start; the seed still
  // varies with the time of day.
  auto firstHerbivoreX = [](double Day) {
    Harness h({}, 0, 1000, {}, Day);
    EXPECT_EQ(h.Main->StatTime, 1000);
    EXPECT_EQ(h.Main->Env->LastTime, 1000);
    return h.Main->Env->Units[251]->X;
  };
  EXPECT_EQ(firstHerbivoreX(5000.123), firstHerbivoreX(5000.123));
  EXPECT_NE(firstHerbivoreX(5000.123), firstHerbivoreX(5000.124));
}

TEST(TfMainCreate, AWorldStartedAheadIsTheWorldBuiltAtCreation) {
  // The units' places and where the generator stands after the creation: the
  // same seed and the same draws in the same order.
  auto created = [](TWorldStart* Ahead) {
    Harness h({}, 0, 1000, {}, 5000.123, {}, Ahead);
    std::vector<double> v;
    for (const TEnvUnit* u : h.Main->Env->Units) {
      v.push_back(u->X);
      v.push_back(u->Y);
    }
    v.push_back(Random());
    EXPECT_EQ(h.Main->Predator, h.Main->Env->Units.back());
    EXPECT_EQ(h.Log.Target, h.Main->Predator);
    return v;
  };
  ScriptedClock clock;  // read by the building thread alone until the form takes the world
  clock.Day = 5000.123;
  TWorldStart ahead(clock);
  bool prepared = false;
  ahead.Start([&prepared] { prepared = true; });
  const std::vector<double> started = created(&ahead);
  EXPECT_TRUE(prepared) << "the work after the building is done when the form has the world";
  EXPECT_EQ(started, created(nullptr));
}

TEST(WorldStart, AFailedBuildingIsThrownByTakeAndAnUntakenOneIsWaitedFor) {
  struct NoTimeOfDay : ScriptedClock {
    double TimeOfDay() override { throw std::runtime_error("no time of day"); }
  };
  for (bool ahead : {false, true}) {
    NoTimeOfDay clock;
    TWorldStart world(clock);
    if (ahead) world.Start();
    TPredator* p = nullptr;
    EXPECT_THROW(world.Take(p), std::runtime_error) << ahead;
  }
  // A program that ends before it opens its window (no display) waits for the
  // thread rather than being ended by it.
  ScriptedClock clock;
  TWorldStart never(clock);
  never.Start();
}

TEST(WorldStart, TheWorkBeforeRunsAheadOfTheSeedingAndTheWorkAfterOnceTheWorldIsBuilt) {
  // The seeding (the clock's time of day) is the building's first step.
  struct LoggingClock : ScriptedClock {
    std::vector<std::string>* Log = nullptr;
    double TimeOfDay() override {
      Log->push_back("seeded");
      return 5000.123;
    }
  };
  // A failing Before is work ahead only: the world is built all the same.
  for (bool beforeThrows : {false, true}) {
    std::vector<std::string> log;  // written by the building thread alone until Take
    LoggingClock clock;
    clock.Log = &log;
    TWorldStart world(clock);
    world.Start([&log] { log.push_back("after"); },
                [&log, beforeThrows] {
                  log.push_back("before");
                  if (beforeThrows) throw std::runtime_error("no library");
                });
    TPredator* p = nullptr;
    const std::unique_ptr<TEnv> env = world.Take(p);
    EXPECT_TRUE(env && p) << beforeThrows;
    EXPECT_EQ(log, (std::vector<std::string>{"before", "seeded", "after"})) << beforeThrows;
  }
}

TEST(WorldStart, TheWorldsTimeStartsWhenItIsTaken) {
  // The display and the GL driver take a while to start after the world is
  // built: that while must not become the first step.
  ScriptedClock clock;
  clock.Day = 5000.123;
  TWorldStart world(clock);
  world.Start([&clock] { clock.T = 1060; });  // a minute later, on the building thread
  TPredator* p = nullptr;
  const std::unique_ptr<TEnv> env = world.Take(p);
  EXPECT_EQ(env->LastTime, 1060);
}

TEST(SteadyClock, ReadsTheSteadySecondsModuloOneDayInWholeMilliseconds) {
  struct Case {
    double Steady, Reading;
  } Cases[] = {{0, 0},          {12.3456, 12.345}, {86399.9999, 86399.999}, {86400, 0},
               {3 * 86400 + 1.5, 1.5}, {1e9 + 0.25, 6400.25}, {-0.5, 86399.5}};
  for (const Case& C : Cases) EXPECT_NEAR(TSteadyClock::Reading(C.Steady), C.Reading, 1e-9) << C.Steady;
  TSteadyClock Clock;
  const double A = Clock.Now(), B = Clock.Now();
  EXPECT_TRUE(A >= 0 && A < 86400 && B >= 0 && B < 86400) << A << " " << B;
  EXPECT_LT(ElapsedSeconds(A, B), 3600);  // never a step back
  const double Day = Clock.TimeOfDay();
  EXPECT_TRUE(Day >= 0 && Day < 86401) << Day;
}

TEST(TfMainDestroy, TheWorldGoesBeforeTheRenderer) {
  Harness h;
  h.Main->FormDestroy();
  EXPECT_TRUE(h.Log.Destroyed);
  EXPECT_TRUE(h.Log.WorldGoneFirst);
}

TEST(TfMainInput, WithArgumentsEveryKeyButSpaceCloses) {
  const int keys[] = {plat::Key::Escape, plat::Key::Return, plat::Key::Shift, plat::Key::Left, plat::Key::Up,
                      plat::Key::Right,  plat::Key::Down,   'A',              '7',             plat::Key::F1};
  for (int k : keys) {
    Harness h({"/s"});
    h.Main->FormKeyDown(k);
    EXPECT_TRUE(h.Form->Closed) << k;
  }
  Harness h({"/s"});
  h.Main->FormKeyDown(plat::Key::Space);
  h.Main->FormKeyPress(' ');
  EXPECT_FALSE(h.Form->Closed);
  EXPECT_EQ(h.Log.Follows, 1);
}

TEST(TfMainInput, InteractiveKeys) {
  Harness h;
  for (int k : {plat::Key::Escape, plat::Key::Return, plat::Key::Shift, plat::Key::Left, plat::Key::Space, int{'A'}})
    h.Main->FormKeyDown(k);
  EXPECT_FALSE(h.Form->Closed);
  for (std::uint32_t c : {'a', 'Z', '5', ' ', '\r'}) h.Main->FormKeyPress(c);
  EXPECT_EQ(h.Log.Follows, 5);
  EXPECT_FALSE(h.Form->Closed);
  h.Main->FormKeyPress(27);
  EXPECT_TRUE(h.Form->Closed);
  EXPECT_EQ(h.Log.Follows, 5);
}

TEST(TfMainInput, ClicksSwitchOrClose) {
  Harness inter;
  inter.Main->FormMouseDown();
  EXPECT_EQ(inter.Log.Follows, 1);
  EXPECT_FALSE(inter.Form->Closed);
  Harness saver({"/s"});
  saver.Main->FormMouseDown();
  EXPECT_TRUE(saver.Form->Closed);
  EXPECT_EQ(saver.Log.Follows, 0);
}

TEST(TfMainInput, WithArgumentsSmallMovesAddUpFromTheStart) {
  struct Case {
    std::vector<plat::Point> Path;
    bool Closes;
  } cases[] = {
      {{{405, 305}}, false},
      {{{395, 295}}, false},
      {{{406, 300}}, true},
      {{{400, 306}}, true},
      {{{394, 300}}, true},
      {{{403, 300}, {405, 300}, {406, 300}}, true},  // measured from the start, not the last event
      {{{405, 305}, {400, 300}, {405, 305}}, false},
  };
  for (const Case& c : cases) {
    Harness h({"/s"});
    for (plat::Point p : c.Path) {
      h.App.Cursor = p;
      h.Main->FormMouseMove();
    }
    EXPECT_EQ(h.Form->Closed, c.Closes) << c.Path.back().X << "," << c.Path.back().Y;
    EXPECT_EQ(h.Main->CursorPos.X, 400);
  }
}

TEST(TfMainInput, InteractiveMouseLookTurnsByTheHorizontalMove) {
  Harness h;
  const double start = h.Drawer->Angle;
  h.App.Cursor = {340, 300};  // 60 px to the left
  h.Main->FormMouseMove();
  EXPECT_DOUBLE_EQ(h.Drawer->Angle, start + 1);
  h.App.Cursor = {340, 100};  // vertical only: no turn
  h.Main->FormMouseMove();
  EXPECT_DOUBLE_EQ(h.Drawer->Angle, start + 1);
  EXPECT_EQ(h.Main->CursorPos.Y, 100);
  h.App.Cursor = {370, 100};
  h.Main->FormMouseMove();
  EXPECT_DOUBLE_EQ(h.Drawer->Angle, start + 0.5);
  EXPECT_FALSE(h.Form->Closed);
}

TEST(TfMainResize, ThirtyDegreeProjectionThenOneFrame) {
  Harness h;
  h.Main->FormResize(1920, 1080);
  EXPECT_EQ(h.Log.Projections, 1);
  EXPECT_EQ(h.Log.ProjW, 1920);
  EXPECT_EQ(h.Log.ProjH, 1080);
  EXPECT_EQ(h.Log.Renders, 1);
  // Without a renderer a resize reaches nothing.
  h.Main->FormDestroy();
  h.Main->FormResize(800, 600);
  EXPECT_EQ(h.Log.Projections, 1);
}

TEST(TfMainCreate, AWindowOnTheDesktopIsAnOrdinaryWindow) {
  TViewOptions v;
  v.Windowed = true;
  Harness h({}, 0, 1000, v);
  EXPECT_FALSE(h.App.Style.Borderless);
  EXPECT_FALSE(h.App.Style.StayOnTop);
  EXPECT_FALSE(h.App.Style.Maximized);
  EXPECT_FALSE(h.App.Style.HideCursor);
  // Interactive rules: a click switches, only Esc closes.
  h.Main->FormMouseDown();
  h.Main->FormKeyDown(plat::Key::Return);
  EXPECT_FALSE(h.Form->Closed);
  h.Main->FormKeyPress(27);
  EXPECT_TRUE(h.Form->Closed);
}

TEST(TfMainResize, AHostWindowThatChangesSizeGetsANewProjection) {
  Harness h({"/p", "1234"}, 1234);  // the host starts at 320x240
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Log.Projections, 0);  // the renderer's own projection fits it
  h.Log.ClientW = 640;
  h.Log.ClientH = 480;
  const int rendersBefore = h.Log.Renders;
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Log.Projections, 1);
  EXPECT_EQ(h.Log.ProjW, 640);
  EXPECT_EQ(h.Log.ProjH, 480);
  EXPECT_EQ(h.Log.Renders, rendersBefore + 1);  // the frame itself, drawn with it
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Log.Projections, 1);  // once per change
  h.Log.ClientW = h.Log.ClientH = 0;  // the host is gone: nothing to follow
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Log.Projections, 1);
  // The main window is sized by its own resize events, not by polling.
  Harness own;
  own.Log.ClientW = 800;
  own.Main->LifeTimerTimer();
  EXPECT_EQ(own.Log.Projections, 0);
}

TEST(TfMainFrame, FpsDrawsTheStatisticsLineToo) {
  for (bool fps : {false, true}) {
    TViewOptions v;
    v.ShowFps = fps;
    Harness h({"/s"}, 0, 1000, v);
    h.Main->LifeTimerTimer();
    h.Clock.T = 1000.6;
    h.Main->LifeTimerTimer();
    ASSERT_EQ(h.Form->CaptionSets, 1);
    if (fps) {
      EXPECT_EQ(h.Log.Overlays, std::vector<std::string>{h.Form->CaptionText});
    } else {
      EXPECT_TRUE(h.Log.Overlays.empty());
    }
  }
}

TEST(TfMainTimers, Timer1FollowsTheNextPredator) {
  Harness h;
  h.Main->Timer1Timer();
  EXPECT_EQ(h.Log.Follows, 1);
}

TEST(TfMainFrame, StatisticsAfterMoreThanHalfASecond) {
  Harness h;
  h.Main->LifeTimerTimer();  // clock still at StatTime: no title yet
  EXPECT_EQ(h.Form->CaptionSets, 0);
  h.Clock.T = 1000.5;  // exactly half a second: not yet
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Form->CaptionSets, 0);
  EXPECT_EQ(h.Main->FrameCount, 2);
  h.Clock.T = 1000.501;
  h.Main->LifeTimerTimer();
  ASSERT_EQ(h.Form->CaptionSets, 1);
  // 2 frames in 0.501 s, 323 units, no time spent (the clock stood still).
  EXPECT_EQ(h.Form->CaptionText.substr(0, 30), "FPS: 3.99   Units: 323   0.776");
  EXPECT_NE(h.Form->CaptionText.find("Draw: -%   Calc: -%"), std::string::npos);
  EXPECT_EQ(h.Main->FrameCount, 1);  // reset, then this frame
  EXPECT_EQ(h.Main->StatTime, 1000.501);
}

TEST(TfMainFrame, TimesTheStepAndTheDrawing) {
  Harness h;
  h.Clock.Step = 0.001;  // every reading is one millisecond later
  h.Main->CalcTime = 0;
  h.Main->DrawTime = 0;
  h.Main->StatTime = h.Clock.T;  // no statistics in this frame
  h.Main->LifeTimerTimer();
  // Step reads the clock once between the two readings around it; the
  // drawing has none.
  EXPECT_NEAR(h.Main->CalcTime, 0.002, 1e-9);
  EXPECT_NEAR(h.Main->DrawTime, 0.001, 1e-9);
  ASSERT_EQ(h.Log.Dts.size(), 1u);
  EXPECT_EQ(h.Log.Renders, 1);
}

TEST(TfMainFrame, ElapsedTimesAcrossMidnight) {
  Harness h({}, 0, 86399.8);
  h.Clock.T = 0.0;  // 0.2 s later, past midnight
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Form->CaptionSets, 0);
  h.Clock.T = 0.31;
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Form->CaptionSets, 1);

  // A step that spans midnight adds only its true duration.
  h.Main->StatTime = 86399.9;
  h.Main->CalcTime = 0;
  h.Clock.T = 86399.9995;
  h.Clock.Step = 0.001;
  h.Main->LifeTimerTimer();
  EXPECT_NEAR(h.Main->CalcTime, 0.002, 1e-6);
  EXPECT_LT(h.Main->DrawTime, 0.01);
}

TEST(TfMainFrame, AGapBetweenFramesIsOneBoundedStepForTheWorldAndTheCamera) {
  for (double Gap : {600.0, 86399.999}) {  // ten minutes; the clock read 1 ms back
    Harness h;
    h.Clock.T = 1000 + Gap;
    if (h.Clock.T >= 86400) h.Clock.T -= 86400;
    h.Main->LifeTimerTimer();
    ASSERT_EQ(h.Log.Dts.size(), 1u);
    EXPECT_EQ(h.Log.Dts[0], TEnv::MaxStep) << Gap;
  }
}

TEST(TfMainPower, UnseenStopsFramesStepsAndCameraSwitchesAndResumesWithoutAGap) {
  Harness h;
  EXPECT_EQ(h.App.Asked, std::vector<plat::WindowId>{h.Form->Handle()}) << "watching starts at creation";
  h.Main->LifeTimerTimer();
  h.App.Unseen = h.Form->Handle();
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_TRUE(h.Main->Paused);
  EXPECT_EQ(h.Form->Timers.count(TfMain::LifeTimerId), 0u) << "no frame timer while unseen";
  EXPECT_EQ(h.Form->Timers.count(TfMain::Timer1Id), 1u);
  h.Main->Timer1Timer();
  EXPECT_EQ(h.Log.Follows, 0) << "the camera keeps its predator";

  // Ten minutes later someone looks again: a normal step, not a capped one.
  h.Clock.T += 600;
  h.App.Unseen = 0;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_FALSE(h.Main->Paused);
  EXPECT_EQ(h.Form->Timers[TfMain::LifeTimerId], 1u);
  EXPECT_EQ(h.Main->StatTime, h.Main->Env->LastTime) << "the statistics do not count the pause";
  EXPECT_EQ(h.Main->FrameCount, 0);
  h.Clock.Step = 0.016;
  h.Main->LifeTimerTimer();
  ASSERT_EQ(h.Log.Dts.size(), 2u);
  EXPECT_LT(h.Log.Dts[1], 0.1);
  h.Main->Timer1Timer();
  EXPECT_EQ(h.Log.Follows, 1);
}

TEST(TfMainPower, APreviewWatchesItsHostWindow) {
  Harness h({"/p", "77"}, 77);
  EXPECT_EQ(h.App.Asked, std::vector<plat::WindowId>{77});
  h.App.Unseen = 77;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_TRUE(h.Main->Paused);
  EXPECT_FALSE(h.Form->Closed) << "covered, the host is still shown";
  // Hidden (unmapped): no frame will come to see it, so the pause closes.
  h.App.Hidden = 77;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_TRUE(h.Form->Closed);
}

// The host hides its window: the back end says nobody can see it, but a
// hidden host still ends the preview (paused, no frame would notice).
TEST(TfMainPower, AHiddenHostEndsThePreviewRatherThanPausingIt) {
  Harness h({"/p", "77"}, 77);
  h.App.Unseen = h.App.Hidden = 77;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_TRUE(h.Form->Closed);
}

TEST(TfMainPower, BatteryAndTheCapSetTheFramePace) {
  Harness h;
  h.App.Refresh = 60;
  h.App.Battery = true;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_EQ(h.Form->Timers[TfMain::LifeTimerId], 33u);
  h.App.Battery = false;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_EQ(h.Form->Timers[TfMain::LifeTimerId], 1u);
  // Nothing changed: the timer keeps its cadence.
  const int sets = h.Form->Sets[TfMain::LifeTimerId];
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_EQ(h.Form->Sets[TfMain::LifeTimerId], sets);
  // Moved to a faster monitor: still every refresh, but the back end must
  // pace the timer to the new rate.
  h.App.Refresh = 144;
  static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
  EXPECT_EQ(h.Form->Sets[TfMain::LifeTimerId], sets + 1);
  EXPECT_EQ(h.Form->Timers[TfMain::LifeTimerId], 1u);
}

TEST(TfMainPower, TheRunsOptionsSetThePaceFromTheFirstFrame) {
  TSettingOverrides o;
  o.MaxFps = 10;
  Harness capped({}, 0, 1000, {}, -1, o);
  EXPECT_EQ(capped.Main->Pace.MaxFps, 10);
  EXPECT_EQ(capped.Form->Timers[TfMain::LifeTimerId], 100u);

  // On battery at 60 Hz: half the rate, unless the run asks for full speed.
  TSettingOverrides full;
  full.BatteryFullSpeed = true;
  for (bool fullSpeed : {false, true}) {
    Harness h({}, 0, 1000, {}, -1, fullSpeed ? full : TSettingOverrides{});
    h.App.Refresh = 60;
    h.App.Battery = true;
    static_cast<plat::FormEvents&>(*h.Main).PowerChanged();
    EXPECT_EQ(h.Form->Timers[TfMain::LifeTimerId], fullSpeed ? 1u : 33u) << fullSpeed;
  }
}

TEST(FramePace, IntervalFromRefreshCapAndBattery) {
  struct Case {
    int MaxFps;
    bool FullSpeed;
    double Refresh;
    bool Battery;
    unsigned Ms;
  } Cases[] = {
      {0, false, 60, false, 1},     // every refresh
      {0, false, 0, true, 33},      // unknown rate: 60 Hz, halved
      {0, false, 144, true, 13},    // 72 fps
      {0, true, 60, true, 1},       // the user wants full speed on battery
      {25, false, 60, false, 40},   // the cap
      {25, false, 60, true, 40},    // the cap is lower than half the rate
      {50, false, 60, true, 33},    // half the rate is lower than the cap
      {2000, false, 60, false, 1},  // a cap above any rate
  };
  for (const Case& C : Cases)
    EXPECT_EQ(FrameIntervalMs(TPace{C.MaxFps, C.FullSpeed}, C.Refresh, C.Battery), C.Ms)
        << C.MaxFps << " " << C.FullSpeed << " " << C.Refresh << " " << C.Battery;
}

TEST(TfMainFrame, AClosedDrawingWindowClosesButTheFrameStillRuns) {
  Harness h({"/p", "77"}, 77);
  h.App.Hidden = 77;
  h.Main->LifeTimerTimer();
  EXPECT_TRUE(h.Form->Closed);
  EXPECT_EQ(h.Log.Renders, 1);
  EXPECT_EQ(h.Log.Dts.size(), 1u);
}

TEST(TfMainFrame, AnUnseenWindowOfItsOwnClosesAllButAnOrdinaryWindow) {
  // Minimised or on another desktop: full screen ends (interactive or as a
  // screen saver), a window on the desktop goes on.
  const struct {
    std::vector<std::string> Args;
    bool Windowed;
    bool Closes;
  } Cases[] = {{{}, false, true}, {{"/s"}, false, true}, {{}, true, false}};
  for (const auto& C : Cases) {
    TViewOptions v;
    v.Windowed = C.Windowed;
    Harness h(C.Args, 0, 1000, v);
    h.App.Hidden = h.Log.Wnd;
    h.Main->LifeTimerTimer();
    EXPECT_EQ(h.Form->Closed, C.Closes) << C.Args.size() << " windowed " << C.Windowed;
  }
}

TEST(TfMainFrame, TopsUpHerbivoresThenPredators) {
  Harness h;
  TEnv& env = *h.Main->Env;
  // Leave 27 herbivores and 2 predators.
  int herbivores = 0, predators = 0;
  for (TEnvUnit* u : env.Units) {
    if (IsUnitOf<THerbivore>(u)) {
      if (++herbivores > 27) env.KillUnit(u);
    } else if (IsUnitOf<TPredator>(u)) {
      if (++predators > 2) env.KillUnit(u);
    }
  }
  env.Compact();
  ASSERT_EQ(h.Count(THerbivore::ClassInfo), 27);
  ASSERT_EQ(h.Count(TPredator::ClassInfo), 2);
  // One of each per frame, while 7 x predators < herbivores.
  const int want[][2] = {{28, 3}, {29, 4}, {30, 5}, {30, 5}, {30, 5}};
  for (auto& w : want) {
    h.Main->LifeTimerTimer();
    EXPECT_EQ(h.Count(THerbivore::ClassInfo), w[0]);
    EXPECT_EQ(h.Count(TPredator::ClassInfo), w[1]);
  }
}

TEST(TfMainFrame, FiftyOneHerbivoresWantEightPredators) {
  Harness h;
  TEnv& env = *h.Main->Env;
  int predators = 0;
  for (TEnvUnit* u : env.Units)
    if (IsUnitOf<TPredator>(u) && ++predators > 5) env.KillUnit(u);
  env.Compact();
  for (int want : {6, 7, 8, 8}) {
    h.Main->LifeTimerTimer();
    EXPECT_EQ(h.Count(THerbivore::ClassInfo), 51);
    EXPECT_EQ(h.Count(TPredator::ClassInfo), want);
  }
}

namespace {

plat::MonitorInfo Monitor(int L, int T, int W, int H, bool Primary, const char* Name, double Scale = 1) {
  plat::MonitorInfo m;
  m.Bounds = {L, T, L + W, T + H};
  m.Primary = Primary;
  m.Name = Name;
  m.Scale = Scale;
  return m;
}

// The predators in slot order.
std::vector<TEnvUnit*> Predators(TEnv& Env) {
  std::vector<TEnvUnit*> p;
  for (TEnvUnit* u : Env.Units)
    if (IsUnitOf<TPredator>(u)) p.push_back(u);
  return p;
}

}  // namespace

// Two monitors: one frame of two views, the primary through the renderer's
// own camera, the other through a camera of its own on the first predator
// in slot order (the one after the primary's, the last, wrapping around).
TEST(TfMainMonitors, AViewPerMonitorWithACameraEach) {
  Harness h;
  h.App.MonitorList = {Monitor(0, 0, 1920, 1080, false, "LEFT"), Monitor(1920, 0, 1920, 1080, true, "RIGHT")};
  const int renders = h.Log.Renders;
  h.Main->FormResize(3840, 1080);
  EXPECT_EQ(h.Log.Renders, renders) << "no plain frame";
  EXPECT_EQ(h.Log.Projections, 0);
  ASSERT_EQ(h.Log.ViewFrames.size(), 1u);
  const std::vector<TView>& f = h.Log.ViewFrames[0];
  ASSERT_EQ(f.size(), 2u);
  EXPECT_TRUE(f[0].Primary);
  EXPECT_EQ(f[0].Camera, nullptr);
  EXPECT_EQ(f[0].X, 1920);
  EXPECT_EQ(f[0].Width, 1920);
  EXPECT_FALSE(f[1].Primary);
  EXPECT_EQ(f[1].X, 0);
  ASSERT_NE(f[1].Camera, nullptr);
  const auto preds = Predators(*h.Main->Env);
  EXPECT_TRUE(f[1].Camera->Target.Is(preds.front()));
  EXPECT_NE(h.Log.Target, preds.front());
  EXPECT_DOUBLE_EQ(f[1].Camera->OrbitAngle, 3.14159265358979323846);
  EXPECT_EQ(f[1].Camera->OrbitDist, 60);
  EXPECT_EQ(f[0].LineWidth(), 1);

  // A frame: the world steps once, every camera moves by its time, one
  // frame of views.
  h.Clock.Step = 0.001;
  h.Main->StatTime = h.Clock.T;
  h.Main->CalcTime = h.Main->DrawTime = 0;
  const double eyeX = f[1].Camera->EyeX;
  h.Main->LifeTimerTimer();
  EXPECT_NEAR(h.Main->CalcTime, 0.002, 1e-9) << "one step reads the clock once";
  EXPECT_EQ(h.Log.Dts.size(), 1u);
  EXPECT_EQ(h.Log.ViewFrames.size(), 2u);
  EXPECT_NE(h.Main->MonitorViews()[1].Camera->EyeX, eyeX) << "the second camera flew";
}

// Timer1 switches every camera; keys, clicks and the mouse only the
// primary's.
TEST(TfMainMonitors, Timer1SwitchesEveryCameraInputOnlyThePrimary) {
  Harness h;
  h.App.MonitorList = {Monitor(0, 0, 800, 600, true, "A"), Monitor(800, 0, 800, 600, false, "B"),
                       Monitor(0, 600, 800, 600, false, "C")};
  h.Main->FormResize(1600, 1200);
  const auto preds = Predators(*h.Main->Env);
  const auto& views = h.Main->MonitorViews();
  ASSERT_EQ(views.size(), 3u);
  const TCamera& b = *views[1].Camera;
  const TCamera& c = *views[2].Camera;
  EXPECT_TRUE(b.Target.Is(preds[0]));
  EXPECT_TRUE(c.Target.Is(preds[1])) << "the next one in slot order";

  h.Main->FormKeyPress('a');
  h.Main->FormMouseDown();
  const double angle = b.OrbitAngle;
  h.App.Cursor = {340, 300};
  h.Main->FormMouseMove();
  EXPECT_EQ(h.Log.Follows, 2);
  EXPECT_TRUE(b.Target.Is(preds[0]));
  EXPECT_EQ(b.OrbitAngle, angle);
  EXPECT_DOUBLE_EQ(h.Drawer->Angle, 3.14159265358979323846 + 1);

  h.Main->Timer1Timer();
  EXPECT_EQ(h.Log.Follows, 3);
  EXPECT_TRUE(b.Target.Is(preds[1]));
  EXPECT_TRUE(c.Target.Is(preds[2]));
}

// Monitors that come and go: the layout follows at once, the world and the
// cameras of monitors still present stay; down to one monitor the frame is
// the plain one again.
TEST(TfMainMonitors, MonitorsComeAndGoWithoutANewWorld) {
  Harness h;
  h.App.MonitorList = {Monitor(0, 0, 1920, 1080, true, "A"), Monitor(1920, 0, 1920, 1080, false, "B")};
  h.Main->FormResize(3840, 1080);
  TEnv* env = h.Main->Env.get();
  const std::size_t units = env->Units.size();
  const TCamera* b = h.Main->MonitorViews()[1].Camera;

  h.App.MonitorList.push_back(Monitor(3840, 0, 1080, 1920, false, "C"));
  h.Main->FormMonitorsChanged();
  h.Main->FormResize(4920, 1920);  // the window follows the new root
  ASSERT_EQ(h.Main->MonitorViews().size(), 3u);
  EXPECT_EQ(h.Main->MonitorViews()[1].Camera, b) << "B keeps its camera";
  const TView& portrait = h.Log.ViewFrames.back()[2];
  EXPECT_EQ(portrait.Width, 1080);
  EXPECT_EQ(portrait.Height, 1920);
  EXPECT_EQ(h.Log.ViewFrames.back()[0].Y, 1920 - 1080) << "the landscape ones at the top";

  // Back to one monitor: xrandr --delmonitor while running.
  h.App.MonitorList = {Monitor(0, 0, 3840, 1080, true, "A")};
  h.Main->FormMonitorsChanged();
  h.Main->FormResize(3840, 1080);
  EXPECT_TRUE(h.Main->PlainView());
  EXPECT_EQ(h.Log.ProjW, 3840);
  EXPECT_EQ(h.Log.ProjH, 1080);
  const int renders = h.Log.Renders;
  const std::size_t viewFrames = h.Log.ViewFrames.size();
  h.Main->LifeTimerTimer();
  EXPECT_EQ(h.Log.Renders, renders + 1);
  EXPECT_EQ(h.Log.ViewFrames.size(), viewFrames);
  EXPECT_EQ(h.Main->Env.get(), env);
  EXPECT_GE(env->Units.size(), units);
}

// What stays one plain view: a single monitor at 96 dpi covering the window
// (today's frame), a host window and a window on the desktop, whatever the
// monitors. A single monitor at double density is one view with wide lines.
TEST(TfMainMonitors, WhatStaysOnePlainView) {
  const std::vector<plat::MonitorInfo> two = {Monitor(0, 0, 1920, 1080, true, "A"),
                                              Monitor(1920, 0, 1920, 1080, false, "B")};
  {
    Harness one;
    one.App.MonitorList = {Monitor(0, 0, 1920, 1080, true, "A")};
    one.Main->FormResize(1920, 1080);
    EXPECT_TRUE(one.Main->PlainView());
    EXPECT_EQ(one.Log.Projections, 1);
    EXPECT_EQ(one.Log.Renders, 1);
    EXPECT_TRUE(one.Log.ViewFrames.empty());
  }
  {
    Harness preview({"/p", "1234"}, 1234);
    preview.App.MonitorList = two;
    preview.Main->FormMonitorsChanged();
    preview.Main->LifeTimerTimer();
    EXPECT_TRUE(preview.Main->PlainView());
    EXPECT_TRUE(preview.Log.ViewFrames.empty());
    EXPECT_EQ(preview.Log.Projections, 0) << "the host keeps the projection made for it";
  }
  {
    TViewOptions v;
    v.Windowed = true;
    Harness windowed({}, 0, 1000, v);
    windowed.App.MonitorList = two;
    windowed.Main->FormResize(640, 480);
    EXPECT_TRUE(windowed.Main->PlainView());
    EXPECT_EQ(windowed.Log.ProjW, 640);
  }
  {
    Harness dense;
    dense.App.MonitorList = {Monitor(0, 0, 3840, 2160, true, "A", 2.5)};
    dense.Main->FormResize(3840, 2160);
    ASSERT_EQ(dense.Log.ViewFrames.size(), 1u);
    ASSERT_EQ(dense.Log.ViewFrames[0].size(), 1u);
    EXPECT_EQ(dense.Log.ViewFrames[0][0].LineWidth(), 2);
    EXPECT_EQ(dense.Log.ViewFrames[0][0].Height, 2160);
  }
}

// More monitors than predators: the cameras wrap around the predators.
TEST(TfMainMonitors, FewPredatorsAreShared) {
  Harness h;
  TEnv& env = *h.Main->Env;
  int n = 0;
  for (TEnvUnit* u : env.Units)
    if (IsUnitOf<TPredator>(u) && ++n > 2) env.KillUnit(u);
  env.Compact();
  const auto preds = Predators(env);
  h.Drawer->SetTarget(preds[1]);
  h.App.MonitorList = {Monitor(0, 0, 100, 100, true, "A"), Monitor(100, 0, 100, 100, false, "B"),
                       Monitor(200, 0, 100, 100, false, "C")};
  h.Main->FormResize(300, 100);
  const auto& views = h.Main->MonitorViews();
  EXPECT_TRUE(views[1].Camera->Target.Is(preds[0]));
  EXPECT_TRUE(views[2].Camera->Target.Is(preds[1]));
}
