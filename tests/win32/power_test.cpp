// The Win32 back end's rules for the display and the power source, and the
// pace of its window timers.
#include "power_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using plat::win32::PowerState;
using plat::win32::TickPacer;

TEST(Win32Power, RefreshRateOfAMode) {
  const std::pair<DWORD, double> cases[] = {{0, 60}, {1, 60}, {50, 50}, {144, 144}};
  for (const auto& c : cases) EXPECT_EQ(plat::win32::RefreshHzOfMode(c.first), c.second) << c.first;
}

TEST(Win32Power, BatteryFromTheACLine) {
  EXPECT_TRUE(plat::win32::OnBatteryOfLineStatus(0));
  EXPECT_FALSE(plat::win32::OnBatteryOfLineStatus(1));
  EXPECT_FALSE(plat::win32::OnBatteryOfLineStatus(255));  // unknown: mains
}

// A notification as Windows sends it: the GUID, then DataLength bytes.
struct Setting {
  POWERBROADCAST_SETTING Head;
  BYTE More[8];
};
Setting MakeSetting(const GUID& Guid, DWORD Value, DWORD Length = sizeof(DWORD)) {
  Setting s{};
  s.Head.PowerSetting = Guid;
  s.Head.DataLength = Length;
  std::memcpy(s.Head.Data, &Value, sizeof Value);
  return s;
}

TEST(Win32Power, PowerSettingNotifications) {
  const GUID other = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  struct Case {
    const char* What;
    PowerState Before;
    Setting Note;
    bool DisplayOn, OnBattery, Changed;
  } cases[] = {
      {"display off", {}, MakeSetting(plat::win32::kConsoleDisplayState, 0), false, false, true},
      {"display dimmed is still seen", {}, MakeSetting(plat::win32::kConsoleDisplayState, 2), true, false, false},
      {"display on again", {false, false}, MakeSetting(plat::win32::kConsoleDisplayState, 1), true, false, true},
      {"monitor off", {}, MakeSetting(plat::win32::kMonitorPowerOn, 0), false, false, true},
      {"on battery", {}, MakeSetting(plat::win32::kAcDcPowerSource, 1), true, true, true},
      {"on a UPS", {}, MakeSetting(plat::win32::kAcDcPowerSource, 2), true, true, true},
      {"on mains", {true, true}, MakeSetting(plat::win32::kAcDcPowerSource, 0), true, false, true},
      {"another setting", {}, MakeSetting(other, 0), true, false, false},
      {"no value", {}, MakeSetting(plat::win32::kConsoleDisplayState, 0, 0), true, false, false},
  };
  for (Case& c : cases) {
    PowerState s = c.Before;
    EXPECT_EQ(plat::win32::ApplyPowerSetting(c.Note.Head, s), c.Changed) << c.What;
    EXPECT_EQ(s.DisplayOn, c.DisplayOn) << c.What;
    EXPECT_EQ(s.OnBattery, c.OnBattery) << c.What;
  }
}

// Drives a pacer with timer messages that come Late seconds after the delay
// it asked for, and at least every Poll seconds (a timer asked for 1 ms that
// Windows fires early or often); returns the times of the ticks passed on.
std::vector<double> Ticks(unsigned IntervalMs, double RefreshHz, double Seconds, double Poll,
                        const std::vector<double>& Late = {}) {
  TickPacer p;
  std::vector<double> ticks;
  double now = 0;
  unsigned delay = p.Start(now, IntervalMs, RefreshHz);
  for (size_t i = 0; now < Seconds; ++i) {
    now += std::min(delay / 1000.0, Poll) + (Late.empty() ? 0 : Late[i % Late.size()]);
    if (p.Tick(now, delay)) ticks.push_back(now);
    EXPECT_GE(delay, 1u);
  }
  return ticks;
}

// The most ticks within any span of Span seconds.
size_t MostIn(const std::vector<double>& Ticks, double Span) {
  size_t most = 0;
  for (size_t i = 0, j = 0; j < Ticks.size(); ++j) {
    while (Ticks[j] - Ticks[i] >= Span) ++i;
    most = std::max(most, j - i + 1);
  }
  return most;
}

TEST(Win32TimerPace, TimersTickAtTheRefreshRateOrTheirIntervalWhicheverIsSlower) {
  struct Case {
    unsigned Ms;
    double Hz, Fps;
  } cases[] = {
      {1, 60, 60}, {1, 0, 60}, {1, 144, 144}, {33, 60, 1000.0 / 33}, {10, 60, 60}, {1000, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ms << " ms at " << c.Hz << " Hz");
    // A timer firing every millisecond, as Wine's does when asked for 1 ms.
    std::vector<double> fast = Ticks(c.Ms, c.Hz, 10, 0.001);
    EXPECT_NEAR(fast.size(), 10 * c.Fps, 1.5);
    EXPECT_LE(MostIn(fast, 0.5), 0.5 * c.Fps + 1.5);
    // A timer firing when asked.
    EXPECT_NEAR(Ticks(c.Ms, c.Hz, 10, 1).size(), 10 * c.Fps, 1.5);
  }
}

TEST(Win32TimerPace, LateTimerMessagesNeitherSlowTheCadenceNorBunchUp) {
  const double period = 1 / 60.0;
  // Up to a third of a period late (timer granularity): the rate holds.
  std::vector<double> jitter = Ticks(1, 60, 10, 1, {0.004, 0, 0.002, 0.005, 0.001});
  EXPECT_NEAR(jitter.size(), 600, 1.5);
  // Stalls of 100 ms and of a period and a half (slow frames): fewer ticks,
  // but never two in less than half a period, nor more than the rate allows
  // in any half second.
  for (double stall : {0.1, 1.5 * period}) {
    SCOPED_TRACE(stall);
    std::vector<double> late(199, 0.0);  // a stall after every 200 messages
    late.push_back(stall);
    std::vector<double> ticks = Ticks(1, 60, 10, 0.001, late);
    EXPECT_LT(ticks.size(), 600u);
    for (size_t i = 1; i < ticks.size(); ++i) ASSERT_GE(ticks[i] - ticks[i - 1], period / 2 - 0.0006) << i;
    EXPECT_LE(MostIn(ticks, 0.5), 31.5);
  }
}

TEST(Win32TimerPace, ANewRefreshRateTakesEffect) {
  TickPacer p;
  unsigned delay = p.Start(0, 1, 60);
  EXPECT_EQ(delay, 17u);
  p.SetRefresh(120);
  EXPECT_DOUBLE_EQ(p.Period(), 1 / 120.0);
  ASSERT_TRUE(p.Tick(1 / 60.0, delay));
  EXPECT_EQ(delay, 9u);  // the next tick one 120 Hz refresh later
  // A message before its time is held back.
  EXPECT_FALSE(p.Tick(1 / 60.0 + 0.002, delay));
  EXPECT_EQ(delay, 7u);
}

}  // namespace
