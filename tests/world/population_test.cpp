// The population rules: the start population and the top-ups after a frame.
#include "ecosystem.h"
#include "world_fixture.h"

namespace {

TEST(Population, StartsWithTreesHerbivoresPredatorsInThatOrder) {
  FakeClock Clock;
  TUniformRandom Gen(3);
  UseRandom G(Gen);
  TEnv Env(1000, Clock, 0);
  TPredator* Last = PopulateWorld(Env);
  ASSERT_EQ(Env.Units.size(), 323u);
  for (std::size_t i = 0; i < Env.Units.size(); ++i) {
    const TUnitClass& Want = i < 251 ? TTree::ClassInfo : i < 302 ? THerbivore::ClassInfo : TPredator::ClassInfo;
    ASSERT_EQ(&Env.Units[i]->ClassType(), &Want) << "slot " << i;
  }
  EXPECT_EQ(Last, Env.Units.back()) << "the last predator made";
}

// Each case: the herbivores and predators before the top-up, and after.
TEST(Population, RestockTopsUpTheHerbivoresFirstThenThePredators) {
  struct Case {
    int Herbivores, Predators, WantHerbivores, WantPredators;
  } Cases[] = {
      {29, 5, 30, 5},   // one herbivore short: it comes; then 35 < 30 does not hold
      {30, 4, 30, 5},   // 28 < 30: a predator
      {30, 5, 30, 5},   // enough of both
      {28, 3, 29, 4},   // both, the predator counted against the new herbivore
      {27, 4, 28, 4},   // 28 < 28 does not hold
      {0, 0, 1, 1},     // an empty world: one of each
      {100, 14, 100, 15},
      {99, 15, 99, 15},
  };
  for (const Case& C : Cases) {
    FakeClock Clock;
    TUniformRandom Gen(5);
    UseRandom G(Gen);
    TEnv Env(1000, Clock, 0);
    for (int i = 0; i < C.Herbivores; ++i) Env.AddUnit(new THerbivore(&Env));
    for (int i = 0; i < C.Predators; ++i) Env.AddUnit(new TPredator(&Env));
    RestockWorld(Env);
    EXPECT_EQ(Env.CountOf(THerbivore::ClassInfo), C.WantHerbivores) << C.Herbivores << "/" << C.Predators;
    EXPECT_EQ(Env.CountOf(TPredator::ClassInfo), C.WantPredators) << C.Herbivores << "/" << C.Predators;
  }
}

}  // namespace
