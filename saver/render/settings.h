// The two user settings: read from the store by the main window and the
// settings dialog, handed to the renderer, which reads them every frame.
#pragma once

struct TSettings {
  bool ShowTrail = false;
  bool ShowTime = false;
};
