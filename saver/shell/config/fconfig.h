// The settings dialog (form frmConfig). Shown in the settings mode as the
// application's main form; returns when it closes, with the exit status.
#pragma once

int RunSettingsDialog();
