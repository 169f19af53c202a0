// The two user settings, read by the renderer every frame.
#pragma once

struct TSettings {
  bool ShowTrail = false;
  bool ShowTime = false;
};

// The one global instance; all false until LoadSettings fills it.
extern TSettings Settings;
