// The timer queue of the POSIX back ends: its cadence rule and one round of
// firing, on a clock the test sets.
#include "timer_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plat::posix::TimerQueue;

// A timer of period 10 due at 100, ticking at Now.
TEST(TimerQueueCadence, TicksOncePerRoundAndKeepsTheCadence) {
  struct Case {
    double Now;
    bool Ticks;
    double NextDue;
    const char* What;
  };
  const Case cases[] = {
      {99.9, false, 100, "not due yet: unchanged"},
      {100, true, 110, "due exactly: one period on"},
      {103, true, 110, "a little late: the cadence holds, no drift"},
      {109.99, true, 110, "late by almost a period: still the cadence"},
      {110, true, 110, "a whole period late: due again at once, one tick pending"},
      {157, true, 157, "far behind: one tick pending, never a burst"},
  };
  for (const Case& c : cases) {
    TimerQueue::Timer t;
    t.Period = 10;
    t.Due = 100;
    EXPECT_EQ(TimerQueue::Tick(t, c.Now), c.Ticks) << c.What;
    EXPECT_DOUBLE_EQ(t.Due, c.NextDue) << c.What;
    EXPECT_DOUBLE_EQ(t.Period, 10) << c.What;
  }
}

// Turns of a loop running late now and then: the due times stay on the
// 10 ms grid until the loop falls a whole period behind; then the grid
// starts afresh from that turn.
TEST(TimerQueueCadence, SequenceOfLateTurns) {
  TimerQueue::Timer t;
  t.Period = 10;
  t.Due = 100;
  struct Turn {
    double Now;
    bool Ticks;
    double Due;
  };
  const Turn turns[] = {{100, true, 110}, {104, false, 110}, {111, true, 120}, {121, true, 130},
                        {122, false, 130}, {135, true, 140}, {152, true, 152}, {155, true, 162}, {158, false, 162}};
  for (const Turn& u : turns) {
    EXPECT_EQ(TimerQueue::Tick(t, u.Now), u.Ticks) << "turn at " << u.Now;
    EXPECT_DOUBLE_EQ(t.Due, u.Due) << "turn at " << u.Now;
  }
}

TEST(TimerQueueSet, PeriodIsAtLeastOneRefresh) {
  struct Case {
    unsigned Interval;
    double Refresh;
    double Period;
    bool Frame;
  };
  const Case cases[] = {
      {1, 1000.0 / 60, 1000.0 / 60, true},   // "every refresh"
      {0, 1000.0 / 60, 1000.0 / 60, true},
      {16, 1000.0 / 60, 1000.0 / 60, true},  // just below one refresh
      {17, 1000.0 / 60, 17, false},
      {1000, 1000.0 / 144, 1000, false},
      {7, 1000.0 / 144, 7, false},
  };
  for (const Case& c : cases) {
    TimerQueue q;
    const TimerQueue::Timer& t = q.Set(1, c.Interval, c.Refresh, 500);
    EXPECT_DOUBLE_EQ(t.Period, c.Period) << c.Interval;
    EXPECT_DOUBLE_EQ(t.Due, 500 + c.Period) << c.Interval;
    EXPECT_EQ(t.Frame, c.Frame) << c.Interval;
  }
}

// A loop's round over several timers with handlers that change the queue.
struct RoundFixture : ::testing::Test {
  TimerQueue Q;
  double Clock = 0;
  std::vector<int> Fired;
  double NextDue = 1e9;

  // Runs one round at Now; each handler advances the clock by Cost and then
  // runs OnFire; the round stops once StopAfter timers fired in all. False
  // when the stop ended the round.
  template <class OnFireFn>
  bool RoundAt(double Now, double Cost, OnFireFn OnFire, int StopAfter = -1) {
    Clock = Now;
    return Q.Round(
        Now, [&] { return StopAfter >= 0 && static_cast<int>(Fired.size()) >= StopAfter; },
        [&](int Id) {
          Fired.push_back(Id);
          Clock += Cost;
          OnFire(Id);
        },
        [&] { return Clock; });
  }
  bool RoundAt(double Now, double Cost = 0) { return RoundAt(Now, Cost, [](int) {}); }
};

TEST_F(RoundFixture, FiresEachDueTimerOnceInIdOrder) {
  Q.Set(3, 10, 1, 0);   // due 10
  Q.Set(1, 20, 1, 0);   // due 20
  Q.Set(2, 100, 1, 0);  // due 100
  EXPECT_TRUE(RoundAt(25));
  EXPECT_EQ(Fired, (std::vector<int>{1, 3}));
  Q.Earliest(NextDue);
  EXPECT_DOUBLE_EQ(NextDue, 25);  // timer 3 fell a period behind: due at once
}

// The clock is read again after each handler: a slow handler makes a later
// timer due within the same round.
TEST_F(RoundFixture, SlowHandlerMakesLaterTimerDue) {
  Q.Set(1, 10, 1, 0);  // due 10
  Q.Set(2, 15, 1, 0);  // due 15
  RoundAt(12, 5);
  EXPECT_EQ(Fired, (std::vector<int>{1, 2}));
}

TEST_F(RoundFixture, HandlersChangingTheQueue) {
  Q.Set(1, 10, 1, 0);
  Q.Set(2, 10, 1, 0);
  Q.Set(3, 10, 1, 0);
  // Timer 1 kills timer 2 (not fired) and starts timer 0 (not in this round)
  // and restarts timer 3 (no longer due).
  RoundAt(10, 0, [&](int Id) {
    if (Id != 1) return;
    Q.Kill(2);
    Q.Set(0, 1, 1, 0);
    Q.Set(3, 10, 1, Clock);
  });
  EXPECT_EQ(Fired, (std::vector<int>{1}));
  Q.Earliest(NextDue);
  EXPECT_DOUBLE_EQ(NextDue, 1);
  // A handler killing its own timer.
  Fired.clear();
  RoundAt(30, 0, [&](int Id) { Q.Kill(Id); });
  EXPECT_EQ(Fired, (std::vector<int>{0, 1, 3}));
  EXPECT_TRUE(Q.Empty());
}

TEST_F(RoundFixture, StopEndsTheRound) {
  Q.Set(1, 10, 1, 0);
  Q.Set(2, 10, 1, 0);
  EXPECT_FALSE(RoundAt(10, 0, [](int) {}, 1));
  EXPECT_EQ(Fired, (std::vector<int>{1}));
  EXPECT_FALSE(RoundAt(10, 0, [](int) {}, 1));  // stopped before the first
  EXPECT_EQ(Fired, (std::vector<int>{1}));
}

}  // namespace
