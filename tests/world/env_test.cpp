/*
 * Tests of the world container TEnv under a fake clock, each built from the WorldTest fixture or a
 * local TEnv. They cover stepping with and without units, elapsed time wrapping at one day, births
 * and deaths during a step and the compaction that follows, and references that outlive their
 * unit. They also cover class queries, nearest-unit ties, the place, inside and range measures,
 * the trail ring and the random-number seams. Probe is the instrument: it logs each Live call by
 * serial and can kill, kill itself or spawn while it is being stepped.
 */
#include <algorithm>
#include <map>

#include "world_fixture.h"

namespace {

// A unit that records each Live call and can act on the world while stepped.
struct Probe : TEnvUnit {
  // What chooses the act of the next Live call; Spawn falls back to None after one child, so a
  // parent spawns only once.
  enum Action { None, KillSelf, KillOther, Spawn };
  explicit Probe(TEnv* W) : TEnvUnit(W) {}
  void Live(double dt) override {
    // The logs are static maps keyed by serial rather than members, so CallsOf can read them
    // through a TUnitRef after the unit is released.
    Calls()[Serial()]++;
    LastDt()[Serial()] = dt;
    switch (What) {
      case KillSelf:
        Env->KillUnit(this);
        return;  // released: touch nothing
      case KillOther:
        Env->KillUnit(Other);
        break;
      case Spawn: {
        auto* Child = new Probe(Env);
        Env->AddUnit(Child);
        Spawned = Child;
        // Read straight after AddUnit, inside the step, to show that the newborn is already
        // visible to Exists and CountOf.
        SeenByExists = Env->Exists(Child);
        CountAfterSpawn = Env->CountOf(TEnvUnit::ClassInfo);
        What = None;
        break;
      }
      case None:
        break;
    }
  }
  static std::map<std::uint64_t, int>& Calls() {
    static std::map<std::uint64_t, int> m;
    return m;
  }
  static std::map<std::uint64_t, double>& LastDt() {
    static std::map<std::uint64_t, double> m;
    return m;
  }
  Action What = None;
  TEnvUnit* Other = nullptr;
  TUnitRef Spawned;
  bool SeenByExists = false;
  int CountAfterSpawn = 0;
};

// operator[] yields 0 for a serial never logged, so a unit that was never stepped reads as zero
// calls.
int CallsOf(const TUnitRef& R) { return Probe::Calls()[R.Serial()]; }

using EnvTest = WorldTest;

// Height plus GroundTime is compared so that a flake counts as advanced whether it is falling or
// lying on the ground.
TEST_F(EnvTest, StepWithNoUnitsAdvancesEveryFlakeAndReturnsElapsedTime) {
  ASSERT_EQ(Env.Snow.size(), 100001u);
  std::vector<double> Before;
  for (const auto& F : Env.Snow) Before.push_back(F.Height + F.GroundTime);
  Clock.T += 0.25;
  EXPECT_DOUBLE_EQ(Env.Step(), 0.25);
  std::size_t Changed = 0;
  for (std::size_t i = 0; i < Env.Snow.size(); ++i)
    if (Env.Snow[i].Height + Env.Snow[i].GroundTime != Before[i]) ++Changed;
  EXPECT_EQ(Changed, Env.Snow.size());
  EXPECT_DOUBLE_EQ(Env.LastTime, Clock.T);
}

// 86399.9 to 0.1 gives 0.2 by wrapping one day of 86400 seconds; equal times give 0; LastTime
// always takes the new clock value.
TEST_F(EnvTest, ElapsedTimeIsTakenModuloOneDay) {
  struct Case {
    double Last, Now, Dt;
  } Cases[] = {{86399.9, 0.1, 0.2}, {100.0, 100.0, 0.0}, {10.0, 10.25, 0.25}};
  for (const auto& C : Cases) {
    Env.LastTime = C.Last;
    Clock.T = C.Now;
    EXPECT_NEAR(Env.Step(), C.Dt, 1e-9) << C.Last << " -> " << C.Now;
    EXPECT_EQ(Env.LastTime, C.Now);
  }
}

// Parent sits in slot 0 and After in slot 1, and the child is appended after both: the count seen
// inside Live is 3, After is still stepped once, and the child waits for the second step, where it
// is last in Units.
TEST_F(EnvTest, UnitBornDuringStepIsVisibleAtOnceAndSteppedFromTheNextStep) {
  auto* Parent = Place<Probe>(100, 100, 1);
  Parent->What = Probe::Spawn;
  auto* After = Place<Probe>(200, 200, 1);  // stepped after the birth in the same step
  TUnitRef AfterRef = After;
  Clock.T += 0.1;
  Env.Step();
  TUnitRef Child = Parent->Spawned;
  EXPECT_TRUE(Parent->SeenByExists);
  EXPECT_EQ(Parent->CountAfterSpawn, 3);
  EXPECT_EQ(CallsOf(Child), 0);
  EXPECT_EQ(CallsOf(AfterRef), 1);
  Clock.T += 0.1;
  Env.Step();
  EXPECT_EQ(CallsOf(Child), 1);
  EXPECT_EQ(Env.Units.back(), Child.Get());
}

// Slots run Killer, Victim, Suicide, Last: Victim dies before its turn and is skipped, Suicide is
// stepped once, and after the step only Killer and Last remain, in order.
TEST_F(EnvTest, UnitKilledBeforeItsTurnIsNotSteppedAndSelfKillIsSafe) {
  auto* Killer = Place<Probe>(100, 100, 1);
  auto* Victim = Place<Probe>(200, 200, 1);
  auto* Suicide = Place<Probe>(300, 300, 1);
  auto* Last = Place<Probe>(400, 400, 1);
  TUnitRef VictimRef = Victim, SuicideRef = Suicide, LastRef = Last;
  Killer->What = Probe::KillOther;
  Killer->Other = Victim;
  Suicide->What = Probe::KillSelf;
  Clock.T += 0.1;
  Env.Step();
  EXPECT_EQ(CallsOf(VictimRef), 0);
  EXPECT_EQ(CallsOf(SuicideRef), 1);
  EXPECT_EQ(CallsOf(LastRef), 1);
  EXPECT_FALSE(Env.Exists(VictimRef));
  EXPECT_FALSE(Env.Exists(SuicideRef));
  ASSERT_EQ(Env.Units.size(), 2u);
  EXPECT_EQ(Env.Units[0], Killer);
  EXPECT_EQ(Env.Units[1], Last);
}

// 'x' marks a unit to kill; the patterns include the first slot, the last slot, every slot and no
// slot.
TEST_F(EnvTest, CompactKeepsSurvivorsInOrderWhateverTheHoles) {
  // Each pattern marks which of eight units die.
  const char* Patterns[] = {"x.......", ".......x", "xx..xx..", ".x.x.x.x", "xxxxxxxx", "........", "x..xx..x"};
  for (const char* P : Patterns) {
    TEnv W(1000, Clock);
    std::vector<TEnvUnit*> All, Survivors;
    for (int i = 0; i < 8; ++i) {
      auto* U = new TTree(&W);
      W.AddUnit(U);
      All.push_back(U);
    }
    for (int i = 0; i < 8; ++i) {
      if (P[i] == 'x')
        W.KillUnit(All[i]);
      else
        Survivors.push_back(All[i]);
    }
    W.Compact();
    EXPECT_EQ(W.Units, Survivors) << P;
  }
}

TEST_F(EnvTest, KillUnitTwiceOrOfAStrangerDoesNothing) {
  auto* A = Place<TTree>(100, 100, 1);
  auto* B = Place<TTree>(200, 200, 1);
  Env.KillUnit(A);
  Env.KillUnit(A);  // already released: the slot is empty, nothing matches
  // Never added to Env, so KillUnit finds no slot holding it and must leave it alone.
  TTree Stranger(&Env);
  Env.KillUnit(&Stranger);
  Env.Compact();
  ASSERT_EQ(Env.Units.size(), 1u);
  EXPECT_EQ(Env.Units[0], B);
}

TEST_F(EnvTest, ExistsNeverAnswersForAReleasedUnitEvenAtTheSameAddress) {
  auto* A = Place<THerbivore>(100, 100, 1);
  TUnitRef RefA = A;
  EXPECT_TRUE(Env.Exists(RefA));
  Env.KillUnit(A);
  // Allocators commonly hand the freed block to the next object of its size.
  auto* B = Place<THerbivore>(100, 100, 1);
  TUnitRef RefB = B;
  // The reference carries a serial, so it stays dead even if B occupies A's old address.
  EXPECT_FALSE(Env.Exists(RefA));
  EXPECT_TRUE(Env.Exists(RefB));
  EXPECT_FALSE(Env.Exists(TUnitRef()));
}

TEST_F(EnvTest, ClassQueriesMatchAClassAndEverythingDerivedFromIt) {
  Place<TTree>(10, 10, 1);
  Place<TTree>(20, 20, 1);
  Place<THerbivore>(30, 30, 1);
  Place<TPredator>(40, 40, 1);
  Place<TPredator>(50, 50, 1);
  struct Case {
    const TUnitClass& Class;
    int Count;
  } Cases[] = {{TEnvUnit::ClassInfo, 5}, {TPlant::ClassInfo, 2}, {TTree::ClassInfo, 2},
               {TAnimal::ClassInfo, 3}, {TPredator::ClassInfo, 2}, {THerbivore::ClassInfo, 1}};
  for (const auto& C : Cases) EXPECT_EQ(Env.CountOf(C.Class), C.Count) << C.Class.Name;
}

// TieA at (500,520) and TieB at (480,500) are both 20 away; TieA holds the earlier slot and wins.
TEST_F(EnvTest, NearestOfClassBreaksTiesBySlotAndNeverReturnsTheAsker) {
  auto* Me = Place<THerbivore>(500, 500, 1);
  EXPECT_EQ(Env.NearestOfClass(Me, THerbivore::ClassInfo), nullptr);
  auto* Far = Place<THerbivore>(600, 500, 1);
  auto* TieA = Place<THerbivore>(500, 520, 1);
  auto* TieB = Place<THerbivore>(480, 500, 1);
  Place<TPredator>(501, 501, 1);  // nearer, but of another class
  EXPECT_EQ(Env.NearestOfClass(Me, THerbivore::ClassInfo), TieA);
  // With the query widened to TAnimal, the predator about 1.4 away is nearest.
  EXPECT_EQ(Env.NearestOfClass(Me, TAnimal::ClassInfo)->ClassType().Name, std::string("TPredator"));
  (void)Far;
  (void)TieB;
}

// The measure is squared centre distance less the squared radii: from (0,0) to (1,1) with radii 1
// and 1 it is 2 - 1 - 1 = 0.
TEST_F(EnvTest, IsPlaceFreeComparesAgainstTheSumOfSquaredRadii) {
  auto* V = Place<TTree>(0, 0, 1);
  TTree U(&Env);
  U.Radius = 1;
  EXPECT_TRUE(Env.IsPlaceFree(&U, 1, 1));       // 2 - 1 - 1 = 0 counts as free
  EXPECT_FALSE(Env.IsPlaceFree(&U, 1, 0.999));  // just below
  EXPECT_TRUE(Env.IsPlaceFree(V, 0, 0));        // the unit under test is ignored
  TEnv Empty(1000, Clock);
  EXPECT_TRUE(Empty.IsPlaceFree(&U, 5, 5));
}

// Both coordinates must lie strictly between 0 and 1000, the size given to TEnv.
TEST_F(EnvTest, IsInsideIsStrictOnAllFourEdges) {
  auto* U = Place<TTree>(500, 500, 1);
  struct Case {
    double X, Y;
    bool Inside;
  } Cases[] = {{500, 500, true}, {0, 500, false},     {1000, 500, false}, {500, 0, false},
               {500, 1000, false}, {0.001, 999.999, true}, {-1, 500, false}};
  for (const auto& C : Cases) {
    U->X = C.X;
    U->Y = C.Y;
    EXPECT_EQ(Env.IsInside(U), C.Inside) << C.X << "," << C.Y;
  }
}

// The range 30 is compared as 900 against the gap measure; Near gives 100 - 2 = 98, and the result
// keeps slot order, Edge before Near.
TEST_F(EnvTest, UnitsInRangeUsesTheGapMeasureInSlotOrder) {
  auto* Me = Place<THerbivore>(500, 500, 1);
  auto* Edge = Place<TTree>(530, 500, 1);   // 900 - 1 - 1 = 898 <= 900
  auto* Out = Place<TTree>(500, 532, 1);    // 1024 - 2 > 900
  auto* Near = Place<TTree>(490, 500, 1);
  TUnits R = Env.UnitsInRange(Me, 30);
  EXPECT_EQ(R, (TUnits{Edge, Near}));
  (void)Out;
}

// The ring holds 10001 entries: after 10001 adds TrailPos is back at 0, and the next add
// overwrites entry 0.
TEST_F(EnvTest, TrailRingStoresXsBeforeYsAndWraps) {
  Env.AddTrail(1, 2, 3, 4);
  EXPECT_EQ(Env.Trails[0].X1, 1);
  EXPECT_EQ(Env.Trails[0].X2, 3);
  EXPECT_EQ(Env.Trails[0].Y1, 2);
  EXPECT_EQ(Env.Trails[0].Y2, 4);
  for (int i = 1; i < 10001; ++i) Env.AddTrail(i, i, i, i);
  EXPECT_EQ(Env.TrailPos, 0);
  Env.AddTrail(7, 7, 7, 7);
  EXPECT_EQ(Env.TrailPos, 1);
  EXPECT_EQ(Env.Trails[0].X1, 7);
  EXPECT_EQ(Env.Trails[10000].X1, 10000);
}

// Each RandomInt(2) takes exactly one draw: 0 and 0.49 give 0, while 0.5 and 0.999999 give 1.
TEST(Seams, RandomIntCoversItsRangeFromOneDraw) {
  ScriptedRandom S;
  S.Seq = {0.0, 0.49, 0.5, 0.999999};
  UseRandom G(S);
  EXPECT_EQ(RandomInt(2), 0);
  EXPECT_EQ(RandomInt(2), 0);
  EXPECT_EQ(RandomInt(2), 1);
  EXPECT_EQ(RandomInt(2), 1);
  EXPECT_EQ(S.Draws, 4u);
}

// Seeded with 7, the draws must reach both ends of the interval within 100000 calls.
TEST(Seams, BuiltInGeneratorStaysInTheHalfOpenUnitInterval) {
  Randomize(7);
  double Lo = 1, Hi = 0;
  for (int i = 0; i < 100000; ++i) {
    double r = Random();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
    Lo = std::min(Lo, r);
    Hi = std::max(Hi, r);
  }
  EXPECT_LT(Lo, 0.001);
  EXPECT_GT(Hi, 0.999);
}

}  // namespace
