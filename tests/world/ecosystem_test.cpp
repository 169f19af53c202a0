// Long seeded runs: the whole ecosystem under the program's own population
// rules, and the full snowfall; invariants checked every step.
#include <algorithm>

#include "ecosystem.h"
#include "world_fixture.h"

namespace {

// Sorted serial numbers of the live units of a class.
std::vector<std::uint64_t> SerialsOf(const TEnv& Env, const TUnitClass& C) {
  std::vector<std::uint64_t> S;
  for (const TEnvUnit* U : Env.Units)
    if (U->IsA(C)) S.push_back(U->Serial());
  std::sort(S.begin(), S.end());
  return S;
}

// How many of A are not in B.
int Missing(const std::vector<std::uint64_t>& A, const std::vector<std::uint64_t>& B) {
  int n = 0;
  for (auto s : A) n += !std::binary_search(B.begin(), B.end(), s);
  return n;
}

// The newborn units of a step: appended, not stepped yet.
int CheckNewborns(const TEnv& Env, const std::vector<std::uint64_t>& Before, const TUnitClass& C, double Radius) {
  int n = 0;
  for (const TEnvUnit* U : Env.Units) {
    if (!U->IsA(C) || std::binary_search(Before.begin(), Before.end(), U->Serial())) continue;
    EXPECT_EQ(U->Radius, Radius) << "a newborn " << (&C == &TPredator::ClassInfo ? "predator" : "herbivore");
    ++n;
  }
  return n;
}

// The units never read the flakes (their only link is the shared generator),
// so the thirty minutes run without the snowfall, which alone would cost six
// times as much; the snowfall has its own soak below.
//
// Starvation, births, catches and flight happen hundreds of times under any
// seed. A split needs several catches in quick succession by one predator and
// happens a few times in thirty minutes or not at all: which, depends on the
// last bits of the maths library's sines (glibc and MinGW differ, and so may
// two processors), so the run checks every split that happens but does not
// count on one; a split itself is tested step by step with the creatures.
TEST(Ecosystem, ThirtyMinutesKeepTheInvariantsAndEveryLifeEventHappens) {
  FakeClock Clock;
  TUniformRandom Gen(1);  // splits here with glibc and with MinGW
  UseRandom G(Gen);
  TEnv Env(1000, Clock, 0);
  PopulateWorld(Env);

  const double dt = 1.0 / 60;
  const int Steps = 30 * 60 * 60;
  int Starved = 0, Splits = 0, Births = 0, Catches = 0, Fleeing = 0, Wraps = 0;
  for (int step = 0; step < Steps; ++step) {
    auto PredBefore = SerialsOf(Env, TPredator::ClassInfo);
    auto HerbBefore = SerialsOf(Env, THerbivore::ClassInfo);
    int TrailPos = Env.TrailPos;
    Clock.T += dt;
    if (Clock.T >= 86400) Clock.T -= 86400;
    double Got = Env.Step();
    ASSERT_NEAR(Got, dt, 1e-6) << "step " << step;
    if (Env.TrailPos < TrailPos) ++Wraps;

    auto PredAfter = SerialsOf(Env, TPredator::ClassInfo);
    auto HerbAfter = SerialsOf(Env, THerbivore::ClassInfo);
    Starved += Missing(PredBefore, PredAfter);  // predators are nobody's prey
    Catches += Missing(HerbBefore, HerbAfter);  // herbivores leave only as prey
    Splits += CheckNewborns(Env, PredBefore, TPredator::ClassInfo, 1.0);
    Births += CheckNewborns(Env, HerbBefore, THerbivore::ClassInfo, 0.5);

    for (const TEnvUnit* U : Env.Units) {
      ASSERT_NE(U, nullptr) << "empty slot after step " << step;
      ASSERT_TRUE(std::isfinite(U->X) && std::isfinite(U->Y)) << "step " << step;
      if (IsUnitOf<TPredator>(U)) {
        ASSERT_GE(U->Radius, 0.8);
        ASSERT_LE(U->Radius, 2.5);
      } else if (auto* H = UnitAs<THerbivore>(const_cast<TEnvUnit*>(U))) {
        ASSERT_GE(H->Radius, 0.5);
        ASSERT_LE(H->Radius, 2 + 0.008 * dt);
        Fleeing += H->Mode == H->Escape.get();
      }
    }
    ASSERT_LE(Env.CountOf(THerbivore::ClassInfo), 100);

    RestockWorld(Env);
  }
  RecordProperty("starved", Starved);
  RecordProperty("splits", Splits);
  RecordProperty("births", Births);
  RecordProperty("catches", Catches);
  std::printf("starved %d, splits %d, births %d, catches %d, fleeing unit-steps %d, trail wraps %d, units %zu\n",
              Starved, Splits, Births, Catches, Fleeing, Wraps, Env.Units.size());
  EXPECT_GT(Starved, 0);
  EXPECT_GT(Births, 0);
  EXPECT_GT(Catches, 0);
  EXPECT_GT(Fleeing, 0);
  EXPECT_GT(Wraps, 0);
}

// Every flake goes through at least one whole cycle (restart at the top,
// fall, lie on the ground, restart) with the saver's frame step.
struct FlakeBounds {
  double Reach;  // how far drift can have carried a flake beyond where it started
  bool Hold(const TSnowflake& F) const {
    return std::isfinite(F.X) && std::isfinite(F.Y) && std::isfinite(F.Height) && F.Height >= 0 &&
           F.Height <= 200 && F.X >= -1000 - Reach && F.X < 2000 + Reach && F.Y >= -1000 - Reach &&
           F.Y < 2000 + Reach && F.GroundTime >= 0 && F.GroundTime <= 10 && F.VelZ >= -20 &&
           std::abs(F.VelX) <= Drift && std::abs(F.VelY) <= Drift;
  }
  static constexpr double Drift = 2.5;  // the largest horizontal speed a flake can draw
};

TEST(Snowfall, AllFlakesThroughWholeCyclesStayInBounds) {
  FakeClock Clock;
  TUniformRandom Gen(7);
  UseRandom G(Gen);
  TEnv Env(1000, Clock);
  ASSERT_EQ(Env.Snow.size(), std::size_t(TEnv::SnowCount));

  const double dt = 1.0 / 60;
  const int Steps = 45 * 60;
  std::vector<int> Restarts(Env.Snow.size(), 0);
  std::vector<double> Height(Env.Snow.size());
  for (std::size_t i = 0; i < Env.Snow.size(); ++i) Height[i] = Env.Snow[i].Height;
  for (int step = 0; step < Steps; ++step) {
    Clock.T += dt;
    ASSERT_NEAR(Env.Step(), dt, 1e-6) << "step " << step;
    const FlakeBounds Bounds{FlakeBounds::Drift * dt * (step + 1) + 1e-9};
    for (std::size_t i = 0; i < Env.Snow.size(); ++i) {
      const TSnowflake& F = Env.Snow[i];
      if (!Bounds.Hold(F))
        FAIL() << "flake " << i << " out of bounds after step " << step << ": X " << F.X << " Y " << F.Y
               << " Height " << F.Height << " GroundTime " << F.GroundTime << " Vel " << F.VelX << ' ' << F.VelY
               << ' ' << F.VelZ;
      if (F.Height > Height[i] + 100) ++Restarts[i];  // back at the top
      Height[i] = F.Height;
    }
  }
  // Two restarts bracket one whole fall and rest.
  int Fewest = *std::min_element(Restarts.begin(), Restarts.end());
  std::printf("fewest restarts of a flake: %d\n", Fewest);
  EXPECT_GE(Fewest, 2);
}

}  // namespace
