// Loading and saving the two user settings in the current user's store,
// key "Software\Quillbrook\Rimefield", values "ShowTrail" and "ShowTime".
#pragma once

#include "settings.h"

// Fills S; never fails: a missing key, a missing or malformed value gives both true.
void LoadSettings(TSettings& S);
// Writes S, creating the key when missing. A failing write throws
// plat::RegistryError ("Failed to set data for '<name>'").
void SaveSettings(TSettings S);
