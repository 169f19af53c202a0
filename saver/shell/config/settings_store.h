// Loading and saving the two user settings in the current user's store,
// key "Software\Quillbrook\Rimefield", values "ShowTrail" and "ShowTime";
// and loading the frame pace stored beside them ("MaxFps",
// "BatteryFullSpeed"), which no dialog edits.
#pragma once

#include "settings.h"

// Fills S; never fails: a missing key, a missing or malformed value gives both
// true. A store that is there but unusable is reported on stderr.
void LoadSettings(TSettings& S);
// Writes both values at once, creating the key when missing. A failing write
// throws plat::RegistryError (with the file store: "<file>: <cause>").
void SaveSettings(TSettings S);

// The frame pace, each value on its own: "MaxFps" (DWORD, frames per second
// at most, 1 to kMaxFpsLimit; 0 or missing: no cap) and "BatteryFullSpeed"
// (DWORD, non-zero: full speed on battery; missing: off). A value of another
// type or a MaxFps above the limit is said on stderr and reads as missing.
// The settings dialog's save leaves both as they are.
void LoadPace(int& MaxFps, bool& BatteryFullSpeed);
inline constexpr int kMaxFpsLimit = 1000;
