// A long seeded run of the whole ecosystem, topped up after every step the
// way the main window does, checking the invariants after every step.
#include <set>

#include "world_fixture.h"

namespace {

std::set<std::uint64_t> SerialsOf(const TEnv& Env, const TUnitClass& C) {
  std::set<std::uint64_t> S;
  for (const TEnvUnit* U : Env.Units)
    if (U->IsA(C)) S.insert(U->Serial());
  return S;
}

TEST(Ecosystem, ThirtyMinutesKeepTheInvariantsAndEveryLifeEventHappens) {
  FakeClock Clock;
  TUniformRandom Gen(3);  // a seed under which every life event occurs within the run
  UseRandom G(Gen);
  TEnv Env(1000, Clock);
  for (int i = 0; i < 251; ++i) Env.AddUnit(new TTree(&Env));
  for (int i = 0; i < 51; ++i) Env.AddUnit(new THerbivore(&Env));
  for (int i = 0; i < 21; ++i) Env.AddUnit(new TPredator(&Env));

  const double dt = 1.0 / 60;
  const int Steps = 30 * 60 * 60;
  int Starved = 0, Splits = 0, Births = 0, Fleeing = 0, Wraps = 0;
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
    for (auto s : PredBefore) Starved += !PredAfter.count(s);  // predators are nobody's prey
    for (auto s : PredAfter) Splits += !PredBefore.count(s);
    for (auto s : HerbAfter) Births += !HerbBefore.count(s);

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

    // The main window's top-ups.
    if (Env.CountOf(THerbivore::ClassInfo) < 30) Env.AddUnit(new THerbivore(&Env));
    if (7 * Env.CountOf(TPredator::ClassInfo) < Env.CountOf(THerbivore::ClassInfo))
      Env.AddUnit(new TPredator(&Env));
  }
  for (const auto& F : Env.Snow) {
    ASSERT_TRUE(std::isfinite(F.X) && std::isfinite(F.Y));
    ASSERT_GE(F.Height, 0);
    ASSERT_LE(F.Height, 200);
  }
  RecordProperty("starved", Starved);
  RecordProperty("splits", Splits);
  RecordProperty("births", Births);
  std::printf("starved %d, splits %d, births %d, fleeing unit-steps %d, trail wraps %d, units %zu\n", Starved,
              Splits, Births, Fleeing, Wraps, Env.Units.size());
  EXPECT_GT(Starved, 0);
  EXPECT_GT(Splits, 0);
  EXPECT_GT(Births, 0);
  EXPECT_GT(Fleeing, 0);
  EXPECT_GT(Wraps, 0);
}

}  // namespace
