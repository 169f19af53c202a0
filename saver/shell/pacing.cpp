#include "pacing.h"

#include <algorithm>
#include <cmath>

unsigned FrameIntervalMs(const TPace& Pace, double RefreshHz, bool OnBattery) {
  double fps = 0;  // 0: every refresh
  if (OnBattery && !Pace.BatteryFullSpeed) fps = (RefreshHz > 0 ? RefreshHz : 60.0) / 2;
  if (Pace.MaxFps > 0) fps = fps > 0 ? std::min(fps, double(Pace.MaxFps)) : Pace.MaxFps;
  if (fps <= 0) return 1;
  // Rounded down: where ticks follow the display's refresh, half a 60 Hz
  // rate (33 ms) then falls on every second refresh, not every third.
  return static_cast<unsigned>(std::max(1.0, std::floor(1000.0 / fps)));
}
