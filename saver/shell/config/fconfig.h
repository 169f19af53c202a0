// The settings dialog (form frmConfig). Shown in the settings mode as the
// application's main form, modal to Owner when that is a window (the display
// settings' "/c:HWND"); returns when it closes, with the exit status.
#pragma once

#include "platform.h"

int RunSettingsDialog(plat::WindowId Owner = 0);
