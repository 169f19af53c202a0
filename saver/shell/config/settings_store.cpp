// Loading and saving the two user settings in the current user's store.
#include "settings_store.h"

#include <cstdint>
#include <memory>

#include "registry.h"

namespace {
const char kKey[] = "Software\\Quillbrook\\Rimefield";
}

void LoadSettings(TSettings& S) {
  // A stored pair is used only when both values are present and well-formed.
  bool loaded = false;
  try {
    std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey(kKey, false);
    std::uint32_t trail = 0, time = 0;
    if (key && key->ReadDword("ShowTrail", trail) && key->ReadDword("ShowTime", time)) {
      S.ShowTrail = trail != 0;
      S.ShowTime = time != 0;
      loaded = true;
    }
  } catch (...) {
    // An unreadable store reads as no store.
  }
  if (!loaded) {
    S.ShowTrail = true;
    S.ShowTime = true;
  }
}

void SaveSettings(TSettings S) {
  std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey(kKey, true);
  // A key that can be neither opened nor created is a failed save, not a
  // silent one: OK must not close the dialog as if the settings were stored.
  if (!key)
    throw plat::RegistryError("Failed to open or create the settings key 'HKEY_CURRENT_USER\\" + std::string(kKey) +
                              "'");
  key->WriteDword("ShowTrail", S.ShowTrail ? 1 : 0);
  key->WriteDword("ShowTime", S.ShowTime ? 1 : 0);
}
