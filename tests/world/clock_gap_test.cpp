// The whole world stepped by a clock that jumps: whatever the jump, no step
// is longer than TEnv::MaxStep, so no animal is thrown far, no radius runs
// away, populations keep their bounds and the snowfall stays spread out.
#include <map>
#include <string>
#include <unordered_map>

#include "world_fixture.h"

namespace {

// Checks every step of a run: the step's length, each animal's move and
// size, the populations, the snowfall.
class GapRun {
public:
  explicit GapRun(double Start) : Guard(Gen) {
    Clock.T = Start;
    Env = std::make_unique<TEnv>(1000.0, Clock);
    for (int i = 0; i < 251; ++i) Env->AddUnit(new TTree(Env.get()));
    for (int i = 0; i < 51; ++i) Env->AddUnit(new THerbivore(Env.get()));
    for (int i = 0; i < 21; ++i) Env->AddUnit(new TPredator(Env.get()));
  }

  // Frames of 1/60 s for Seconds, the clock wrapping at midnight.
  void Frames(double Seconds) {
    for (int i = 0; i < static_cast<int>(Seconds * 60); ++i) {
      Clock.T += 1.0 / 60;
      if (Clock.T >= 86400) Clock.T -= 86400;
      Step();
    }
  }

  // One step to the clock reading To; returns its length.
  double StepTo(double To) {
    Clock.T = To;
    return Step();
  }

  double AirShare() const {
    std::size_t n = 0;
    for (const TSnowflake& F : Env->Snow) n += F.Height > 0;
    return static_cast<double>(n) / Env->Snow.size();
  }
  int Predators() const { return Env->CountOf(TPredator::ClassInfo); }

  // Each broken rule with its first instance; empty while all hold.
  std::map<std::string, std::string> Broken;
  double Elapsed = 0;   // world time stepped so far

private:
  using TPlaces = std::unordered_map<std::uint64_t, std::pair<double, double>>;

  double Step() {
    TPlaces Before;
    for (const TEnvUnit* U : Env->Units) Before[U->Serial()] = {U->X, U->Y};
    const double dt = Env->Step();
    Elapsed += dt;
    Check(dt, Before);
    // The main window's top-ups.
    if (Env->CountOf(THerbivore::ClassInfo) < 30) Env->AddUnit(new THerbivore(Env.get()));
    if (7 * Env->CountOf(TPredator::ClassInfo) < Env->CountOf(THerbivore::ClassInfo))
      Env->AddUnit(new TPredator(Env.get()));
    return dt;
  }

  void Fail(const char* Rule, const std::string& What) { Broken.emplace(Rule, What); }

  void Check(double dt, const TPlaces& Before) {
    if (!(dt >= 0 && dt <= TEnv::MaxStep)) Fail("step", std::to_string(dt) + " s");
    for (const TEnvUnit* U : Env->Units) {
      if (!std::isfinite(U->X) || !std::isfinite(U->Y)) return Fail("position", "not finite");
      // Twice the fastest run: nothing outruns it in one step.
      auto It = Before.find(U->Serial());
      const double Moved = It == Before.end() ? 0 : std::hypot(U->X - It->second.first, U->Y - It->second.second);
      if (Moved > 2 * 50 * dt + 1e-9)
        Fail("move", std::string(U->ClassType().Name) + " " + std::to_string(Moved) + " in " + std::to_string(dt) + " s");
      if (IsUnitOf<TPredator>(U) && !(U->Radius >= 0.8 && U->Radius <= 2.5))
        Fail("radius", "predator " + std::to_string(U->Radius));
      if (IsUnitOf<THerbivore>(U) && !(U->Radius >= 0.5 && U->Radius <= 2 + 0.008 * dt))
        Fail("radius", "herbivore " + std::to_string(U->Radius));
    }
    if (Env->CountOf(THerbivore::ClassInfo) > 100) Fail("herbivores", "more than 100");
    // Flakes start within [-1000, 2000) and drift at most 2.5 units a second.
    const double Reach = 2.5 * Elapsed + 1e-6;
    for (const TSnowflake& F : Env->Snow) {
      if (!(std::isfinite(F.X) && std::isfinite(F.Y) && F.Height >= 0 && F.Height <= 200 && F.GroundTime >= 0 &&
            F.GroundTime <= 10 && F.X >= -1000 - Reach && F.X < 2000 + Reach && F.Y >= -1000 - Reach &&
            F.Y < 2000 + Reach))
        return Fail("flake", "X " + std::to_string(F.X) + " Height " + std::to_string(F.Height) + " GroundTime " +
                                 std::to_string(F.GroundTime));
    }
  }

  FakeClock Clock;
  TUniformRandom Gen{3};
  UseRandom Guard;
  std::unique_ptr<TEnv> Env;
};

TEST(ClockGap, NoJumpOfTheClockBecomesAStepLongerThanTheBound) {
  const double Frame = 1.0 / 60;
  struct Case {
    const char* What;
    double Before, After;  // the clock readings either side of the jump
    double Step;           // the step the jump gives
  } Cases[] = {
      {"daylight saving ends: 02:59:52 -> 02:00:00", 2 * 3600 + 59 * 60 + 52, 2 * 3600, TEnv::MaxStep},
      {"the clock is set back by 1 ms", 50000.0, 50000.0 - 0.001, TEnv::MaxStep},
      {"daylight saving starts: 01:59:59.99 -> 03:00:00", 7199.99, 3 * 3600, TEnv::MaxStep},
      {"ten minutes without a step", 60000.0, 60600.0, TEnv::MaxStep},
      {"a frame across midnight", 86400 - 0.01, Frame - 0.01, Frame},
      {"a 4 fps frame", 40000.0, 40000.25, 0.25},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    GapRun Run(C.Before - 3);
    Run.Frames(3);  // up to the reading before the jump
    const int Predators = Run.Predators();
    const double Air = Run.AirShare();
    EXPECT_NEAR(Run.StepTo(C.After), C.Step, 1e-6);
    Run.Frames(2);
    EXPECT_EQ(Run.Broken, (std::map<std::string, std::string>{}));
    // The catches and starvations of a few seconds, not a wrecked field.
    EXPECT_GE(Run.Predators(), Predators - 2);
    // A long step grounds every flake at once; the snowfall stays spread.
    EXPECT_NEAR(Run.AirShare(), Air, 0.03);
  }
}

}  // namespace
