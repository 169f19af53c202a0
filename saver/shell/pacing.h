// How often the main window draws: every refresh of the display, or less
// often when the user caps the rate or the machine runs on battery.
#pragma once

struct TPace {
  // Frames per second at most; 0: no cap (every refresh).
  int MaxFps = 0;
  // On battery, draw at full speed instead of half the refresh rate.
  bool BatteryFullSpeed = false;
};

// The frame timer's interval in milliseconds. RefreshHz: the display's rate
// (0 when unknown: 60 Hz is assumed). The back ends never tick faster than
// the display refreshes, so 1 means "every refresh". On battery the rate is
// half the refresh rate, or the cap when that is lower.
unsigned FrameIntervalMs(const TPace& Pace, double RefreshHz, bool OnBattery);
