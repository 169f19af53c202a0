// Loading and saving the two user settings in the current user's store,
// key "Software\Quillbrook\Rimefield", values "ShowTrail" and "ShowTime".
#pragma once

#include "settings.h"

// Fills S; never fails: a missing key, a missing or malformed value gives both
// true. A store that is there but unusable is reported on stderr.
void LoadSettings(TSettings& S);
// Writes both values at once, creating the key when missing. A failing write
// throws plat::RegistryError (with the file store: "<file>: <cause>").
void SaveSettings(TSettings S);
