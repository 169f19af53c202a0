// What the Win32 back end makes of the display and the power source: the
// refresh rate of a display mode, the power-setting notifications and the
// power status. Pure rules, apart from the Windows types they read.
#pragma once

#include <windows.h>

namespace plat {
namespace win32 {

// The refresh rate in Hz of a display mode whose dmDisplayFrequency is
// Frequency: 0 and 1 stand for the hardware's default rate, taken as 60.
double RefreshHzOfMode(DWORD Frequency);

// The console's display and the power source, as Windows last reported them.
struct PowerState {
  // The display is on, or dimmed (still seen); false when switched off.
  bool DisplayOn = true;
  bool OnBattery = false;
};

// GetSystemPowerStatus's ACLineStatus: 0 is battery; 1 mains, 255 unknown
// (taken as mains).
bool OnBatteryOfLineStatus(BYTE ACLineStatus);

// Applies a PBT_POWERSETTINGCHANGE notification to State: the console
// display state or the monitor's power (0 off, 1 on, 2 dimmed) and the power
// source (0 mains, 1 battery, 2 a short-term source such as a UPS). True when
// State changed; a setting of another kind or a short value changes nothing.
bool ApplyPowerSetting(const POWERBROADCAST_SETTING& Setting, PowerState& State);

// The setting GUIDs the back end registers for.
extern const GUID kConsoleDisplayState;
extern const GUID kMonitorPowerOn;
extern const GUID kAcDcPowerSource;

}  // namespace win32
}  // namespace plat
