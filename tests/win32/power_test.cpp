// The Win32 back end's rules for the display and the power source.
#include "power_win32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using plat::win32::PowerState;

TEST(Win32Power, RefreshRateOfAMode) {
  // Mode readings of 0 and 1 are taken as 60 Hz; any other reading passes through as the rate.
  const std::pair<DWORD, double> cases[] = {{0, 60}, {1, 60}, {50, 50}, {144, 144}};
  for (const auto& c : cases) EXPECT_EQ(plat::win32::RefreshHzOfMode(c.first), c.second) << c.first;
}

TEST(Win32Power, BatteryFromTheACLine) {
  EXPECT_TRUE(plat::win32::OnBatteryOfLineStatus(0));
  EXPECT_FALSE(plat::win32::OnBatteryOfLineStatus(1));
  // 255 is AC_LINE_UNKNOWN; only 0, the line being off, means running on battery.
  EXPECT_FALSE(plat::win32::OnBatteryOfLineStatus(255));  // unknown: mains
}

// A notification as Windows sends it: the GUID, then DataLength bytes.
struct Setting {
  POWERBROADCAST_SETTING Head;
  // POWERBROADCAST_SETTING ends in a one-byte Data array, so the four-byte value written by
  // MakeSetting runs over into these spare bytes.
  BYTE More[8];
};
// Length is stored as DataLength on its own, so a note can claim fewer bytes than the value
// written, as the "no value" case does with 0.
Setting MakeSetting(const GUID& Guid, DWORD Value, DWORD Length = sizeof(DWORD)) {
  Setting s{};
  s.Head.PowerSetting = Guid;
  s.Head.DataLength = Length;
  std::memcpy(s.Head.Data, &Value, sizeof Value);
  return s;
}

TEST(Win32Power, PowerSettingNotifications) {
  // A GUID unlike the three watched settings; its fields only need to differ from theirs.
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
    // A default PowerState has the display on and mains power, as the cases with an empty Before
    // show; Changed is expected only where a field ends up different from Before, so a dimmed
    // display or a zero-length note gives false.
    EXPECT_EQ(plat::win32::ApplyPowerSetting(c.Note.Head, s), c.Changed) << c.What;
    EXPECT_EQ(s.DisplayOn, c.DisplayOn) << c.What;
    EXPECT_EQ(s.OnBattery, c.OnBattery) << c.What;
  }
}

}  // namespace
