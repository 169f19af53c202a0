/*
 * Turns a display mode's frequency, GetSystemPowerStatus's line status and power-setting
 * notifications into a refresh rate and the PowerState the back end keeps; ApplyPowerSetting
 * updates State in place and reports whether it moved.
 */
#include "power_win32.h"

#include <cstring>

namespace plat {
namespace win32 {

const GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID kMonitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
const GUID kAcDcPowerSource = {0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

namespace {

bool SameGuid(const GUID& A, const GUID& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

}  // namespace

// For example 75 gives 75.0, while 0 or 1 gives 60.0.
double RefreshHzOfMode(DWORD Frequency) { return Frequency > 1 ? static_cast<double>(Frequency) : 60.0; }

bool OnBatteryOfLineStatus(BYTE ACLineStatus) { return ACLineStatus == 0; }

bool ApplyPowerSetting(const POWERBROADCAST_SETTING& Setting, PowerState& State) {
  // A value shorter than a DWORD is refused before Data is read, leaving State untouched.
  if (Setting.DataLength < sizeof(DWORD)) return false;
  DWORD value;
  std::memcpy(&value, Setting.Data, sizeof value);
  const PowerState old = State;
  // Any nonzero value counts as on, so a dimmed display (2) stays on.
  if (SameGuid(Setting.PowerSetting, kConsoleDisplayState) || SameGuid(Setting.PowerSetting, kMonitorPowerOn))
    State.DisplayOn = value != 0;
  else if (SameGuid(Setting.PowerSetting, kAcDcPowerSource))
    State.OnBattery = value != 0;
  // Comparing with the copy means a repeated report returns false.
  return State.DisplayOn != old.DisplayOn || State.OnBattery != old.OnBattery;
}

}  // namespace win32
}  // namespace plat
