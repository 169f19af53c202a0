#include "world_fixture.h"

namespace {

using PredatorTest = WorldTest;

TEST_F(PredatorTest, ACatchAtRadius2Point4FeedsRestsAndSplits) {
  auto* P = Place<TPredator>(500, 500, 2.4);
  auto* Prey = Place<THerbivore>(501, 500, 1);
  P->Hunt->SetPrey(Prey);
  P->Mode = P->Hunt.get();
  P->Hunt->StepLength = 1;  // gap 1 - 1 - 5.76 < (2 * 1)^2: caught
  P->Live(0.01);
  EXPECT_EQ(Env.CountOf(THerbivore::ClassInfo), 0);
  EXPECT_EQ(P->Mode, P->StopMode.get());
  EXPECT_DOUBLE_EQ(P->RestTimer, P->RestPeriod);
  EXPECT_EQ(P->Radius, 2.0);
  ASSERT_EQ(Env.CountOf(TPredator::ClassInfo), 2);
  auto* Child = static_cast<TPredator*>(Env.Units.back());
  EXPECT_EQ(Child->Radius, 1.0);
  EXPECT_GE(Child->X - P->X, 2.0);
  EXPECT_LT(Child->X - P->X, 3.0);
  EXPECT_GE(Child->Y - P->Y, 2.0);
  EXPECT_LT(Child->Y - P->Y, 3.0);
  EXPECT_EQ(Child->Mode, Child->StopMode.get());
  EXPECT_GE(Child->RestTimer, 0);  // newborns begin by resting
}

TEST_F(PredatorTest, AStarvedPredatorLeavesTheWorldInTheSameStep) {
  auto* P = Place<TPredator>(500, 500, 0.8 + 0.001);
  TUnitRef Ref = P;
  P->RestTimer = -1;
  Clock.T += 0.25;
  Env.Step();  // shrinks by 0.00175: below 0.8
  EXPECT_FALSE(Env.Exists(Ref));
  EXPECT_TRUE(Env.Units.empty());
}

TEST_F(PredatorTest, HungerStartsBelowZeroRestTime) {
  Place<THerbivore>(700, 700, 1);
  struct Case {
    double RestTimer;
    bool Hunts;
  } Cases[] = {{0.0, false}, {-0.001, true}, {0.5, false}};
  for (const auto& C : Cases) {
    auto* P = Place<TPredator>(300, 300, 1.5);
    P->RestTimer = C.RestTimer;
    P->Live(0);
    EXPECT_EQ(P->Mode == P->Hunt.get(), C.Hunts) << C.RestTimer;
    EXPECT_EQ(P->Radius, 1.5);  // dt 0: no energy change either way
    P->Mode = P->StopMode.get();
    Env.KillUnit(P);
    Env.Compact();
  }
}

TEST_F(PredatorTest, HungryPredatorWithoutPreyStaysPutAndShrinks) {
  auto* P = Place<TPredator>(500, 500, 1.5);
  P->RestTimer = -1;
  P->Live(1);
  EXPECT_EQ(P->Mode, P->StopMode.get());
  EXPECT_DOUBLE_EQ(P->Radius, 1.5 - 0.007);
  EXPECT_EQ(P->X, 500);
  EXPECT_EQ(Env.TrailPos, 0);
}

TEST_F(PredatorTest, FailedHuntEndsHungryAndStandsStillThatStep) {
  auto* P = Place<TPredator>(500, 500, 1.5);
  auto* Prey = Place<THerbivore>(800, 500, 1);
  P->RestTimer = -1;
  P->Hunt->SetPrey(Prey);
  P->Hunt->Sprinting = true;  // escaped beyond the strike range while running
  P->Mode = P->Hunt.get();
  P->Live(0.1);
  EXPECT_EQ(P->Mode, P->StopMode.get());
  EXPECT_LT(P->RestTimer, 0);
  EXPECT_EQ(P->X, 500);
  EXPECT_EQ(Env.CountOf(THerbivore::ClassInfo), 1);
}

// Herbivore and predator radii 0 so that the gap is the squared centre distance.
class FlightTest : public WorldTest {
protected:
  THerbivore* Herbivore(bool Fleeing) {
    auto* H = Place<THerbivore>(500, 500, 0);
    H->AlarmRange = 80;
    H->Mode = Fleeing ? static_cast<TMoveMode*>(H->Escape.get()) : H->Graze.get();
    return H;
  }
};

TEST_F(FlightTest, FlightStartsAtTheAlarmRangeAndEndsOnlyBeyondTwiceItsSquare) {
  struct Case {
    bool Fleeing;
    double Dx, Dy, PredatorRadius;  // gap = Dx^2 + Dy^2 - r^2
    bool FleeingAfter;
  } Cases[] = {
      {false, 80, 0, 0, true},    // 6400: takes flight
      {false, 80, 1, 0, false},   // 6401: keeps grazing in the band
      {true, 80, 1, 0, true},     // in the band: stays in flight
      {true, 80, 80, 0, true},    // 12800 = 2 * 6400: still in flight
      {true, 81, 79, 1, false},   // 12801: calms down
  };
  for (const auto& C : Cases) {
    auto* H = Herbivore(C.Fleeing);
    auto* P = Place<TPredator>(500 + C.Dx, 500 + C.Dy, C.PredatorRadius);
    H->Live(0);
    EXPECT_EQ(H->Mode == H->Escape.get(), C.FleeingAfter) << C.Dx << "," << C.Dy;
    EXPECT_TRUE(H->Escape->Threat.Is(P));
    H->Mode = H->Graze.get();
    Env.KillUnit(H);
    Env.KillUnit(P);
    Env.Compact();
  }
}

TEST_F(FlightTest, NoPredatorMeansGrazing) {
  auto* H = Herbivore(true);
  H->Live(0);
  EXPECT_EQ(H->Mode, H->Graze.get());
}

TEST_F(FlightTest, ANewNearestPredatorRestartsTheEscapeCycle) {
  auto* H = Herbivore(true);
  auto* First = Place<TPredator>(540, 500, 0);
  H->Live(0.01);
  H->Escape->LegsLeft = 2;
  H->Escape->LegTimer = 0.9;
  auto* Second = Place<TPredator>(500, 520, 0);
  H->Live(0.01);
  EXPECT_TRUE(H->Escape->Threat.Is(Second));
  EXPECT_EQ(H->Escape->LegsLeft, 0);  // a straight-away leg first
  (void)First;
}

class BreedTest : public WorldTest {
protected:
  // A grazing herbivore ready to breed at (X, Y) with no predator about.
  THerbivore* Parent(double X, double Y, double Radius) {
    auto* H = Place<THerbivore>(X, Y, Radius);
    H->BreedTimer = 0;
    return H;
  }
  // Herbivores on a grid far from (500, 500).
  void Crowd(int N) {
    for (int i = 0; i < N; ++i) Place<THerbivore>(50 + (i % 10) * 20, 50 + (i / 10) * 20, 1);
  }
  void Clear() {
    TUnits All = Env.Units;
    for (auto* U : All) Env.KillUnit(U);
    Env.Compact();
  }
  // Draws for one breeding: the re-armed timer, then a newborn of radius 1 whose
  // constructor places it near (101, 101) and which then lands at parent + radius.
  static ScriptedRandom BirthDraws() {
    ScriptedRandom S;
    S.Seq = {0.5, 0, 0, 0.1, 0.1, 0};
    S.Fallback = 0;
    return S;
  }
};

TEST_F(BreedTest, TheFlockCapIsAHundred) {
  struct Case {
    int Others;
    int After;
  } Cases[] = {{98, 100}, {99, 100}};
  for (const auto& C : Cases) {
    Crowd(C.Others);
    auto* H = Parent(500, 500, 1.9);
    ScriptedRandom S = BirthDraws();
    UseRandom G(S);
    H->Live(0);
    EXPECT_EQ(Env.CountOf(THerbivore::ClassInfo), C.After) << C.Others;
    EXPECT_EQ(H->BreedTimer, 65);  // re-armed whether or not a young one is born
    Clear();
  }
}

TEST_F(BreedTest, NewbornIsPlacedBesideTheParentAtHalfSize) {
  auto* H = Parent(500, 500, 1.9);
  ScriptedRandom S = BirthDraws();
  // The newborn's own draws (breed timer, alarm range, six for grazing, escape
  // speed) fall back to 0; then its x and y offsets.
  S.Seq.resize(S.Seq.size() + 9, 0.0);
  S.Seq.push_back(0.25);
  UseRandom G(S);
  H->Live(0);
  ASSERT_EQ(Env.Units.size(), 2u);
  auto* Child = static_cast<THerbivore*>(Env.Units[1]);
  EXPECT_EQ(Child->Radius, 0.5);
  EXPECT_DOUBLE_EQ(Child->X, 500 + 1.9 + 0.25);
  EXPECT_DOUBLE_EQ(Child->Y, 500 + 1.9);
  EXPECT_EQ(Child->Mode, Child->Graze.get());
}

TEST_F(BreedTest, NoBirthAtExactlyBreedingSizeNearTheEdgeOrWhileFleeing) {
  struct Case {
    const char* Name;
    double X, Radius;
    bool Predator;
    int Herbivores;
  } Cases[] = {
      {"radius exactly 1.8", 500, 1.8, false, 1},
      {"just above 1.8", 500, 1.8000001, false, 2},
      {"x + radius reaches the edge", 998.1, 1.9, false, 1},
      {"fleeing", 500, 1.9, true, 1},
  };
  for (const auto& C : Cases) {
    auto* H = Parent(C.X, 500, C.Radius);
    if (C.Predator) Place<TPredator>(C.X - 20, 480, 1);
    ScriptedRandom S = BirthDraws();
    UseRandom G(S);
    H->Live(0);
    EXPECT_EQ(Env.CountOf(THerbivore::ClassInfo), C.Herbivores) << C.Name;
    H->Mode = H->Graze.get();
    Clear();
  }
}

TEST_F(BreedTest, GrowthStopsJustPastTwo) {
  auto* H = Place<THerbivore>(500, 500, 1.999);
  H->BreedTimer = 1000;
  H->Live(0.5);
  EXPECT_DOUBLE_EQ(H->Radius, 1.999 + 0.004);
  H->Live(0.5);
  EXPECT_DOUBLE_EQ(H->Radius, 1.999 + 0.004);
}

TEST(CreatureCreation, PredatorAndHerbivoreDrawTheirValuesInOrder) {
  FakeClock Clock;
  TEnv Env(1000, Clock);
  ScriptedRandom S;
  // Unit: heading, radius, x, y; animal: radius; predator: run speed, rest period, rest timer.
  S.Seq = {0, 0, 0.5, 0.5, 0.25, 0.5, 0.2, 0.5};
  {
    UseRandom G(S);
    TPredator P(&Env);
    EXPECT_EQ(P.Radius, 1.25);
    EXPECT_EQ(P.TurnRate, 2.5);
    EXPECT_EQ(P.Hunt->RunSpeed, 40);
    EXPECT_EQ(P.Hunt->StalkSpeed, 15);
    EXPECT_EQ(P.Hunt->StrikeRange, 100);
    EXPECT_EQ(P.RestPeriod, 6);
    EXPECT_EQ(P.RestTimer, 3);
    EXPECT_EQ(P.Mode, P.StopMode.get());
    EXPECT_EQ(S.Draws, 8u);
  }
  ScriptedRandom T;
  // Unit and animal (5), breed timer, alarm range, find mode (walk, pause, turn timers,
  // walk-or-pause r <= 2/3, walking speed, turn), escape speed.
  T.Seq = {0, 0, 0.5, 0.5, 0.5, 0.5, 0.3, 0.1, 0.2, 0.3, 0.5, 0.0, 0.9, 0.75};
  UseRandom G(T);
  THerbivore H(&Env);
  EXPECT_EQ(H.BreedTimer, 20);
  EXPECT_EQ(H.AlarmRange, 83);
  EXPECT_EQ(H.Graze->Speed, 0.5);
  EXPECT_DOUBLE_EQ(H.Graze->Turn, 0.3);
  EXPECT_EQ(H.Escape->Speed, 45);
  EXPECT_EQ(H.Escape->SwerveAngle, M_PI / 2);
  EXPECT_EQ(H.Mode, H.Graze.get());
  EXPECT_EQ(T.Draws, 14u);
}

}  // namespace
